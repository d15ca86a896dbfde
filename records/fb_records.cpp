/*
 * Reads and writes whole records by number, as lists of typed items described by a layout text
 * that is stored at the head of the body. The variadic calls collect one pointer per item and hand
 * them to the item forms, which do the work. A read positions at the record, loads its body into
 * the block's buffer and decodes from there. A write encodes the items into the same buffer and
 * then flushes it, either over record k or as a new last record. Failures are recorded on the
 * control block, which passes them to the caller's status.
 */
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/fb_entry.h"
#include "records/rw_seq.h"

namespace {
// Reads the prefix and body of the record at position into the buffer
// (sized by the positioning) and checks its stored layout.
int load_body(fb_file* f, int16_t& previous) {
  unsigned char p[4];
  if (plat_stream_seek(f->stream, f->position) != 0 || plat_stream_read(f->stream, p, 4) != 4) return ST_SHORT_READ;
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  int16_t length = fb_i16(p, foreign);
  previous = fb_i16(p + 2, foreign);
  // The length is read from the file a second time here, so it is checked against the buffer
  // before it governs the read.
  if (length < 0 || length > f->buffer_capacity) return ST_SHORT_READ;
  if (plat_stream_read(f->stream, f->buffer, static_cast<std::size_t>(length)) != static_cast<std::size_t>(length))
    return ST_SHORT_READ;
  f->got_length = length;
  f->got_previous = previous;
  f->data_length = length;
  return ST_OK;
}

// Positions at record k and loads its prefix and body: 0 or a status.
int load_record(fb_file* f, int k) {
  int r = fb_position_record(f, k);
  if (r != 0) return r;
  int16_t previous;
  return load_body(f, previous);
}

// Length of the layout stored at the head of the body, or -1 when its NUL
// is missing within the body and the layout field.
int stored_layout_length(const fb_file* f) {
  // The limit is the smaller of body and layout field, so a result ll means that ll + 1 bytes, the
  // NUL included, can be copied from the body into a layout field.
  int limit = f->data_length < FB_LAYOUT_ROOM ? f->data_length : FB_LAYOUT_ROOM;
  for (int i = 0; i < limit; ++i)
    if (f->buffer[i] == 0) return i;
  return -1;
}

// Length of a text without trailing characters of code 1.
int stored_count(const char* s, int n) {
  while (n > 0 && s[n - 1] == 1) --n;
  return n;
}
}  // namespace

// Adds up the group counts: "003C 001I 004R " gives 3 + 1 + 4 = 8 items. A layout that cannot be
// normalised gives its status instead, so callers must allow for a result that is no count.
int fb_layout_item_count(const char* layout) {
  char work[FB_LAYOUT_ROOM];
  int r = fb_make_layout_status(layout, work);
  if (r != 0) return r;
  fb_group g[FB_MAX_GROUPS];
  int n = fb_parse_groups(work, g), items = 0;
  for (int i = 0; i < n; ++i) items += g[i].count;
  return items;
}

void fb_read_record_items(int& number, int& k, const char* layout, int& status, void* const* items, int n_items) {
  fb_open_entry entry(number, status, FB_NEED_SEQUENTIAL);
  fb_file* f = entry.file();
  if (!f) return;
  status = 0;
  int r = load_record(f, k);
  if (r != 0) {
    fb_fail(f, r);
    return;
  }
  // Moves position to where load_body left the stream, at the next prefix: a record at 158 with a
  // body of 50 leads to 212.
  f->position += 4 + f->data_length;
  int ll = stored_layout_length(f);
  if (ll < 0) {
    fb_fail(f, ST_BAD_SYNTAX);
    return;
  }
  std::memcpy(f->layout, f->buffer, static_cast<std::size_t>(ll) + 1);
  f->layout_length = static_cast<int16_t>(ll);
  f->layout_cursor = f->layout;
  f->cursor = f->buffer + ll + 1;
  f->position_state = 0;
  char work[FB_LAYOUT_ROOM];
  fb_make_layout(layout, work);
  // The caller's text is compared as it was passed, not in its normalised form, so it must equal
  // the stored layout character for character. A null layout counts as an empty one.
  if (std::strcmp(layout ? layout : "", f->layout) != 0) {
    fb_fail(f, ST_BAD_SYNTAX);
    return;
  }
  fb_group g[FB_MAX_GROUPS];
  int ng = fb_parse_groups(work, g);
  int item = 0;
  bool stop = false;
  for (int gi = 0; gi < ng && !stop; ++gi) {
    for (int c = 0; c < g[gi].count && !stop; ++c) {
      // Running out of item pointers ends the read quietly with the items so far, whereas the
      // write form reports ST_BEYOND_END.
      if (item >= n_items) {
        stop = true;
        break;
      }
      void* at = items[item++];
      switch (g[gi].letter) {
        case 'S': {
          long off = f->cursor - f->buffer;
          if (off < 0 || off >= f->data_length) {
            fb_fail(f, ST_BEYOND_END);
            break;
          }
          // The first byte of a stored text is its length n. The caller's buffer must hold n + 1
          // bytes, since a NUL is put behind the text; with a length byte of 255 that is 256.
          int n = f->cursor[0];
          if (n >= f->buffer_capacity) {
            fb_fail(f, ST_TOO_BIG);
            stop = true;
            break;
          }
          fb_get_string(padded_field(static_cast<char*>(at), n));
          static_cast<char*>(at)[n] = '\0';
          break;
        }
        default:
          if (!fb_get_item(g[gi].letter, at)) {
            fb_fail(f, ST_WRONG_TYPE);
            stop = true;
          }
      }
    }
  }
  // Rewinds to the first item with no group begun. position already stands at the next prefix,
  // which is why record_number becomes k + 1.
  f->layout_cursor = f->layout;
  f->cursor = f->buffer + ll + 1;
  f->position_state = 0;
  f->group_letter = 'X';
  f->group_left = 0;
  f->record_number = k + 1;
}

void fb_write_record_items(int& number, int& k, const char* layout, int& status, const void* const* items,
                           int n_items) {
  // Cleared before the entry is made, because the entry may already put a failure there.
  status = 0;
  fb_open_entry entry(number, status, FB_NEED_SEQUENTIAL);
  fb_file* f = entry.file();
  if (!f) return;
  if (f->mode == 1) {
    fb_fail(f, ST_WRONG_MODE);
    return;
  }
  // A layout that cannot be normalised writes nothing.
  int r = fb_make_layout_status(layout, f->layout);
  if (r != 0) {
    f->layout[0] = '\0';
    f->layout_length = 0;
    fb_fail(f, r);
    return;
  }
  f->layout_length = static_cast<int16_t>(std::strlen(f->layout));
  f->layout_cursor = f->layout;
  // A k of 1 or more rewrites that record in place; 0 or less appends, and k then receives the new
  // number.
  const bool rewrite = k >= 1;
  long room = 0;
  if (rewrite) {
    r = load_record(f, k);
    if (r != 0) {
      fb_fail(f, r);
      return;
    }
    int ll = stored_layout_length(f);
    if (ll < 0) {
      fb_fail(f, ST_BAD_SYNTAX);
      return;
    }
    // Only the lengths of the two layouts are compared. Equal lengths make the items begin at the
    // same offset of the body.
    if (ll != f->layout_length) {
      fb_fail(f, ST_WRONG_TYPE);
      return;
    }
    // A rewrite must fit the old body, as the next record follows directly: a body of 60 with a
    // layout of 15 leaves 60 - 15 - 1 = 44 bytes for items.
    room = f->data_length - f->layout_length - 1;
    // load_record left the stream behind the body, so it goes back to the prefix before the
    // rewrite.
    if (plat_stream_seek(f->stream, f->position) != 0) {
      fb_fail(f, ST_SHORT_READ);
      return;
    }
    f->position_state = 2;
  } else {
    r = fb_position_end(f);
    if (r != 0) {
      fb_fail(f, r);
      return;
    }
  }
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  const long limit = FB_MAX_BODY - f->layout_length - 1;
  fb_group g[FB_MAX_GROUPS];
  int ng = fb_parse_groups(f->layout, g);
  f->cursor = f->buffer;
  long used = 0;
  int item = 0;
  for (int gi = 0; gi < ng; ++gi) {
    for (int c = 0; c < g[gi].count; ++c) {
      if (item >= n_items) {
        fb_fail(f, ST_BEYOND_END);
        return;
      }
      const void* at = items[item++];
      const char letter = g[gi].letter;
      long width = fb_item_width(letter);
      long text_length = 0;
      if (letter == 'S') {
        text_length = static_cast<long>(std::strlen(static_cast<const char*>(at)));
        // The length is stored in one byte, so 255 is the longest text that can be recorded.
        if (text_length > 255) {
          fb_fail(f, ST_TOO_BIG);
          return;
        }
        width = text_length + 1;
      } else if (width == 0) {
        fb_fail(f, ST_WRONG_TYPE);
        return;
      }
      long next = used + width;
      // This and the other checks in the loop return before the flush below, so an item that is
      // refused stops the record from being flushed.
      if (next > limit || (rewrite && next > room)) {
        fb_fail(f, ST_TOO_BIG);
        return;
      }
      if (next > f->buffer_capacity) {
        // realloc keeps the items encoded so far but may move the block, so p is worked out only
        // afterwards.
        unsigned char* b = static_cast<unsigned char*>(std::realloc(f->buffer, static_cast<std::size_t>(next) + 1));
        if (!b) {
          fb_fail(f, ST_NO_MEMORY);
          return;
        }
        f->buffer = b;
        f->buffer_capacity = static_cast<int16_t>(next);
      }
      unsigned char* p = f->buffer + used;
      if (letter == 'S') {
        const char* s = static_cast<const char*>(at);
        // Trailing characters of code 1 are padding: they are copied but not counted. A text "ab"
        // with two of them takes 5 bytes and has length byte 2. A text of nothing but padding gets
        // length 1, which keeps it apart from an empty one.
        int n = stored_count(s, static_cast<int>(text_length));
        if (n == 0 && text_length > 0) n = 1;
        p[0] = static_cast<unsigned char>(n);
        std::memcpy(p + 1, s, static_cast<std::size_t>(text_length));
      } else {
        fb_encode_item(p, letter, at, foreign);
      }
      used = next;
    }
  }
  f->layout_cursor = f->layout;
  // Kept for a rewrite, so that whatever the flush puts in these header fields, a record in the
  // middle of the file does not become the last one.
  int32_t kept_offset = f->header.last_offset, kept_count = f->header.record_count;
  if (rewrite) {
    // With room for 44 bytes and 30 used, byte 30 becomes 0 and the cursor still goes to 44,
    // covering the old extent of the items.
    if (used < room) f->buffer[used] = 0;
    f->cursor = f->buffer + room;
    f->record_number = k;
  } else {
    f->cursor = f->buffer + used;
    f->record_number = f->header.record_count + 1;
    // With 7 records in the header the caller gets 8. k is set before the flush, so it has changed
    // even when the flush fails.
    k = f->record_number;
  }
  f->data_length = static_cast<int16_t>(used);
  f->flags |= FB_PENDING;
  f->group_left = 0;
  f->group_letter = 'X';
  r = fb_flush_record(f);
  if (rewrite) {
    f->header.last_offset = kept_offset;
    f->header.record_count = kept_count;
  }
  if (r != 0) fb_fail(f, r);
}

void fb_read_record(int* number, int* k, const char* layout, int* status, ...) {
  // The layout alone decides how many arguments are taken, so the caller must pass at least one
  // pointer for each item it describes. A count of 0 or less takes none.
  int count = fb_layout_item_count(layout);
  std::vector<void*> items(count > 0 ? static_cast<std::size_t>(count) : 0);
  va_list ap;
  va_start(ap, status);
  for (auto& p : items) p = va_arg(ap, void*);
  va_end(ap);
  fb_read_record_items(*number, *k, layout, *status, items.data(), static_cast<int>(items.size()));
}

void fb_write_record(int* number, int* k, const char* layout, int* status, ...) {
  int count = fb_layout_item_count(layout);
  // An unusable layout gives no usable count here; the item form normalises the layout again and
  // reports the status.
  std::vector<const void*> items(count > 0 ? static_cast<std::size_t>(count) : 0);
  va_list ap;
  va_start(ap, status);
  for (auto& p : items) p = va_arg(ap, const void*);
  va_end(ap);
  fb_write_record_items(*number, *k, layout, *status, items.data(), static_cast<int>(items.size()));
}

// Puts either a size or a status in result, so the caller has to tell them apart by value.
// Afterwards the file stands at the prefix of record k again.
void fb_record_string_size(int* number, int* k, int* result) {
  *result = ST_SHORT_READ;
  fb_file* f = fb_make_current(*number);
  if (!f) {
    *result = ST_NO_FILE_NUMBER;
    return;
  }
  // Failures of the positioning are registered on this local variable, since the caller passes no
  // status; they reach it through result.
  int own = 0;
  {
    fb_status_scope scope(f, own);
    if (!(f->flags & FB_OPEN)) {
      *result = ST_NOT_OPEN;
      return;
    }
    int r = fb_position_record(f, *k);
    if (r != 0) {
      fb_fail(f, r);
      *result = r;
      return;
    }
  }
  int16_t previous;
  int32_t prefix_at = f->position;
  // result still holds the ST_SHORT_READ set at the start, which is the only failure load_body
  // returns.
  if (load_body(f, previous) != 0) {
    plat_stream_seek(f->stream, prefix_at);
    return;
  }
  int ll = stored_layout_length(f);
  if (ll < 0)
    *result = ST_BAD_SYNTAX;
  else
    *result = f->data_length - ll - 4;
  // A body of 100 with the layout "001C 002C 001S " gives 100 - 15 - 4 = 81: the 4 covers the NUL
  // and the three characters before the text, leaving its length byte and 80 characters.
  f->position = prefix_at;
  plat_stream_seek(f->stream, prefix_at);
  f->position_state = 2;
}

#include "runner/support/base.h"

#include "base/status.h"
#include "records/core/fbcommon.h"
#include "runner/support/fbput.h"

namespace {
char kind_of(char letter) {
  switch (letter) {
    case 'L': case 'I': return 'i';
    case 'W': return 'w';
    case 'R': return 'f';
    case 'D': return 'd';
    case 'C': return 'c';
    default: return 0;
  }
}

// A C group of more than one character: one text item for the group.
bool is_text_group(const fb_group& g) { return g.letter == 'C' && g.count > 1; }

// Checks the items against the layout's groups: 0, -33 (count or kind),
// or -32 (a get into a text room smaller than its group).
int match_items(std::span<const fb_group> groups, std::span<const fb_item> items, bool get) {
  std::size_t k = 0;
  for (const fb_group& g : groups) {
    const char kind = kind_of(g.letter);
    if (!kind) return ST_WRONG_TYPE;
    const int addresses = is_text_group(g) ? 1 : g.count;
    for (int a = 0; a < addresses; ++a, ++k) {
      if (k >= items.size() || items[k].kind != kind || !items[k].address || items[k].size < 1) return ST_WRONG_TYPE;
      if (kind != 'c' && items[k].size != (kind == 'w' ? 2 : kind == 'd' ? 8 : 4)) return ST_WRONG_TYPE;
    }
    if (get && is_text_group(g) && items[k - 1].size < g.count) return ST_TOO_BIG;
  }
  return k == items.size() ? ST_OK : ST_WRONG_TYPE;
}

// The start of a get or a put: the file under number made current, the
// caller's status registered for the call, the file open and direct (and
// writable for a put), the items matched with its layout's groups and a
// pending record written. file is the block when the call may go on, else
// null after the failure was reported.
struct record_call {
  fb_file* const block;
  fb_status_scope scope;
  fb_group group_room[FB_MAX_GROUPS];
  std::span<const fb_group> groups;
  fb_file* file = nullptr;

  record_call(int number, int& status, bool put, std::span<const fb_item> items)
      : block(fb_make_current(number)), scope(block, status) {
    if (!block) {
      status = ST_NO_FILE_NUMBER;
      return;
    }
    if (!(block->flags & FB_OPEN)) {
      fb_fail(block, ST_NOT_OPEN);
      return;
    }
    if (block->header.organisation != 0 || (put && block->mode != 2 && block->mode != 3)) {
      fb_fail(block, ST_WRONG_MODE);
      return;
    }
    groups = {group_room, static_cast<std::size_t>(fb_parse_groups(block->layout, group_room))};
    int r = match_items(groups, items, !put);
    if (r == ST_OK && (block->flags & FB_PENDING)) r = fb_flush_record(block);
    if (r != ST_OK) {
      fb_fail(block, r);
      return;
    }
    file = block;
  }
  record_call(const record_call&) = delete;
  record_call& operator=(const record_call&) = delete;
};

// Positions the stream at offset for a read or a write, unless it is
// there already in a state that allows it (switching between reading and
// writing always seeks). False when the seek fails.
bool go_to(fb_file* f, int64_t offset, bool writing) {
  if (f->position == offset && f->position_state != (writing ? 0 : 1)) return true;
  if (fb_seek_to(f, offset)) return true;
  f->position = -1;
  f->position_state = 0;
  return false;
}

void reset_cursors(fb_file* f) {
  f->cursor = f->buffer;
  f->layout_cursor = f->layout;
  f->group_letter = 'X';
  f->group_left = 0;
}

// Writes the template record as each record from count + 1 to last, one
// write each; the count and end of data grow with every record written.
int write_gap(fb_file* f, int64_t last) {
  while (f->header.record_count < last) {
    if (plat_stream_write(f->stream, f->template_record, static_cast<std::size_t>(f->data_length)) !=
            static_cast<std::size_t>(f->data_length) ||
        plat_stream_flush(f->stream) != 0) {
      f->position = -1;
      f->position_state = 0;
      return ST_SHORT_WRITE;
    }
    f->header.record_count += 1;
    f->header.last_offset += f->data_length;
    f->record_number = f->header.record_count;
    f->position += f->data_length;
    f->position_state = 1;
  }
  return ST_OK;
}
}  // namespace

void fb_get_record_items(int& number, int& n, int& status, std::span<const fb_item> items) {
  record_call call(number, status, false, items);
  fb_file* f = call.file;
  if (!f) return;
  const int k = n;
  if (k < 0 || k > f->header.record_count) {
    fb_fail(f, ST_NOT_FOUND);
    return;
  }
  const int64_t at = k == 0 ? int64_t{f->header.data_start} : fb_direct_offset(f, k);
  const int bytes = k == 0 ? FB_BLOCK0_BYTES : f->data_length;
  if (!go_to(f, at, false)) {
    fb_fail(f, ST_SHORT_READ);
    return;
  }
  if (plat_stream_read(f->stream, f->buffer, static_cast<std::size_t>(bytes)) != static_cast<std::size_t>(bytes)) {
    f->position = -1;
    f->position_state = 0;
    fb_fail(f, ST_SHORT_READ);
    return;
  }
  f->position = static_cast<int32_t>(at + bytes);
  f->position_state = 0;
  f->record_number = k;
  reset_cursors(f);
  std::size_t item = 0;
  for (const fb_group& g : call.groups) {
    if (is_text_group(g)) {
      fb_get_chars(padded_field(static_cast<char*>(items[item++].address), g.count));
      continue;
    }
    for (int c = 0; c < g.count; ++c) fb_get_item(g.letter, items[item++].address);
  }
  reset_cursors(f);
}

void fb_put_record_items(int& number, int& n, int& status, std::span<const fb_item> items) {
  record_call call(number, status, true, items);
  fb_file* f = call.file;
  if (!f) return;
  const int k = n;
  if (k < 0 || (k > 0 && fb_direct_offset(f, k) + f->data_length > INT32_MAX)) {
    fb_fail(f, ST_NOT_FOUND);
    return;
  }
  // The record: the template with the caller's values over it.
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  unsigned char* p = f->buffer;
  std::memcpy(p, f->template_record, static_cast<std::size_t>(f->data_length));
  std::size_t item = 0;
  for (const fb_group& g : call.groups) {
    if (is_text_group(g)) {
      const fb_item& t = items[item++];
      const int c = g.count;
      const int room = t.size < c ? t.size : c;
      const void* nul = std::memchr(t.address, '\0', static_cast<std::size_t>(room));
      const int copied = nul ? static_cast<int>(static_cast<const char*>(nul) - static_cast<const char*>(t.address)) : room;
      std::memcpy(p, t.address, static_cast<std::size_t>(copied));
      std::memset(p + copied, 0, static_cast<std::size_t>(c - copied));
      p += c;
      continue;
    }
    const int width = fb_item_width(g.letter);
    for (int c = 0; c < g.count; ++c, p += width) fb_encode_item(p, g.letter, items[item++].address, foreign);
  }
  if (k == 0) {
    // Block 0 holds 128 bytes: past a shorter record, zeros.
    if (f->data_length < FB_BLOCK0_BYTES)
      std::memset(f->buffer + f->data_length, 0, static_cast<std::size_t>(FB_BLOCK0_BYTES - f->data_length));
    if (!go_to(f, f->header.data_start, true)) {
      fb_fail(f, ST_SHORT_WRITE);
      return;
    }
    f->record_number = 0;
  } else {
    const int32_t count = f->header.record_count;
    const int64_t start = k > count + 1 ? fb_direct_offset(f, count + 1) : fb_direct_offset(f, k);
    if (!go_to(f, start, true)) {
      fb_fail(f, ST_SHORT_WRITE);
      return;
    }
    f->record_number = k > count + 1 ? count : k - 1;
    if (k > count + 1) {
      int r = write_gap(f, k - 1);
      if (r != ST_OK) {
        fb_fail(f, r);
        return;
      }
    }
    f->record_number = k;
  }
  f->flags |= FB_PENDING;
  reset_cursors(f);
}

/*
 * Turns a free-form item layout into a fixed record length and opens a file of such records, by
 * writing a new header or by checking an existing one. fb_open_direct normalises the layout first,
 * then claims the control block, opens the stream and takes one of these two ways. Both leave the
 * position and record number in the control block, and the common tail then allocates the buffers
 * and builds the template record. FB_OPEN is set last, so a failure part-way leaves it unset.
 */
#include "runner/support/fbopend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/status.h"
#include "platform/fs.h"
#include "runner/support/fbput.h"

namespace {
constexpr int NAME_MAX_CHARS = 127;
constexpr const char* DIRECT_LETTERS = "LCWIRD";

bool is_separator(char c) { return static_cast<unsigned char>(c) <= 32 || c == ','; }

// Releases what a failed open holds; a file this open created is removed.
int fail_open(fb_file* f, int code, bool created) {
  fb_open_failed(f, code);
  if (created) plat_remove(f->name);
  return code;
}

// The checks of an existing file's header, stored layout and size.
int check_existing(fb_file* f, const char* layout, int record_length) {
  int r = fb_read_header(f);
  if (r != 0) return r;
  const fb_header& h = f->header;
  if (h.organisation != 0) return ST_WRONG_MODE;
  if (h.typed != 0) {
    char stored[FB_LAYOUT_ROOM];
    if (plat_stream_read(f->stream, stored, FB_LAYOUT_ROOM) != FB_LAYOUT_ROOM) return ST_SHORT_READ;
    // strcmp needs a terminator inside the buffer, and the bytes of a damaged file may hold none.
    const void* nul = std::memchr(stored, '\0', FB_LAYOUT_ROOM);
    if (!nul) return ST_SHORT_READ;
    if (std::strcmp(stored, layout) != 0) return ST_WRONG_TYPE;
    if (h.data_start != FB_HEADER_SIZE + static_cast<int32_t>(std::strlen(layout)) + 1) return ST_NOT_RECORD_FILE;
  }
  const int64_t first = static_cast<int64_t>(h.data_start) + FB_BLOCK0_BYTES;
  r = fb_check_extent(f, first, record_length, ST_SHORT_READ);
  if (r != 0) return r;
  // The layout 005I 001R gives 24-byte records, H = 171 and record 1 at 299, so 3 records must end
  // at exactly 371. The sum is made in 64 bits, so a huge count cannot wrap round to a matching
  // value.
  const int64_t end = first + static_cast<int64_t>(h.record_count) * record_length;
  if (end > INT32_MAX || end != h.last_offset) return ST_NOT_RECORD_FILE;
  return ST_OK;
}

// The template record: every item of the layout at its missing value.
void build_template(fb_file* f) {
  fb_group g[FB_MAX_GROUPS];
  int n = fb_parse_groups(f->layout, g);
  unsigned char* p = f->template_record;
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  for (int i = 0; i < n; ++i) {
    fb_encode_missing(p, g[i].letter, g[i].count, foreign);
    p += g[i].count * fb_item_width(g[i].letter);
  }
}
}  // namespace

int fb_direct_layout(padded_view text, char out[FB_LAYOUT_ROOM], int& record_length) {
  out[0] = '\0';
  record_length = 0;
  const int n = padded_trim_controls(text);
  const char* s = text.text;
  int written = 0;         // groups in out
  char letter = 0;         // the current group: none at the start
  long count = 0, bytes = 0;
  auto close_group = [&](bool last) {
    // A zero count vanishes in the middle but is kept at the end: "0R I" gives 001I alone, "I 0R"
    // gives 001I 000R.
    if (letter == 0 || (count == 0 && !last)) return true;
    if (written == FB_MAX_GROUPS) return false;
    std::snprintf(out + 5 * written, 6, "%03ld%c ", count, letter);
    ++written;
    return true;
  };
  int i = 0;
  for (;;) {
    while (i < n && is_separator(s[i])) ++i;
    if (i == n) break;
    long c = 0;
    int digits = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
      if (digits < 4) c = c * 10 + (s[i] - '0');
    if (digits > 3) return ST_BAD_SYNTAX;
    if (digits == 0) c = 1;
    // strchr also finds the NUL that ends the letter list, hence the separate test. A blank fails
    // here too: a count must touch its letter, so "3 I" is refused.
    if (i == n || !std::strchr(DIRECT_LETTERS, s[i]) || s[i] == '\0') return ST_BAD_SYNTAX;
    const char l = s[i++];
    bytes += c * fb_item_width(l);
    if (l == letter) {
      count += c;
      if (count > 999) return ST_BAD_SYNTAX;
    } else {
      if (!close_group(false)) return ST_BAD_SYNTAX;
      letter = l;
      count = c;
    }
  }
  if (letter == 0 || !close_group(true)) return ST_BAD_SYNTAX;
  if (bytes == 0 || bytes > FB_MAX_BODY) {
    out[0] = '\0';
    return ST_BAD_SYNTAX;
  }
  record_length = static_cast<int>(bytes);
  return ST_OK;
}

int fb_new_header_direct(fb_file* f) {
  // A new file has this machine's byte order; a flag left set would make build_template and the
  // putters encode for the other one.
  f->flags &= ~FB_FOREIGN;
  fb_header& h = f->header;
  h = fb_header{};
  std::memcpy(h.tag, "ZELP", 4);
  h.word4 = -1;
  h.data_start = FB_HEADER_SIZE + f->layout_length + 1;
  h.last_offset = h.data_start + FB_BLOCK0_BYTES;
  h.record_count = 0;
  h.set152 = h.set153 = 1;
  h.organisation = 0;
  h.typed = 1;
  // Header, layout with its NUL and block 0 in one write.
  unsigned char out[FB_HEADER_SIZE + FB_LAYOUT_ROOM + FB_BLOCK0_BYTES] = {};
  fb_pack_header(h, false, out);
  std::memcpy(out + FB_HEADER_SIZE, f->layout, static_cast<std::size_t>(f->layout_length));
  const std::size_t total = static_cast<std::size_t>(h.last_offset);
  if (plat_stream_write(f->stream, out, total) != total || plat_stream_flush(f->stream) != 0) return ST_SHORT_WRITE;
  return ST_OK;
}

void fb_open_direct(int& number, padded_view name, const int& mode, padded_view layout, int& status) {
  const int len = padded_trim_controls(name);
  if (len > NAME_MAX_CHARS) {
    status = ST_WRONG_MODE;
    return;
  }
  char normalised[FB_LAYOUT_ROOM];
  int record_length = 0;
  // Done before a number is claimed or an old file deleted, so a bad layout costs neither.
  int r = fb_direct_layout(layout, normalised, record_length);
  if (r != 0) {
    status = r;
    return;
  }
  fb_file* f = fb_open_number(number, status);
  if (!f) return;
  fb_status_scope scope(f, status);
  if (!fb_open_claim(f, name.text, len, mode)) return;
  std::memcpy(f->layout, normalised, sizeof normalised);
  f->layout_length = static_cast<int16_t>(std::strlen(normalised));
  f->data_length = static_cast<int16_t>(record_length);
  if (len == 0) {
    fb_fail(f, ST_NO_SUCH_FILE);
    return;
  }
  // A missing old file is no failure. After the deletion mode 2 shares the path of mode 3: "r+b"
  // finds nothing and the file is created.
  if (mode == 2 && plat_remove(f->name) != 0 && errno != ENOENT) {
    fb_fail(f, ST_NO_SUCH_FILE);
    return;
  }
  bool created = false, fresh = false;
  if (mode == 1) {
    f->stream = plat_stream_open(f->name, "rb");
  } else {
    f->stream = plat_stream_open(f->name, "r+b");
    if (!f->stream && errno == ENOENT) {
      f->stream = plat_stream_open(f->name, "w+bx");
      // created decides whether a later failure deletes the file, fresh whether a header is
      // written. An existing empty file becomes fresh but not created, so it is kept.
      created = fresh = f->stream != nullptr;
    }
  }
  if (!f->stream) {
    fb_fail(f, ST_NO_SUCH_FILE);
    return;
  }
  // A file of no bytes holds nothing to lose: it is set up like a new one.
  if (!fresh && mode != 1 && plat_stream_size(f->stream) == 0) fresh = true;
  if (fresh) {
    r = fb_new_header_direct(f);
    if (r != 0) {
      fail_open(f, r, created);
      return;
    }
    // The header write has left the stream just behind block 0, so no seek is needed.
    f->position = f->header.last_offset;
    f->record_number = 0;
    f->position_state = 1;
  } else {
    r = check_existing(f, normalised, record_length);
    if (r == 0) {
      const bool at_end = mode == 3;
      f->record_number = at_end ? f->header.record_count : 0;
      if (!fb_seek_to(f, at_end ? f->header.last_offset : int64_t{f->header.data_start} + FB_BLOCK0_BYTES))
        r = ST_SHORT_READ;
    }
    if (r != 0) {
      fail_open(f, r, false);
      return;
    }
  }
  // Block 0 is built in the same buffer as the records, hence the minimum: 24-byte records get 128
  // bytes, 300-byte records 300.
  const int room = record_length > FB_BLOCK0_BYTES ? record_length : FB_BLOCK0_BYTES;
  f->buffer = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(room)));
  f->template_record = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(record_length)));
  if (!f->buffer || !f->template_record) {
    fail_open(f, ST_NO_MEMORY, created);
    return;
  }
  f->buffer_capacity = static_cast<int16_t>(room);
  build_template(f);
  f->cursor = f->buffer;
  f->layout_cursor = f->layout;
  // 'X' stands for no group; with 0 items left, the first put into a typed record fetches a group
  // through fb_next_group.
  f->group_letter = 'X';
  f->group_left = 0;
  f->last_error = 0;
  f->flags |= FB_OPEN;
}

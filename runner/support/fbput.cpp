/*
 * Appends typed items to the record in the current file's buffer. The single and array putters go
 * through put_items to room_for, which checks the put against the kind of record, moves the cursor
 * and returns the address where the items are then encoded. fb_put_string also gets its address
 * from room_for but stores its bytes itself. Between puts the state lives in the control block:
 * the cursor and, for typed records, the letter and item count of the current group.
 */
#include "runner/support/fbput.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/status.h"
#include "records/core/fbcommon.h"

namespace {
constexpr int MAX_GROUP_COUNT = 999;

bool foreign(const fb_file* f) { return (f->flags & FB_FOREIGN) != 0; }

// Makes room for n items of letter, bytes in all, at the cursor of the
// current record: the address to store them at, with the cursor moved past
// them and the group bookkeeping done; or null with code set and recorded.
unsigned char* room_for(fb_file*& f, char letter, long n, long bytes, int& code) {
  code = ST_OK;
  f = fb_current.block;
  if (!f) {
    code = ST_NO_FILE_NUMBER;
    return nullptr;
  }
  if (!(f->flags & FB_OPEN) || !f->buffer || !f->cursor) {
    code = fb_fail(f, ST_NOT_OPEN);
    return nullptr;
  }
  // Kept as an offset because realloc may move the buffer.
  const long off = f->cursor - f->buffer;
  const bool sequential = f->header.organisation != 0;
  if (sequential || f->record_number == 0) {
    const bool build_layout = sequential && f->header.typed != 0;
    const bool same_group = letter == f->group_letter;
    if (build_layout) {
      // The open group is not in layout yet: with 11 groups written it is the 12th, and another
      // letter would start a 13th. For the count, 998 items and 2 more of the same letter are
      // refused.
      if ((same_group ? f->group_left + n : n) > MAX_GROUP_COUNT ||
          (!same_group && f->group_letter != 'X' && f->layout_length / 5 >= FB_MAX_GROUPS - 1)) {
        code = fb_fail(f, ST_BAD_SYNTAX);
        return nullptr;
      }
    }
    const long need = off + bytes;
    if (!sequential && need > FB_BLOCK0_BYTES) {
      code = fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
    if (need > FB_MAX_BODY) {
      code = fb_fail(f, ST_TOO_BIG);
      return nullptr;
    }
    if (need > f->buffer_capacity) {
      // Capacity 100 with a need of 290 grows to 290, and 20000 grows only to 32767. need is
      // already within that limit, so the new capacity fits int16_t.
      long grown = 2L * f->buffer_capacity;
      if (grown > FB_MAX_BODY) grown = FB_MAX_BODY;
      if (grown < need) grown = need;
      auto* b = static_cast<unsigned char*>(std::realloc(f->buffer, static_cast<std::size_t>(grown)));
      if (!b) {
        code = fb_fail(f, ST_NO_MEMORY);
        return nullptr;
      }
      f->buffer = b;
      f->cursor = b + off;
      f->buffer_capacity = static_cast<int16_t>(grown);
    }
    if (build_layout) {
      if (same_group) {
        f->group_left = static_cast<int16_t>(f->group_left + n);
      } else {
        if (f->group_letter != 'X') {
          std::snprintf(f->layout + f->layout_length, 6, "%03u%c ", static_cast<unsigned>(f->group_left) % 1000u, f->group_letter);
          f->layout_length = static_cast<int16_t>(f->layout_length + 5);
          f->layout_cursor = f->layout + f->layout_length;
        }
        f->group_letter = letter;
        f->group_left = static_cast<int16_t>(n);
      }
    }
  } else if (f->header.typed != 0) {
    if (!f->layout_cursor) f->layout_cursor = f->layout;
    if (f->group_left == 0 && !fb_next_group(f)) {
      code = fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
    if (f->group_letter != letter) {
      code = fb_fail(f, ST_WRONG_TYPE);
      return nullptr;
    }
    // One put cannot span two groups: with 2 items left, a put of 3 is refused whole.
    if (f->group_left < n) {
      code = fb_fail(f, ST_TOO_BIG);
      return nullptr;
    }
    // The layout covers the record exactly; the record's length bounds the
    // put all the same.
    if (off + bytes > f->data_length) {
      code = fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
    f->group_left = static_cast<int16_t>(f->group_left - n);
  } else if (off + bytes > f->data_length) {
    code = fb_fail(f, ST_BEYOND_END);
    return nullptr;
  }
  // The cursor already counts the new bytes, so the caller must fill all of them at p.
  unsigned char* p = f->cursor;
  f->cursor += bytes;
  return p;
}

// n numeric or logical items of one letter from values.
template <typename T>
int put_items(char letter, int n, const T* values) {
  // Returns before the current file is looked at, so an empty put succeeds even without one.
  if (n <= 0) return ST_OK;
  fb_file* f;
  int code;
  const long width = fb_item_width(letter);
  unsigned char* p = room_for(f, letter, n, width * n, code);
  if (!p) return code;
  for (int i = 0; i < n; ++i) fb_encode_item(p + width * i, letter, values + i, foreign(f));
  return ST_OK;
}
}  // namespace

void fb_encode_missing(unsigned char* p, char letter, int count, bool foreign) {
  static const int32_t logical = 1, integer = INT32_MAX;
  static const int16_t word = INT16_MAX;
  static const float real = FLT_MAX;
  static const double dbl = DBL_MAX;
  static const char star = '*';
  const void* value = nullptr;
  switch (letter) {
    case 'L': value = &logical; break;
    case 'C': value = &star; break;
    case 'W': value = &word; break;
    case 'I': value = &integer; break;
    case 'R': value = &real; break;
    case 'D': value = &dbl; break;
    // An unknown letter leaves the bytes at p untouched.
    default: return;
  }
  const int width = fb_item_width(letter);
  for (int i = 0; i < count; ++i) fb_encode_item(p + width * i, letter, value, foreign);
}

int fb_put_logical(const int32_t& value) { return put_items('L', 1, &value); }
int fb_put_real(const float& value) { return put_items('R', 1, &value); }
int fb_put_double(const double& value) { return put_items('D', 1, &value); }
int fb_put_int(const int32_t& value) { return put_items('I', 1, &value); }
int fb_put_word(const int16_t& value) { return put_items('W', 1, &value); }
int fb_put_logicals(const int& n, const int32_t* values) { return put_items('L', n, values); }
int fb_put_reals(const int& n, const float* values) { return put_items('R', n, values); }
int fb_put_doubles(const int& n, const double* values) { return put_items('D', n, values); }
int fb_put_ints(const int& n, const int32_t* values) { return put_items('I', n, values); }
int fb_put_words(const int& n, const int16_t* values) { return put_items('W', n, values); }

int fb_put_char(padded_view field) {
  // An empty field puts a blank, and its text is not read.
  const char c = field.length > 0 ? field.text[0] : ' ';
  return put_items('C', 1, &c);
}

int fb_put_chars(padded_view field) { return put_items('C', field.length, field.text); }

int fb_put_string(padded_view field) {
  fb_file* f = fb_current.block;
  // The length byte holds at most 255. The untrimmed length is tested, so 2 letters padded to 300
  // are refused.
  if (field.length >= 256) return f ? fb_fail(f, ST_TOO_BIG) : ST_NO_FILE_NUMBER;
  const int t = padded_trim_controls(field);
  int code;
  // The string counts as one item of 1 + t bytes: "AB" with trailing blanks takes 3, an all-blank
  // field 1.
  unsigned char* p = room_for(f, 'S', 1, 1L + t, code);
  if (!p) return code;
  p[0] = static_cast<unsigned char>(t);
  if (t > 0) std::memcpy(p + 1, field.text, static_cast<std::size_t>(t));
  return ST_OK;
}

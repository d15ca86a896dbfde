#include <cstring>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/core/fbcommon.h"

namespace {
// Checks that n items of letter (width bytes each) can be taken from the
// current record and, in a typed file, takes them from the open group. The
// address of the first item, or null after the failure was recorded. Beyond
// the layout's own bound, the record's data bounds every read, so a corrupt
// layout never reads outside the record.
unsigned char* take(fb_file*& f, char letter, long n, long width) {
  f = fb_current.block;
  if (!f) return nullptr;
  if (!(f->flags & FB_OPEN) || !f->buffer || !f->cursor) {
    fb_fail(f, ST_NOT_OPEN);
    return nullptr;
  }
  const long off = f->cursor - f->buffer;
  const long total = n * width;
  long bound = f->buffer_capacity;
  if (f->record_number == 0) {
    if (off + total > FB_BLOCK0_BYTES) {
      fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
  } else if (f->header.typed == 0) {
    if (off + total > f->data_length) {
      fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
  } else {
    if (f->data_length < bound) bound = f->data_length;
    if (!f->layout_cursor) f->layout_cursor = f->layout;
    if (f->group_left == 0 && !fb_next_group(f)) {
      fb_fail(f, ST_BEYOND_END);
      return nullptr;
    }
    if (f->group_letter != letter || f->group_left < n || f->group_left < 1) {
      fb_fail(f, ST_WRONG_TYPE);
      return nullptr;
    }
  }
  if (off < 0 || off + total > bound) {
    fb_fail(f, ST_BEYOND_END);
    return nullptr;
  }
  if (f->record_number != 0 && f->header.typed != 0) f->group_left = static_cast<int16_t>(f->group_left - n);
  unsigned char* at = f->cursor;
  f->cursor += total;
  return at;
}

bool foreign(const fb_file* f) { return (f->flags & FB_FOREIGN) != 0; }
}  // namespace

bool fb_next_group(fb_file* f) {
  const long lc = f->layout_cursor - f->layout;
  if (lc < 0 || lc + 5 > f->layout_length || f->layout_length >= FB_LAYOUT_ROOM) return false;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    char c = f->layout_cursor[i];
    if (c >= '0' && c <= '9') count = count * 10 + (c - '0');
  }
  f->group_letter = f->layout_cursor[3];
  f->group_left = static_cast<int16_t>(count);
  f->layout_cursor += 5;
  return true;
}

void fb_get_logical(int32_t& value) {
  fb_file* f;
  if (unsigned char* p = take(f, 'L', 1, 1)) value = *p != 0 ? 1 : 0;
}

void fb_get_char(padded_field field) {
  fb_file* f;
  if (unsigned char* p = take(f, 'C', 1, 1))
    if (field.length > 0) field.text[0] = static_cast<char>(*p);
}

void fb_get_word(int16_t& value) {
  fb_file* f;
  if (unsigned char* p = take(f, 'W', 1, 2)) value = fb_i16(p, foreign(f));
}

void fb_get_int(int32_t& value) {
  fb_file* f;
  if (unsigned char* p = take(f, 'I', 1, 4)) value = fb_i32(p, foreign(f));
}

void fb_get_real(float& value) {
  fb_file* f;
  if (unsigned char* p = take(f, 'R', 1, 4)) value = fb_f32(p, foreign(f));
}

void fb_get_double(double& value) {
  fb_file* f;
  if (unsigned char* p = take(f, 'D', 1, 8)) value = fb_f64(p, foreign(f));
}

void fb_get_string(padded_field field) {
  fb_file* f;
  // The length byte is checked like a one-byte item (letter and group
  // first); the text must lie within the record too, else the item is
  // given back untaken.
  unsigned char* p = take(f, 'S', 1, 1);
  if (!p) return;
  int n = *p;
  long bound = f->record_number == 0 ? FB_BLOCK0_BYTES : f->data_length;
  if (bound > f->buffer_capacity) bound = f->buffer_capacity;
  if ((p - f->buffer) + 1 + n > bound) {
    f->cursor = p;
    if (f->record_number != 0 && f->header.typed != 0) f->group_left = static_cast<int16_t>(f->group_left + 1);
    fb_fail(f, ST_BEYOND_END);
    return;
  }
  int len = field.length < 0 ? 0 : field.length;
  int copied = n < len ? n : len;
  if (copied > 0) std::memcpy(field.text, p + 1, static_cast<std::size_t>(copied));
  f->cursor += n;
  if (n > len) {
    fb_fail(f, ST_TOO_BIG);
    return;
  }
  if (copied < len) std::memset(field.text + copied, ' ', static_cast<std::size_t>(len - copied));
}

void fb_get_logicals(int& n, int32_t* values) {
  fb_file* f;
  if (n <= 0) return;
  if (unsigned char* p = take(f, 'L', n, 1))
    for (int i = 0; i < n; ++i) values[i] = p[i] != 0 ? 1 : 0;
}

void fb_get_chars(padded_field field) {
  fb_file* f;
  if (field.length <= 0) return;
  if (unsigned char* p = take(f, 'C', field.length, 1)) std::memcpy(field.text, p, static_cast<std::size_t>(field.length));
}

namespace {

// n numeric items of one letter and width, each decoded in the file's order.
template <typename T>
void get_numbers(int n, T* values, char letter, T (*decode)(const unsigned char*, bool)) {
  fb_file* f;
  if (n <= 0) return;
  constexpr int width = static_cast<int>(sizeof(T));
  if (unsigned char* p = take(f, letter, n, width))
    for (int i = 0; i < n; ++i) values[i] = decode(p + width * i, foreign(f));
}

}  // namespace

void fb_get_words(int& n, int16_t* values) { get_numbers(n, values, 'W', fb_i16); }
void fb_get_ints(int& n, int32_t* values) { get_numbers(n, values, 'I', fb_i32); }
void fb_get_reals(int& n, float* values) { get_numbers(n, values, 'R', fb_f32); }
void fb_get_doubles(int& n, double* values) { get_numbers(n, values, 'D', fb_f64); }

bool fb_get_item(char letter, void* value) {
  switch (letter) {
    case 'L': fb_get_logical(*static_cast<int32_t*>(value)); return true;
    case 'C': fb_get_char(padded_field(static_cast<char*>(value), 1)); return true;
    case 'W': fb_get_word(*static_cast<int16_t*>(value)); return true;
    case 'I': fb_get_int(*static_cast<int32_t*>(value)); return true;
    case 'R': fb_get_real(*static_cast<float*>(value)); return true;
    case 'D': fb_get_double(*static_cast<double*>(value)); return true;
    default: return false;
  }
}

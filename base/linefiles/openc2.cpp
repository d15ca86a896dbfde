/*
 * Keeps stdio streams in one static table and hands out slot indexes in their place. An open puts
 * its stream in the lowest empty slot; reads, writes and closes look the handle up through
 * stream_of. A close empties the slot, so a later open may hand out the same number again. The
 * padded forms turn fields into NUL-terminated strings and go through the plain ones.
 */
#include "base/linefiles/openc2.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/status.h"

namespace {

std::FILE* slots[LINEFILE_SLOTS];  // all empty at start

constexpr int padded_limit = 1024;

std::FILE* stream_of(int handle) {
  if (handle < 0 || handle >= LINEFILE_SLOTS) return nullptr;
  return slots[handle];
}

// The field's first 1024 characters without trailing blanks; the first
// character always stays.
std::string padded_text_of(padded_view f) {
  int n = f.length < padded_limit ? f.length : padded_limit;
  while (n > 1 && f.text[n - 1] == ' ') --n;
  if (n < 1) return " ";
  return std::string(f.text, static_cast<std::size_t>(n));
}

}  // namespace

void linefile_open(int& handle, const char* name, const int& mode, int& status) {
  static const char* const mode_texts[] = {"r+b", "rb", "w+b", "a+b"};
  handle = -1;
  // Checked before the sign is dropped, so that negating the lowest int cannot overflow; -2 then
  // acts as 2.
  if (mode > 3 || mode < -3) {
    status = ST_WRONG_MODE;
    return;
  }
  int m = mode < 0 ? -mode : mode;
  std::FILE* f = name ? std::fopen(name, mode_texts[m]) : nullptr;
  if (!f) {
    status = m == 2 ? ST_CANNOT_CREATE : ST_NOT_OPEN;
    return;
  }
  for (int i = 0; i < LINEFILE_SLOTS; ++i) {
    if (!slots[i]) {
      slots[i] = f;
      handle = i;
      status = ST_OK;
      return;
    }
  }
  // Every slot taken: the stream is not kept.
  std::fclose(f);
  status = ST_NOT_OPEN;
}

void linefile_read(const int& handle, char* buffer, const int& size, int& status) {
  std::FILE* f = stream_of(handle);
  if (!f || !buffer) {
    status = ST_NOT_OPEN;
    return;
  }
  if (size < 1) {
    status = WF_TOOLONG;
    return;
  }
  status = ST_OK;
  int n = 0;
  bool line_end = false, failed = false;
  // The line end needs room too. With size 4, "ab\n" fits, while "abc\n" stops after the c with
  // WF_TOOLONG and the next read returns an empty line with ST_OK.
  while (n < size - 1) {
    int c = std::getc(f);
    if (c == EOF) {
      failed = true;
      break;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') {
      line_end = true;
      break;
    }
  }
  if (!line_end && !failed) {
    status = WF_TOOLONG;
  } else if (failed && n == 0) {
    buffer[0] = '\0';
    status = ST_NOT_FOUND;
    return;
  } else if (failed) {
    status = ST_SHORT_READ;
  }
  if (line_end) --n;
  while (n > 0 && buffer[n - 1] == '\r') --n;
  buffer[n] = '\0';
}

void linefile_write(const int& handle, const char* text, int& status) {
  std::FILE* f = stream_of(handle);
  if (!f) {
    status = ST_NOT_OPEN;
    return;
  }
  status = ST_OK;
  std::size_t n = text ? std::strlen(text) : 0;
  if (n && std::fwrite(text, 1, n, f) != n) status = ST_SHORT_WRITE;
  if (std::fwrite("\r\n", 1, 2, f) != 2) status = ST_SHORT_WRITE;
}

void linefile_close(const int& handle, int& status) {
  std::FILE* f = stream_of(handle);
  if (!f) {
    status = ST_NOT_OPEN;
    return;
  }
  // The stream is gone after fclose even when it fails: the slot is freed
  // either way so that it is never used again.
  slots[handle] = nullptr;
  // fclose writes out what stdio still buffers, so a failed write may show only here, as
  // ST_NOT_OPEN.
  status = std::fclose(f) == 0 ? ST_OK : ST_NOT_OPEN;
}

void linefile_open_n(int& handle, padded_view name, const int& mode, int& status) {
  std::string n = padded_text_of(name);
  linefile_open(handle, n.c_str(), mode, status);
}

void linefile_read_n(const int& handle, padded_field text, int& status) {
  // Tested here as well because linefile_read leaves the buffer unset for a bad handle; the strlen
  // below needs a terminated text.
  if (!stream_of(handle)) {
    status = ST_NOT_OPEN;
    return;
  }
  char buffer[padded_limit];
  linefile_read(handle, buffer, padded_limit, status);
  padded_assign(text, std::string_view(buffer, std::strlen(buffer)));
}

void linefile_write_n(const int& handle, padded_view text, int& status) {
  std::string t = padded_text_of(text);
  linefile_write(handle, t.c_str(), status);
}

void linefile_close_n(const int& handle, int& status) { linefile_close(handle, status); }

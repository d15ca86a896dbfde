// Direct record files for the tests: forged byte for byte in either byte
// order, and opened and closed under their own status.
#pragma once

#include <string>

#include "records/core/fbcommon.h"
#include "runner/support/fbopend.h"
#include "tests/records/record_bytes.h"

// Header of a direct file: tag in the file's order, end of data, H, count.
inline std::string direct_header(bool big, int end, int h, int count, int typed = 1) {
  rec_bytes b{big, {}};
  b.raw(big ? "PLEZ" : "ZELP").i32(-1).i32(end).i32(h).i32(count).i32(0);
  b.b.append(128, '\0');
  b.byte(1).byte(1).byte(0).byte(typed).byte(0);
  b.b.append(3, '\0');
  return b.b;
}

// A whole typed direct file: header, layout and NUL, block 0 of zeros and
// the records' bytes (count records of length r).
inline std::string direct_file(bool big, const std::string& layout, int r, int count, const std::string& records) {
  const int h = 160 + static_cast<int>(layout.size()) + 1;
  return direct_header(big, h + 128 + count * r, h, count) + layout + std::string(1, '\0') + std::string(128, '\0') +
         records;
}

// Opens under a free number: the number, or 0 with the status in status.
inline int open_direct(const std::string& path, int mode, const std::string& layout, int& status) {
  int number = 0;
  status = 0;
  fb_open_direct(number, path, mode, layout, status);
  return status == 0 ? number : 0;
}

inline int close_direct(int number) { return fb_close(number); }

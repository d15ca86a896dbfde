#include <cstring>

#include "base/import/recio.h"
#include "vda/steps/step2.h"

namespace {

bool blank_from(const char* p, const char* e) {
  for (; p < e; ++p)
    if (*p != ' ') return false;
  return true;
}

}  // namespace

void vda_scan_values(const int& unit, padded_field line) {
  static const io_format record("(A)");
  vda_values& values = vda_scratch();
  values.clear();
  const int width = line.length;
  int start = 0;  // 0-based column where the next value starts
  for (;;) {
    const char* from = line.text + start;
    const char* end = line.text + width;
    const char* comma = static_cast<const char*>(std::memchr(from, ',', static_cast<std::size_t>(end - from)));
    if (comma) {
      const int p = static_cast<int>(comma - line.text);
      vda_scan_value(padded_view(from, p - start), values);
      if (p == width - 1) {
        // A comma in the last column: the list goes on in the next record.
        io_read(unit, record, {line}, IO_FATAL);
        start = 0;
      } else {
        start = p + 1;
      }
    } else if (blank_from(from, end)) {
      io_read(unit, record, {line}, IO_FATAL);
      start = 0;
    } else {
      vda_scan_value(padded_view(from, width - start), values);
      return;
    }
  }
}

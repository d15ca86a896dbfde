/*
 * Trims one item of a parameter list, converts it and appends it. Number and type flag are pushed
 * together, so one index serves both vectors.
 */
#include <string_view>

#include "base/import/recio.h"
#include "vda/steps/step2.h"

void vda_scan_value(padded_view text, vda_values& values) {
  const char* p = text.text;
  const char* e = text.text + text.length;
  while (p < e && *p == ' ') ++p;
  while (e > p && e[-1] == ' ') --e;
  if (p == e) io_error_exit("kvtvda01: empty value in a parameter list");
  // Typed by its text: a "." or, failing that, an "E" makes a real.
  const char* q = p;
  while (q < e && *q != '.' && *q != 'E') ++q;
  // "3." and "2E5" are reals; "12" is an integer, although it is stored as a double.
  const bool real = q < e;
  const std::string_view value(p, static_cast<std::size_t>(e - p));
  if (real) {
    double d = 0;
    io_read_value_internal(value, d, IO_FATAL);
    values.value.push_back(d);
    values.real.push_back(1);
  } else {
    int i = 0;
    io_read_value_internal(value, i, IO_FATAL);
    values.value.push_back(i);
    values.real.push_back(0);
  }
}

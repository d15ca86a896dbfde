/*
 * Prints a 4-byte real in fixed notation, once to measure and once into a string, then reads that
 * string back as the rounded value and places it right-justified before a closing blank.
 */
#include "base/import/format_real.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void format_real(const float& x, const int& d, padded_field field, float& y) {
  // A 4-byte real's exact value has fewer fractional digits than this:
  // further decimals are all zeros.
  constexpr int max_decimals = 160;
  int decimals = d < 0 ? 0 : d;
  int shown = decimals < max_decimals ? decimals : max_decimals;
  double v = x;
  int len = std::snprintf(nullptr, 0, "%#.*f", shown, v);
  if (len < 0) len = 0;
  std::string printed(static_cast<std::size_t>(len), '\0');
  std::snprintf(printed.data(), printed.size() + 1, "%#.*f", shown, v);
  // Set before the width test, so a field of length zero still yields the rounded value.
  y = std::strtof(printed.c_str(), nullptr);
  int w = field.length;
  if (w <= 0) return;
  int64_t room = w - 1;
  int64_t zeros = static_cast<int64_t>(decimals) - shown;
  int64_t need = len + zeros;
  // 2.5 with one decimal in six characters: need 3, room 5, so two blanks come first.
  if (need <= room) {
    char* p = field.text;
    std::memset(p, ' ', static_cast<std::size_t>(room - need));
    p += room - need;
    std::memcpy(p, printed.data(), static_cast<std::size_t>(len));
    p += len;
    if (zeros > 0) std::memset(p, '0', static_cast<std::size_t>(zeros));
  } else if (room > 0) {
    std::memset(field.text, '*', static_cast<std::size_t>(room));
  }
  field.text[w - 1] = ' ';
}

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/import/recio.h"
#include "vda/steps/step2.h"

namespace {

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// from_chars on a plain real, its D exponent written as E.
bool exact_real(const char* p, const char* e, double& v) {
  char buf[80];
  std::size_t n = 0;
  if (e - p >= static_cast<long>(sizeof buf)) return false;
  if (*p == '+') ++p;
  for (; p < e; ++p) buf[n++] = *p == 'D' ? 'e' : *p;
  auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == buf + n;
}

enum plain_kind { NOT_PLAIN, PLAIN_INT, PLAIN_REAL };

// Eight digits at once when they are all digits.
bool eight_digits(const char* p, std::uint64_t& out) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if (((v & 0xF0F0F0F0F0F0F0F0ULL) | (((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) !=
      0x3333333333333333ULL)
    return false;
  v -= 0x3030303030303030ULL;
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  out = v;
  return true;
}

// A plain number: optional sign, digits with at most one point, for a real
// an optional exponent (E or D, optional sign, digits). A real holds a point
// or an E; an integer fits 32 bits. Anything else is not plain and is left to
// the facility's list-directed read. A real of at most 19 digits whose value
// fits 53 bits and whose power of ten is within 22 is exact as one
// multiplication or division (correctly rounded); other reals go through
// from_chars.
plain_kind plain_number(const char* p, const char* e, int& iv, double& dv) {
  const char* const begin = p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  std::uint64_t m = 0, eight = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  while (p < e) {
    if (e - p >= 8 && eight_digits(p, eight)) {
      if (digits + 8 <= 19) m = m * 100000000ULL + eight;
      digits += 8;
      if (point) fraction += 8;
      p += 8;
    } else if (is_digit(*p)) {
      if (digits < 19) m = m * 10 + static_cast<unsigned>(*p - '0');
      ++digits;
      if (point) ++fraction;
      ++p;
    } else if (*p == '.' && !point) {
      point = true;
      ++p;
    } else {
      break;
    }
  }
  if (!digits) return NOT_PLAIN;
  bool exponent = false;
  int scale = 0;
  if (p < e) {
    if (*p != 'E' && *p != 'D') return NOT_PLAIN;
    if (*p == 'D' && !point) return NOT_PLAIN;  // typed as an integer
    exponent = true;
    ++p;
    bool eneg = false;
    if (p < e && (*p == '+' || *p == '-')) eneg = *p++ == '-';
    if (p == e) return NOT_PLAIN;
    int x = 0;
    for (; p < e; ++p) {
      if (!is_digit(*p)) return NOT_PLAIN;
      if (x < 100000) x = x * 10 + (*p - '0');
    }
    scale = eneg ? -x : x;
  }
  if (!point && !exponent) {
    if (digits > 19 || m > (neg ? 2147483648ULL : 2147483647ULL)) return NOT_PLAIN;
    iv = neg ? static_cast<int>(-static_cast<long long>(m)) : static_cast<int>(m);
    return PLAIN_INT;
  }
  if (digits <= 19 && m == 0) {
    dv = neg ? -0.0 : 0.0;
    return PLAIN_REAL;
  }
  scale -= fraction;
  if (digits > 19 || m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22)
    return exact_real(begin, e, dv) ? PLAIN_REAL : NOT_PLAIN;
  double d = static_cast<double>(m);
  d = scale < 0 ? d / tens[-scale] : d * tens[scale];
  dv = neg ? -d : d;
  return PLAIN_REAL;
}

}  // namespace

void vda_scan_value(padded_view text, vda_values& values) {
  const char* p = text.text;
  const char* e = text.text + text.length;
  while (p < e && *p == ' ') ++p;
  while (e > p && e[-1] == ' ') --e;
  if (p == e) io_error_exit("kvtvda01: empty value in a parameter list");
  int i = 0;
  double d = 0;
  switch (plain_number(p, e, i, d)) {
    case PLAIN_INT:
      values.value.push_back(i);
      values.real.push_back(0);
      return;
    case PLAIN_REAL:
      values.value.push_back(d);
      values.real.push_back(1);
      return;
    case NOT_PLAIN:
      break;
  }
  // Typed by its text: a "." or, failing that, an "E" makes a real.
  bool real = false;
  for (const char* q = p; q < e && !real; ++q) real = *q == '.' || *q == 'E';
  if (real) {
    io_read_list_internal(text, {d}, IO_FATAL);
    values.value.push_back(d);
    values.real.push_back(1);
  } else {
    io_read_list_internal(text, {i}, IO_FATAL);
    values.value.push_back(i);
    values.real.push_back(0);
  }
}

// Number editing for output and number conversion for input.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/import/recio_impl.h"

namespace {

void fill_stars(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Right-justifies the len characters of s in w characters at out; stars
// when they do not fit.
void right_justify(char* out, int w, const char* s, int len) {
  if (len > w) return fill_stars(out, w);
  std::memset(out, ' ', static_cast<std::size_t>(w - len));
  std::memcpy(out + (w - len), s, static_cast<std::size_t>(len));
}

bool non_finite(char* out, int w, double x) {
  if (std::isfinite(x)) return false;
  const char* t = std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
  int len = static_cast<int>(std::strlen(t));
  if (len > w && !std::isnan(x)) {
    t = x < 0 ? "-Inf" : "Inf";
    len = static_cast<int>(std::strlen(t));
  }
  right_justify(out, w, t, len);
  return true;
}

int int_digits(char* buf, std::int32_t v) {
  auto r = std::to_chars(buf, buf + 16, v);
  return static_cast<int>(r.ptr - buf);
}

}  // namespace

void edit_int(char* out, int w, std::int32_t v) {
  char buf[16];
  int len = int_digits(buf, v);
  right_justify(out, w, buf, len);
}

void edit_f(char* out, int w, int d, double x, int sig) {
  if (non_finite(out, w, x)) return;
  bool neg = std::signbit(x) && x != 0;
  double ax = std::fabs(x);
  // The integer digits and the d decimals, without sign and point.
  char intpart[320];
  int nint = 0;
  // d decimals are written into dec; positions beyond the significant digits
  // are "0".
  constexpr int MAXD = FMT_MAX_WIDTH;
  static char dec[MAXD];
  if (d > MAXD) d = MAXD;
  if (ax == 0) {
    std::memset(dec, '0', static_cast<std::size_t>(d));
  } else {
    decimal_digits g;
    round_digits(ax, 1, g);  // for the magnitude only
    // Digits shown when rounded to d decimals: exp10 + d (the rounding may
    // carry one more; the significant-digit rounding below covers that).
    long shown = static_cast<long>(g.exp10) + d;
    if (g.exp10 > w) return fill_stars(out, w);
    if (shown > sig) {
      round_digits(ax, sig, g);
      // value = 0.D x 10^exp10: integer digits are the first exp10 digits.
      if (g.exp10 > 0) {
        for (int k = 0; k < g.exp10; ++k) intpart[nint++] = k < g.n ? g.digits[k] : '0';
        for (int k = 0; k < d; ++k) {
          int idx = g.exp10 + k;
          dec[k] = idx < g.n ? g.digits[idx] : '0';
        }
      } else {
        int lead = -g.exp10;  // zeros after the point before the digits
        for (int k = 0; k < d; ++k) {
          int idx = k - lead;
          dec[k] = (idx >= 0 && idx < g.n) ? g.digits[idx] : '0';
        }
      }
    } else {
      // At most sig digits shown: the fixed rounding to d decimals is exact
      // enough to print as it stands.
      static char buf[MAXD + 400];
      auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, d);
      const char* p = buf;
      while (p < r.ptr && *p != '.') {
        intpart[nint++] = *p++;
      }
      if (p < r.ptr) ++p;
      int k = 0;
      while (p < r.ptr && k < d) dec[k++] = *p++;
      while (k < d) dec[k++] = '0';
      if (nint == 1 && intpart[0] == '0') nint = 0;
    }
  }
  // Without decimals a zero integer part keeps its "0".
  if (nint == 0 && d == 0) intpart[nint++] = '0';
  int len = (neg ? 1 : 0) + nint + 1 + d;
  if (len > w) return fill_stars(out, w);
  char* p = out;
  std::memset(p, ' ', static_cast<std::size_t>(w - len));
  p += w - len;
  if (neg) *p++ = '-';
  std::memcpy(p, intpart, static_cast<std::size_t>(nint));
  p += nint;
  *p++ = '.';
  std::memcpy(p, dec, static_cast<std::size_t>(d));
}

namespace {

// The exponent of E and D editing: the letter, the sign and two digits, or
// beyond 99 the sign and three digits.
void write_exponent(char* p, int e, int ae, char letter) {
  if (ae <= 99) {
    *p++ = letter;
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + ae / 10);
    *p++ = static_cast<char>('0' + ae % 10);
  } else {
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + ae / 100);
    *p++ = static_cast<char>('0' + ae / 10 % 10);
    *p++ = static_cast<char>('0' + ae % 10);
  }
}

// E and D editing with the digits of Digits, written where they stand in
// the field (no room is needed beyond it); the exponent of a double never
// needs more than three digits.
template <int (*Digits)(double, int, char*), int (*Digits16)(double, char*)>
void edit_e_by(char* out, int w, int d, double x, int sig, char letter) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const double ax = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  // A finite value in a field with room for a sign and at most 8 blanks
  // before it: the point, the digits and the exponent stand where they
  // stand whatever the sign, which takes the place of the last blank (no
  // branch on it).
  if (d >= sig && w - d - 6 >= 0 && w - d - 6 <= 7 && ((bits >> 52) & 0x7ff) != 0x7ff) {
    const int blanks = w - d - 5;
    std::memcpy(out, "        ", 8);
    // A negative zero shows no sign.
    out[blanks - 1] = static_cast<char>(' ' + 13 * ((bits >> 63) & (ax != 0)));
    out[blanks] = '.';
    char* p = out + blanks + 1;
    // A zero shows zeros and the exponent 0.
    int e = 0, k = 0;
    if (ax != 0) {
      e = sig == 16 ? Digits16(ax, p) : Digits(ax, sig, p);
      k = sig;
    }
    // The zeros after the digits eight at a time, then four, never past
    // the exponent's place, which is written over them.
    for (; k + 8 <= d + 4; k += 8) std::memcpy(p + k, "00000000", 8);
    if (k < d) std::memcpy(p + k, "0000", 4);
    const int ae = e < 0 ? -e : e;
    if (ae <= 99) {
      // The letter, the sign and two digits as one store.
      const std::uint32_t tens = static_cast<std::uint32_t>(ae) * 103 >> 10;
      const std::uint32_t exponent = static_cast<unsigned char>(letter) | (('+' + 2u * (e < 0)) << 8) |
                                     (('0' + tens) << 16) | (('0' + static_cast<std::uint32_t>(ae) - 10 * tens) << 24);
      std::memcpy(p + d, &exponent, 4);
    } else {
      write_exponent(p + d, e, ae, letter);
    }
    return;
  }
  if (non_finite(out, w, x)) return;
  const bool neg = std::signbit(x) && x != 0;
  const int shown = d < sig ? d : sig;
  const int len = (neg ? 1 : 0) + 1 + d + 4;  // sign, point, digits, exponent
  if (len > w) return fill_stars(out, w);
  // Up to eight blanks as one store: the rest of the field is written over
  // what it puts beyond them.
  if (w - len <= 8 && w >= 8) std::memcpy(out, "        ", 8);
  else std::memset(out, ' ', static_cast<std::size_t>(w - len));
  char* p = out + (w - len);
  if (neg) *p++ = '-';
  *p++ = '.';
  int e = 0, n = 0;
  if (ax != 0) {
    // Without digits shown the exponent is the one of the value rounded
    // to one digit.
    char one[1];
    n = shown;
    e = Digits(ax, shown ? shown : 1, shown ? p : one);
  }
  // Up to four zeros as one store: the exponent is written over what it
  // puts beyond them.
  if (d - n <= 4) std::memcpy(p + n, "0000", 4);
  else std::memset(p + n, '0', static_cast<std::size_t>(d - n));
  write_exponent(p + d, e, e < 0 ? -e : e, letter);
}

int exact16_into(double ax, char* digits) { return round_digits_exact_into(ax, 16, digits); }

}  // namespace

void edit_e(char* out, int w, int d, double x, int sig, char letter) {
  edit_e_by<round_digits_into, round_digits16_into>(out, w, d, x, sig, letter);
}

void edit_e_exact(char* out, int w, int d, double x, int sig, char letter) {
  edit_e_by<round_digits_exact_into, exact16_into>(out, w, d, x, sig, letter);
}

void edit_list_int(char* out, std::int32_t v) { edit_int(out, LIST_INT_WIDTH, v); }

void edit_list_real(char* out, double x, bool eight_bytes) {
  const int w = eight_bytes ? LIST_REAL8_WIDTH : LIST_REAL4_WIDTH;
  if (non_finite(out, w, x)) return;
  const int sig = eight_bytes ? 16 : 7;
  const int decimals = sig - 1;
  bool neg = std::signbit(x) && x != 0;
  double ax = std::fabs(x);
  decimal_digits g;
  if (ax == 0) {
    std::memset(g.digits, '0', static_cast<std::size_t>(sig));
    g.n = sig;
    g.exp10 = 1;  // written as 0.000...E+00
  } else {
    round_digits(ax, sig, g);
  }
  char buf[40];
  char* p = buf;
  if (neg) *p++ = '-';
  // F form for 1 <= |x| < 10^7 as rounded: exp10 from 1 to 7.
  if (ax != 0 && g.exp10 >= 1 && g.exp10 <= 7) {
    for (int k = 0; k < g.exp10; ++k) *p++ = g.digits[k];
    *p++ = '.';
    for (int k = 0; k < decimals; ++k) {
      int idx = g.exp10 + k;
      *p++ = idx < g.n ? g.digits[idx] : '0';
    }
  } else {
    int e = ax == 0 ? 0 : g.exp10 - 1;
    int ae = e < 0 ? -e : e;
    *p++ = g.digits[0];
    *p++ = '.';
    for (int k = 1; k < sig; ++k) *p++ = g.digits[k];
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    if (eight_bytes) *p++ = static_cast<char>('0' + ae / 100 % 10);
    *p++ = static_cast<char>('0' + ae / 10 % 10);
    *p++ = static_cast<char>('0' + ae % 10);
  }
  right_justify(out, w, buf, static_cast<int>(p - buf));
}

// ---- input ----

namespace {

// The field with blanks removed (BN) or made zeros (BZ; leading blanks are
// still ignored). Returns false when it does not fit the buffer.
bool clean_field(std::string_view field, bool blank_zero, std::string& out) {
  out.clear();
  bool started = false;
  for (char c : field) {
    if (c == ' ' || c == '\t') {
      if (blank_zero && started) out += '0';
      continue;
    }
    started = true;
    out += c;
  }
  return true;
}

int parse_int(std::string_view t, std::int32_t& v) {
  if (t.empty()) return IOERR_VALUE;
  std::size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return IOERR_VALUE;
  std::int64_t acc = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c < '0' || c > '9') return IOERR_VALUE;
    acc = acc * 10 + (c - '0');
    if (acc > 2147483648LL) return IOERR_VALUE;
  }
  if (neg) acc = -acc;
  if (acc > 2147483647LL || acc < -2147483648LL) return IOERR_VALUE;
  v = static_cast<std::int32_t>(acc);
  return IO_OK;
}

// A real number text: [sign] digits [. digits] [(E|D|e|d) [sign] digits | sign digits].
// implied: decimals implied when there is no point (-1: none).
int parse_real(std::string_view t, int implied, bool eight_bytes, double& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  const std::size_t mant_from = i;
  bool point = false;
  int ndig = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') ++ndig;
    else if (c == '.' && !point) point = true;
    else break;
  }
  const std::size_t mant_to = i;
  if (ndig == 0) {
    // Infinity and NaN as list-directed input gives them.
    std::string_view rest = t.substr(mant_from);
    if (implied < 0 && rest.size() >= 3 && rest.size() <= 8) {
      char low[9] = {};
      for (std::size_t k = 0; k < rest.size(); ++k) low[k] = static_cast<char>(rest[k] | 0x20);
      std::string_view l(low, rest.size());
      if (l == "inf" || l == "infinity" || l == "nan") {
        v = l == "nan" ? NAN : (neg ? -INFINITY : INFINITY);
        return IO_OK;
      }
    }
    return IOERR_VALUE;
  }
  long exp = 0;
  if (i < t.size()) {
    char c = t[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++i;
    else if (c != '+' && c != '-') return IOERR_VALUE;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      eneg = t[i] == '-';
      ++i;
    }
    if (i >= t.size()) return IOERR_VALUE;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return IOERR_VALUE;
      if (exp < 100000) exp = exp * 10 + (t[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  if (!point && implied > 0) exp -= implied;
  // The cleaned copy: sign, mantissa, "e", exponent.
  static std::string s;
  s.clear();
  if (neg) s += '-';
  s.append(t.data() + mant_from, mant_to - mant_from);
  char ebuf[16];
  ebuf[0] = 'e';
  auto er = std::to_chars(ebuf + 1, ebuf + sizeof ebuf, exp);
  s.append(ebuf, static_cast<std::size_t>(er.ptr - ebuf));
  const char* b = s.c_str();
  const char* e = b + s.size();
  if (eight_bytes) {
    double d = 0;
    auto r = std::from_chars(b, e, d);
    if (r.ptr != e && r.ec != std::errc::result_out_of_range) return IOERR_VALUE;
    if (r.ec == std::errc::result_out_of_range) d = std::strtod(b, nullptr);
    v = d;
  } else {
    float f = 0;
    auto r = std::from_chars(b, e, f);
    if (r.ptr != e && r.ec != std::errc::result_out_of_range) return IOERR_VALUE;
    if (r.ec == std::errc::result_out_of_range) f = std::strtof(b, nullptr);
    v = f;
  }
  return IO_OK;
}

}  // namespace

int read_int_field(std::string_view field, bool blank_zero, std::int32_t& v) {
  static std::string t;
  clean_field(field, blank_zero, t);
  if (t.empty()) {
    v = 0;
    return IO_OK;
  }
  return parse_int(t, v);
}

int read_real_field(std::string_view field, bool blank_zero, int d, bool eight_bytes, double& v) {
  static std::string t;
  clean_field(field, blank_zero, t);
  if (t.empty()) {
    v = 0;
    return IO_OK;
  }
  return parse_real(t, d, eight_bytes, v);
}

namespace {

[[gnu::always_inline]] inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Eight digits at once when they are all digits.
[[gnu::always_inline]] inline bool eight_digits(const char* p, std::uint64_t& out) {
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

// Powers of ten that are exact in a double (to 10^22) and in a float (to 10^10).
const double tens8[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const float tens4[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// A plain real beyond the quick conversion, by from_chars on a copy with
// the exponent letter made "e" and without a leading "+". The text is plain
// (checked by the caller) and at most PLAIN_MAX characters long; false when
// from_chars reports the value out of range (the general conversion decides).
constexpr long PLAIN_MAX = 80;

template <class F, class T>
[[gnu::noinline]] bool exact_real(const char* p, const char* e, T& v) {
  char buf[PLAIN_MAX];
  std::size_t n = 0;
  if (*p == '+') ++p;
  for (; p < e; ++p) buf[n++] = (*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' ? *p : 'e';
  F x = 0;
  auto r = std::from_chars(buf, buf + n, x, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != buf + n) return false;
  v = x;
  return true;
}

// A plain number: an optional sign, digits (for a real with at most one
// point), for a real an optional exponent (E, D, e or d, optional sign,
// digits). The digits go eight at a time while they last. A value of at
// most 19 digits is exact in 64 bits; for a real whose digits fit the
// mantissa (53 bits, 24 for a float) and whose power of ten is exact too,
// one multiplication or division is correctly rounded; other plain reals go
// through from_chars. Everything else is left to the general conversion
// (false), which gives the same results.
template <io_in::kind_t KIND, class T>
[[gnu::always_inline]] inline bool plain_value(const char* p, const char* e, T& v) {
  constexpr bool real = KIND != io_in::INT;
  if (p == e || e - p >= PLAIN_MAX) return false;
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
    } else if (real && *p == '.' && !point) {
      point = true;
      ++p;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if constexpr (!real) {
    if (p != e || digits > 19 || m > (neg ? 2147483648ULL : 2147483647ULL)) return false;
    v = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(m)) : static_cast<std::int32_t>(m);
    return true;
  } else {
    int scale = 0;
    if (p < e) {
      const char letter = static_cast<char>(*p | 0x20);
      if (letter != 'e' && letter != 'd') return false;
      ++p;
      bool eneg = false;
      if (p < e && (*p == '+' || *p == '-')) eneg = *p++ == '-';
      if (p == e) return false;
      for (; p < e; ++p) {
        if (!is_digit(*p)) return false;
        if (scale < 100000) scale = scale * 10 + (*p - '0');
      }
      if (eneg) scale = -scale;
    }
    scale -= fraction;
    if constexpr (KIND == io_in::REAL8) {
      if (digits > 19 || m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22)
        return exact_real<double>(begin, e, v);
      double x = static_cast<double>(m);
      x = scale < 0 ? x / tens8[-scale] : x * tens8[scale];
      v = neg ? -x : x;
    } else {
      if (digits > 19 || m > (std::uint64_t{1} << 24) || scale < -10 || scale > 10)
        return exact_real<float>(begin, e, v);
      float x = static_cast<float>(m);
      x = scale < 0 ? x / tens4[-scale] : x * tens4[scale];
      v = neg ? -x : x;
    }
    return true;
  }
}

}  // namespace

int read_int_value(std::string_view text, std::int32_t& v) {
  if (plain_value<io_in::INT>(text.data(), text.data() + text.size(), v)) return IO_OK;
  return parse_int(text, v);
}

int read_real_value(std::string_view text, bool eight_bytes, double& v) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (eight_bytes ? plain_value<io_in::REAL8>(b, e, v) : plain_value<io_in::REAL4>(b, e, v)) return IO_OK;
  return parse_real(text, -1, eight_bytes, v);
}

namespace {

constexpr std::uint64_t TENS_U64[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The number that eight digit values make, one a byte (the first byte the
// most significant digit; bytes of value 0 before the digits add nothing).
[[gnu::always_inline]] inline std::uint64_t eight_values(std::uint64_t d) {
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((d >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

// The eight bytes at p with "0" taken from each: digit values where they
// are digits.
[[gnu::always_inline]] inline std::uint64_t values_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w ^ 0x3030303030303030ULL;
}

// x with the sign bit set when neg, without a branch: numbers of either
// sign come in no order.
[[gnu::always_inline]] inline double with_sign(double x, bool neg) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) | (static_cast<std::uint64_t>(neg) << 63));
}

// The number's digits m, the count of them after the point and the power
// of ten of its exponent, to a value: an integer that fits 32 bits, or a
// real that one exact multiplication or division gives.
[[gnu::always_inline]] inline io_number_kind scanned_value(bool neg, std::uint64_t m, long digits, long fraction,
                                                           bool real, int scale, double& v) {
  if (digits == 0 || digits > 19) return IO_NUMBER_NONE;
  if (!real) {
    if (m > (neg ? 2147483648ULL : 2147483647ULL)) return IO_NUMBER_NONE;
    const std::int64_t i = static_cast<std::int64_t>(m);
    v = static_cast<double>(neg ? -i : i);
    return IO_NUMBER_INT;
  }
  // The digits and the power of ten are exact doubles: one correctly
  // rounded multiplication or division gives the value.
  scale -= static_cast<int>(fraction);
  if (m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return IO_NUMBER_NONE;
  double x = static_cast<double>(m);
  x = scale < 0 ? x / tens8[-scale] : x * tens8[scale];
  v = with_sign(x, neg);
  return IO_NUMBER_REAL;
}

// The exponent's digits at p (one to four of them, no digit after): p
// moves past them; false when they are not.
[[gnu::always_inline]] inline bool exponent_digits(const char*& p, const char* e, int& scale) {
  // Two digits, the common case, at once.
  if (e - p >= 3 && is_digit(p[0]) && is_digit(p[1]) && !is_digit(p[2])) {
    scale = (p[0] - '0') * 10 + (p[1] - '0');
    p += 2;
    return true;
  }
  const char* const from = p;
  while (p < e && p - from < 4 && is_digit(*p)) scale = scale * 10 + (*p++ - '0');
  return p != from && !(p < e && is_digit(*p));
}

// The digit bytes among the eight of x (digit values where they are
// digits): a high bit in each byte that is not a digit. A byte is a digit
// when, its bits of "0" taken away, it stays below 10.
[[gnu::always_inline]] inline std::uint64_t not_digits(std::uint64_t x) {
  return (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
}

// The shape every number of an E-edited list has: an optional sign, one
// digit, the point, 1 to 15 digits, "E", a sign and two digits. The digits
// after the point are classified and converted eight at a time, without a
// loop (the second eight taken from the end of the text when it ends
// sooner). IO_NUMBER_NONE for any other text (the caller scans it byte by
// byte).
[[gnu::always_inline]] inline io_number_kind scan_e_form(const char* p, const char* e, const char*& end, double& v) {
  if (e - p < 11) return IO_NUMBER_NONE;
  const unsigned char c = static_cast<unsigned char>(*p);
  const bool neg = c == '-';
  p += ((c - static_cast<unsigned>('+')) & ~2u) == 0;
  if (!is_digit(p[0]) || p[1] != '.') return IO_NUMBER_NONE;
  const std::uint64_t lead = static_cast<unsigned>(p[0] - '0');
  const char* const f = p + 2;
  const std::uint64_t x1 = values_at(f);
  std::uint64_t x2 = 0;
  if (e - f >= 16) {
    x2 = values_at(f + 8);
  } else if (e - f == 8) {
    x2 = 0x3030303030303030ULL;  // no digit
  } else {
    // The bytes past e come in as zeros, which are no digits.
    std::uint64_t w;
    std::memcpy(&w, e - 8, 8);
    x2 = (w >> (8 * (16 - (e - f)))) ^ 0x3030303030303030ULL;
  }
  const std::uint64_t o1 = not_digits(x1), o2 = not_digits(x2);
  const int k = o1 ? std::countr_zero(o1) >> 3 : 8 + (o2 ? std::countr_zero(o2) >> 3 : 8);
  if (k == 0 || k > 15) return IO_NUMBER_NONE;
  std::uint64_t m = 0;
  if (k <= 8) {
    m = lead * TENS_U64[k] + eight_values(x1 << (8 * (8 - k)));
  } else {
    m = (lead * 100000000ULL + eight_values(x1)) * TENS_U64[k - 8] + eight_values(x2 << (8 * (16 - k)));
  }
  const char* const q = f + k;
  if (e - q < 4 || q[0] != 'E' || (q[1] != '+' && q[1] != '-') || !is_digit(q[2]) || !is_digit(q[3]) ||
      (e - q > 4 && is_digit(q[4])))
    return IO_NUMBER_NONE;
  const int power = (q[2] - '0') * 10 + (q[3] - '0');
  const int scale = (q[1] == '-' ? -power : power) - k;
  if (m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return IO_NUMBER_NONE;
  double x = static_cast<double>(m);
  x = scale < 0 ? x / tens8[-scale] : x * tens8[scale];
  v = with_sign(x, neg);
  end = q + 4;
  return IO_NUMBER_REAL;
}

}  // namespace

io_number_kind io_scan_number(const char* p, const char* e, const char*& end, double& v) {
  if (const io_number_kind kind = scan_e_form(p, e, end, v)) return kind;
  if (p == e) return IO_NUMBER_NONE;
  const unsigned char c = static_cast<unsigned char>(*p);
  const bool neg = c == '-';
  p += ((c - static_cast<unsigned>('+')) & ~2u) == 0;
  std::uint64_t m = 0;
  const char* const first = p;
  while (p < e && is_digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  long fraction = 0;
  bool real = false;
  if (p < e && *p == '.') {
    real = true;
    const char* const from = ++p;
    std::uint64_t eight = 0;
    while (e - p >= 8 && eight_digits(p, eight)) {
      m = m * 100000000ULL + eight;
      p += 8;
    }
    while (p < e && is_digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    fraction = p - from;
  }
  const long digits = (p - first) - (real ? 1 : 0);
  int scale = 0;
  if (p < e && *p == 'E') {
    real = true;
    ++p;
    bool eneg = false;
    if (p < e && (*p == '+' || *p == '-')) eneg = *p++ == '-';
    if (!exponent_digits(p, e, scale)) return IO_NUMBER_NONE;
    if (eneg) scale = -scale;
  }
  const io_number_kind k = scanned_value(neg, m, digits, fraction, real, scale, v);
  if (k != IO_NUMBER_NONE) end = p;
  return k;
}

namespace {

// A text that is not a plain number, or one beyond the quick conversion. A
// number with no blank, separator, repeat or quote in it is all that the
// list-directed read takes: the general conversion reads it straight away.
// Other texts, and failures (for their report), take the list-directed read
// of one item.
[[gnu::noinline]] int read_value_general(std::string_view text, const io_in& item, io_mode mode) {
  if (!text.empty() && item.kind != io_in::TEXT && text.find_first_of(" \t,/'\"*") == std::string_view::npos) {
    if (item.kind == io_in::INT) {
      std::int32_t v = 0;
      if (parse_int(text, v) == IO_OK) {
        *static_cast<std::int32_t*>(item.target) = v;
        return IO_OK;
      }
    } else {
      double v = 0;
      if (parse_real(text, -1, item.kind == io_in::REAL8, v) == IO_OK) {
        if (item.kind == io_in::REAL8) *static_cast<double*>(item.target) = v;
        else *static_cast<float*>(item.target) = static_cast<float>(v);
        return IO_OK;
      }
    }
  }
  return io_read_list_internal(padded_view(text), std::span<const io_in>(&item, 1), mode);
}

}  // namespace

// Blanks around the value, like any text that is not plain, take the
// general read.
int io_read_value_internal(std::string_view text, io_in item, io_mode mode) {
  const char* p = text.data();
  const char* e = p + text.size();
  switch (item.kind) {
    case io_in::INT:
      if (plain_value<io_in::INT>(p, e, *static_cast<std::int32_t*>(item.target))) return IO_OK;
      break;
    case io_in::REAL8:
      if (plain_value<io_in::REAL8>(p, e, *static_cast<double*>(item.target))) return IO_OK;
      break;
    case io_in::REAL4:
      if (plain_value<io_in::REAL4>(p, e, *static_cast<float*>(item.target))) return IO_OK;
      break;
    case io_in::TEXT:
      break;
  }
  return read_value_general(text, item, mode);
}

int io_read_value_internal(std::string_view text, double& v, io_mode mode) {
  if (plain_value<io_in::REAL8>(text.data(), text.data() + text.size(), v)) return IO_OK;
  return read_value_general(text, io_in(v), mode);
}

int io_read_value_internal(std::string_view text, std::int32_t& v, io_mode mode) {
  if (plain_value<io_in::INT>(text.data(), text.data() + text.size(), v)) return IO_OK;
  return read_value_general(text, io_in(v), mode);
}

// The digits of the number editing: the fast path gives, for every value
// and every count of digits, what the general conversion gives (the exact
// value correctly rounded, half to even), on the values where a fast
// conversion goes wrong first: ties at the last digit, powers of ten and of
// two and their neighbours, the ends of the normal and subnormal ranges.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/import/recio_impl.h"

namespace {

std::string digits_of(double x, int n, void (*digits)(double, int, decimal_digits&)) {
  decimal_digits g;
  digits(x, n, g);
  return std::string(g.digits, static_cast<std::size_t>(g.n)) + "e" + std::to_string(g.exp10);
}

// x and its two neighbours.
void with_neighbours(std::vector<double>& v, double x) {
  v.push_back(x);
  v.push_back(std::nextafter(x, 0.0));
  v.push_back(std::nextafter(x, INFINITY));
}

std::vector<double> edge_values() {
  std::vector<double> v;
  for (int k = -323; k <= 308; ++k) with_neighbours(v, std::strtod(("1e" + std::to_string(k)).c_str(), nullptr));
  for (int k = -1074; k <= 1023; ++k) with_neighbours(v, std::ldexp(1.0, k));
  for (double x : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, DBL_MIN - DBL_TRUE_MIN, 0.1, 0.3, 2.0 / 3, 9007199254740993.0})
    with_neighbours(v, x);
  // Ties at digit n: an n-digit integer and a half (exact while below 2^52),
  // an (n - 1)-digit one and a quarter (the last two digits 25 or 75), odd
  // multiples of 2^-j (whose last digit is 5).
  std::uint64_t seed = 88172645463325252ULL;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  double low = 1;
  for (int n = 1; n <= 16; ++n, low *= 10) {
    for (int k = 0; k < 20; ++k) {
      const double span = std::min(low * 9, std::ldexp(1.0, 52) - low);
      const double integer = low + std::floor(static_cast<double>(next() % 1000000) / 1e6 * span);
      with_neighbours(v, integer + 0.5);
      with_neighbours(v, integer + 0.25);
      with_neighbours(v, integer + 0.75);
    }
  }
  for (int j = 1; j <= 60; ++j)
    for (std::uint64_t odd : {1ULL, 3ULL, 7ULL, 12345ULL, 999999999ULL}) with_neighbours(v, std::ldexp(odd, -j));
  // Values of every magnitude, and 4-byte reals (7 digits).
  for (int k = 0; k < 20000; ++k) {
    std::uint64_t bits = next() & 0x7fffffffffffffffULL;
    double x;
    std::memcpy(&x, &bits, 8);
    if (std::isfinite(x)) v.push_back(x);
    std::uint32_t fbits = static_cast<std::uint32_t>(next()) & 0x7fffffffU;
    float f;
    std::memcpy(&f, &fbits, 4);
    if (std::isfinite(f)) v.push_back(f);
  }
  std::erase_if(v, [](double x) { return !(x > 0) || !std::isfinite(x); });
  return v;
}

TEST(RecioDigits, TheFastPathGivesTheExactDigitsOfEveryEdgeValue) {
  const std::vector<double> values = edge_values();
  int differences = 0;
  for (double x : values)
    for (int n = 1; n <= 17; ++n) {
      const std::string fast = digits_of(x, n, round_digits), exact = digits_of(x, n, round_digits_exact);
      if (fast != exact && ++differences <= 20)
        ADD_FAILURE() << std::hexfloat << x << " with " << n << " digits: " << fast << " instead of " << exact;
    }
  EXPECT_EQ(differences, 0) << "of " << values.size() << " values";
}

std::string e_edit(double x, int w, int d, int sig, void (*edit)(char*, int, int, double, int, char)) {
  char out[64];
  edit(out, w, d, x, sig, 'E');
  return std::string(out, static_cast<std::size_t>(w));
}

TEST(RecioDigits, EEditingOfEdgeValues) {
  struct {
    double x;
    const char* e26_18;
  } cases[] = {
      {std::ldexp(1.0, -24), "   .596046447753906200E-07"},  // 5.9604644775390625E-8: a tie, to even
      {1000000000000000.5, "   .100000000000000000E+16"},   // a tie, to even
      {1000000000000001.5, "   .100000000000000200E+16"},   // a tie, to even (up)
      {std::nextafter(1000000000000000.5, INFINITY), "   .100000000000000100E+16"},
      {-0.0, "   .000000000000000000E+00"},
      {DBL_MAX, "   .179769313486231600+309"},
      {DBL_MIN, "   .222507385850720100-307"},
      {DBL_TRUE_MIN, "   .494065645841246500-323"},
      {1e22, "   .100000000000000000E+23"},
      {1e23, "   .999999999999999900E+23"},  // the double is below 10^23
      {9999999999999999.0, "   .100000000000000000E+17"},
      {0.1, "   .100000000000000000E+00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e_edit(c.x, 26, 18, 16, edit_e), c.e26_18) << std::hexfloat << c.x;
    EXPECT_EQ(e_edit(c.x, 26, 18, 16, edit_e_exact), c.e26_18) << std::hexfloat << c.x;
  }
  // Every width and digit count gives the old editing.
  for (double x : edge_values())
    for (int d : {1, 6, 7, 15, 16, 18})
      for (int sig : {7, 16}) {
        const double v = sig == 7 ? static_cast<double>(static_cast<float>(x)) : x;
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(e_edit(v, 30, d, sig, edit_e), e_edit(v, 30, d, sig, edit_e_exact)) << std::hexfloat << v;
        ASSERT_EQ(e_edit(-v, 30, d, sig, edit_e), e_edit(-v, 30, d, sig, edit_e_exact)) << std::hexfloat << v;
      }
}

}  // namespace

namespace {

// The first fast path (the digit count from the value's bits, one 64 x
// 64-bit product) gives, wherever it decides, the digits of the second (a
// 128-bit product, then the general conversion); it decides nearly every
// value, and the values it leaves (those near a half) still come out
// exact through round_digits.
TEST(RecioDigits, TheNarrowPathAgreesWithTheWidePathWhereItDecides) {
  std::vector<double> values = edge_values();
  // Values whose 64-bit estimate lies near a half: n-digit integers and a
  // half, scaled by powers of two (exact), and their neighbours.
  for (int n = 2; n <= 17; ++n)
    for (int j = -40; j <= 40; j += 8) {
      const double base = std::pow(10.0, n - 1) + 12345.5;
      if (base < 9007199254740992.0) with_neighbours(values, std::ldexp(base, j));
    }
  long decided = 0, asked = 0;
  int differences = 0;
  for (double x : values)
    for (int n = 1; n <= 17; ++n) {
      char narrow[24] = {}, wide[24] = {};
      int exp10 = 0;
      ++asked;
      if (!round_digits_narrow_into(x, n, narrow, exp10)) continue;
      ++decided;
      const int wide_exp10 = round_digits_wide_into(x, n, wide);
      if ((exp10 != wide_exp10 || std::memcmp(narrow, wide, static_cast<std::size_t>(n)) != 0) && ++differences <= 20)
        ADD_FAILURE() << std::hexfloat << x << " with " << n << " digits: " << std::string(narrow, n) << "e" << exp10
                      << " instead of " << std::string(wide, n) << "e" << wide_exp10;
    }
  EXPECT_EQ(differences, 0);
  // Subnormals are never decided there; the rest nearly always are.
  EXPECT_GT(static_cast<double>(decided), 0.95 * static_cast<double>(asked));
}

TEST(RecioDigits, SixteenDigitsOfEveryEdgeValueAsTheGeneralConversionGivesThem) {
  int differences = 0;
  for (double x : edge_values()) {
    char fast[24] = {}, exact[24] = {};
    const int e1 = round_digits16_into(x, fast), e2 = round_digits_exact_into(x, 16, exact);
    if ((e1 != e2 || std::memcmp(fast, exact, 16) != 0) && ++differences <= 20)
      ADD_FAILURE() << std::hexfloat << x << ": " << std::string(fast, 16) << "e" << e1 << " instead of "
                    << std::string(exact, 16) << "e" << e2;
  }
  EXPECT_EQ(differences, 0);
}

// The field of fixed layout (room for a sign and up to 8 blanks before the
// point) against the editing of the general conversion, for every blank
// count, zeros of either sign and the values that are not finite.
TEST(RecioDigits, EEditingInTheFieldOfFixedLayout) {
  std::vector<double> values = edge_values();
  for (double x : {0.0, -0.0, double{INFINITY}, -double{INFINITY}, double{NAN}, 1e-300, 9.5e99, 1e100}) values.push_back(x);
  for (int d : {16, 18, 24})
    for (int w = d + 5; w <= d + 14; ++w)
      for (int sig : {7, 16})
        for (double x : values) {
          const double v = sig == 7 && std::isfinite(x) ? static_cast<double>(static_cast<float>(x)) : x;
          if (std::isfinite(x) && !std::isfinite(v)) continue;
          const char letter = w % 2 ? 'E' : 'D';
          for (double s : {v, -v}) {
            char a[64], b[64];
            edit_e(a, w, d, s, sig, letter);
            edit_e_exact(b, w, d, s, sig, letter);
            ASSERT_EQ(std::string(a, static_cast<std::size_t>(w)), std::string(b, static_cast<std::size_t>(w)))
                << std::hexfloat << s << " in " << letter << w << "." << d << " of " << sig << " digits";
          }
        }
}

}  // namespace

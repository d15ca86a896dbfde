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

// List-directed conversion of one value text to an integer, a 4-byte or an
// 8-byte real, checked against the C library's conversions: through the
// list-directed internal read and through the one-value entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/import/recio.h"
#include "tests/support/scratch.h"

namespace {

// What the conversion must give: ok and the value's bits.
struct expected {
  bool ok = false;
  std::int32_t i = 0;
  float f = 0;
  double d = 0;
};

// An integer is an optional sign and digits, within 32 bits.
expected reference_int(const std::string& t) {
  expected x;
  std::size_t k = t[0] == '+' || t[0] == '-' ? 1 : 0;
  if (k == t.size() || t.find_first_not_of("0123456789", k) != std::string::npos) return x;
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return x;
  x.ok = true;
  x.i = static_cast<std::int32_t>(v);
  return x;
}

// A real is an optional sign, digits with at most one point, an optional
// exponent E, D, e or d with optional sign and digits; the C library reads
// it with the D made an E. Overflow gives an infinity, underflow the
// rounded tiny value.
expected reference_real(const std::string& t) {
  expected x;
  std::size_t k = t[0] == '+' || t[0] == '-' ? 1 : 0;
  std::size_t m = t.find_first_not_of("0123456789.", k);
  std::string mant = t.substr(k, m == std::string::npos ? std::string::npos : m - k);
  if (mant.find_first_of("0123456789") == std::string::npos || mant.find('.') != mant.rfind('.')) return x;
  std::string clean = t;
  if (m != std::string::npos) {
    if (std::strchr("EeDd", t[m]) == nullptr) return x;
    clean[m] = 'e';
    std::size_t s = m + 1;
    if (s < t.size() && (t[s] == '+' || t[s] == '-')) ++s;
    if (s == t.size() || t.find_first_not_of("0123456789", s) != std::string::npos) return x;
  }
  char* end = nullptr;
  x.d = std::strtod(clean.c_str(), &end);
  if (*end) return x;
  x.f = std::strtof(clean.c_str(), &end);
  x.ok = true;
  return x;
}

// Both entries on the text for the three kinds of item.
void check_text(const std::string& t) {
  const expected xi = reference_int(t), xr = reference_real(t);
  std::int32_t i = 0, i1 = 0;
  float f = 0, f1 = 0;
  double d = 0, d1 = 0;
  const int si = io_read_list_internal(padded_view(t), {i}, IO_STATUS);
  const int si1 = io_read_value_internal(t, i1, IO_STATUS);
  const int sf = io_read_list_internal(padded_view(t), {f}, IO_STATUS);
  const int sf1 = io_read_value_internal(t, f1, IO_STATUS);
  const int sd = io_read_list_internal(padded_view(t), {d}, IO_STATUS);
  const int sd1 = io_read_value_internal(t, d1, IO_STATUS);
  ASSERT_EQ(si == IO_OK, xi.ok) << "integer '" << t << "'";
  ASSERT_EQ(si1, si) << "integer '" << t << "'";
  if (xi.ok) {
    EXPECT_EQ(i, xi.i) << t;
    EXPECT_EQ(i1, xi.i) << t;
  }
  ASSERT_EQ(sf == IO_OK, xr.ok) << "real '" << t << "'";
  ASSERT_EQ(sf1, sf) << "real '" << t << "'";
  ASSERT_EQ(sd, sf) << "real '" << t << "'";
  ASSERT_EQ(sd1, sf) << "real '" << t << "'";
  if (xr.ok) {
    EXPECT_EQ(std::memcmp(&f, &xr.f, 4), 0) << t << ": " << f << " != " << xr.f;
    EXPECT_EQ(std::memcmp(&f1, &xr.f, 4), 0) << t << ": " << f1 << " != " << xr.f;
    EXPECT_EQ(std::memcmp(&d, &xr.d, 8), 0) << t << ": " << d << " != " << xr.d;
    EXPECT_EQ(std::memcmp(&d1, &xr.d, 8), 0) << t << ": " << d1 << " != " << xr.d;
  }
}

}  // namespace

TEST(RecioValue, EdgeCasesAgreeWithTheCLibrary) {
  const char* texts[] = {
      // integers: 32-bit limits and one beyond, 19 and 20 digits, leading zeros
      "2147483647", "-2147483648", "2147483648", "-2147483649", "+0", "-0", "007", "99999999", "123456789",
      "1234567890123456789", "12345678901234567890", "0000000000000000012", "00000000000000000000000000012",
      "9223372036854775807", "9223372036854775808", "18446744073709551616",
      // signs, points, exponent letters
      "-0.0", "+.5", "5.", "-.5", ".25D+01", "1.5d-3", "2.5e2", "2E3", "1D5", "-0.0E+00", "0.0E+99999",
      "-0.000000000000000000000000000000E-5",
      // the powers of ten on both sides of the exact range (22 for a double, 10 for a float)
      "1E22", "1E23", "1E-22", "1E-23", "9007199254740991E22", "9007199254740991E-22", "123.E20", "1.23E-21",
      "1E10", "1E11", "1E-10", "1E-11", "16777216E10", "16777217E-10",
      // the mantissa's limits: 2^53 and 2^24 and one on either side, 19 and 20 digits
      "9007199254740991.", "9007199254740992.", "9007199254740993.", "-9007199254740993.0",
      "16777215.", "16777216.", "16777217.", "1.6777217E+07", "1234567890123456789.", "12345678901234567890.",
      "1.234567890123456789", "1.2345678901234567890", "0.1", "0.2", "0.3", "3.4028235E38", "3.4028236E38",
      // a float between two floats, beyond the double's halfway point: not through a double
      "1.00000005960464478", "1.000000059604644775390625", "1.0000000596046447753906251",
      // subnormals and the limits of the range
      "4.9E-324", "2.4703282292062327E-324", "2.4703282292062328E-324", "2.2250738585072011E-308",
      "1.7976931348623157E308", "1.7976931348623159E308", "1.4E-45", "7.0E-46", "1.1754942E-38",
      // huge exponents
      "1E400", "-1E400", "1E-400", "1.0E+99999", "1E999999999999", "-1E-999999999999", "0E999999999999",
      // not numbers
      "abc", "1.5.5", "1E", "1E+", "--1", "+", ".", "E5", "1.5x", "1E5.", "0x10"};
  for (const char* t : texts) check_text(t);
}

// Random numbers of every plain form, short and long.
TEST(RecioValue, RandomNumbersAgreeWithTheCLibrary) {
  std::uint64_t r = 0x9e3779b97f4a7c15ULL;
  auto next = [&r](int n) {
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return static_cast<int>(r % static_cast<std::uint64_t>(n));
  };
  for (int k = 0; k < 20000; ++k) {
    std::string t;
    const int most = next(2) ? 21 : 10;
    if (next(3) == 0) t += next(2) ? '-' : '+';
    for (int n = next(most); n; --n) t += static_cast<char>('0' + next(10));
    if (next(5) != 0) {
      if (next(4)) t += '.';
      for (int n = next(most); n; --n) t += static_cast<char>('0' + next(10));
      if (next(2)) {
        t += "EDed"[next(4)];
        if (next(2)) t += next(2) ? '-' : '+';
        for (int n = 1 + next(3); n; --n) t += static_cast<char>('0' + next(10));
      }
    }
    if (t.empty()) continue;
    check_text(t);
    if (::testing::Test::HasFailure()) return;
  }
}

// Other texts (blanks, separators, repeats, quotes, the other number forms)
// read as the list-directed read reads them.
TEST(RecioValue, OtherTextsReadAsTheListDirectedRead) {
  for (const char* t : {"  3.25  ", "\t7\t", "1 2", "1,2", "2*1.5", "3*", "'12'", "/", ",", "1.5/", "  ", "inf", "-Infinity", "1.5+2", "1Q2", "1.5.5"}) {
    for (int kind = 0; kind < 3; ++kind) {
      std::int32_t i = 11, i1 = 11;
      float f = 11, f1 = 11;
      double d = 11, d1 = 11;
      int s = 0, s1 = 0;
      if (kind == 0) {
        s = io_read_list_internal(padded_view(t), {i}, IO_STATUS);
        s1 = io_read_value_internal(t, i1, IO_STATUS);
      } else if (kind == 1) {
        s = io_read_list_internal(padded_view(t), {f}, IO_STATUS);
        s1 = io_read_value_internal(t, f1, IO_STATUS);
      } else {
        s = io_read_list_internal(padded_view(t), {d}, IO_STATUS);
        s1 = io_read_value_internal(t, d1, IO_STATUS);
      }
      EXPECT_EQ(s1, s) << "'" << t << "' kind " << kind;
      EXPECT_EQ(i1, i) << t;
      EXPECT_EQ(std::memcmp(&f1, &f, 4), 0) << t;
      EXPECT_EQ(std::memcmp(&d1, &d, 8), 0) << t;
    }
  }
  double d = 0;
  EXPECT_EQ(io_read_value_internal("3.25", d), IO_OK);
  EXPECT_EQ(d, 3.25);
}

TEST(RecioValue, AFailureEndsTheProgramWithTheListReadReport) {
  for (const char* t : {"2147483648", "1.5.5"}) {
    run_result list = run_in_child([&] {
      std::int32_t i = 0;
      io_read_list_internal(padded_view(t), {i});
    });
    run_result value = run_in_child([&] {
      std::int32_t i = 0;
      io_read_value_internal(t, i);
    });
    EXPECT_EQ(value.exit_code, 1) << t;
    EXPECT_EQ(value.exit_code, list.exit_code) << t;
    EXPECT_FALSE(value.err.empty()) << t;
    EXPECT_EQ(value.err, list.err) << t;
    EXPECT_EQ(value.out, list.out) << t;
  }
}

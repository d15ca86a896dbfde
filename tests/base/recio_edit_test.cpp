// Number editing and format walking, through internal writes and reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/import/recio.h"
#include "base/import/recio_impl.h"
#include "tests/support/scratch.h"

namespace {

// The record an internal write makes, without the blanks that fill the field.
std::string edit(const char* format, std::initializer_list<io_out> items) {
  io_format f(format);
  // The '#' fill makes unwritten positions visible. If the write left part of the field without
  // blanks, a '#' would survive the trim below and the comparison would fail.
  std::string field(200, '#');
  int st = io_write_internal(padded_field(field), f, items, IO_STATUS);
  EXPECT_EQ(st, 0) << format;
  // Trimming also removes blanks the format itself put at the end, so expected texts can't check
  // trailing blanks. A blank field gives npos and so an empty string.
  std::size_t n = field.find_last_not_of(' ');
  return field.substr(0, n == std::string::npos ? 0 : n + 1);
}

// The text is taken by its fixed width, 24 characters for an 8-byte real and 15 for a 4-byte one,
// so the leading blanks count in the comparison.
std::string list_real(double x, bool eight) {
  char out[LIST_REAL8_WIDTH + 1] = {};
  edit_list_real(out, x, eight);
  return std::string(out, eight ? LIST_REAL8_WIDTH : LIST_REAL4_WIDTH);
}

}  // namespace

// The literal's suffix matters: a float item is edited from its 4-byte value with 7 significant
// digits, a double from its 8-byte value with 16. Fields too narrow for the value fill with
// asterisks. E and D forms put the first digit after the point, so 1234.56 becomes .1235E+04, and
// a three-digit exponent takes the place of the letter, as in .1000+121.
TEST(RecioEdit, Descriptors) {
  struct {
    const char* format;
    io_out item;
    // Holds the leading blanks of the field but no trailing ones, since edit() trims them.
    const char* expect;
  } cases[] = {
      {"(F10.3)", 0.0, "      .000"},
      {"(F10.3)", 0.5, "      .500"},
      {"(F8.2)", -0.25, "    -.25"},
      {"(F8.2)", -0.0, "     .00"},
      {"(F10.3)", 0.0f, "      .000"},
      {"(F10.3)", 3.14159, "     3.142"},
      {"(F6.2)", 123.456, "123.46"},
      {"(F5.2)", 123.456, "*****"},
      {"(F10.0)", 3.0, "        3."},
      {"(F10.0)", 0.2, "        0."},
      {"(F8.3)", 0.0625, "    .062"},   // half to even on the exact value
      {"(F8.3)", 0.0626, "    .063"},
      // 4-byte real: 7 significant digits, then zeros.
      {"(F14.4)", 1234567.875f, "  1234568.0000"},
      {"(F23.4)", 123456789012345678.0, "123456789012345700.0000"},
      {"(F20.4)", 123456789012345678.0, "********************"},
      {"(F12.10)", 0.1f, " .1000000000"},
      {"(I3)", 1000, "***"},
      {"(I5)", -42, "  -42"},
      {"(I1)", 0, "0"},
      {"(I11)", -2147483647 - 1, "-2147483648"},
      {"(E12.4)", 1234.56, "   .1235E+04"},
      {"(D12.4)", 1.0e120, "   .1000+121"},
      {"(E12.4)", -1.0e-120, "  -.1000-119"},
      {"(E12.4)", 0.0, "   .0000E+00"},
      {"(E12.4)", -0.0, "   .0000E+00"},
      {"(E26.18)", 0.1f, "   .100000000000000000E+00"},
      {"(D25.12)", -2.5, "       -.250000000000D+01"},
      {"(E9.4)", -1.0, "*********"},
      {"(E10.4)", -1.0, "-.1000E+01"},
      {"(E10.1)", 0.25, "    .2E+00"},  // ties to even
      {"(E10.1)", 0.35, "    .3E+00"},  // 0.35 is below the tie in binary
      // Rounding that carries across a power of ten, huge and tiny values.
      {"(F10.6)", 9.9999995f, "  9.999999"},  // the 4-byte value is 9.99999905
      {"(F10.5)", 9.9999995f, "  10.00000"},
      {"(F10.6)", 9.9999996, " 10.000000"},
      {"(F10.7)", 0.99999994f, "  .9999999"},
      {"(F10.3)", 999.9996f, "  1000.000"},
      {"(F10.3)", 1.0e30, "**********"},
      {"(F10.3)", 1.0e-30, "      .000"},
      {"(F37.3)", 1.0e30f, "  1000000000000000000000000000000.000"},
      {"(E10.4)", 0.99995, " .1000E+01"},
      {"(E10.4)", 0.99995f, " .9999E+00"},  // the 4-byte value is below the tie
      {"(E10.4)", 9.99996e99, " .1000+101"},
      {"(E10.4)", 9.99996e-101, " .1000E-99"},
      {"(E12.4)", 1.0e308, "   .1000+309"},
      {"(E12.4)", 4.9e-324, "   .4941-323"},
      {"(I10)", -2147483647 - 1, "**********"},
      {"(A)", "ab ", "ab"},
      {"(A2)", "abc", "ab"},
      {"(A5)", "abc", "  abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit(c.format, {c.item}), c.expect) << c.format;
}

// The double nearest 0.1 is about 0.10000000000000000555, so 18 exact digits would end in 6. The
// cut at 16 digits makes the last two "0".
TEST(RecioEdit, SixteenDigitsThenZeros) {
  // 0.1 as an 8-byte real shows 16 significant digits, the rest "0".
  EXPECT_EQ(edit("(E26.18)", {0.1}), "   .100000000000000000E+00");
}

// The rounded value chooses the form: from 1 up to but not including 10^7 it is written with a
// plain point, otherwise with an exponent. Zero takes the exponent form, and -0.0 loses its sign.
TEST(RecioEdit, ListDirectedReals) {
  struct {
    double x;
    bool eight;
    const char* expect;
  } cases[] = {
      {0.5, true, "  5.000000000000000E-001"},
      {1.0, true, "       1.000000000000000"},
      {-1.0, true, "      -1.000000000000000"},
      {0.0, true, "  0.000000000000000E+000"},
      {-0.0, true, "  0.000000000000000E+000"},
      {1.0e7, true, "  1.000000000000000E+007"},
      {9999999.0, true, " 9999999.000000000000000"},
      {0.1, true, "  1.000000000000000E-001"},
      {1.0 / 3.0, true, "  3.333333333333333E-001"},
      {20.0 / 3.0, true, "       6.666666666666667"},
      {1.0e-300, true, "  1.000000000000000E-300"},
      {0.999999999999999999, true, "       1.000000000000000"},
      {1.0, false, "       1.000000"},
      {0.5, false, "   5.000000E-01"},
      {1234.5678, false, "    1234.568000"},
      {1234567.0, false, " 1234567.000000"},
      {9999999.5, false, "   1.000000E+07"},  // rounds to 10^7: E form
      {0.99999999, false, "       1.000000"},  // rounds up to 1: F form
      {-3.0e-5, false, "  -3.000000E-05"},
      // Just below 1 and just below 10^7.
      {0.99999994, false, "   9.999999E-01"},
      {9999999.0, false, " 9999999.000000"},
      {0.9999999999999999, true, "  9.999999999999999E-001"},
      {9999999.999999999, true, " 9999999.999999998000000"},
      {-1.7e308, true, " -1.700000000000000E+308"},
      {-3.4e38, false, "  -3.400000E+38"},
  };
  for (const auto& c : cases) {
    // Rows for 4-byte reals are narrowed first, so the routine gets a value a float can hold.
    // Floats near 10^7 are 1 apart, so 9999999.5 is a tie that goes to the even 10000000 and is
    // shown in E form.
    double x = c.eight ? c.x : static_cast<double>(static_cast<float>(c.x));
    EXPECT_EQ(list_real(x, c.eight), c.expect) << c.x << " " << c.eight;
  }
}

TEST(RecioEdit, FormatWalking) {
  // Repeat counts, groups and reversion: further items start a new record,
  // which an internal write does not have.
  EXPECT_EQ(edit("(2I5,3I4)", {1, 2, 3, 4, 5}), "    1    2   3   4   5");
  // The group's count repeats its text as well: I2 takes 1, then the group runs twice, giving "
  // 2x" and " 3x".
  EXPECT_EQ(edit("(I2,2(I2,'x'))", {1, 2, 3}), " 1 2x 3x");
  // Output goes on until a descriptor needs an item that isn't there. 'b' stands before the second
  // I2 and is written; 'c' stands after it and is not.
  EXPECT_EQ(edit("('a',I2,'b',I2,'c')", {1}), "a 1b");
  // Items run out at the next A: the text before it is written.
  EXPECT_EQ(edit("(I5,I6,I4,F10.3,A,A,I5,A)", {7, 8, 4, 0.0, " *"}).size(), 27u);
  EXPECT_EQ(edit("(I5,I6,I4,F10.3,A,A,I5,A)", {3, 1, 4, 0.0}), "    3     1   4      .000");
  EXPECT_EQ(edit("('No text in file \"',A,'\" at line ',A)", {"f", "12"}), "No text in file \"f\" at line 12");
  // A doubled delimiter inside a text stands for one such character, for both kinds of quote, and
  // 2X gives the two blanks before z.
  EXPECT_EQ(edit("(\"it\"\"s\",'it''s',2X,A)", {"z"}), "it\"sit's  z");
  // Lower-case letters and blanks between descriptors are accepted, and bn adds nothing to the
  // output. Short texts are set to the right in A8.
  EXPECT_EQ(edit("(bn, A8, I10,a8)", {"S1", 5, "C"}), "      S1         5       C");
  std::string field(8, '#');
  io_format rev("(I2)");
  EXPECT_NE(io_write_internal(padded_field(field), rev, {1, 2}, IO_STATUS), 0);
  EXPECT_EQ(io_write_internal(padded_field(field), rev, {1, 2.0}, IO_STATUS), IOERR_INTERNAL);
  io_format fits("(A)");
  // Nine characters do not fit the eight of the field. The write fails instead of cutting the
  // text.
  EXPECT_EQ(io_write_internal(padded_field(field), fits, {"123456789"}, IO_STATUS), IOERR_INTERNAL);
  EXPECT_EQ(io_write_internal(padded_field(field), rev, {"x"}, IO_STATUS), IOERR_ITEM_TYPE);
}

TEST(RecioEdit, FormatTextsParse) {
  const char* good[] = {"(a)", "(A72)", "(A8,i10,I2,2I5)", "(bn, i72)", "(BN,i10)", "(3E26.18)", "(3D25.12)",
                        "(3I4,F10.3,' *')", "(' ',A,$)", "(A,I6)", "(I5,I6,I4,F10.3,A,A,I5,A)", "(2(I2,3X)/A)",
                        "( A8 , I10 )", "(BZ,I5)"};
  // Parsing reports through the error text, which is empty for a good format, so a bad format can
  // be built and examined without ending the program.
  for (const char* g : good) EXPECT_EQ(io_format(g).get().error, "") << g;
  // Covers missing or extra parentheses, an unknown letter, a missing decimals count, a width
  // below the decimals, zero width, zero repeat, an unclosed text, very deep nesting and repeats
  // that multiply to 10^9.
  const char* bad[] = {"A8", "(A8", "(Q5)", "(F10)", "(F3.5)", "(I0)", "('abc)", "(A8))", "(0I5)", "(()",
                       "((((((((((((((((((I1))))))))))))))))))", "(1000(1000(1000('x'))))"};
  for (const char* b : bad) EXPECT_NE(io_format(b).get().error, "") << b;
}

TEST(RecioEdit, BadFormatEndsTheProgram) {
  // The write ends its process, so it runs in a child and the test looks at the exit code and
  // error output.
  run_result r = run_in_child([] {
    static const io_format f("(I5");
    char field[10];
    // IO_STATUS returns errors of the data, but a malformed format is fatal even in this mode.
    io_write_internal(field, f, {1}, IO_STATUS);
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("(I5"), std::string::npos);
}

TEST(RecioRead, FormattedFields) {
  std::int32_t a = -1, b = -1, c = -1;
  static const io_format bn("(bn, i20)");
  // Under bn blanks inside a number are skipped, so " 1 2 " is 12, and a field of nothing but
  // blanks reads as 0.
  EXPECT_EQ(io_read_internal(" 1 2 ", bn, {a}), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(io_read_internal("      ", bn, {a}), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(io_read_internal("  -7", bn, {a}), 0);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(io_read_internal("1.5", bn, {a}, IO_STATUS), IOERR_VALUE);
  EXPECT_EQ(io_read_internal("12a", bn, {a}, IO_STATUS), IOERR_VALUE);
  // Eleven digits exceed the 32-bit maximum of 2147483647; the value is refused, not wrapped.
  EXPECT_EQ(io_read_internal("99999999999", bn, {a}, IO_STATUS), IOERR_VALUE);
  static const io_format three("(I2,I3,I2)");
  EXPECT_EQ(io_read_internal("123456", three, {a, b, c}), 0);  // the last field runs past the end
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 345);
  EXPECT_EQ(c, 6);
  static const io_format bz("(BZ,I4)");
  // Under BZ blanks count as zeros, so "1 2 " has the digits 1, 0, 2, 0.
  EXPECT_EQ(io_read_internal("1 2 ", bz, {a}), 0);
  EXPECT_EQ(a, 1020);

  char name[8], wide[4], narrow[6];
  static const io_format a8i10("(A8,i10)");
  EXPECT_EQ(io_read_internal("SURF1           42", a8i10, {padded_field(name), a}), 0);
  EXPECT_EQ(std::string(name, 8), "SURF1   ");
  EXPECT_EQ(a, 42);
  static const io_format a6("(A6)");
  EXPECT_EQ(io_read_internal("abcdefgh", a6, {padded_field(wide)}), 0);
  EXPECT_EQ(std::string(wide, 4), "abcd");  // the leftmost of the w characters read
  char eight[8];
  static const io_format a10("(A10)");
  EXPECT_EQ(io_read_internal("ABC", a10, {padded_field(eight)}), 0);
  EXPECT_EQ(std::string(eight, 8), "ABC     ");  // blanks beyond the record, then cut to the item
  static const io_format a3("(A3)");
  EXPECT_EQ(io_read_internal("abcdefgh", a3, {padded_field(narrow)}), 0);
  EXPECT_EQ(std::string(narrow, 6), "abc   ");
  static const io_format whole("(A)");
  // A without a width takes the item's length, here 6, and the characters beyond the record are
  // blanks.
  EXPECT_EQ(io_read_internal("xy", whole, {padded_field(narrow)}), 0);
  EXPECT_EQ(std::string(narrow, 6), "xy    ");

  double d = 0;
  float f = 0;
  static const io_format fe("(F10.3,E12.4)");
  // The first ten characters hold 12.5, whose written point overrides the three implied decimals.
  // The other ten are two short of E12.4, which the end of the record allows.
  EXPECT_EQ(io_read_internal("   12.5      1.5E+02", fe, {d, f}), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(f, 150.0f);
  static const io_format f3("(F5.2)");
  EXPECT_EQ(io_read_internal("  125", f3, {d}), 0);  // implied decimals
  EXPECT_DOUBLE_EQ(d, 1.25);
  // The mismatch is an integer item under A8, refused before the text matters.
  EXPECT_EQ(io_read_internal("x", a8i10, {a, a}, IO_STATUS), IOERR_ITEM_TYPE);
  // A second record of an internal read is the end of file.
  static const io_format two("(I2/I2)");
  EXPECT_EQ(io_read_internal("12", two, {a, b}, IO_STATUS), IO_END);
}

TEST(RecioRead, ListDirected) {
  std::int32_t n = -1, m = -1;
  double x = 0, y = 0, z = 0;
  float f = 0;
  EXPECT_EQ(io_read_list_internal("  3, 2.5D1 , -1.25e-1", {n, x, y}), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 25.0);
  EXPECT_EQ(y, -0.125);
  EXPECT_EQ(io_read_list_internal("2*7.5 1", {x, y, n}), 0);
  EXPECT_EQ(x, 7.5);
  EXPECT_EQ(y, 7.5);
  EXPECT_EQ(n, 1);
  // Null values leave items unchanged; "/" ends the statement.
  n = 10, m = 20, x = 1;
  EXPECT_EQ(io_read_list_internal(",5", {n, m}), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(m, 5);
  // "2*" with no value is two nulls, so n and m keep theirs and 4 goes to x.
  EXPECT_EQ(io_read_list_internal("2*,4", {n, m, x}), 0);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(x, 4.0);
  // The slash stops the statement before 9, so m still holds the 5 from the earlier read.
  EXPECT_EQ(io_read_list_internal("8 / 9", {n, m}), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(m, 5);
  // An integer written as a real does not read as an integer.
  for (const char* t : {"3.", "3.0", "1E2", "1D2", "x", "", "   "})
    EXPECT_NE(io_read_list_internal(t, {n}, IO_STATUS), 0) << t;
  EXPECT_EQ(io_read_list_internal("", {n}, IO_STATUS), IO_END);
  // Correct rounding, the sign of -0.0, 4-byte reals rounded once.
  std::string text(3, '#');
  EXPECT_EQ(io_read_list_internal("-0.0 0.1 0.1 'a b'", {x, y, f, padded_field(text)}), 0);
  EXPECT_EQ(text, "a b");
  EXPECT_TRUE(std::signbit(x));
  EXPECT_EQ(y, 0.1);
  EXPECT_EQ(f, 0.1f);
  // The text lies 1e-25 above the midpoint between 1 and the next float. Going through a double
  // first would land on the midpoint exactly and then round to the even 1.0.
  EXPECT_EQ(io_read_list_internal("1.0000000596046447753906251", {f}), 0);
  EXPECT_EQ(f, 1.00000011920928955078125f);  // above the tie: rounds up, as one rounding does
  z = 0;
  // A sign after the digits starts an exponent without a letter, the shape the E and D forms write
  // for three-digit exponents.
  EXPECT_EQ(io_read_list_internal("1.5+2", {z}), 0);
  EXPECT_EQ(z, 150.0);
}

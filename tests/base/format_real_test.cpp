/*
 * Checks format_real, which writes x with d decimals into a field, right-justified before one
 * trailing blank, and hands back in y the number the text shows. The first test runs a table of
 * ordinary cases, the second takes sizes and values at the extremes. Where the text does not fit,
 * stars fill the field and y is x itself.
 */
#include "base/import/format_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(FormatReal, FixedPointRightJustifiedWithATrailingBlank) {
  struct {
    float x;
    int d, w;
    const char* text;
    float y;
  } cases[] = {
      {3.14159f, 2, 8, "   3.14 ", 3.14f},
      {3.14159f, 0, 8, "     3. ", 3.0f},
      {-2.5f, 1, 6, " -2.5 ", -2.5f},
      {0.125f, 2, 6, " 0.12 ", 0.12f},  // the binary value is exactly halfway: to even
      {0.5f, 0, 4, " 0. ", 0.0f},
      {99.5f, 0, 5, "100. ", 100.0f},
      {1234.5f, 1, 7, "1234.5 ", 1234.5f},
      {1234.5f, 1, 6, "***** ", 1234.5f},  // needs more than w - 1 characters
      {1.0f, 3, 2, "* ", 1.0f},
      {1.0f, 0, 1, " ", 1.0f},
      {2.0f, -3, 4, " 2. ", 2.0f},  // negative d counts as 0
      {0.75f, 6, 10, " 0.750000 ", 0.75f},
  };
  for (const auto& c : cases) {
    // The '?' fill and the -99 reveal a place or a result that was not written.
    std::string field(static_cast<std::size_t>(c.w), '?');
    float y = -99;
    format_real(c.x, c.d, field, y);
    EXPECT_EQ(field, c.text) << c.x << " d=" << c.d << " w=" << c.w;
    EXPECT_EQ(y, c.y) << c.x << " d=" << c.d;
  }
}

TEST(FormatReal, ExtremesStayInTheirField) {
  std::string field(40, '?');
  float y = 0;
  // The number has 39 digits before its point, which alone fill the 39 usable places.
  format_real(3.4e38f, 2, field, y);
  EXPECT_EQ(field, std::string(39, '*') + " ");
  EXPECT_EQ(y, 3.4e38f);
  format_real(1.5f, 1000, field, y);
  EXPECT_EQ(field, std::string(39, '*') + " ");
  EXPECT_EQ(y, 1.5f);
  // Many decimals in a wide field: zeros after the exact value.
  std::string wide(300, '?');
  format_real(0.5f, 250, wide, y);
  // 47 blanks, "0.", 250 decimals and the last blank add up to 300.
  EXPECT_EQ(wide, std::string(47, ' ') + "0." + std::string(1, '5') + std::string(249, '0') + " ");
  EXPECT_EQ(y, 0.5f);
  format_real(INFINITY, 2, field, y);
  EXPECT_EQ(field, std::string(36, ' ') + "inf ");
  EXPECT_TRUE(std::isinf(y));
  char none = 'x';
  // A field of no length must stay untouched, yet y is still set.
  format_real(1.0f, 1, padded_field(&none, 0), y);
  EXPECT_EQ(none, 'x');
  EXPECT_EQ(y, 1.0f);
}

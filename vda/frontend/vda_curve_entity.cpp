/*
 * Converts the curve that a CURVE record starts, then counts it and shows the running total; any
 * other record leaves the count unchanged.
 */
#include "base/import/chtexg.h"
#include "base/import/recio.h"
#include "vda/frontend/curves.h"

void vda_curve_entity(padded_field line, const int& unit, int& count) {
  static const io_format count_format("(A,I6)");
  static const float zero = 0.0f;
  if (!curve_keyword_is(line, "CURVE")) return;
  vda_convert_curve(unit, zero, line);
  ++count;
  char text[200];
  int len = 0;
  chtext_g(165, text, len);
  io_write(UNIT_STDOUT, count_format, {std::string_view(text, len), count});
  cursor_up2();
}

/*
 * Compares the keyword that vda_keyword finds within the first CURVE_COLUMNS columns with word.
 */
#include "vda/frontend/curves.h"
#include "vda/steps/step2.h"

int curve_keyword_is(padded_view line, padded_view word) {
  int column = 0, length = 0;
  if (!vda_keyword(padded_view(line.text, line.length < CURVE_COLUMNS ? line.length : CURVE_COLUMNS), column, length))
    return 0;
  // column counts from 1.
  return line.view().substr(column - 1, length) == word.view() ? 1 : 0;
}

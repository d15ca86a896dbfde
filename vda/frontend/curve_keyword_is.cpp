#include "vda/frontend/curves.h"

int curve_keyword_is(padded_view line, padded_view word) {
  const int end = line.length < CURVE_COLUMNS ? line.length : CURVE_COLUMNS;
  int i = 0;
  while (i < end && line.text[i] != '=') ++i;
  if (i == end) return 0;
  ++i;
  while (i < end && line.text[i] == ' ') ++i;
  int j = i;
  while (j < end && line.text[j] != ' ' && line.text[j] != '/') ++j;
  return line.view().substr(i, j - i) == word.view() ? 1 : 0;
}

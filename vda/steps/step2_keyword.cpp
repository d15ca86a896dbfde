/*
 * Locates the word after the first "=", ended by a blank or "/".
 */
#include "vda/steps/step2.h"

bool vda_keyword(padded_view line, int& column, int& length) {
  int i = 0;
  while (i < line.length && line.text[i] != '=') ++i;
  if (i == line.length) return false;
  ++i;
  while (i < line.length && line.text[i] == ' ') ++i;
  int j = i;
  while (j < line.length && line.text[j] != ' ' && line.text[j] != '/') ++j;
  // Columns count from 1: "F1 = SURF / 2" gives column 6, length 4.
  column = i + 1;
  length = j - i;
  return true;
}

/*
 * Finds the next delimiter of a list that may continue on the following record.
 */
#include <cstring>

#include "base/import/recio.h"
#include "vda/steps/step2.h"

namespace {

int find_from(padded_view line, int column, char c) {
  // First column (from 1) after `column` holding c, 0 when none.
  for (int i = column; i < line.length; ++i)
    if (line.text[i] == c) return i + 1;
  return 0;
}

}  // namespace

void next_delimiter(int& from, int& to, padded_field line, const int& unit, const char& delimiter) {
  static const io_format record("(A)");
  const int start = from < 0 ? 0 : from;
  to = find_from(line, start, delimiter);
  if (to) return;
  io_read(unit, record, {line}, IO_FATAL);
  // Stays 0 when the new record has no delimiter either.
  to = find_from(line, 0, delimiter);
  // The item now starts in column 1 of the new record.
  from = 0;
}

/*
 * Reports a passed table limit to the journal and the console, the heading to the journal alone,
 * then calls io_stop.
 */
#include "base/import/recio.h"
#include "vda/steps/step3.h"
#include "vda/steps/workfiles.h"

void table_overflow(padded_view name, const int& length, const int& limit, const int& value, const int& unit) {
  // Keeps the length between 0 and the text's own.
  const padded_view table(name.text, length < 0 ? 0 : (length > name.length ? name.length : length));
  journal_table_overflow_head(unit);
  journal_table_overflow(unit, table, limit, value);
  journal_table_overflow(UNIT_STDOUT, table, limit, value);
  io_stop();
}

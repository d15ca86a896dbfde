/*
 * Ends the program with a console message built from a text and integer values. The table check
 * and the one-value form both lead into fatal_error, which fills in the values, writes its lines
 * to the console and stops in io_stop, so a caller gets control back only from a table check that
 * passes.
 */
#include "base/import/errfuns.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "base/import/recio.h"

namespace {

void console_line(std::string_view text) {
  static const io_format line("(' ',A)");
  io_write(UNIT_STDOUT, line, {io_out(text)});
}

}  // namespace

void fatal_error(padded_view routine, padded_view message, const int* values, const int& count) {
  std::string text(message.view());
  std::size_t from = 0;
  for (int k = 0; k < count; ++k) {
    std::size_t at = text.find('%', from);
    if (at == std::string::npos) break;
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, values[k]);
    std::string_view v(digits, static_cast<std::size_t>(r.ptr - digits));
    // The sign counts: -12345678 has nine characters and is shown, 1234567890 becomes nine
    // asterisks.
    if (v.size() > 9) v = "*********";
    text.replace(at, 1, v);
    from = at + v.size();
  }
  // The values take the place of trailing blanks: the line keeps the
  // message's field length unless what it holds is longer.
  std::size_t keep = std::max(static_cast<std::size_t>(message.length), text.find_last_not_of(' ') + 1);
  // A value 1234 lengthens an 80-character message by three; three trailing blanks, if present,
  // are cut again.
  if (text.size() > keep) text.resize(keep);
  if (padded_trim_blanks(routine) > 0) console_line("Fatal error in " + std::string(routine.view()) + " : ");
  console_line(text);
  console_line("Program terminated.");
  io_stop();
}

void fatal_error1(padded_view routine, padded_view message, const int& value) {
  fatal_error(routine, message, &value, 1);
}

void check_table(padded_view routine, padded_view table, const int& max, const int& index) {
  if (index <= max) return;
  char field[80];
  padded_assign(field, "Table " + std::string(table.view()) + " overflow, index=% > max=%");
  const int values[2] = {index, max};
  fatal_error(routine, padded_view(field, 80), values, 2);
}

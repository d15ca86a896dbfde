/*
 * Shows at most 80 characters of a prompt, without trailing blanks but with one blank added,
 * keeping the line open.
 */
#include <string>

#include "base/import/recio.h"
#include "vda/frontend/step1.h"

void write_prompt(padded_view text) {
  static const io_format prompt("(' ',A,$)");
  padded_view first(text.text, text.length < 80 ? text.length : 80);
  std::string shown(first.text, static_cast<std::size_t>(padded_trim_blanks(first)));
  shown.push_back(' ');
  io_write(UNIT_STDOUT, prompt, {std::string_view(shown)});
}

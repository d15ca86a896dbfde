/*
 * Reads the curve input record by record, skips header blocks and "$$" comments, and passes every
 * other record to vda_curve_entity, which raises the shared count. Neither curve file is opened
 * here. At the end both are closed and the final count goes to the console and the import journal.
 */
#include <cstring>
#include <string>

#include "base/import/chtexg.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/frontend/curves.h"
#include "vda/steps/workfiles.h"

namespace {

// A header block: the keyword HEADER and a "/" on the line.
bool is_header(padded_view line) {
  if (!curve_keyword_is(line, "HEADER")) return false;
  return std::memchr(line.text, '/', line.length) != nullptr;
}

}  // namespace

void vda_convert_curves() {
  static const io_format a72("(A72)");
  static const io_format a("(A)");
  static const io_format count_i72("(bn, i72)");
  static const io_format count_format("(A,I6)");
  char text[200];
  int len = 0;
  chtext_g(166, text, len);
  io_write_list(UNIT_STDOUT, {std::string_view(text, len)});
  io_write_list(UNIT_STDOUT, {" "});

  char line[CURVE_LINE];
  char skipped[1];
  int count = 0;
  bool more = true;
  while (more && io_read(CURVE_INPUT_UNIT, a72, {padded_field(line)}, IO_EOF) != IO_END) {
    if (is_header(padded_view(line, CURVE_LINE))) {
      char* slash = static_cast<char*>(std::memchr(line, '/', CURVE_LINE));
      // Blanking through the slash leaves only the count to read: "X = HEADER / 3" gives n = 3,
      // and three records are passed over.
      std::memset(line, ' ', slash - line + 1);
      int n = 0;
      io_read_internal(padded_view(line, CURVE_LINE), count_i72, {n});
      for (int k = 0; k < n; ++k)
        if (io_read(CURVE_INPUT_UNIT, a, {padded_field(skipped)}, IO_EOF) == IO_END) {
          // The break leaves only the inner loop; this flag stops the outer one before it reads
          // again.
          more = false;
          break;
        }
      continue;
    }
    // Comments: only a record whose first "$$" stands in column 1.
    if (line[0] == '$' && line[1] == '$') continue;
    vda_curve_entity(padded_field(line), CURVE_INPUT_UNIT, count);
  }

  io_close(CURVE_OUTPUT_UNIT);
  // The journal is opened on this same unit number, so the curve input must be released first.
  io_close(CURVE_INPUT_UNIT);
  int error = 0;
  openfile(CURVE_INPUT_UNIT, IMPORT_JOURNAL_FILE, 3, error);
  if (error != 0)
    io_error_exit("kvtvdamn: the import journal " + std::string(IMPORT_JOURNAL_FILE) +
                  " cannot be opened (error " + std::to_string(error) + ")");
  chtext_g(165, text, len);
  io_write(UNIT_STDOUT, count_format, {std::string_view(text, len), count});
  journal_curves(CURVE_INPUT_UNIT, std::string_view(text, len), count);
  io_close(CURVE_INPUT_UNIT);
}

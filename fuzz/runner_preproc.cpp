// Arbitrary bytes as a procedure source for the preprocessor, and its
// command file loaded as the interpreter loads it.
//
// A translation either refuses with one of its statuses, or gives a command
// file that begins with the host line, ends with the closing label, holds
// no line longer than 511 characters with its line end, and loads whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runner/preproc.h"
#include "runner/procedure.h"
#include "runner/statuses.h"

namespace {
bool known_status(int st) {
  switch (st) {
    case RS_UNKNOWN_WORD: case RS_NO_EQUALS: case RS_ONELINE_IF: case RS_ONELINE_DO: case RS_LINE_TOO_LONG:
    case RS_NO_CONDITION_END: case RS_NO_OPEN_IF: case RS_NO_OPEN_LOOP: case RS_TOO_MANY_LOOPS:
    case RS_INCOMPLETE: case RS_BAD_LOOP_NAME:
      return true;
    default:
      return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  std::string out;
  preproc_error err;
  int st = preproc_translate(source, "OS_UNIX", 0, 0, out, err);
  if (st != 0) {
    if (!known_status(st) || err.status != st || err.line_number < 1) std::abort();
    return 0;
  }
  const std::string head = ":OS_UNIX\n", tail = "\n:fin_proc_kvt\n";
  if (out.compare(0, head.size(), head) != 0 || out.size() < tail.size() ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    std::abort();
  std::size_t from = 0;
  while (from < out.size()) {
    std::size_t end = out.find('\n', from);
    if (end == std::string::npos || end + 1 - from > 511) std::abort();
    from = end + 1;
  }
  proc_text text;
  int bad_line = 0;
  int loaded = load_procedure_lines(out, text, bad_line);
  if (loaded == 0 && text.last < 1) std::abort();
  if (loaded == 16) std::abort();
  free_procedure_text(text);
  return 0;
}

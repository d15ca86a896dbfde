#include "vda/frontend/step1.h"

#include <string>

#include "base/forfile.h"
#include "base/import/charfuns.h"
#include "base/import/chtexg.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "base/status.h"
#include "platform/fs.h"
#include "vda/frontend/curves.h"
#include "vda/frontend/intread.h"
#include "vda/steps/workfiles.h"

namespace {

// Units of the hand-over files.
constexpr int STEP1_UNIT_VDA_NOM = 11;
constexpr int STEP1_UNIT_JOURNAL = 20;

// Numbered texts of textg.$KVTLANG.
constexpr int TEXT_BANNER_1 = 157;
constexpr int TEXT_BANNER_2 = 158;
constexpr int TEXT_INPUT_QUESTION = 159;
constexpr int TEXT_INPUT_REFUSED = 85;
constexpr int TEXT_TYPE_QUESTION = 160;
constexpr int TEXT_OUTPUT_QUESTION = 161;
constexpr int TEXT_OUTPUT_REFUSED = 84;

// Answers are read whole, into a field far longer than any answer step 1
// takes, so that one that does not fit its field is refused, never cut.
constexpr int ANSWER_READ = 65536;
// Resolved names: room beyond the longest path step 1 takes, for the same
// reason.
constexpr int RESOLVED = 1024;

// Numbered texts, used at their trimmed length.
std::string text_of(int n) {
  char text[60];
  int len = 0;
  chtext_g(n, text, len);
  return std::string(text, static_cast<std::size_t>(len));
}

void console_list(std::string_view text) { io_write_list(UNIT_STDOUT, {text}); }

void console_line(std::string_view text) {
  static const io_format f("(' ',A)");
  io_write(UNIT_STDOUT, f, {text});
}

// The answer to a question: from intread.tmp when that file is there (from
// true), else read from the console. Trailing blanks removed.
std::string answer(padded_view key, bool& from) {
  static const io_format a("(a)");
  std::string buffer(ANSWER_READ, ' ');
  int status = 0;
  intread_get(key, padded_field(buffer), status);
  from = status == 0;
  if (!from) io_read(UNIT_STDIN, a, {padded_field(buffer)});
  buffer.resize(static_cast<std::size_t>(lentrim(buffer)));
  return buffer;
}

// The answer that stops: "0" and nothing else.
bool stops(const std::string& text) { return text == "0"; }

bool same_file(const file_status& a, const file_status& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

std::string resolved(const std::string& name) {
  std::string out(RESOLVED, ' ');
  int status = 0;
  resolve_file_n(name, padded_field(out), status);
  out.resize(static_cast<std::size_t>(padded_trim_controls(out)));
  return out;
}

[[noreturn]] void hand_over_failed(const char* what, const char* name, int error, int request) {
  std::string report = "kvtvdamn: the " + std::string(what) + " " + name + " cannot be opened (error " +
                       std::to_string(error) + ")";
  if (request > 0) report += "; the import request stays pending";
  io_error_exit(report);
}

void open_hand_over(int unit, const char* what, const char* name, int mode, int request) {
  int error = 0;
  openfile(unit, name, mode, error);
  if (error != 0) hand_over_failed(what, name, error, request);
}

}  // namespace

int vda_step1_main() {
  static const io_format a("(a)");
  static const io_format i20("(bn, i20)");
  int request = 0;
  intread_init(VDA_INTERFACE_CODE, request);
  // No request left is the quiet stop; a zone store that refused to be
  // read is a failure, never taken for an empty one.
  if (request == ST_NOT_FOUND) io_stop();
  if (request < 0)
    io_error_exit("kvtvdamn: the requests of the zone cannot be read from " + intread_zone_file() + " (status " +
                  std::to_string(request) + "); no request is taken");

  console_list(" ");
  console_list(" ");
  console_list(text_of(TEXT_BANNER_1));
  console_list(text_of(TEXT_BANNER_2));
  console_list(" ");
  console_list(" ");

  // The input file: asked until it opens for reading.
  std::string input_path;
  file_status input_status;
  for (;;) {
    write_prompt(text_of(TEXT_INPUT_QUESTION));
    bool from_request = false;
    const std::string input = answer("SURFIN", from_request);
    if (stops(input)) io_stop();
    int error = 1;
    if (static_cast<int>(input.size()) <= INPUT_ANSWER_MAX) {
      input_path = resolved(input);
      if (static_cast<int>(input_path.size()) <= INPUT_PATH_MAX) {
        const int unit = free_unit();
        if (unit > 0) openfile(unit, input_path, 1, error);
        if (error == 0) io_close(unit);
      }
    }
    if (error == 0 && plat_stat(input_path.c_str(), input_status) == 0) break;
    console_line(text_of(TEXT_INPUT_REFUSED));
    // The same answer would come again and again.
    if (from_request) io_stop();
  }

  // The entity type: 1 surfaces, 2 curves, 0 stops.
  int type = -1;
  for (;;) {
    type = -1;
    write_prompt(text_of(TEXT_TYPE_QUESTION));
    char type_answer[120];
    int status = 0;
    intread_get("TYPE", padded_field(type_answer), status);
    if (status == 0) {
      type = lentrim(padded_view(type_answer, 120)) == 1 && type_answer[0] == 'S' ? 1 : 2;
    } else {
      io_read(UNIT_STDIN, a, {padded_field(type_answer)});
      if (io_read_internal(padded_view(type_answer, 120), i20, {type}, IO_STATUS) != IO_OK) continue;
    }
    if (type == 0) io_stop();
    if (type == 1 || type == 2) break;
    console_list(" ");
    console_list(" 0, 1, 2 !!!!!!!!!!!");
    console_list(" ");
  }

  // The output file: asked until it can be created. A name that names the
  // input file is refused: creating it would empty the input.
  std::string output_name;
  for (;;) {
    write_prompt(text_of(TEXT_OUTPUT_QUESTION));
    bool from_request = false;
    output_name = answer("SURFOUT", from_request);
    if (stops(output_name)) io_stop();
    int error = 1;
    if (static_cast<int>(output_name.size()) <= OUTPUT_NAME_MAX) {
      file_status output_status;
      if (plat_stat(resolved(output_name).c_str(), output_status) != 0 ||
          !same_file(output_status, input_status)) {
        const int unit = free_unit();
        if (unit > 0) openfile(unit, output_name, 2, error);
        if (error == 0) io_close(unit);
      }
    }
    if (error == 0) break;
    console_line(text_of(TEXT_OUTPUT_REFUSED));
    if (from_request) io_stop();
  }

  if (type == 1) {
    open_hand_over(STEP1_UNIT_VDA_NOM, "hand-over file", VDA_NOM_FILE, 2, request);
    vda_nom_write(STEP1_UNIT_VDA_NOM, input_path, output_name);
    io_close(STEP1_UNIT_VDA_NOM);
  }
  open_hand_over(STEP1_UNIT_JOURNAL, "import journal", IMPORT_JOURNAL_FILE, 3, request);
  journal_step1(STEP1_UNIT_JOURNAL, input_path, output_name);
  io_close(STEP1_UNIT_JOURNAL);
  if (type == 2) {
    open_hand_over(CURVE_INPUT_UNIT, "input file", input_path.c_str(), 1, request);
    open_hand_over(CURVE_OUTPUT_UNIT, "curve file", output_name.c_str(), 2, request);
    vda_convert_curves();
  }

  if (request > 0) intread_done(request, REQUEST_DONE);
  return 0;
}

void write_prompt(padded_view text) {
  static const io_format prompt("(' ',A,$)");
  padded_view first(text.text, text.length < 80 ? text.length : 80);
  std::string shown(first.text, static_cast<std::size_t>(padded_trim_blanks(first)));
  shown.push_back(' ');
  io_write(UNIT_STDOUT, prompt, {std::string_view(shown)});
}

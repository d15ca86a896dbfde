#include "runner/interp.h"

#include <cstdio>
#include <cstring>

#include "base/expand.h"
#include "base/status.h"
#include "platform/fs.h"
#include "runner/commands.h"
#include "runner/console.h"
#include "runner/end_run.h"
#include "runner/paths.h"
#include "runner/preproc.h"
#include "runner/reports.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {

const char* const LAST_LABEL = ":fin_proc_kvt";

bool same_time(const file_status& a, const file_status& b) {
  return a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec;
}

// A word resolved as a file name; the word itself when the resolver gives
// no usable text.
std::string resolved_word(std::string_view word) {
  int status = 0;
  // Nothing to search for without a '?': the name expanded, without testing
  // whether the file exists.
  std::string text = word.find('?') != std::string_view::npos ? resolved_path(word, status)
                                                               : expanded_path(word, status);
  // A missing file keeps its expanded name, which a command that creates the file needs, and an
  // undefined variable keeps its placeholder. After any other status the word goes through
  // unchanged.
  if (status != ST_OK && status != ST_NO_SUCH_FILE && status != ST_UNDEFINED) return std::string(word);
  return text;
}

// A word that expansion and separator normalisation leave as it is.
bool plain_word(std::string_view w) {
  return !w.empty() && static_cast<unsigned char>(w.back()) > 32 && expands_to_itself(w);
}

// A line whose words are separated by single blanks from its first
// character on and need no resolution: word resolution only adds the
// closing blank.
bool words_in_place(const std::string& line) {
  if (line.empty() || line[0] == ' ' || line.find('\n') != std::string::npos) return false;
  for (std::size_t b = line.find(' '); b != std::string::npos;) {
    std::size_t e = line.find(' ', b + 1);
    std::size_t end = e == std::string::npos ? line.size() : e;
    if (end == b + 1) return e == std::string::npos;  // the closing blank, or two blanks in a row
    if (!plain_word(std::string_view(line.data() + b + 1, end - b - 1))) return false;
    b = e;
  }
  return true;
}

// A line of the command file up to its first line end.
std::string line_as_read(const proc_text& text, int index) {
  std::string line = procedure_line(text, index);
  std::size_t cut = line.find_first_of("\r\n");
  if (cut != std::string::npos) line.resize(cut);
  return line;
}

void dispatch_command(const std::string& line, proc_text& text, loop_slot* slots, int& index,
                      const std::string& ppp_path, int level, int depth) {
  if (!line.empty() && line[0] == ':') return;
  // Word resolution left the words separated by single blanks: the command
  // word runs up to the first one (the command splits the line itself).
  int code = command_code_of(line.substr(0, line.find(' ')).c_str());
  int number = index;
  char answer = 'S';
  if (level == 2 && code != CMD_DELETE) ask_user(answer);
  command_context ctx{text, slots, index, ppp_path, level, depth, answer, run_procedure};
  int status = run_command(code, line, ctx);
  if (status != 0) proc_error(line, number, ppp_path, status, 0);
}

}  // namespace

int locate_procedure(const char* name, std::string& prc_path, std::string& ppp_path, int& status,
                     std::string* current) {
  status = ST_NO_SUCH_FILE;
  if (!name || !*name) return 0;
  int st = 0;
  std::string prc = resolved_path("?PROCDATA/" + std::string(name) + ".prc", st);
  file_status prc_status;
  if (st != ST_OK || plat_stat(prc.c_str(), prc_status) != 0 || prc_status.is_directory) return 0;
  std::vector<std::string> first;
  if (read_first_lines(prc.c_str(), 1, first) != 0) return 0;
  bool client = !first.empty() && first[0].starts_with("#EXTENSION KVTCLIENT");
  std::string ppp = resolved_path((client ? "$KVTCONF/dos/" : "$TMP/") + std::string(name) + ".ppp", st);
  prc_path = prc;
  ppp_path = ppp;
  // A placeholder names no directory of this installation.
  status = st == ST_OK || st == ST_NO_SUCH_FILE ? ST_OK : ST_UNDEFINED;
  if (status != ST_OK) return 0;
  // The command file is checked and read through one descriptor, so that
  // what runs is what was checked.
  std::string bytes;
  file_status ppp_status;
  if (plat_read_whole_file(ppp.c_str(), bytes, ppp_status) != 0) return 0;
  const char* host = env_value("OS_HOST");
  // Appended piece by piece: a literal + a temporary string draws g++ 12's
  // false -Wrestrict warning at -O3 (GCC bug 105329).
  std::string expected(":");
  expected += host ? host : "";
  if (std::strncmp(bytes.c_str(), expected.c_str(), 7) != 0) return 0;
  if (!same_time(prc_status, ppp_status)) return 0;
  // A file cut short is stale: its last line must be the closing label.
  std::string_view b(bytes);
  std::string tail = std::string("\n") + LAST_LABEL + "\n";
  if (b.size() < tail.size() || b.substr(b.size() - tail.size()) != tail) return 0;
  if (current) *current = std::move(bytes);
  return 1;
}

bool subst_arguments(std::string& line, const std::vector<std::string>& argv) {
  if (line.find('%') == std::string::npos) return line.size() <= LINE_MAX_CHARS;
  std::size_t argc = argv.size();
  char ref[3] = {'%', '0', '\0'};
  for (int k = 1; k <= 9; k++) {
    ref[1] = static_cast<char>('0' + k);
    if (static_cast<std::size_t>(k + 1) < argc && !replace_all(line, ref, argv[k + 1], LINE_MAX_CHARS)) return false;
  }
  for (int k = 1; k <= 9; k++) {
    ref[1] = static_cast<char>('0' + k);
    if (static_cast<std::size_t>(k + 1) >= argc) replace_all(line, ref, "");
  }
  if (line.find("%*") != std::string::npos) {
    std::string all;
    for (std::size_t i = 2; i < argc && all.size() <= LINE_MAX_CHARS; i++) all += argv[i] + " ";
    if (!replace_all(line, "%*", all, LINE_MAX_CHARS)) return false;
  }
  return line.size() <= LINE_MAX_CHARS;
}

bool subst_env_vars(std::string& line) {
  std::size_t open = line.find('%');
  if (open == std::string::npos) return true;
  std::string out(line, 0, open);
  while (open != std::string::npos) {
    std::size_t close = line.find('%', open + 1);
    if (close == std::string::npos) break;  // an unclosed reference takes the rest with it
    std::string_view name(line.data() + open + 1, close - open - 1);
    if (const char* v = name.empty() ? nullptr : env_value(name)) out += v;
    if (out.size() > LINE_MAX_CHARS) return false;
    open = line.find('%', close + 1);
    out.append(line, close + 1, (open == std::string::npos ? line.size() : open) - close - 1);
  }
  line = std::move(out);
  return true;
}

bool subst_loop_vars(std::string& line, const loop_slot* slots) {
  if (line.find('@') == std::string::npos) return true;
  std::string out;
  for (std::size_t i = 0; i < line.size(); i++) {
    char d = i + 1 < line.size() ? line[i + 1] : '\0';
    if (line[i] != '@' || d < '0' || d > '9') {
      out += line[i];
      continue;
    }
    const char* v = slots[d - '0'].value;
    // An empty slot becomes two quotes, the text that the preprocessor's "compare @0 "" is
    // enddo_0" tests to leave a loop. An '@' without a digit after it is kept as it stands.
    out += v ? v : "\"\"";
    if (out.size() > LINE_MAX_CHARS) return false;
    i++;
  }
  line = std::move(out);
  return true;
}

bool expand_words(std::string& line) {
  if (words_in_place(line)) {
    if (line.back() != ' ') line += ' ';
    return line.size() <= LINE_MAX_CHARS;
  }
  std::vector<line_word> words = split_words(line);
  std::string out;
  for (std::size_t i = 0; i < words.size(); i++) {
    std::string_view w = words[i].text;
    if (i == 0 || plain_word(w))
      out += w;
    else
      out += resolved_word(w);
    out += ' ';
  }
  line = std::move(out);
  return line.size() <= LINE_MAX_CHARS;
}

void execute_procedure(const std::string& ppp_path, proc_text& text, const std::vector<std::string>& argv,
                       int level, int depth) {
  if (text.last < 0) {
    char message[MESSAGE_TEXT_SIZE];
    get_message_line(MESSAGE_FILE, TEXT_AT_LINE, message);
    std::printf("\n %s\n", message);
    end_run(RUN_FAILED);
  }
  loop_slot slots[LOOP_SLOTS];
  int index = 0;
  while (index <= text.last) {
    std::string line = line_as_read(text, index);
    index++;
    if (line[0] == ':') continue;
    bool fits = subst_arguments(line, argv) && subst_env_vars(line) && subst_loop_vars(line, slots) &&
                expand_words(line);
    if (!fits) proc_error(line_as_read(text, index - 1), index, ppp_path, RS_LINE_TOO_LONG, 0);
    trace_line('I', depth, line, index, level);
    dispatch_command(line, text, slots, index, ppp_path, level, depth);
  }
  for (loop_slot& slot : slots) free_loop_slot(slot);
}

int run_procedure(const std::vector<std::string>& argv, int level, char answer) {
  the_run.call_depth += 2;
  const char* name = argv.size() > 1 ? argv[1].c_str() : "";
  std::string prc, ppp, bytes;
  int status = 0;
  int current = locate_procedure(name, prc, ppp, status, &bytes);
  if (level == 2 && (std::string_view(name).starts_with("kvtrun") || answer == 'N')) level = 1;
  if (status == ST_NO_SUCH_FILE) {
    the_run.call_depth -= 2;
    return RS_NO_SUCH_FILE;
  }
  if (status != ST_OK) proc_error("", 0, ppp, RS_NO_SUCH_FILE, 0);
  if (!current) preproc_file(prc.c_str(), ppp.c_str(), level, the_run.call_depth, &bytes);
  proc_text text;
  int bad_line = 0;
  int loaded = load_procedure_lines(bytes, text, bad_line);
  if (loaded == RS_LINE_TOO_LONG) {
    std::size_t at = 0;
    for (int i = 1; i < bad_line; i++) at = bytes.find('\n', at) + 1;
    std::string line = bytes.substr(at, bytes.find_first_of("\r\n", at) - at);
    proc_error(line, bad_line, ppp, RS_LINE_TOO_LONG, 0);
  }
  // A text the memory budget refused runs as a file without lines.
  if (loaded != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvtbatch: the command file %s does not fit in memory\n", ppp.c_str());
  }
  execute_procedure(ppp, text, argv, level, the_run.call_depth);
  free_procedure_text(text);
  trace_line('I', the_run.call_depth, "fin procedure: " + std::string(name), 0, level);
  the_run.call_depth -= 2;
  return 0;
}

#include "runner/commands.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/dirfuns.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runner/console.h"
#include "runner/end_run.h"
#include "runner/info_err.h"
#include "runner/paths.h"
#include "runner/programs.h"
#include "runner/reports.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {

constexpr std::size_t COPY_CHUNK = 2000;

using words = std::vector<line_word>;

// A copy with its own NUL, as the plat_ calls take C strings. The index is not checked here: each
// caller compares w.size() first.
std::string word(const words& w, std::size_t i) { return std::string(w[i].text); }

// Sets a variable of the process environment; an empty value removes it.
void set_variable(const std::string& name, const std::string& value) {
  // A variable set to nothing is therefore the same as one never set: "set X" without a value and
  // an empty answer to read both end here.
  if (value.empty())
    plat_unsetenv(name.c_str());
  else
    plat_setenv(name.c_str(), value.c_str());
}

// An environment entry has the form name=value, so a name that is empty or holds '=' cannot be
// stored.
bool valid_name(std::string_view name) { return !name.empty() && name.find('=') == std::string_view::npos; }

// The slot of a poi command's word, or -1 when it is not one digit.
int slot_of(const words& w, std::size_t i) {
  // The missing word is tested here too, so the poi commands need no word count of their own. "3"
  // gives 3; "12" and "x" give -1.
  if (i >= w.size() || w[i].text.size() != 1 || w[i].text[0] < '0' || w[i].text[0] > '9') return -1;
  // The result is 0 to 9 and indexes ctx.slots directly, so that array must have at least ten
  // places.
  return w[i].text[0] - '0';
}

// Copies exactly n bytes (fewer when the source ends first) from in to out
// in chunks; false on a read or write error.
bool copy_bytes(int in, int out, int64_t n) {
  char buf[COPY_CHUNK];
  while (n > 0) {
    // The request shrinks to what is left, so nothing beyond n is read: 4500 bytes are asked for
    // as 2000, 2000 and 500 when every read is full.
    int64_t r = plat_read(in, buf, n < static_cast<int64_t>(COPY_CHUNK) ? static_cast<std::size_t>(n) : COPY_CHUNK);
    if (r < 0) return false;
    if (r == 0) break;
    if (plat_write_all(out, buf, static_cast<std::size_t>(r)) != 0) return false;
    // Counts what was really read, since a read may return less than was asked for.
    n -= r;
  }
  return true;
}

// Copies the open source, as large as it is now, into out, closing both;
// false when anything failed.
bool copy_and_close(int in, int out) {
  file_status st;
  // The size is taken once, before the first write. When concat appends a file to itself, the
  // source grows during the copy, and this bound keeps the loop from chasing its own output.
  bool ok = plat_fd_stat(in, st) == 0 && copy_bytes(in, out, st.size);
  plat_close(in);
  // The close comes first in the expression so that it runs even after a failed copy. Its result
  // counts because some write errors are reported only at close.
  ok = plat_close(out) == 0 && ok;
  return ok;
}

int set_exit_variable(const words& w) {
  // A bare exit or stop stores the text "0" and not an empty one, which would remove KVTEXIT.
  set_variable("KVTEXIT", w.size() > 1 ? word(w, 1) : "0");
  return 0;
}

// ---- the commands

int cmd_shell(const std::string& line, const words&, command_context&) {
  return plat_run_command(line) == 0 ? 0 : RS_SHELL_FAILED;
}

// The command text of system and no_error_system: after the line's first
// letter m (the last of the command word).
std::string system_text(const std::string& line) {
  // Both "system" and "no_error_system" hold a single m, their last letter, so one search serves
  // the two: "system ls -l" gives " ls -l".
  std::size_t m = line.find('m');
  std::string text = m == std::string::npos ? std::string() : line.substr(m + 1);
  std::size_t cut = text.find_first_of("\r\n");
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

int cmd_system(const std::string& line, const words&, command_context&) {
  int status = plat_run_command(system_text(line));
  return status < 0 ? RS_NO_SUCH_FILE : status;
}

int cmd_no_error_system(const std::string& line, const words&, command_context&) {
  int status = plat_run_command(system_text(line));
  // The status goes into KVTEXIT, -1 standing for every negative one, and the handler returns 0,
  // so that a failing command does not fail the line.
  set_variable("KVTEXIT", std::to_string(status < 0 ? -1 : status));
  return 0;
}

int cmd_set(const std::string&, const words& w, command_context&) {
  if (w.size() < 2 || !valid_name(w[1].text)) return RS_MISSING_WORD;
  set_variable(word(w, 1), w.size() > 2 ? word(w, 2) : "");
  return 0;
}

int cmd_read(const std::string& line, const words&, command_context&) {
  std::size_t open = line.find('"');
  std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
  if (close == std::string::npos || close == open + 1) return RS_MISSING_WORD;
  std::size_t b = line.find_first_not_of(" \n\"", close + 1);
  if (b == std::string::npos) return RS_MISSING_WORD;
  std::string name = line.substr(b, line.find_first_of(" \n\"", b) - b);
  if (!valid_name(name)) return RS_MISSING_WORD;
  std::fputs(line.substr(open + 1, close - open - 1).c_str(), stdout);
  std::string answer;
  plat_read_input_line(answer);
  set_variable(name, answer);
  return 0;
}

int cmd_add(const std::string&, const words& w, command_context&) {
  if (w.size() < 2 || !valid_name(w[1].text)) return RS_MISSING_WORD;
  std::string name = word(w, 1);
  int value = 0, k = 1;
  leading_int(env_value(name.c_str()), value);
  if (w.size() < 3 || !leading_int(word(w, 2).c_str(), k)) k = 1;
  // 32-bit arithmetic that wraps around instead of overflowing.
  int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(k));
  set_variable(name, std::to_string(sum));
  return 0;
}

int cmd_echo(const std::string& line, const words& w, command_context&) {
  bool line_end = true;
  std::size_t first = 1;
  if (w.size() > 1 && w[1].text.starts_with("-n")) {
    line_end = false;
    first = 2;
  }
  if (first >= w.size()) {
    std::fputc('\n', stdout);
    return 0;
  }
  // Printed from the raw line at the word's offset, not joined from words, so that the spacing
  // between words is kept.
  std::fputs(line.c_str() + w[first].start, stdout);
  if (line_end) std::fputc('\n', stdout);
  return 0;
}

int cmd_exit(const std::string&, const words& w, command_context& ctx) {
  set_exit_variable(w);
  // The last line is the closing label the preprocessor writes: a label of
  // that name earlier in the file does not catch the exit.
  ctx.index = ctx.text.last;
  return 0;
}

int cmd_stop(const std::string&, const words& w, command_context&) {
  set_exit_variable(w);
  end_run(RUN_FAILED);
}

int cmd_goto(const std::string&, const words& w, command_context& ctx) {
  if (w.size() < 2) return RS_MISSING_WORD;
  return branch_if(ctx.index, 0, "is", w[1].text, ctx.text);
}

int cmd_compare(const std::string&, const words& w, command_context& ctx) {
  if (w.size() < 5) return RS_MISSING_WORD;
  return branch_if(ctx.index, w[1].text == w[2].text ? 0 : 1, w[3].text, w[4].text, ctx.text);
}

// A file holding at least one byte that can be read.
bool holds_a_line(const char* path) {
  int fd = plat_open_read(path);
  if (fd < 0) return false;
  char c;
  bool any = plat_read(fd, &c, 1) == 1;
  plat_close(fd);
  return any;
}

int test_file(const words& w, command_context& ctx, int code) {
  if (w.size() < 4) return RS_MISSING_WORD;
  std::string path = word(w, 1);
  int kind = file_kind(path.c_str());
  bool holds = code == CMD_EXISTDIR ? kind == 0 : kind == 1 && (code == CMD_EXIST || holds_a_line(path.c_str()));
  return branch_if(ctx.index, holds ? 0 : 1, w[2].text, w[3].text, ctx.text);
}

int cmd_exist(const std::string&, const words& w, command_context& ctx) { return test_file(w, ctx, CMD_EXIST); }
int cmd_existdir(const std::string&, const words& w, command_context& ctx) { return test_file(w, ctx, CMD_EXISTDIR); }
int cmd_exist_nonvide(const std::string&, const words& w, command_context& ctx) {
  return test_file(w, ctx, CMD_EXIST_NONVIDE);
}

int cmd_poi_init(const std::string&, const words& w, command_context& ctx) {
  int d = slot_of(w, 2);
  if (d < 0) return RS_MISSING_WORD;
  loop_slot& slot = ctx.slots[d];
  free_loop_slot(slot);
  name_list* list = dir_list(word(w, 1).c_str());
  // A loop over a listing cut at its capacity would silently miss names.
  if (names_count(list) >= NAME_LIST_MAX) {
    names_free(list);
    return RS_LISTING_TOO_LONG;
  }
  slot.list = list;
  slot.value = names_next(list);
  return 0;
}

int cmd_poi_suiv(const std::string&, const words& w, command_context& ctx) {
  int d = slot_of(w, 1);
  if (d < 0) return RS_MISSING_WORD;
  ctx.slots[d].value = names_next(ctx.slots[d].list);
  return 0;
}

int cmd_poi_free(const std::string&, const words& w, command_context& ctx) {
  int d = slot_of(w, 1);
  if (d < 0) return RS_MISSING_WORD;
  free_loop_slot(ctx.slots[d]);
  return 0;
}

int cmd_call(const std::string&, const words& w, command_context& ctx) {
  if (the_run.call_depth / 2 + 1 >= MAX_CALL_NESTING) return RS_NESTED_TOO_DEEP;
  std::vector<std::string> argv{"call"};
  for (std::size_t i = 1; i < w.size(); i++) argv.push_back(word(w, i));
  return ctx.run_procedure && ctx.run_procedure(argv, ctx.level, ctx.answer) == 0 ? 0 : RS_NO_SUCH_FILE;
}

// Across file systems: a checked copy under a temporary name in the
// destination's directory, renamed into place, then the source deleted.
int move_across(const std::string& src, const std::string& dst) {
  int in = plat_open_read(src.c_str());
  if (in < 0) return RS_NO_SUCH_FILE;
  std::string temporary;
  int out = plat_create_temporary_beside(dst.c_str(), temporary);
  if (out < 0) {
    plat_close(in);
    return RS_NO_SUCH_FILE;
  }
  if (!copy_and_close(in, out) || plat_rename(temporary.c_str(), dst.c_str()) != 0) {
    plat_remove(temporary.c_str());
    return RS_NO_SUCH_FILE;
  }
  return plat_remove(src.c_str()) == 0 ? 0 : RS_NO_SUCH_FILE;
}

int cmd_move(const std::string&, const words& w, command_context&) {
  if (w.size() < 3) return RS_MISSING_WORD;
  std::string src = word(w, 1), dst = word(w, 2);
  int probe = plat_open_read(src.c_str());
  if (probe < 0) return RS_SOURCE_UNREADABLE;
  plat_close(probe);
  file_status a, b;
  // One file under two names is already where it should be.
  if (plat_stat(src.c_str(), a) == 0 && plat_stat(dst.c_str(), b) == 0 && a.device == b.device && a.inode == b.inode)
    return 0;
  // A rename replaces the destination in one step.
  if (plat_rename(src.c_str(), dst.c_str()) == 0) return 0;
  if (errno != EXDEV) return RS_NO_SUCH_FILE;
  return move_across(src, dst);
}

int write_words(const words& w, plat_write_how how) {
  if (w.size() < 2) return RS_MISSING_WORD;
  std::string content;
  for (std::size_t i = 2; i < w.size(); i++) content += word(w, i) + "\n";
  int fd = plat_open_write(word(w, 1).c_str(), how);
  if (fd < 0) return RS_NO_SUCH_FILE;
  bool ok = plat_write_all(fd, content.data(), content.size()) == 0;
  ok = plat_close(fd) == 0 && ok;
  return ok ? 0 : RS_NO_SUCH_FILE;
}

int cmd_create(const std::string&, const words& w, command_context&) { return write_words(w, PLAT_WRITE_TRUNCATE); }
int cmd_createa(const std::string&, const words& w, command_context&) { return write_words(w, PLAT_WRITE_APPEND); }

int cmd_concat(const std::string&, const words& w, command_context&) {
  if (w.size() < 3) return 0;
  std::string dest = word(w, w.size() - 1);
  for (std::size_t i = 1; i + 1 < w.size(); i++) {
    std::string src = word(w, i);
    // A missing source or a directory is passed over without a word.
    if (file_kind(src.c_str()) != 1) continue;
    if (copy_file_data(src.c_str(), dest.c_str(), COPY_APPEND) != 0) return RS_NO_SUCH_FILE;
  }
  return 0;
}

// A pattern whose listed directory is the root would delete the files of
// the whole system, however that directory is written: the current
// directory for a pattern without '/', "/" for nothing before its '/',
// relative names, "..", "//", "/./" and links resolved.
bool deletion_allowed(const std::string& pattern) {
  std::size_t slash = pattern.rfind('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
  std::string real;
  return plat_real_path(directory.c_str(), real) != 0 || real != "/";
}

int cmd_delete(const std::string&, const words& w, command_context&) {
  for (std::size_t i = 1; i < w.size(); i++) {
    std::string pattern = word(w, i);
    if (!deletion_allowed(pattern)) return RS_DELETE_REFUSED;
    // A listing cut at its capacity is made again until nothing more goes.
    for (;;) {
      name_list* list = dir_list(pattern.c_str());
      bool cut = names_count(list) >= NAME_LIST_MAX;
      int deleted = 0;
      while (const char* name = names_next(list))
        if (is_directory(name) != 1 && plat_remove(name) == 0) deleted++;
      names_free(list);
      if (!cut || deleted == 0) break;
    }
  }
  return 0;
}

int cmd_cd(const std::string&, const words& w, command_context&) {
  if (w.size() < 2) return RS_MISSING_WORD;
  if (plat_change_directory(word(w, 1).c_str()) == 0) return 0;
  std::printf("\n repertoire n'existe pas \n");
  return RS_NO_SUCH_FILE;
}

int cmd_pause(const std::string&, const words&, command_context&) {
  char answer;
  ask_user(answer);
  return 0;
}

// ---- the failure of a started program

const char* const FAILURE_LINE = "The following error(s) occurred in program ";

// A detail file up to this size goes to the zone's log in one write.
constexpr int64_t LOG_WRITE_WHOLE = 1 << 20;

// Appends the file's bytes to the zone's log in one write on a descriptor
// opened for appending, so that the reports of runners failing at once
// never interleave (a larger file is copied in chunks); every step checked.
void append_to_log(const std::string& source, const std::string& log) {
  file_status st;
  bool ok = !log.empty() && plat_stat(source.c_str(), st) == 0;
  if (ok && st.size > LOG_WRITE_WHOLE) {
    ok = copy_file_data(source.c_str(), log.c_str(), COPY_APPEND) == 0;
  } else if (ok) {
    std::string bytes;
    ok = plat_read_whole_file(source.c_str(), bytes, st) == 0;
    if (ok && !bytes.empty()) {
      int fd = plat_open_write(log.c_str(), PLAT_WRITE_APPEND);
      ok = fd >= 0 && plat_write_all(fd, bytes.data(), bytes.size()) == 0;
      if (fd >= 0) ok = plat_close(fd) == 0 && ok;
    }
  }
  if (!ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvtbatch: %s cannot be appended to %s\n", source.c_str(),
                 log.empty() ? "$KVTZONE/kvterror.log" : log.c_str());
  }
}

// The text of a program ended by a signal: the message file's text with
// the program's name for its first "%s" and the signal for its first "%d"
// (put in here, never through a format, since the text is the
// installation's).
std::string ended_by_signal_text(const std::string& name, int signal) {
  char text[MESSAGE_TEXT_SIZE];
  get_message_line(MESSAGE_FILE, TEXT_ENDED_BY_SIGNAL, text);
  std::string out(text);
  const std::size_t s = out.find("%s"), d = out.find("%d");
  const std::string number = std::to_string(signal);
  auto put = [&](std::size_t at, const std::string& value) {
    if (at != std::string::npos) out.replace(at, 2, value);
  };
  // The later place first, so that the earlier one stays where it was.
  if (s == std::string::npos || d == std::string::npos || d > s) {
    put(d, number);
    put(s, name);
  } else {
    put(s, name);
    put(d, number);
  }
  return out;
}

// After a program that ran: a program ended by a signal (signal not 0), or
// one that left the failure file, failed. Then the report goes to the
// console and info.err (standard error without it), the detail files to
// the zone's log, and the run ends with exit code 3, its entry failed.
void check_program_errors(const std::string& line, int signal) {
  std::string erreur = existing_in_tmp("erreur.tmp");
  if (erreur.empty() && signal == 0) return;
  std::vector<line_word> w = split_words(line);
  std::string name = w.size() > 1 ? std::string(w[1].text) : std::string();
  if (signal != 0) {
    const std::string text = ended_by_signal_text(name, signal);
    std::printf("%s\n", text.c_str());
    log_info_err(text.c_str());
  }
  if (!erreur.empty()) {
    std::printf("%s%s\n", FAILURE_LINE, name.c_str());
    log_info_err((FAILURE_LINE + name).c_str());
    log_info_err_file(erreur.c_str());
  }
  std::string log;
  configured_path("$KVTZONE/kvterror.log", log);
  for (const char* detail : {"kvterror.prg", "kvterror.sys"}) {
    std::string path = existing_in_tmp(detail);
    if (path.empty()) continue;
    log_info_err_file(path.c_str());
    print_text_file(path.c_str());
    append_to_log(path, log);
  }
  end_run(RUN_FAILED);
}

int start_program(const std::string& line, command_context& ctx, int indent) {
  int signal = 0;
  int status = execut_program(line, ctx.level, indent, &signal);
  if (status == 0) check_program_errors(line, signal);
  return status;
}

int cmd_execut(const std::string& line, const words&, command_context& ctx) {
  // execut passes the current depth as the indent, execut_exe passes 0; otherwise the two are the
  // same.
  return start_program(line, ctx, ctx.depth);
}
int cmd_execut_exe(const std::string& line, const words&, command_context& ctx) { return start_program(line, ctx, 0); }

int cmd_unknown(const std::string&, const words&, command_context&) { return RS_UNKNOWN_WORD; }

using handler = int (*)(const std::string& line, const words& w, command_context& ctx);

// The handler of each code, from the vocabulary's rows: a row that writes a
// command word another row holds has none.
struct handler_row {
  int code;
  handler run;
};
#define HANDLER_ROW(procedure_word, procedure_code, rule, command_word, command_code, handler) \
  handler_row{command_code, handler},
constexpr handler_row handler_rows[] = {KVT_VOCABULARY(HANDLER_ROW)};
#undef HANDLER_ROW

constexpr auto handlers = [] {
  std::array<handler, CMD_UNKNOWN + 1> by_code{};
  by_code.fill(cmd_unknown);
  for (int code = 1; code < CMD_UNKNOWN; ++code)
    for (const handler_row& r : handler_rows)
      if (r.code == code) {
        by_code[static_cast<std::size_t>(code)] = r.run;
        break;
      }
  return by_code;
}();

// Every holding row has a handler, and the rows of one code share it.
constexpr bool handlers_sound() {
  for (const handler_row& r : handler_rows)
    if (r.code != 0 && (!r.run || r.run != handlers[static_cast<std::size_t>(r.code)])) return false;
  return true;
}
static_assert(handlers_sound(), "each command word needs its handler, the same for every word of its code");

}  // namespace

int run_command(int code, const std::string& line, command_context& ctx) {
  // Codes outside the table are mapped to CMD_UNKNOWN before the lookup, so the array is never
  // indexed out of bounds and its entry 0 is only a filler.
  if (code < 1 || code > CMD_UNKNOWN) code = CMD_UNKNOWN;
  return handlers[code](line, split_words(line), ctx);
}

// cmd_concat and test_file rely on these values: 1 covers everything that exists and is not a
// directory.
int file_kind(const char* path) {
  file_status st;
  if (plat_stat(path, st) != 0) return -1;
  return st.is_directory ? 0 : 1;
}

int copy_file_data(const char* source, const char* destination, copy_mode how) {
  // The open refuses a missing source and a directory.
  int in = plat_open_read(source);
  if (in < 0) return -1;
  // Opened only after the source: a missing source must neither create the destination nor empty
  // it.
  int out = plat_open_write(destination, how == COPY_APPEND ? PLAT_WRITE_APPEND : PLAT_WRITE_TRUNCATE);
  if (out < 0) {
    plat_close(in);
    return -1;
  }
  return copy_and_close(in, out) ? 0 : -1;
}

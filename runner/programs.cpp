#include "runner/programs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runner/batch.h"
#include "runner/commands.h"
#include "runner/end_run.h"
#include "runner/paths.h"
#include "runner/reports.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "runner/support/crenom.h"
#include "runner/support/keyword.h"
#include "runner/text.h"

namespace {

// Statuses of a failed start, by the platform's reason.
struct start_error {
  int error;
  int status;
};
const start_error start_errors[] = {
    {ENOENT, 13}, {E2BIG, 10}, {ENOMEM, 14}, {EACCES, 11}, {EPERM, 11}, {EMFILE, 12}, {ENFILE, 12},
};
constexpr int START_FAILED = 15;  // any other reason, a script without "#!" included
constexpr int PROGRAM_NOT_FOUND = 17;
// The text that reports a program ended by a signal: its "%s" stands for
// the program, its "%d" for the signal.
constexpr int TEXT_ENDED_BY_SIGNAL = 32;

int start_status(int error) {
  for (const start_error& e : start_errors)
    if (e.error == error) return e.status;
  return START_FAILED;
}

// The kinds of information file an "#ERRFILE" line names.
enum errfile_kind : int { KIND_OUTIL = 1, KIND_BATCH, KIND_ZONE, KIND_OTHER };
const keyword_entry errfile_kinds[] = {
    {KIND_OUTIL, "outil.inf"}, {KIND_BATCH, "batch.inf"}, {KIND_ZONE, "zone.inf"}, {KIND_OTHER, nullptr},
};

const char* const ERRFILE_HEADER = "#ERRFILE";
const char* const FAILURE_LINE = "The following error(s) occurred in program ";

void remove_in_tmp(const char* name) {
  std::string path;
  if (configured_path(std::string("$TMP/") + name, path)) plat_remove(path.c_str());
}

// The path of $TMP/<name> when that file exists, else "".
std::string existing_in_tmp(const char* name) {
  std::string path;
  if (!configured_path(std::string("$TMP/") + name, path) || !plat_exists(path.c_str())) return std::string();
  return path;
}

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

// The information file and its code for an "#ERRFILE" kind; false when the
// line is refused.
bool information_file(int kind, const std::vector<std::string>& argv, int& code, std::string& name) {
  int tool = argv.size() > 2 ? outil_number(argv[2].c_str()) : -1;
  switch (kind) {
    case KIND_OUTIL:
      if (tool == -1) return false;
      code = tool;
      name = "$KVTZONE/outil" + std::to_string(tool) + ".inf";
      return true;
    case KIND_BATCH:
      if (tool == -1 || tool == 0) return false;
      code = -tool;
      name = "$KVTZONE/batch" + std::to_string(tool) + ".inf";
      return true;
    case KIND_ZONE:
      code = 0;
      name = "$KVTZONE/zone.inf";
      return true;
    default:
      return false;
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

}  // namespace

int execut_program(const std::string& line, int level, int indent, int* signal) {
  remove_in_tmp("kvterror.sys");
  remove_in_tmp("kvterror.prg");
  long long started_ms = the_run.timing ? elapsed_ms() : 0;
  std::vector<line_word> w = split_words(line);
  if (w.size() < 2) return CS_MISSING_WORD;
  std::string name(w[1].text);
  int status = 0;
  // Any failure of the resolution (not found, a name too long, a missing
  // variable) is a program not found: a half-made path is never started.
  std::string path = resolved_path("?EXE/" + name, status);
  if (status != ST_OK || path.empty()) return PROGRAM_NOT_FOUND;
  if (level > 0) std::printf("### %s ###\n", path.c_str());
  std::vector<std::string> args;
  args.reserve(w.size() - 2);
  for (std::size_t i = 2; i < w.size(); i++) args.emplace_back(w[i].text);
  int exit_code = 0, error = 0;
  int result = plat_run_program(path, args, exit_code, error, signal);
  bbase_heartbeat(the_run.batch_key);
  if (result != 0) return start_status(error);
  if (the_run.timing) {
    float seconds = static_cast<float>(static_cast<double>(elapsed_ms() - started_ms) / 1000.0);
    char tail[64];
    std::snprintf(tail, sizeof tail, " %f  \n", static_cast<double>(seconds));
    std::string timing_line = name + tail;
    if (level > 0) {
      std::printf("%*s", indent > 0 ? indent : 0, "");
      std::fputs(timing_line.c_str(), stdout);
    }
    the_run.timing_lines += timing_line;
    the_run.cpu_total += seconds;
  }
  return 0;
}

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
  end_run(3);
}

int prepare_error_file(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return 0;
  int status = 0;
  std::string prc = resolved_path("?PROCDATA/" + argv[1] + ".prc", status);
  if (status != ST_OK || prc.empty()) return 0;
  remove_in_tmp("info.err");
  // A procedure that cannot be read is one without the header line.
  std::vector<std::string> lines;
  if (read_first_lines(prc.c_str(), 2, lines) != 0 || lines.size() < 2 ||
      !lines[1].starts_with(ERRFILE_HEADER))
    return 0;
  std::vector<line_word> w = split_words(lines[1]);
  int kind = w.size() > 1 ? keyword_lookup(errfile_kinds, std::string(w[1].text).c_str()) : KIND_OTHER;
  int code = 0;
  std::string name;
  // Without its third word the line names no mode: refused like a kind
  // that is not in the table.
  if (w.size() < 3 || !information_file(kind, argv, code, name)) {
    std::printf("\n incompatible toolpath \n");
    end_run(3);
  }
  char mode = w[2].text[0];
  std::string information = resolved_path(name, status);
  if (write_info_err(code, information.c_str(), mode) != 0) {
    std::printf(" can't open %s\n", info_err_path().empty() ? "$TMP/info.err" : info_err_path().c_str());
    end_run(3);
  }
  char utility[64];
  std::snprintf(utility, sizeof utility, " execut kvtutili ini %d %c", code, mode);
  execut_program(utility, 0, 0);
  return 0;
}

#include "runner/run_setup.h"

#include <cstdio>
#include <cstring>

#include "base/dirfuns.h"
#include "base/kvterr.h"
#include "base/status.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "runner/end_run.h"
#include "runner/info_err.h"
#include "runner/paths.h"
#include "runner/programs.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/support/crenom.h"
#include "runner/support/keyword.h"
#include "runner/support/lock.h"
#include "runner/text.h"

namespace {

// The names this build exports for its machine and system codes.
const char* const machine_names[] = {nullptr,    "MC_PC",    "MC_VAX",  "MC_SUN",     "MC_SPARC",  "MC_RS6000",
                                     "MC_IRIS",  "MC_EVANS", "MC_HP700", "MC_SOLARIS", "MC_PENTIUM"};
const char* const system_names[] = {nullptr, "OS_DOS", "OS_VMS", "OS_UNIX", "OS_WINNT"};
constexpr int MACHINE_CODE = 1;
constexpr int SYSTEM_CODE = 3;

bool defined(const char* name) { return env_value(name) != nullptr; }

// The timing file: the path checked now (a file that cannot be written
// turns timing off with a warning); the run's lines are kept and written
// whole at its end.
void start_timing(const std::string& joined_line) {
  the_run.timing = 0;
  const char* v = env_value("KVTTIME");
  if (!v || (std::strcmp(v, "on") != 0 && std::strcmp(v, "ON") != 0)) return;
  std::string path;
  int fd = configured_path("$KVTZONE/kvttime.clk", path) ? plat_open_write(path.c_str(), PLAT_WRITE_APPEND) : -1;
  if (fd < 0 || plat_close(fd) != 0) {
    std::fprintf(stderr, "kvtbatch: the timing file %s cannot be written: timing is off\n",
                 path.empty() ? "$KVTZONE/kvttime.clk" : path.c_str());
    return;
  }
  the_run.timing = 1;
  the_run.timing_path = path;
  the_run.timing_lines = "###   " + joined_line + "   ###\n";
  the_run.cpu_total = 0;
}

// Makes the directory under $KVTTMP while holding $KVTZONE/lock.rep, so
// that the runners of a zone make theirs one at a time; the name itself is
// made atomically and never names an existing file.
int make_private_directory() {
  std::string parent, lock_path;
  bool ok = configured_path("$KVTTMP", parent);
  if (ok && parent[0] != '/') {
    std::string cwd;
    ok = plat_current_directory(cwd) == 0;
    parent = cwd + "/" + parent;
  }
  int lock_status = 2;
  if (ok && configured_path("$KVTZONE/lock.rep", lock_path)) pid_lock::lock_acquire(lock_path.c_str(), &lock_status);
  std::string directory = parent + "/XXXXXX";
  ok = ok && make_directory_path(parent.c_str()) == 0 && plat_make_temp_directory(directory) == 0;
  if (ok) {
    plat_setenv("KVTTMPDIR", directory.c_str());
    the_run.private_dir = directory;
  }
  if (lock_status == 0 || lock_status == 1) pid_lock::lock_release(lock_path.c_str(), &lock_status);
  if (ok) return 0;
  std::printf("\n can't create  tmp directory \n");
  the_run.private_dir_failed = true;
  return -1;
}

// The kinds of information file an "#ERRFILE" line names.
enum errfile_kind : int { KIND_OUTIL = 1, KIND_BATCH, KIND_ZONE, KIND_OTHER };
const keyword_entry errfile_kinds[] = {
    {KIND_OUTIL, "outil.inf"}, {KIND_BATCH, "batch.inf"}, {KIND_ZONE, "zone.inf"}, {KIND_OTHER, nullptr},
};

const char* const ERRFILE_HEADER = "#ERRFILE";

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

// 1 when the second line of the procedure of the first argument that is
// not an option begins with "#ERRFILE", 2 when with "#TMPAUTO", else 0.
int procedure_header_kind(const std::vector<std::string>& args) {
  std::size_t i = 1;
  while (i < args.size() && is_option(args[i])) i++;
  if (i >= args.size()) return 0;
  int status = 0;
  std::string path = resolved_path("?PROCDATA/" + args[i] + ".prc", status);
  std::vector<std::string> lines;
  if (status != ST_OK || read_first_lines(path.c_str(), 2, lines) != 0 || lines.size() < 2) return 0;
  if (lines[1].starts_with(ERRFILE_HEADER)) return 1;
  if (lines[1].starts_with("#TMPAUTO")) return 2;
  return 0;
}

}  // namespace

bool is_option(const std::string& a) { return a == OPTION_TMPAUTO || a == OPTION_PAUSE; }

bool has_option(const std::vector<std::string>& args, const char* option) {
  for (std::size_t i = 1; i < args.size(); i++)
    if (args[i] == option) return true;
  return false;
}

std::string join_arguments(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 1; i < args.size(); i++) line += args[i] + " ";
  return line;
}

int setup_environment(const std::string& joined_line) {
  int level = 0;
  leading_int(env_value("KVTDEBUG"), level);
  plat_setenv("KVTEXIT", "0");
  plat_setenv("MC_HOST", machine_names[MACHINE_CODE]);
  plat_setenv("OS_HOST", system_names[SYSTEM_CODE]);
  if (level == 3) {
    set_quiet(0);
    set_verbose(1);
  }
  start_timing(joined_line);
  return level;
}


int make_tmp_directory(const std::vector<std::string>& args, int level) {
  if (has_option(args, OPTION_TMPAUTO)) plat_setenv("TMPAUTO", "on");
  if (!defined("TMPAUTO")) {
    int kind = procedure_header_kind(args);
    if (kind == 2 || (kind == 0 && !defined("KVTRMTMP"))) plat_setenv("TMPAUTO", "on");
  }
  int result = defined("TMPAUTO") ? make_private_directory() : 0;
  if (level > 0) {
    std::string tmp;
    configured_path("$TMP", tmp);
    std::printf("\n TMP: %s \n", tmp.c_str());
  }
  return result;
}

void save_start_directory() {
  std::string path, cwd;
  if (!configured_path("$TMP/zone.pwd", path) || plat_current_directory(cwd) != 0) return;
  int fd = plat_open_write(path.c_str(), PLAT_WRITE_TRUNCATE);
  if (fd < 0) return;
  plat_write_all(fd, cwd.data(), cwd.size());
  plat_close(fd);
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
    end_run(RUN_FAILED);
  }
  char mode = w[2].text[0];
  std::string information = resolved_path(name, status);
  if (write_info_err(code, information.c_str(), mode) != 0) {
    std::printf(" can't open %s\n", info_err_path().empty() ? "$TMP/info.err" : info_err_path().c_str());
    end_run(RUN_FAILED);
  }
  char utility[64];
  std::snprintf(utility, sizeof utility, " execut kvtutili ini %d %c", code, mode);
  execut_program(utility, 0, 0);
  return 0;
}

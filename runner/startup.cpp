#include "runner/startup.h"

#include <cstdio>
#include <cstring>

#include "base/dirfuns.h"
#include "base/kvterr.h"
#include "base/status.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runner/batch.h"
#include "runner/end_run.h"
#include "runner/interp.h"
#include "runner/paths.h"
#include "runner/programs.h"
#include "runner/run_state.h"
#include "runner/support/lock.h"
#include "runner/text.h"

run_state the_run;

namespace {

// The names this build exports for its machine and system codes.
const char* const machine_names[] = {nullptr,    "MC_PC",    "MC_VAX",  "MC_SUN",     "MC_SPARC",  "MC_RS6000",
                                     "MC_IRIS",  "MC_EVANS", "MC_HP700", "MC_SOLARIS", "MC_PENTIUM"};
const char* const system_names[] = {nullptr, "OS_DOS", "OS_VMS", "OS_UNIX", "OS_WINNT"};
constexpr int MACHINE_CODE = 1;
constexpr int SYSTEM_CODE = 3;

const char* const OPTION_TMPAUTO = "-tmpauto";
const char* const OPTION_PAUSE = "-kvtpause";

bool is_option(const std::string& a) { return a == OPTION_TMPAUTO || a == OPTION_PAUSE; }

bool has_option(const std::vector<std::string>& args, const char* option) {
  for (std::size_t i = 1; i < args.size(); i++)
    if (args[i] == option) return true;
  return false;
}

bool defined(const char* name) { return env_value(name) != nullptr; }

void strip_cr(std::string& text) {
  std::size_t cr = text.find('\r');
  if (cr != std::string::npos) text.resize(cr);
}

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

void report_settings() {
  const char* tmpauto = env_value("TMPAUTO");
  std::printf("\n  TMPAUTO : (%s) ", tmpauto ? tmpauto : "(null)");
  const char* rmtmp = env_value("KVTRMTMP");
  std::printf("\n KVTRMTMP : (%s) \n", rmtmp ? rmtmp : "(null)");
}

void normalise_rmtmp() {
  const char* v = env_value("KVTRMTMP");
  if (v && v[0] == '0') plat_setenv("KVTRMTMP", " ");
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
  if (ok && configured_path("$KVTZONE/lock.rep", lock_path)) lock_acquire(lock_path.c_str(), &lock_status);
  std::string directory = parent + "/XXXXXX";
  ok = ok && make_directory_path(parent.c_str()) == 0 && plat_make_temp_directory(directory) == 0;
  if (ok) {
    plat_setenv("KVTTMPDIR", directory.c_str());
    the_run.private_dir = directory;
  }
  if (lock_status == 0 || lock_status == 1) lock_release(lock_path.c_str(), &lock_status);
  if (ok) return 0;
  std::printf("\n can't create  tmp directory \n");
  the_run.private_dir_failed = true;
  return -1;
}

void check_pause_option(const std::vector<std::string>& args) {
  if (has_option(args, OPTION_PAUSE) && !defined("KVTPAUSE")) plat_setenv("KVTPAUSE", "1");
}

void remove_options(std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); i++)
    if (i == 0 || !is_option(args[i])) kept.push_back(args[i]);
  args = std::move(kept);
}

[[noreturn]] void usage() {
  remove_private_directory();
  std::printf(" \n    no batch :use   kvtbatch <KAVTOR_cmd>\n");
  std::fflush(stdout);
  std::exit(0);
}

// The batch key: 0 for a plain run, else the key after "keybatch" (key 0
// opens the menu, which does not return).
int check_keybatch(const std::vector<std::string>& args, int level) {
  if (args.size() < 2) usage();
  if (args[1] != "keybatch") return 0;
  if (args.size() < 3) usage();
  int key = 0;
  leading_int(args[2].c_str(), key);
  if (key == 0) keybatch_menu(level);
  return key;
}

}  // namespace

std::string join_arguments(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 1; i < args.size(); i++) line += args[i] + " ";
  return line;
}

long long elapsed_ms() { return static_cast<long long>(plat_elapsed_ms()); }

int setup_environment(const std::string& joined_line) {
  int level = 0;
  leading_int(env_value("KVTDEBUG"), level);
  the_run.debug_level = level;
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

int procedure_header_kind(const std::vector<std::string>& args) {
  std::size_t i = 1;
  while (i < args.size() && is_option(args[i])) i++;
  if (i >= args.size()) return 0;
  int status = 0;
  std::string path = resolved_path("?PROCDATA/" + args[i] + ".prc", status);
  std::vector<std::string> lines;
  if (status != ST_OK || read_first_lines(path.c_str(), 2, lines) != 0 || lines.size() < 2) return 0;
  if (lines[1].starts_with("#ERRFILE")) return 1;
  if (lines[1].starts_with("#TMPAUTO")) return 2;
  return 0;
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

int runner_main(int argc, char** argv) {
  batch_note_start_environment(argc, argv);
  set_quiet(1);
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() > 1) strip_cr(args.back());
  the_run.joined_line = join_arguments(args);
  int level = setup_environment(the_run.joined_line);
  if (level != 0) report_settings();
  normalise_rmtmp();
  make_tmp_directory(args, level);
  if (level != 0) report_settings();
  save_start_directory();
  check_pause_option(args);
  remove_options(args);
  int key = check_keybatch(args, level);
  the_run.batch_key = the_run.batch_start_key = key;
  if (key == -2) batch_run_queue(level);
  if (key != 0) batch_run_key(key, level);
  prepare_error_file(args);
  if (run_procedure(args, level, '\n') == 13) {
    std::printf("PROCDATA undefined or \"%s\" not found in PROCDATA\n", args[1].c_str());
    // No run took place: only the private directory made for it goes.
    remove_private_directory();
  } else {
    end_batch(2);
  }
  pause_if_requested();
  std::fflush(stdout);
  return 0;
}

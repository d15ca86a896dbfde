#include "runner/end_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runner/batch_base.h"
#include "runner/console.h"
#include "runner/info_err.h"
#include "runner/paths.h"
#include "runner/profile.h"
#include "runner/programs.h"
#include "runner/run_state.h"
#include "runner/statuses.h"

namespace {

// Step 1: info.err's closing lines, then the outside utility with "err".
void hand_over_info_err(int code) {
  const std::string& info = info_err_path();
  file_status st;
  if (info.empty() || plat_stat(info.c_str(), st) != 0 || !st.is_regular) return;
  log_info_err("###");
  log_info_err(std::to_string(code).c_str());
  execut_program("execut kvtutili err", 0, 0);
}

// TMPAUTO defined with any value ("0" and "no" included) asks for the
// removal; of KVTRMTMP, a value beginning with "0" counts as undefined.
bool removal_due(int code) {
  if (env_value("TMPAUTO")) return true;
  const char* v = env_value("KVTRMTMP");
  std::string rm = v && v[0] != '0' ? v : "";
  return rm.empty() || rm.starts_with("yes") || (!rm.starts_with("no") && code == RUN_ENDED);
}

// Why $TMP must not be emptied, or null when it may: never a directory
// that is not plainly this run's own.
const char* removal_refused(const std::string& tmp) {
  if (the_run.private_dir_failed) return "the private directory asked for was not made";
  if (tmp.empty()) return "it names no directory";
  if (tmp[0] != '/') return "it is not an absolute path";
  if (!plat_is_directory(tmp.c_str())) return "it is not a directory";
  std::string real;
  if (plat_real_path(tmp.c_str(), real) != 0 || real == "/") return "it is the root";
  return nullptr;
}

// Every file directly in the directory deleted (subdirectories stay),
// then the directory itself, which stays while anything is left in it. The
// entries are listed and deleted one by one, never through a command line,
// so that a blank in the path cannot name anything else.
void empty_and_remove(const std::string& tmp) {
  if (const char* why = removal_refused(tmp)) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvtbatch: the temporary directory \"%s\" is not removed: %s\n", tmp.c_str(), why);
    return;
  }
  std::vector<std::string> names;
  if (plat_list_directory(tmp.c_str(), names) != 0) return;
  std::string prefix = tmp.back() == '/' ? tmp : tmp + "/";
  std::string path;
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    path.assign(prefix).append(name);
    // A subdirectory refuses the unlink and stays.
    plat_remove(path.c_str());
  }
  plat_remove_directory(tmp.c_str());
}

// Step 2: $TMP, when the settings ask for it.
void remove_temporary_directory(int code) {
  if (!removal_due(code)) return;
  std::string tmp;
  configured_path("$TMP", tmp);
  empty_and_remove(tmp);
}

// Step 3: the run's own timing lines and the CPU total, written whole under
// a temporary name and renamed over kvttime.clk, so that runners timing at
// once never mix their lines; then the profile of those lines.
void write_timing_summary() {
  if (!the_run.timing) return;
  the_run.timing = 0;
  char cpu[64];
  std::snprintf(cpu, sizeof cpu, "CPU %f \n", static_cast<double>(the_run.cpu_total));
  std::string content = the_run.timing_lines + cpu;
  std::string temporary;
  const char* path = the_run.timing_path.c_str();
  if (plat_write_temporary_beside(path, content, temporary) != 0 || plat_rename(temporary.c_str(), path) != 0) {
    if (!temporary.empty()) plat_remove(temporary.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "kvtbatch: the timing file %s cannot be written\n", path);
  }
  prof_summary_of(content);
}

// Step 4: the queue's turn. An entry run for a serving runner ends only
// its own process: the serving runner applies the queue's rule once the
// entry's child has ended, and pauses at its own end, so that an
// unattended queue never waits at a failed entry. True when the queue
// goes on there.
bool resume_batch_queue(int) { return the_run.batch_start_key == BATCH_SERVING; }

// Steps 1 to 4 of every end of a run; true when the queue takes over.
bool end_steps(int code) {
  hand_over_info_err(code);
  remove_temporary_directory(code);
  // The end of the run has dealt with the private directory by its rules.
  the_run.private_dir.clear();
  write_timing_summary();
  return resume_batch_queue(code);
}

}  // namespace

int end_batch(int code) {
  if (code != RUN_ENDED) end_run(code);
  end_steps(code);
  return 0;
}

void remove_private_directory() {
  if (the_run.private_dir.empty()) return;
  std::string directory;
  directory.swap(the_run.private_dir);
  empty_and_remove(directory);
}

void end_run(int code) {
  // Every run that ends otherwise than normally marks its batch entry.
  batch_job_error(the_run.batch_key);
  if (!end_steps(code)) pause_if_requested();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

#include "runner/end_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "runner/batch.h"
#include "runner/interp.h"
#include "runner/run_state.h"

namespace {

// Step 1: info.err's closing lines and the start of the outside utility
// with "err" belong to the failure protocol of the program starts; a run
// without that protocol leaves info.err as it is.
void hand_over_info_err(int) {}

// Step 2: the removal of $TMP belongs with the failure protocol too; until
// then every run leaves its temporary directory in place.
void remove_temporary_directory(int) {}

// Step 3: the run's own timing lines and the CPU total, written whole under
// a temporary name and renamed over kvttime.clk, so that runners timing at
// once never mix their lines. The profile summary reads this file.
void write_timing_summary() {
  if (!the_run.timing) return;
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
  the_run.timing = 0;
}

// Steps 1 to 4 of every end of a run.
void end_steps(int code) {
  hand_over_info_err(code);
  remove_temporary_directory(code);
  write_timing_summary();
  resume_batch_queue(code);
}

}  // namespace

int pause_if_requested() {
  if (env_value("KVTPAUSE")) {
    char answer;
    ask_user(answer);
  }
  return 0;
}

int end_batch(int code) {
  if (code != 2) end_run(code);
  end_steps(code);
  return 0;
}

void end_run(int code) {
  // Every run that ends otherwise than normally marks its batch entry.
  batch_job_error(the_run.batch_key);
  end_steps(code);
  pause_if_requested();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

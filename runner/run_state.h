// The run state of the runner: everything one run of kvtbatch keeps for the
// life of the process, in one place, and the run's clock. Start-up sets it;
// the interpreter, the program starts and the end of the run read it. The
// debug level is not part of it: it is passed by value from start-up to the
// interpreter, the preprocessor and the queue, since a procedure may run
// with a lower level than the one that called it.
#pragma once

#include <string>

#include "platform/process.h"

struct run_state {
  int timing = 0;             // 1 when KVTTIME asks for timing
  std::string timing_path;    // $KVTZONE/kvttime.clk, resolved
  std::string timing_lines;   // this run's timing file, written whole at its end
  float cpu_total = 0;        // seconds of the programs timed
  int batch_key = 0;          // 0 plain run, -2 serving the queue, else the entry
  int batch_start_key = 0;    // the key read from the command line
  std::string joined_line;    // every argument followed by one blank
  int call_depth = -2;        // 0 for the top-level procedure, +2 per call
  bool private_dir_failed = false;  // a private directory was asked for and not made
  std::string private_dir;    // the private directory this run made, until an end of run has dealt with it
  std::string info_err_path;  // $TMP/info.err, resolved on first use
  bool info_err_resolved = false;
};

inline run_state the_run;

// batch_start_key of a runner that serves the queue (and of the entries it
// runs).
constexpr int BATCH_SERVING = -2;

// Procedure calls running at once, the top-level procedure included.
constexpr int MAX_CALL_NESTING = 64;

// Milliseconds since the process started, on the monotonic clock.
inline long long elapsed_ms() { return static_cast<long long>(plat_elapsed_ms()); }

// The run state of the runner: everything one run of kvtbatch keeps for the
// life of the process, in one place. Start-up sets it; the interpreter, the
// preprocessor, the program starts and the end of the run read it.
#pragma once

#include <string>

struct run_state {
  int debug_level = 0;        // from KVTDEBUG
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

extern run_state the_run;


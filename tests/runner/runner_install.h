// A scratch installation for the runner's tests: kvtbatch runs in it with a
// time limit, so that a hang fails the test instead of the whole suite.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch.h"

// Gives the file to the access and modification times of the file from.
void same_times(const std::string& from, const std::string& to);

class runner_install : public scratch_install {
 public:
  // shared_tmp: $TMP is tmp() for every run (KVTRMTMP=no, so that no
  // private directory is made); else each run makes its own under KVTTMP.
  explicit runner_install(bool shared_tmp = true) {
    set_time_limit(60);
    if (shared_tmp)
      set_env("KVTRMTMP", "no");
    else
      unset_env("KVTTMPDIR");
  }

  run_result batch(const std::vector<std::string>& args, const std::string& input = "") const {
    return run("kvtbatch", input, args);
  }

  // A procedure and its command file, written as given, with the times of
  // the procedure, so that a run takes the command file as current.
  void plant_command_file(const std::string& name, const std::string& command_lines,
                          const std::string& directory = "") const {
    std::string prc = procedure(name, "# planted\n");
    std::string ppp = (directory.empty() ? tmp() : directory) + "/" + name + ".ppp";
    write_file(ppp, ":OS_UNIX\n" + command_lines + ":fin_proc_kvt\n");
    same_times(prc, ppp);
  }
};


// The $TMP a run used, from a procedure that prints "TMP=$TMP" first.
inline std::string tmp_of(const run_result& r) {
  std::size_t at = r.out.find("TMP=");
  if (at == std::string::npos) return "";
  at += 4;
  return r.out.substr(at, r.out.find(' ', at) - at);
}

// Text n of the shipped message file.
inline std::string batch_text(int n) { return shipped_text("kvtbatch.en", n); }

// The three lines of a failure report on standard output: the command
// file's path, the line number and line, the status's text.
inline std::string failure_report(const std::string& ppp, int number, const std::string& line, int status) {
  return batch_text(7) + " : " + ppp + "\n" + batch_text(2) + " " + std::to_string(number) + " " + line + "\n" +
         batch_text(status) + "\n";
}

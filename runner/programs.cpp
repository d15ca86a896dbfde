#include "runner/programs.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/status.h"
#include "platform/process.h"
#include "runner/batch_base.h"
#include "runner/paths.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {

// Statuses of a failed start, by the platform's reason.
struct start_error {
  int error;
  int status;
};
// Any other reason, a script without "#!" included, is RS_START_FAILED.
const start_error start_errors[] = {
    {ENOENT, RS_NO_SUCH_FILE},      {E2BIG, RS_ARGUMENTS_TOO_LONG}, {ENOMEM, RS_NO_MEMORY},
    {EACCES, RS_PERMISSION_DENIED}, {EPERM, RS_PERMISSION_DENIED},  {EMFILE, RS_TOO_MANY_FILES},
    {ENFILE, RS_TOO_MANY_FILES},
};

int start_status(int error) {
  for (const start_error& e : start_errors)
    if (e.error == error) return e.status;
  return RS_START_FAILED;
}

}  // namespace

int execut_program(const std::string& line, int level, int indent, int* signal) {
  remove_in_tmp("kvterror.sys");
  remove_in_tmp("kvterror.prg");
  long long started_ms = the_run.timing ? elapsed_ms() : 0;
  std::vector<line_word> w = split_words(line);
  if (w.size() < 2) return RS_MISSING_WORD;
  std::string name(w[1].text);
  int status = 0;
  // Any failure of the resolution (not found, a name too long, a missing
  // variable) is a program not found: a half-made path is never started.
  std::string path = resolved_path("?EXE/" + name, status);
  if (status != ST_OK || path.empty()) return RS_PROGRAM_NOT_FOUND;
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

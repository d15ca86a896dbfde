#include "runner/programs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "platform/process.h"
#include "runner/batch.h"
#include "runner/commands.h"
#include "runner/paths.h"
#include "runner/run_state.h"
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

int start_status(int error) {
  for (const start_error& e : start_errors)
    if (e.error == error) return e.status;
  return START_FAILED;
}

}  // namespace

int execut_program(const std::string& line, int level, int) {
  std::vector<line_word> w = split_words(line);
  if (w.size() < 2) return CS_MISSING_WORD;
  int status = 0;
  std::string path = resolved_path("?EXE/" + std::string(w[1].text), status);
  if (status != ST_OK) return PROGRAM_NOT_FOUND;
  if (level > 0) std::printf("### %s ###\n", path.c_str());
  std::vector<std::string> args;
  for (std::size_t i = 2; i < w.size(); i++) args.emplace_back(w[i].text);
  int exit_code = 0, error = 0;
  int started = plat_run_program(path, args, exit_code, error);
  bbase_heartbeat(the_run.batch_key);
  if (started != 0) return start_status(error);
  return 0;
}

// The failure protocol around a program (its failure files erreur.tmp,
// kvterror.prg and kvterror.sys, their collection into info.err and the
// zone's log) is not built yet: a program that ran counts as a success.
void check_program_errors(const std::string&) {}

// info.err and the utility's "ini" start come with the failure protocol:
// until then no procedure gets an error-collection file.
int prepare_error_file(const std::vector<std::string>&) { return 0; }

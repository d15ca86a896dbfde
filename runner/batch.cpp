#include "runner/batch.h"

#include <cstdio>
#include <cstdlib>

// The batch base is not built yet: the three batch modes refuse to run,
// and a plain run (key 0) has no entry to renew, mark or hand over.

namespace {
[[noreturn]] void no_batch_base() {
  std::fflush(stdout);
  std::fputs("kvtbatch: the batch base is not built yet\n", stderr);
  std::exit(3);
}
}  // namespace

void keybatch_menu(int) { no_batch_base(); }
void batch_run_queue(int) { no_batch_base(); }
void batch_run_key(int, int) { no_batch_base(); }

void bbase_heartbeat(int) {}
void batch_job_error(int) {}
void resume_batch_queue(int) {}

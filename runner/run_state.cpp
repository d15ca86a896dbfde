#include "runner/run_state.h"

#include "platform/process.h"

run_state the_run;

long long elapsed_ms() { return static_cast<long long>(plat_elapsed_ms()); }

// The entry of kvtbatch: the command line, the start-up steps of the run
// (run_setup.h), and the mode the run goes on in: one procedure by name,
// or a batch mode (batch.h). Nothing in the runner calls back into it.
#pragma once

// The program entry; the process exit code.
int runner_main(int argc, char** argv);

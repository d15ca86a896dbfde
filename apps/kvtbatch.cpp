// kvtbatch: the batch procedure runner.
#include "runner/startup.h"

int main(int argc, char** argv) { return runner_main(argc, argv); }

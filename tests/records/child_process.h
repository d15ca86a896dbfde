// Real child processes for tests of files shared between processes: the
// fork-and-wait helpers of tests/support under the names these tests use.
#pragma once

#include <functional>

#include "tests/support/scratch.h"

// Starts fn in a child process that ends with fn's result as exit code.
inline pid_t start(const std::function<int()>& fn) { return start_child(fn); }

// Waits for a child: its exit code, 128 + the signal that ended it, or -1.
inline int finish(pid_t pid) { return wait_child(pid); }

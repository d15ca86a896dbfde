// Real child processes for tests of files shared between processes: the
// fork-and-wait helpers of tests/support under the names these tests use.
#pragma once

#include <functional>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

// Starts fn in a child process that ends with fn's result as exit code.
inline pid_t start(const std::function<int()>& fn) { return start_child(fn); }

// Waits for a child: its exit code, 128 + the signal that ended it, or -1.
inline int finish(pid_t pid) { return wait_child(pid); }

// Waits for the workers of a lock stress test, where each worker exits 0,
// or 1 when it broke a stale lock, and the worker `dying` kills itself
// while it holds the lock. Returns the number of breaks.
inline int finish_lock_workers(const std::vector<pid_t>& workers, int dying) {
  int breaks = 0;
  for (int w = 0; w < static_cast<int>(workers.size()); ++w) {
    int code = finish(workers[w]);
    if (w == dying) {
      EXPECT_EQ(code, 128 + SIGKILL);
    } else {
      EXPECT_TRUE(code == 0 || code == 1) << "worker " << w << " exit " << code;
      breaks += code == 1;
    }
  }
  return breaks;
}

/*
 * Reads a variable in a child whose trace_hook prints the progress texts, and checks that both
 * come before the value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/environ.h"
#include "base/kvterr.h"
#include "tests/support/scratch.h"

// The runner's progress traces around the environment load.
TEST(RunnerEnvironment, ProgressTexts) {
  scratch_install s;
  run_result r = run_in_child([&] {
    s.enter();
    // Traces that do not start with LOADING are dropped, so that other messages cannot upset the
    // comparison.
    trace_hook = [](const char* text) {
      if (std::string(text).rfind("LOADING", 0) == 0) std::printf("%s\n", text);
    };
    std::printf("%s\n", get_variable("KVTLANG"));
  });
  EXPECT_EQ(r.out, "LOADING ENVIRONMENT FILES ....\nLOADING ENVIRONMENT FILES ....done.\nen\n");
}

/*
 * Checks the quiet and verbose switches and where the message hooks write. Each check runs in a
 * child, because the switches are shared by the whole process and fatal_hook ends it.
 */
#include <gtest/gtest.h>

#include "base/kvterr.h"
#include "tests/support/scratch.h"

TEST(Kvterr, SwitchesStoreOneOrZeroAndReturnTheOldValue) {
  run_result r = run_in_child([] {
    int a = set_quiet(5);
    int b = set_quiet(0);
    int c = set_verbose(1);
    int d = set_verbose(0);
    // Packs the four old values into one exit code; 5 is stored as 1, so b is 1 and the sum is
    // 101.
    std::exit(a * 1000 + b * 100 + c * 10 + d);
  });
  EXPECT_EQ(r.exit_code, 100 + 1);  // 0, 1, 0, 1
}

TEST(Kvterr, WhereEachMessageGoes) {
  // Verbose outranks quiet: with both set, both messages still go to standard output.
  struct {
    int quiet, verbose;
    const char* out;
    const char* err;
  } cases[] = {
      {0, 0, "", "w\n"},
      {1, 0, "", ""},
      {1, 1, "w\nt\n", ""},
      {0, 1, "w\nt\n", ""},
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      set_quiet(c.quiet);
      set_verbose(c.verbose);
      warning_hook("w");
      trace_hook("t");
    });
    EXPECT_EQ(r.out, c.out) << c.quiet << c.verbose;
    EXPECT_EQ(r.err, c.err) << c.quiet << c.verbose;
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Kvterr, FatalHookEndsWithMinusOneWhateverQuietSays) {
  run_result r = run_in_child([] {
    set_quiet(1);
    fatal_hook("KVTZONE is not defined\n");
  });
  // An exit status keeps eight bits, so -1 arrives as 255.
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "KVTZONE is not defined\n\n");
  r = run_in_child([] {
    set_quiet(1);
    set_verbose(1);
    fatal_hook("boom");
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out, "boom\n");
  EXPECT_EQ(r.err, "");
}

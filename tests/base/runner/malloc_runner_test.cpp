/*
 * Asks Wmalloc for 0x7FFFFFFF bytes in a child and expects null and a warning with the decimal
 * size.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "base/malloc.h"
#include "tests/support/scratch.h"

TEST(RunnerMalloc, NoMemoryWarningNamesTheSize) {
  run_result r = run_in_child([] { std::printf("%d", Wmalloc(0x7FFFFFFFu) == nullptr); });
  EXPECT_EQ(r.out, "1");
  EXPECT_EQ(r.err, "Wmalloc(2147483647) : No more memory !\n");
}

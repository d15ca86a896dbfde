/*
 * Checks a byte storage that hands out offsets, not pointers, because its block can move when it
 * grows. Each test creates a storage, reserves or appends, and compares the returned offsets with
 * the used and allocated counts. Checks that need the error output or a lowered memory limit run
 * in a child process, so the parent keeps its own limit and output.
 */
#include "base/dynamic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/malloc.h"
#include "tests/support/scratch.h"

TEST(Dynamic, ReservationsAreRoundedToFourAndGrowByWholeSteps) {
  struct {
    int step;
    int first, second;  // two reservations
    int offset2, used, allocated;
  } cases[] = {
      {80, 36, 1, 36, 40, 80},
      {80, 40, 0, 40, 40, 80},      // 0 reserves nothing and gives the current end
      {80, 300, 0, 300, 300, 320},  // three steps at once
      {80, 80, 1, 80, 84, 160},
      {16, 1, 1, 4, 8, 16},
  };
  // With a step of 80, reserving 80 and then 1 gives offset 80: the 1 counts as 4, so 84 bytes are
  // used and a second step makes 160.
  for (const auto& c : cases) {
    dyn_storage* s = dyn_create(c.step);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dyn_reserve(s, c.first), 0);
    EXPECT_EQ(dyn_reserve(s, c.second), c.offset2) << c.step << " " << c.first;
    EXPECT_EQ(s->used, c.used);
    EXPECT_EQ(s->allocated, c.allocated);
    dyn_free(s);
  }
}

TEST(Dynamic, StringsKeepTheirOffsetsWhileTheStorageMoves) {
  dyn_storage* s = dyn_create(16);
  int before = data_base_memory();
  EXPECT_EQ(dyn_append_string(s, "abc"), 0);
  EXPECT_EQ(dyn_append_string(s, "abcd"), 4);
  // The terminators count: "abc" takes 4 bytes and "abcd" takes 5, rounded to 8.
  EXPECT_EQ(s->used, 12);
  int offsets[50];
  for (int i = 0; i < 50; i++) {
    char text[16];
    std::snprintf(text, sizeof text, "text %d", i);
    offsets[i] = dyn_append_string(s, text);
  }
  for (int i = 0; i < 50; i++) {
    char text[16];
    std::snprintf(text, sizeof text, "text %d", i);
    EXPECT_STREQ(dyn_address(s, offsets[i]), text);
  }
  EXPECT_STREQ(dyn_address(s, 4), "abcd");
  dyn_shrink(s);
  EXPECT_EQ(s->allocated, s->used);
  // The first 16 bytes were already counted when before was read, so 412 used bytes show up as
  // 396.
  EXPECT_EQ(data_base_memory() - before, s->used - 16);
  int used = s->used;
  EXPECT_EQ(dyn_reserve(s, 1), used);  // grows again after shrinking
  // The step is added to the shrunken size, 412 to 428, not to a multiple of 16.
  EXPECT_EQ(s->allocated, used + 16);
  dyn_free(s);
  EXPECT_EQ(dyn_create(0), nullptr);
  EXPECT_EQ(dyn_create(-4), nullptr);
}

TEST(Dynamic, AddressesOutsideTheUsedBytes) {
  run_result r = run_in_child([] {
    dyn_storage* s = dyn_create(80);
    dyn_reserve(s, 8);
    std::printf("%d %d %d", dyn_address(s, 7) == s->data + 7, dyn_address(s, -1) == nullptr,
                dyn_address(s, 8) == nullptr);
  });
  EXPECT_EQ(r.out, "1 1 1");
  EXPECT_EQ(r.err, "Dynamic storage: trying to access unallocated memory\n\n");
}

TEST(Dynamic, GrowthStopsAtTheBudgetAndKeepsTheData) {
  // The descriptor and a first step of 1,024 bytes take 1,048 permanent bytes.
  struct {
    int limit;
    int reserve;
    const char* expected;  // offset, used, allocated, the first text
    const char* warning;
  } cases[] = {
      {4000, 3000, "8 3008 3072 kept", ""},
      {3000, 3000, "-1 8 2048 kept", "Dynamic storage: no more memory, could not expand from 2048 to 3072 bytes\n\n"},
      {2000, 1025, "-1 8 1024 kept", "Dynamic storage: no more memory, could not expand from 1024 to 2048 bytes\n\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      dyn_storage* s = dyn_create(1024);
      std::strcpy(s->data + dyn_reserve(s, 8), "kept");
      // Growth goes one step at a time and keeps the steps that succeeded: under 3,000 bytes,
      // 2,048 + 24 fits but 3,072 + 24 does not.
      set_memory_limit(c.limit);
      int offset = dyn_reserve(s, c.reserve);
      std::printf("%d %d %d %s", offset, s->used, s->allocated, dyn_address(s, 0));
    });
    EXPECT_EQ(r.out, c.expected) << c.limit;
    EXPECT_EQ(r.err, c.warning) << c.limit;
  }
}

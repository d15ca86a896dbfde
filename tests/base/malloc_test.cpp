#include "base/malloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/scratch.h"

namespace {

block_header header_of(const void* block) {
  block_header h;
  std::memcpy(&h, static_cast<const char*>(block) - sizeof h, sizeof h);
  return h;
}

}  // namespace

TEST(Malloc, SerialsCountEveryBlockOfEitherKindAndSurviveResizing) {
  // Counted from the first block of the child; the test program made some
  // before.
  run_result r = run_in_child([] {
    int first = header_of(Wmalloc(1)).serial;
    void* p = Wmallocp(10);
    void* t = Wmalloc(5);
    p = Wreallocp(p, 5000);
    t = Wrealloc(t, 3000);
    void* q = Wreallocp(nullptr, 8);
    void* u = Wrealloc(nullptr, 8);
    for (void* b : {p, t, q, u}) {
      block_header h = header_of(b);
      std::printf("%d %08X %d\n", h.size, h.magic, h.serial - first);
    }
  });
  EXPECT_EQ(r.out,
            "5000 A5A5A5A5 1\n"
            "3000 FC0DCAB4 2\n"
            "8 A5A5A5A5 3\n"
            "8 FC0DCAB4 4\n");
  EXPECT_EQ(r.err, "");
}

TEST(Malloc, CountersFollowBlocksOfBothKinds) {
  run_result r = run_in_child([] {
    void* p = Wmallocp(100);
    void* t = Wmalloc(50);
    std::printf("%d %d %d\n", data_base_memory(), total_memory(), memory_left());
    p = Wreallocp(p, 40);
    t = Wrealloc(t, 70);
    std::printf("%d %d\n", data_base_memory(), total_memory());
    Wfree(p);
    Wfree(t);
    std::printf("%d %d %d\n", data_base_memory(), total_memory(), memory_limit());
  });
  EXPECT_EQ(r.out, "100 150 1048476\n40 110\n0 0 1048576\n");
}

TEST(Malloc, BudgetRules) {
  // Each case: the limit, the permanent bytes taken first (in blocks of at
  // most 1,024 bytes, which the budget never refuses), then one request.
  struct {
    int limit;
    unsigned taken;
    unsigned request;
    bool granted;
  } cases[] = {
      {2000, 975, 1025, false},  // 1025 + 975 == limit: refused
      {2001, 975, 1025, true},
      {10, 3000, 1024, true},    // up to 1,024 bytes: never compared
      {10, 0, 1025, false},
      {-1, 0, 4096, true},       // the comparison is unsigned
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      set_memory_limit(c.limit);
      for (unsigned left = c.taken; left > 0;) {
        unsigned n = left > 1000 ? 1000 : left;
        Wmallocp(n);
        left -= n;
      }
      void* p = Wmallocp(c.request);
      std::printf("%d %d", p != nullptr, data_base_memory());
    });
    EXPECT_EQ(r.out, std::to_string(c.granted) + " " + std::to_string(c.taken + (c.granted ? c.request : 0)))
        << c.limit << " " << c.taken << " " << c.request;
    EXPECT_EQ(r.err, "") << "a refusal by the budget is silent";
  }
}

TEST(Malloc, GrowthOfAPermanentBlockIsCheckedAgainstTheBudget) {
  run_result r = run_in_child([] {
    set_memory_limit(3000);
    char* p = static_cast<char*>(Wmallocp(1000));
    std::memset(p, 'x', 1000);
    char* q = static_cast<char*>(Wreallocp(p, 1020));  // to 1,024 or less: granted
    std::printf("%d", q == nullptr);
    p = q;
    q = static_cast<char*>(Wreallocp(p, 2980));  // 1960 + 1020 < 3000: granted
    std::printf(" %d", q == nullptr);
    p = q;
    std::printf(" %d", Wreallocp(p, 3000) == nullptr);  // 20 + 2980 == 3000: refused
    std::printf(" %d %c", data_base_memory(), p[999]);   // the block unchanged
    std::printf(" %d", Wreallocp(p, 100) == nullptr);     // shrinking is always granted
    std::printf(" %d", budget_allows(0xFFFFFFFFu));           // no wrap-round of the sum
  });
  EXPECT_EQ(r.out, "0 0 1 2980 x 0 0");
  EXPECT_EQ(r.err, "");
}

TEST(Malloc, HeapRefusalsWarnAndKeepTheOldBlock) {
  run_result r = run_in_child([] {
    set_memory_limit(-1);
    void* p = Wmallocp(10);
    void* t = Wmalloc(5);
    std::printf("%d", Wmallocp(0x7FFFFFFFu) == nullptr);
    std::printf(" %d", Wreallocp(p, 0x7FFFFFFFu) == nullptr);
    std::printf(" %d", Wrealloc(t, 0x7FFFFFFF) == nullptr);
    std::printf(" %d", Wmalloc(0x7FFFFFFFu) == nullptr);
    // Both blocks stay valid and of their kind.
    std::printf(" %08X %08X", header_of(p).magic, header_of(t).magic);
    std::printf(" %d", Wfree(p) + Wfree(t));
  });
  EXPECT_EQ(r.out, "1 1 1 1 A5A5A5A5 FC0DCAB4 0");
  EXPECT_EQ(r.err,
            "Wmallocp: No more memory !\n"
            "Wreallocp: unable to increase size from 10 to 2147483647.\n"
            "Wrealloc: unable to increase size from 5 to 2147483647.\n"
            "Wmalloc: No more memory !\n");
}

TEST(Malloc, MisuseEndsTheProcessWithItsMessage) {
  static char stack_bytes[64];
  // Serials in the messages are counted from a first block that each child
  // makes (%d below), since the test program made blocks before.
  struct {
    const char* name;
    void (*misuse)();
    const char* message;
  } cases[] = {
      {"free twice", [] { void* p = Wmalloc(8); Wfree(p); Wfree(p); },
       "Trying to free previously freed memory"},
      {"free foreign", [] { Wfree(stack_bytes + 16); }, "Trying to free not allocated or corrupted memory"},
      {"free null", [] { Wfree(nullptr); }, "Trying to free not allocated or corrupted memory"},
      // A heap address that no block of ours can have: block addresses lie
      // 16 bytes into a 16-aligned heap block. (The heap may hand out again
      // the address of a block freed earlier, which then reads as freed.)
      {"free heap block", [] { Wfree(static_cast<char*>(std::malloc(32)) + 8); },
       "Trying to free not allocated or corrupted memory"},
      {"realloc permanent", [] { Wrealloc(Wmallocp(8), 16); },
       "Trying to realloc (tmp) permanently allocated memory"},
      {"realloc freed", [] { void* p = Wmalloc(8); Wfree(p); Wrealloc(p, 16); },
       "Trying to realloc previously freed memory"},
      {"realloc foreign", [] { Wrealloc(stack_bytes + 16, 16); },
       "Trying to realloc (tmp) not allocated or corrupted memory"},
      {"reallocp temporary", [] { Wmallocp(4); Wreallocp(Wmalloc(8), 16); },
       "Trying to reallocp temporary allocated memory#%d"},
      {"reallocp freed", [] { Wmalloc(4); void* p = Wmallocp(8); Wfree(p); Wreallocp(p, 16); },
       "Trying to reallocp previously freed memory #%d"},
      {"reallocp foreign", [] { Wreallocp(stack_bytes + 16, 16); },
       "Trying to reallocp not allocated or corrupted memory #-1"},
      {"corrupted header", [] {
         Wmalloc(4);
         void* p = Wmallocp(8);
         std::memset(static_cast<char*>(p) - 8, 0, 4);  // the magic
         Wreallocp(p, 16);
       },
       "Trying to reallocp not allocated or corrupted memory #%d"},
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      std::printf("%d", header_of(Wmallocp(1)).serial);
      c.misuse();
    });
    char message[128];
    int first = std::atoi(r.out.c_str());
    // Every case misuses the second block it makes.
    std::snprintf(message, sizeof message, c.message, first + 2);
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_EQ(r.err, std::string(message) + "\n") << c.name;
  }
}

TEST(Malloc, ProbeIsCappedAndGivesASaneLimit) {
  run_result r = run_in_child([] {
    unsigned probed = probe_free_memory();
    set_memory_limit(0);
    int limit = memory_limit();
    char report[MEMORY_REPORT_SIZE];
    Wmallocp(100);
    Wmalloc(20);
    memory_report(report);
    std::printf("%d %d %d\n%s", probed > 0 && probed <= PROBE_MEMORY_CAP, limit > 0,
                limit <= static_cast<int>(PROBE_MEMORY_CAP * 0.7), report);
  });
  EXPECT_EQ(r.out.substr(0, 6), "1 1 1\n");
  EXPECT_EQ(r.out.substr(6, 31), "data base memory : 100/120, res") << r.out;
  EXPECT_NE(r.out.find(", rest : "), std::string::npos);
}

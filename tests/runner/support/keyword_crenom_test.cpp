// Keyword lookup and tool numbers, names and paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/support/crenom.h"
#include "runner/support/keyword.h"
#include "tests/support/scratch.h"

namespace {
const keyword_entry COMMANDS[] = {
    {1, "copy"}, {1, "ls"}, {2, "poi_init"}, {27, "cd"}, {5, "copy"}, {28, nullptr},
};
}  // namespace

TEST(KeywordLookup, ExactFirstMatchElseTheTerminatorCode) {
  struct {
    const char* word;
    int code;
  } cases[] = {
      {"copy", 1},     // the first of two entries
      {"ls", 1},       {"poi_init", 2}, {"cd", 27},
      {"Copy", 28},    // case counts
      {"", 28},        {"cd ", 28},     // no trimming
      {"c", 28},       {"cdx", 28},     {nullptr, 28},
  };
  for (const auto& c : cases) EXPECT_EQ(keyword_lookup(COMMANDS, c.word), c.code) << (c.word ? c.word : "(null)");
  const keyword_entry empty[] = {{-4, nullptr}};
  EXPECT_EQ(keyword_lookup(empty, "copy"), -4);
}

TEST(ToolNumber, ReadFromNames) {
  struct {
    const char* name;
    int number;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"outil3.2.inf", 3 + 2 * 10000},
      {"outil12.inf", 12},
      {"outil.inf", 0},
      {"7", 7},
      {"batch4.inf", 0},
      {"x/outil7", 7},
      {"outiloutil5", 0},       // read after the first "outil" only
      {"outil 4. 3", 4 + 3 * 10000},  // white space before each number, as %d reads
      {"outil12345", 12345},    // a major of 10000 or more is kept as it is
      {"outil-1.inf", -1},
      {"outil-5", -5},
      {"outil0.214749", -1},               // 214749 * 10000 does not fit
      {"outil7.214748", 2147480007},       // the largest minor that fits with 7
      {"outil99999999999.inf", -1},        // a major beyond 32 bits
      {"outil3.300000", -1},               // a minor whose product overflows
      {"outil3.99999999999999999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(outil_number(c.name), c.number) << (c.name ? c.name : "(null)");
}

TEST(ToolNumber, TextsAndNames) {
  struct {
    int number;
    const char* text;
  } cases[] = {{0, ""}, {3, "3"}, {20003, "3.2"}, {10000, "0.1"}, {-5, "-5"}, {-20003, "-3.-2"},
               {2147483647, "3647.214748"}, {-2147483647 - 1, "-3648.-214748"}};
  for (const auto& c : cases) EXPECT_STREQ(outil_number_text(c.number), c.text) << c.number;

  EXPECT_STREQ(outil_name(20003, ".inf"), "outil3.2.inf");
  EXPECT_STREQ(outil_name(0, nullptr), "outil");
  // The number text's own buffer survives a name being built.
  const char* text = outil_number_text(12);
  outil_name(5, ".lck");
  EXPECT_STREQ(text, "12");
  std::string suffix(2000, 'x');
  EXPECT_EQ(std::string(outil_name(7, suffix.c_str())), "outil7" + suffix);
}

TEST(ToolNumber, PathsInTheZoneOrTheTemporaryDirectory) {
  scratch_install s;
  run_result r = run_in_child([&] {
    s.enter();
    std::printf("%s\n", outil_path(0, ".lck"));
    std::printf("%s\n", outil_path(5, ".lck"));
    std::printf("%s\n", outil_path(20003, nullptr));
    // Too long for the buffer: cut, never overflowed.
    std::string suffix(3000, 'y');
    std::printf("%zu\n", std::strlen(outil_path(1, suffix.c_str())));
    unsetenv("KVTZONE");
    std::printf("%s\n", outil_path(5, ".inf"));
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, s.tmp() + "/outil.lck\n" + s.zone() + "/outil5.lck\n" + s.zone() + "/outil3.2\n1023\n" +
                       "Undefined_KVTZONE/outil5.inf\n");
}

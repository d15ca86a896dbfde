/*
 * Makes five files in a scratch directory, lists them through dir_list with different patterns and
 * compares the number of names.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/dirfuns.h"
#include "tests/support/scratch.h"

// The runner's listings match with match_wild without case.
TEST(RunnerDirList, MatchesWithMatchWild) {
  scratch_dir scratch("rdir");
  const std::string& dir = scratch.root();
  for (const char* n : {"a", "aa", "A.B.TXT", "#", "1"}) write_file(dir + "/" + n, "");
  // The directory entries count too: "?" finds a, #, 1 and ".", which makes 4, and "*" finds the
  // five files with "." and "..", which makes 7.
  struct {
    const char* pattern;
    int count;
  } cases[] = {{"*a", 2}, {"a*", 3}, {"*.txt", 1}, {"#", 1}, {"?", 4}, {"*", 7}};
  for (const auto& c : cases) {
    name_list* list = dir_list((dir + "/" + c.pattern).c_str());
    EXPECT_EQ(names_count(list), c.count) << c.pattern;
    names_free(list);
  }
  EXPECT_EQ(file_exists((dir + "/aa").c_str()), 1);
}

/*
 * Tests two wildcard matchers and the functions that list, check and create directories. The
 * matchers run from tables; the rest works mostly on real files in scratch directories, whose
 * contents the test knows exactly. A name list belongs to the caller and has a read position:
 * names_next walks it once and then gives null, and names_free releases it. Steps that need
 * another current directory run in a child process, so that of the test program stays as it was.
 */
#include "base/dirfuns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Reads the list from its current position to the end, so a second call on the same list would
// return nothing.
std::vector<std::string> names_of(name_list* list) {
  std::vector<std::string> out;
  while (const char* n = names_next(list)) out.emplace_back(n);
  return out;
}

}  // namespace

TEST(MatchName, EveryRule) {
  // A star here does not try later places: "*.txt" against "a.b.txt" gives 0, as if the star ended
  // at the first dot. '#' stands for digits, so "F#.DAT" takes "f007.dat".
  struct {
    const char* pattern;
    const char* name;
    int expected;
  } cases[] = {
      {"*.txt", "a.txt", 1},  {"*.txt", "a.b.txt", 0}, {"*a", "aa", 0},      {"a*", "a", 0},
      {"a*", "ab", 1},        {"*?", "x", 1},          {"*?", "xyz", 1},     {"*?", "", 0},
      {"F#.DAT", "f007.dat", 1}, {"*#", "x12", 1},     {"*#", "12", 0},      {"##", "#", 1},
      {"a#", "a1x", 0},       {"a#", "a12", 1},        {"#", "x", 0},        {"?", "ab", 0},
      {"ABC", "abc", 1},      {"abc", "ABC", 1},       {"abc", "abd", 0},    {"", "", 1},
      {"*", ".", 1},          {"*", "..", 1},          {"a*c", "abxc", 1},   {"*x*", "axbxc", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(match_name(c.pattern, c.name), c.expected) << c.pattern << " ~ " << c.name;
}

TEST(MatchWild, EveryRule) {
  // The rules differ from match_name: "*.txt" takes "a.b.txt", "a*" takes "a", and '#' is an
  // ordinary character. Case counts only when case_flag is 1. The pattern with many stars has no
  // 'c' to find, so a matcher that tried every split would run extremely long.
  struct {
    const char* pattern;
    const char* name;
    int case_flag;
    int expected;
  } cases[] = {
      {"*.txt", "a.b.txt", 0, 1}, {"*a", "aa", 0, 1},     {"a*", "a", 0, 1},      {"#", "#", 0, 1},
      {"#", "1", 0, 0},           {"?", "", 0, 0},        {"?", "x", 0, 1},       {"", "", 0, 1},
      {"", "x", 0, 0},            {"*", "", 0, 1},        {"ABC", "abc", 0, 1},   {"ABC", "abc", 1, 0},
      {"a?c", "aXc", 1, 1},       {"*b*b*b*b*b*b*b*b*c", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0, 0},
      {"a*b*c", "aXbYbZc", 0, 1}, {"a*b", "ab", 0, 1},    {"*.*", "noext", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(match_wild(c.pattern, c.name, c.case_flag), c.expected) << c.pattern << " ~ " << c.name;
  // A null pattern or name counts as a match, not as a failure.
  EXPECT_EQ(match_wild(nullptr, "x", 0), 1);
  EXPECT_EQ(match_wild("x", nullptr, 0), 1);
}

TEST(DirList, FixedOrderWithDotsAndPrefixes) {
  scratch_dir t("dirfuns");
  for (const char* n : {"b.txt", "A.TXT", "c.dat", "a.txt"}) write_file(t.path(n), "x");
  fs::create_directory(t.path("sub"));

  // Listing the current directory: names unprefixed, dots first.
  run_result r = run_in_child([&] {
    if (::chdir(t.root().c_str()) != 0) std::exit(2);
    // The blanks before the star are skipped. In the expected order capitals come before small
    // letters, so "A.TXT" precedes "a.txt".
    name_list* list = dir_list("  *");
    for (const std::string& n : names_of(list)) std::printf("%s|", n.c_str());
    names_free(list);
  });
  EXPECT_EQ(r.out, ".|..|A.TXT|a.txt|b.txt|c.dat|sub|");

  name_list* list = dir_list((t.root() + "/*.txt").c_str());
  EXPECT_EQ(names_count(list), 3);
  // The names carry the directory of the pattern as a prefix, and "*.txt" also finds "A.TXT"
  // because case is ignored.
  EXPECT_EQ(names_of(list), (std::vector<std::string>{t.path("A.TXT"), t.path("a.txt"), t.path("b.txt")}));
  EXPECT_EQ(names_next(list), nullptr);
  EXPECT_EQ(names_free(list), 0);

  list = dir_list((t.root() + "/sub/*").c_str());
  EXPECT_EQ(names_of(list), (std::vector<std::string>{t.path("sub/."), t.path("sub/..")}));
  names_free(list);
}

TEST(DirList, EmptyMissingAndGrowth) {
  // A blank pattern gives a list with capacity 0, a missing directory an empty list with capacity
  // 50. Neither is null, so both have to be freed.
  name_list* empty = dir_list("   ");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->capacity, 0);
  EXPECT_EQ(names_count(empty), 0);
  names_free(empty);

  scratch_dir t("dirfuns");
  name_list* missing = dir_list((t.root() + "/nowhere/*").c_str());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->capacity, 50);
  EXPECT_EQ(names_count(missing), 0);
  names_free(missing);

  // 51 names are one more than the first 50 places, so the capacity must grow to 100. Starting at
  // 1000 keeps the numbers at four digits, which makes name order equal to number order.
  for (int i = 0; i < 51; ++i) write_file(t.path("f" + std::to_string(1000 + i)), "");
  name_list* list = dir_list((t.root() + "/f#").c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 51);
  EXPECT_EQ(list->capacity, 100);
  EXPECT_STREQ(list->names[50], (t.path("f1050")).c_str());
  EXPECT_EQ(list->names[51], nullptr);
  names_free(list);

  // 150 names fill the capacity exactly: the list grows by another 50 only when a name no longer
  // fits.
  for (int i = 51; i < 150; ++i) write_file(t.path("f" + std::to_string(1000 + i)), "");
  list = dir_list((t.root() + "/f*").c_str());
  EXPECT_EQ(list->count, 150);
  EXPECT_EQ(list->capacity, 150);
  names_free(list);

  EXPECT_EQ(names_count(nullptr), -1);
  EXPECT_EQ(names_next(nullptr), nullptr);
  EXPECT_EQ(names_free(nullptr), -1);
}

TEST(FileExists, ByLastComponentWithoutCase) {
  scratch_dir t("dirfuns");
  write_file(t.path("Data.Txt"), "x");
  EXPECT_EQ(file_exists((t.path("data.txt")).c_str()), 1);
  // The last component is matched as a pattern against the entries of its directory, so a wildcard
  // counts as existing when some entry fits.
  EXPECT_EQ(file_exists((t.path("*.txt")).c_str()), 1);
  EXPECT_EQ(file_exists((t.path("other.txt")).c_str()), 0);
  EXPECT_EQ(file_exists((t.path("no/data.txt")).c_str()), 0);
  EXPECT_EQ(file_exists((t.root() + "/").c_str()), 0);
  EXPECT_EQ(file_exists("/tmp"), 1);  // an entry of the root
  EXPECT_EQ(file_exists((t.path("Data.Txt/")).c_str()), 0);  // an empty last component matches nothing
  fs::create_directory(t.path("d"));
  EXPECT_EQ(file_exists((t.path("d/.")).c_str()), 1);
  EXPECT_EQ(file_exists((t.path("d/")).c_str()), 0);
  fs::create_symlink(t.path("nowhere"), t.path("dangling"));
  EXPECT_EQ(file_exists((t.path("dangling")).c_str()), 1);  // listed, though it leads nowhere
}

TEST(Directories, TestsAndCreation) {
  scratch_dir t("dirfuns");
  EXPECT_EQ(is_directory(t.root().c_str()), 1);
  // Trailing separators of both kinds, '/' and '\', are dropped before the test.
  EXPECT_EQ(is_directory((t.root() + "//\\").c_str()), 1);
  write_file(t.path("file"), "x");
  EXPECT_EQ(is_directory((t.path("file")).c_str()), 0);
  EXPECT_EQ(is_directory((t.path("none")).c_str()), 0);
  EXPECT_EQ(is_directory_raw((t.root() + "\\").c_str()), 0);  // '\' is a name character to the raw form

  // The doubled backslashes of the literal are two in the path, and together they act as one
  // separator.
  EXPECT_EQ(make_directory((t.root() + "\\\\d1").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(t.path("d1")));
  EXPECT_EQ(make_directory((t.path("d1")).c_str()), 0);            // already there
  EXPECT_EQ(make_directory_raw((t.path("file")).c_str()), -1);     // a file, not a directory
  // The raw form creates a single level, so it fails when the parent "x" is missing.
  EXPECT_EQ(make_directory_raw((t.path("x/y")).c_str()), -1);

  fs::create_directory(t.path("a"));
  // "a" exists, while "b" and "c" are created one after the other, across mixed and repeated
  // separators.
  EXPECT_EQ(make_directory_path((t.root() + "/a\\b//c").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(t.path("a/b/c")));
  EXPECT_EQ(make_directory_path((t.root() + "/a/b/c/").c_str()), 0);
  EXPECT_EQ(make_directory_path((t.path("file/sub")).c_str()), -1);

  // A relative path's first component is never created.
  run_result r = run_in_child([&] {
    if (::chdir(t.root().c_str()) != 0) std::exit(2);
    // Exit code 0 needs both the -1 result and proof that no directory "m" was left behind.
    std::exit(make_directory_path("m\\n") == -1 && !fs::exists("m") ? 0 : 1);
  });
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Directories, CurrentDirName) {
  scratch_dir t("dirfuns");
  fs::create_directory(t.path("here"));
  run_result r = run_in_child([&] {
    if (::chdir((t.path("here")).c_str()) != 0) std::exit(2);
    char buffer[127];
    const char* last = current_dir_name(buffer);
    std::printf("%s|%s", buffer, last);
  });
  // The working directory is reported with symbolic links resolved, so the scratch path is made
  // canonical before the comparison.
  EXPECT_EQ(r.out, fs::canonical(t.path("here")).string() + "|here");
}

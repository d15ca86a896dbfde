/*
 * Tests reading whole text files into blank-padded fields and looking up one line of a file by
 * number, with the replacement text for an absent line and the limits of 10 files and 1000 lines.
 * chtext keeps what it has loaded for the life of the process, so lookups run in a child: each
 * test starts with nothing loaded, and a fatal stop ends the child instead of the test program.
 * The child prints its results, and the parent compares them with a text it builds itself.
 */
#include "base/import/chtexg.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

// gtest builds a new fixture object for each test, so each test has its own scratch directory and
// can reuse file names.
class Texts : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }

  // A file of n lines "line <i>".
  std::string numbered(const std::string& name, int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    write_file(path(name), s);
    return path(name);
  }

  scratch_dir dir_{"chtexg"};
};

// The text and its length, as "len:text".
std::string text_of(const std::string& file, int n) {
  // 80 characters are enough for the longest text, which is 70, so nothing is cut here that chtext
  // did not cut itself.
  char field[80];
  int len = -1;
  chtext(file, n, padded_field(field, 80), len);
  return std::to_string(len) + ":" + std::string(field, static_cast<std::size_t>(len));
}

// Builds the expected replacement text. The line number is padded to 10 columns only when the
// file-not-found note follows: 12 gets 8 blanks after it. The whole is then cut to 70 characters,
// and trailing blanks are dropped because the reported length leaves them out.
std::string no_text(const std::string& file, int n, bool not_found) {
  std::string s = "No text in file \"" + file + "\" at line " + std::to_string(n);
  if (not_found) s += std::string(10 - std::to_string(n).size(), ' ') + "(file not found)";
  s.resize(std::min<std::size_t>(s.size(), 70));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return std::to_string(s.size()) + ":" + s;
}

}  // namespace

TEST_F(Texts, ReadTextFile) {
  // Covers a short line, one above the 128 characters read, an empty one, and a last one without a
  // line end, which still counts as a line.
  write_file(path("t.txt"), "short\r\n" + std::string(130, 'x') + "\r\n\r\nlast");
  std::vector<std::string> store(5, std::string(200, '?'));
  std::vector<padded_field> lines(store.begin(), store.end());
  int count = -1, status = -9;
  read_text_file(path("t.txt"), lines.data(), 5, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(store[0], "short" + std::string(195, ' '));
  EXPECT_EQ(store[1], std::string(128, 'x') + std::string(72, ' '));  // read in 128 characters
  EXPECT_EQ(store[2], std::string(200, ' '));
  EXPECT_EQ(store[3], "last" + std::string(196, ' '));
  EXPECT_EQ(store[4], std::string(200, '?'));  // not read: unchanged

  // More lines than max: -1, count max + 1.
  read_text_file(path("t.txt"), lines.data(), 2, count, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(count, 3);

  read_text_file(path("none.txt"), lines.data(), 5, count, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 0);
  read_text_file(dir_.root(), lines.data(), 5, count, status);  // exists, does not open
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 0);

  // The unit is given back.
  run_result r = run_in_child([&] {
    // If a read kept its file open, repeating it 200 times could use up the units; the last status
    // becomes the exit code.
    for (int i = 0; i < 200; ++i) read_text_file(path("t.txt"), lines.data(), 5, count, status);
    std::exit(status);
  });
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Texts, ReadConfigFileSearchesTheConfigurationPathList) {
  std::filesystem::create_directories(path("b"));
  write_file(path("b/kvt.cfg"), "key = 1\r\n");
  // Directory "a" is never created, so the search has to pass over a missing entry before it finds
  // the file in "b".
  std::string list = path("a") + ";" + path("b");
  // The variable is set in the child, so the environment of the test program does not change.
  run_result r = run_in_child([&] {
    ::setenv("CFGPATH", list.c_str(), 1);
    char store[20];
    padded_field line(store, 20);
    int count = 0, status = -9;
    read_config_file("kvt.cfg   ", &line, 1, count, status);
    std::printf("%d %d %.20s|", status, count, store);
  });
  EXPECT_EQ(r.out, "0 1 key = 1             |");
}

TEST_F(Texts, LookupsInShortAndMissingFiles) {
  write_file(path("short.txt"), "first\r\n" + std::string(80, 'L') + "\r\n\r\nfourth   \r\n");
  std::string missing = path("missing.txt");
  std::string shortf = path("short.txt");
  run_result r = run_in_child([&] {
    std::printf("%s\n", text_of(shortf, 1).c_str());
    std::printf("%s\n", text_of(shortf, 2).c_str());
    std::printf("%s\n", text_of(shortf, 3).c_str());
    std::printf("%s\n", text_of(shortf + "   ", 4).c_str());  // same file, trimmed
    std::printf("%s\n", text_of(shortf, 5).c_str());
    std::printf("%s\n", text_of(shortf, 0).c_str());
    std::printf("%s\n", text_of(missing, 1).c_str());
    // The second lookup in the same missing file gives the text without "(file not found)": the
    // note belongs to the first attempt to load it.
    std::printf("%s\n", text_of(missing, 1).c_str());
    // The smallest int needs 11 characters, one more than the number's 10 columns, so stars are
    // expected in its place.
    std::printf("%s\n", text_of(missing, -2147483647 - 1).c_str());
    // A short name shows the whole text.
    if (::chdir(dir_.root().c_str()) != 0) std::exit(9);
    std::printf("%s\n", text_of("nf", 12).c_str());
    // The text is cut or blank-padded into the caller's field.
    char small[4];
    int len = 0;
    chtext(shortf, 1, padded_field(small, 4), len);
    std::printf("%d:%.4s|\n", len, small);
    char cut[7];
    // The field receives "fourth" and one blank, but len is 6, as trailing blanks are not part of
    // the length.
    chtext(shortf, 4, padded_field(cut, 7), len);  // "fourth   " cut to 7
    std::printf("%d:%.7s|\n", len, cut);
    char wide[75];
    chtext(shortf, 4, padded_field(wide, 75), len);
    std::printf("%d:%.75s|\n", len, wide);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string expect = "5:first\n70:" + std::string(70, 'L') + "\n0:\n6:fourth\n" + no_text(shortf, 5, false) + "\n" +
                       no_text(shortf, 0, false) + "\n" + no_text(missing, 1, true) + "\n" +
                       no_text(missing, 1, false) + "\n";
  std::string min_line = ("No text in file \"" + missing + "\" at line **********").substr(0, 70);
  expect += std::to_string(min_line.size()) + ":" + min_line + "\n";
  expect += "55:No text in file \"nf\" at line 12        (file not found)\n";
  expect += "4:firs|\n6:fourth |\n6:fourth" + std::string(69, ' ') + "|\n";
  EXPECT_EQ(without_cr(r.out), expect);
}

TEST_F(Texts, TheMissingTextIsCutToSeventyCharacters) {
  // The 60-character name takes the text past 70 characters. The field holds 100, so the cut comes
  // from chtext and the last 30 characters must be blank.
  std::string name = path(std::string(60, 'm'));
  run_result r = run_in_child([&] {
    char field[100];
    int len = 0;
    chtext(name, 3, padded_field(field, 100), len);
    std::printf("%d:%.100s|", len, field);
  });
  std::string full = "No text in file \"" + name + "\" at line 3";
  EXPECT_EQ(without_cr(r.out), "70:" + full.substr(0, 70) + std::string(30, ' ') + "|");
}

TEST_F(Texts, TenFilesThenAStop) {
  std::vector<std::string> files;
  for (int i = 0; i < 11; ++i) files.push_back(numbered("f" + std::to_string(i), 3));
  run_result r = run_in_child([&] {
    for (int i = 0; i < 10; ++i) std::printf("%s\n", text_of(files[i], 2).c_str());
    // A file that is already loaded takes no further place, so this lookup works although 10 files
    // are in use.
    std::printf("%s\n", text_of(files[3], 3).c_str());  // loaded already
    // Puts the lines printed so far into the output before the fatal stop, so their order does not
    // depend on how the stop writes or exits.
    std::fflush(stdout);
    text_of(files[10], 1);
    std::printf("not reached\n");
  });
  // The fatal stop exits with 0, so the exit code cannot tell it from a normal end; the message
  // and the absence of "not reached" do.
  EXPECT_EQ(r.exit_code, 0);
  std::string expect;
  for (int i = 0; i < 10; ++i) expect += "6:line 2\n";
  expect += "6:line 3\n";
  expect += "Fatal error in chtext (chtexg) : \nCannot load \"" + files[10] +
            "\" - maximum of 10 files only.\nProgram terminated.\nStop - Program terminated.\n";
  EXPECT_EQ(without_cr(r.out), expect);
}

TEST_F(Texts, MoreLinesThanTheTableHolds) {
  // 600 + 400 lines fill the table of 1000 exactly. The missing file needs no line and still gets
  // its answer, and the 500 lines of the last file then cause the stop.
  std::string a = numbered("a600", 600), b = numbered("b500", 500), c = numbered("c400", 400);
  run_result r = run_in_child([&] {
    std::printf("%s\n", text_of(a, 600).c_str());
    std::printf("%s\n", text_of(c, 400).c_str());  // exactly fills the table
    std::printf("%s\n", text_of(path("none"), 1).c_str());  // no line needed
    std::fflush(stdout);
    text_of(b, 1);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(without_cr(r.out), "8:line 600\n8:line 400\n" + no_text(path("none"), 1, true) +
                       "\nFatal error in chtext (chtexg) : \nInternal array \"texte\" too small (1000) to load file \"" +
                       b + "\".\nProgram terminated.\nStop - Program terminated.\n");
}

TEST(LanguageTexts, GeneralAndStepTwoTextsOfTheInstallation) {
  scratch_install inst;  // its environ.cfg gives TXT and KVTLANG = en
  run_result r = run_in_child([&] {
    inst.enter();
    char field[60];
    int len = 0;
    for (int n : {157, 159, 160, 161, 84, 85, 165, 166}) {
      chtext_g(n, padded_field(field, 60), len);
      std::printf("g%d:%.*s\n", n, len, field);
    }
    for (int n : {141, 129, 130}) {
      chtext_e(n, padded_field(field, 60), len);
      std::printf("e%d:%.*s\n", n, len, field);
    }
    chtext_g(9999, padded_field(field, 60), len);
    std::printf("%.*s\n", len, field);
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Every text is the line of the shipped file.
  std::string expect;
  for (int n : {157, 159, 160, 161, 84, 85, 165, 166}) {
    // Without this check a wrong number could pass, with an empty text on both sides of the
    // comparison.
    ASSERT_FALSE(shipped_text("textg.en", n).empty()) << n;
    expect += "g" + std::to_string(n) + ":" + shipped_text("textg.en", n) + "\n";
  }
  for (int n : {141, 129, 130}) {
    ASSERT_FALSE(shipped_text("texte.en", n).empty()) << n;
    expect += "e" + std::to_string(n) + ":" + shipped_text("texte.en", n) + "\n";
  }
  // Cutting to 60 characters can leave a blank at the end, which the returned length does not
  // count.
  std::string none = ("No text in file \"" + inst.home() + "/txt/textg.en\" at line 9999").substr(0, 60);
  while (none.back() == ' ') none.pop_back();
  expect += none + "\n";
  EXPECT_EQ(without_cr(r.out), expect);
}

// chtext cuts a line to 70 characters, so a longer shipped line would lose its end when shown.
TEST(LanguageTexts, ShippedFilesKeepTheirLinesShort) {
  for (const char* f : {"textg.en", "texte.en"}) {
    std::string s = read_file(source_path(std::string("default/home/txt/") + f));
    ASSERT_FALSE(s.empty()) << f;
    std::size_t at = 0;
    while (at < s.size()) {
      std::size_t end = s.find('\n', at);
      if (end == std::string::npos) end = s.size();
      // The length runs up to the LF, so a CR before it counts towards the 70.
      EXPECT_LE(end - at, 70u) << f;
      at = end + 1;
    }
  }
}

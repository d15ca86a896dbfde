/*
 * Tests character helpers that work on blank-padded fields, mostly by running tables of inputs and
 * expected results through a loop. Functions that edit in place get a fresh string or buffer for
 * each table entry. Expected texts carry their padding blanks, so an unfilled tail fails as well
 * as a wrong character. The file-name test needs a scratch installation and runs in a child
 * process whose output is compared.
 */
#include "base/import/charfuns.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

// Pads s with blanks to len characters; a longer s would be cut, as resize works both ways.
std::string field_of(const std::string& s, int len) {
  std::string f = s;
  f.resize(static_cast<std::size_t>(len), ' ');
  return f;
}

}  // namespace

TEST(Charfuns, LentrimAndUpcase) {
  EXPECT_EQ(lentrim("abc  "), 3);
  EXPECT_EQ(lentrim("    "), 0);
  EXPECT_EQ(lentrim(""), 0);
  EXPECT_EQ(lentrim(padded_view(" a\t ", 4)), 3);  // only blanks are trailing

  // In ASCII '{' follows 'z' and '`' precedes 'a', so a range test that is off by one would change
  // them.
  std::string t = "az{AZ`09 x  ";
  upcase(t);
  EXPECT_EQ(t, "AZ{AZ`09 X  ");
  char c = 0;
  upcase_char(c, 'q');
  EXPECT_EQ(c, 'Q');
  upcase_char(c, '\xe9');
  EXPECT_EQ(c, '\xe9');
}

TEST(Charfuns, DeleteCharsAndLeftAdjust) {
  struct {
    const char* in;
    int pos, n;
    const char* out;
  } cases[] = {
      {"abcdef", 2, 2, "adef  "},
      {"abcdef", 1, 6, "      "},
      {"abcdef", 5, 10, "abcd  "},
      {"abcdef", 6, 1, "abcde "},
      {"abcdef", 3, 0, "abcdef"},
      {"abcdef", 3, -2, "abcdef"},
      {"abcdef", 0, 1, "abcdef"},  // outside the field: nothing changes
      {"abcdef", 7, 1, "abcdef"},
      {"abcdef", 2, 2147483647, "a     "},
  };
  // For n = 2147483647 at position 2, the sum pos + n exceeds the int range; the expected result
  // is that everything from position 2 on goes.
  for (const auto& c : cases) {
    std::string t = c.in;
    delete_chars(t, c.pos, c.n);
    EXPECT_EQ(t, c.out) << c.in << " " << c.pos << " " << c.n;
  }
  struct {
    const char* in;
    const char* out;
  } adjust[] = {{"   ab c ", "ab c    "}, {"ab ", "ab "}, {"    ", "    "}, {"\tab", "\tab"}};
  for (const auto& c : adjust) {
    std::string t = c.in;
    left_adjust(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

TEST(Charfuns, SqueezeBlanksKeepsWhatIsAboveBlank) {
  struct {
    std::string in;
    std::string out;
    int count;
  } cases[] = {
      {"      ", "      ", 0},
      {"X Y Z   ", "XYZ     ", 3},
      {" a\tb\nc\x01", "abc    ", 3},
      {"\xe9 \xfc", "\xe9\xfc ", 2},
  };
  // The loop copies each case because squeeze_blanks rewrites its argument. The count starts at
  // -1, so a count that is never stored shows up.
  for (auto c : cases) {
    int count = -1;
    squeeze_blanks(c.in, count);
    EXPECT_EQ(c.in, c.out);
    EXPECT_EQ(count, c.count);
  }
  // At most 200 characters are kept; the rest of the field becomes blank.
  std::string t(250, 'x');
  int count = 0;
  squeeze_blanks(t, count);
  EXPECT_EQ(count, 200);
  EXPECT_EQ(t, std::string(200, 'x') + std::string(50, ' '));
}

TEST(Charfuns, IsDigitAndIsNumber) {
  EXPECT_EQ(is_digit('0'), 1);
  EXPECT_EQ(is_digit('9'), 1);
  EXPECT_EQ(is_digit('a'), 0);
  EXPECT_EQ(is_digit(' '), 0);
  // With real = 0 a point or an exponent is refused ("1.0", "1E5"); with real = 1 even "1E", whose
  // exponent has no digits, passes.
  struct {
    const char* text;
    int real, result;
  } cases[] = {
      {"1.5E-3", 1, 1}, {"1.5.2", 1, 0}, {"1E", 1, 1},   {"1.5D+3", 1, 1}, {"E5", 1, 0},
      {".E", 1, 0},     {"  -2.5  ", 1, 1}, {"1.5e3", 1, 1}, {"1 2", 1, 0},  {"1E5E", 1, 0},
      {"1E.5", 1, 0},   {"+.5", 1, 1},  {"1-", 1, 0},     {"1E+-", 1, 0},  {".", 1, 0},
      {"12", 0, 1},     {"1.0", 0, 0},  {"-7", 0, 1},     {"+", 0, 0},     {"-", 0, 0},
      {"", 0, 0},       {"    ", 1, 0}, {"1E5", 0, 0},    {"  42 ", 0, 1}, {"4x", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(is_number(c.text, c.real), c.result) << '"' << c.text << "\" " << c.real;
  // Only the first 80 characters count.
  EXPECT_EQ(is_number(std::string(80, '1') + "x", 0), 1);
}

TEST(Charfuns, NumbersToText) {
  // The minus sign counts and the result stops at 9: -12345678 is 8 digits and a sign, while
  // 2147483647 has 10 digits and still gives '9'.
  struct {
    int n;
    char digits;
  } counts[] = {{1234, '4'}, {0, '1'}, {-1, '2'}, {123456789, '9'}, {-12345678, '9'}, {-1000000000, '9'},
                {2147483647, '9'}};
  for (const auto& c : counts) {
    char r = 0;
    digit_count_char(r, c.n);
    EXPECT_EQ(r, c.digits) << c.n;
  }
  // 16777217 is 2^24 + 1, which a float cannot hold, so a conversion through float would show.
  // -1000000000 needs 11 characters and becomes stars.
  struct {
    int n;
    const char* text;
  } ints[] = {{-42, "-42       "},       {0, "0         "},       {7, "7         "},
              {16777217, "16777217  "}, {999999999, "999999999 "}, {2147483647, "2147483647"},
              {-999999999, "-999999999"}, {-1000000000, "**********"}};
  for (const auto& c : ints) {
    char r[10];
    int_to_text(padded_field(r, 10), c.n);
    EXPECT_EQ(std::string(r, 10), c.text) << c.n;
  }
  // A null text stands for a value that does not fit: 1e30 with 2 decimals needs 34 characters,
  // and 29 stars and a blank are expected.
  struct {
    float x;
    int d;
    const char* text;
  } reals[] = {{3.14159f, 2, "3.14"}, {-0.5f, 3, "-0.500"}, {12.0f, 0, "12."}, {1e30f, 2, nullptr}};
  for (const auto& c : reals) {
    char r[30];
    real_to_text(padded_field(r, 30), c.x, c.d);
    EXPECT_EQ(std::string(r, 30), field_of(c.text ? c.text : std::string(29, '*'), 30)) << c.x;
  }
}

TEST(Charfuns, HexToInt) {
  // A character that is no hex digit counts as its code minus that of '0': 'G' is 71 - 48 = 23,
  // and " 1" gives 1 - 256 = -255.
  struct {
    const char* text;
    int value;
  } cases[] = {
      {"ff", 255},
      {"FF  ", 255},
      {"1G", 16 + 23},
      {"7fffffff", 2147483647},
      {"ffffffff", -1},
      {"100000000", 0},  // a ninth digit weighs 0
      {"", 0},
      {" 1", 1 + 16 * (' ' - '0')},  // no validation
      {"\xe9", 0xe9 - '0'},           // by the character's code
  };
  for (const auto& c : cases) EXPECT_EQ(hex_to_int(c.text), c.value) << c.text;
}

TEST(Charfuns, SplitWords) {
  std::vector<std::string> store(4, std::string(6, '?'));
  std::vector<padded_field> words;
  // The fields write into the strings of store, so store must not be resized while words is in
  // use.
  for (auto& s : store) words.emplace_back(s);
  int count = -1;
  split_words("  one two\tthree four five  ", 3, words.data(), count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(store[0], "one   ");
  EXPECT_EQ(store[1], "two   ");
  EXPECT_EQ(store[2], "three ");
  EXPECT_EQ(store[3], "??????");  // beyond nmax: untouched

  // The word is cut to the 6 characters of its field, and the fields up to nmax that got no word
  // are blanked, which removes the previous call's words.
  split_words("averylongword", 3, words.data(), count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(store[0], "averyl");
  EXPECT_EQ(store[1], "      ");
  EXPECT_EQ(store[2], "      ");

  split_words("    ", 2, words.data(), count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(store[0], "      ");
  split_words("a b", 0, words.data(), count);
  EXPECT_EQ(count, 0);
}

TEST(Charfuns, ToolFileNames) {
  scratch_install inst;
  run_result r = run_in_child([&] {
    inst.enter();
    char name[120];
    // A number above 0 becomes part of a name in the zone directory; 0 gives a name without a
    // number in the temporary directory.
    outil_file_name(12, padded_field(name, 120), ".inf  ");
    std::printf("%.120s|\n", name);
    outil_file_name(0, padded_field(name, 120), ".lck");
    std::printf("%.120s|\n", name);
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto field = [](const std::string& s) { return s + std::string(120 - s.size(), ' ') + "|\n"; };
  EXPECT_EQ(r.out, field(inst.zone() + "/outil12.inf") + field(inst.tmp() + "/outil.lck"));
}

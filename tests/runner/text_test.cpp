#include <gtest/gtest.h>

#include <string>

#include "runner/text.h"

TEST(Text, ReplaceAllIsOnePassFromLeftToRight) {
  struct {
    std::string text, pattern, replacement, result;
  } cases[] = {
      {"a%1b%1", "%1", "X", "aXbX"},
      {"%1", "%1", "%1", "%1"},        // a value holding its own reference
      {"%1%1", "%1", "a%1", "a%1a%1"},
      {"kvtkvtcopy", "kvtcopy", "copy", "kvtcopy"},
      {"none", "x", "y", "none"},
      {"", "x", "y", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_TRUE(replace_all(t, c.pattern, c.replacement));
    EXPECT_EQ(t, c.result) << c.text;
    // The same pass, appended to a text that holds the pattern already.
    std::string out = c.pattern;
    append_replaced(out, c.text, c.pattern, c.replacement);
    EXPECT_EQ(out, c.pattern + c.result) << c.text;
  }
  std::string empty_pattern = "x";
  append_replaced(empty_pattern, "ab", "", "y");
  EXPECT_EQ(empty_pattern, "xab");
  std::string t = "@@@@";
  EXPECT_FALSE(replace_all(t, "@", "long", 10));
  EXPECT_EQ(t, "@@@@");
  EXPECT_EQ(find_substring("abcabc", "ca"), 2);
  EXPECT_EQ(find_substring("abc", "x"), -1);
}

// The word cursor walks exactly the words of split_words, with their
// starts.
TEST(Text, NextWordWalksTheWordsOfALine) {
  for (std::string_view text : {"", "  \n ", "a", " kvtecho  a\tb \n\nc\n", "if\x01 x\r = y", "w "}) {
    std::vector<line_word> all = split_words(text);
    std::size_t at = 0, i = 0;
    line_word w{};
    for (; next_word(text, at, w); ++i) {
      ASSERT_LT(i, all.size()) << text;
      EXPECT_EQ(w.text, all[i].text) << text;
      EXPECT_EQ(w.start, all[i].start) << text;
    }
    EXPECT_EQ(i, all.size()) << text;
    EXPECT_FALSE(next_word(text, at, w)) << text;
  }
}

// The one integer reader with each of the rules its callers choose: what
// is skipped before the number, a missing number, one beyond the range.
TEST(Text, ReadIntByItsRules) {
  struct {
    std::string text;
    int_blanks skip;
    int_found found;
    int value;
    std::size_t end;  // at afterwards (from 0)
  } cases[] = {
      {"42 7", SKIP_NOTHING, INT_FOUND, 42, 2},
      {"-12x", SKIP_NOTHING, INT_FOUND, -12, 3},
      {"+5", SKIP_NOTHING, INT_FOUND, 5, 2},
      {" 5", SKIP_NOTHING, INT_NO_DIGITS, 0, 0},
      {"-", SKIP_NOTHING, INT_NO_DIGITS, 0, 0},
      {"", SKIP_NOTHING, INT_NO_DIGITS, 0, 0},
      {"abc", SKIP_NOTHING, INT_NO_DIGITS, 0, 0},
      {" \t\n\v\f\r 8", SKIP_WHITE_SPACE, INT_FOUND, 8, 8},
      {"\x01" "8", SKIP_WHITE_SPACE, INT_NO_DIGITS, 0, 0},
      {"\x01\x1f 8", SKIP_CONTROL, INT_FOUND, 8, 4},
      {"2147483647", SKIP_NOTHING, INT_FOUND, 2147483647, 10},
      {"-2147483648", SKIP_NOTHING, INT_FOUND, -2147483647 - 1, 11},
      {"2147483648", SKIP_NOTHING, INT_OUT_OF_RANGE, 2147483647, 10},
      {"-99999999999999999999", SKIP_NOTHING, INT_OUT_OF_RANGE, -2147483647 - 1, 21},
  };
  for (const auto& c : cases) {
    std::size_t at = 0;
    int value = -1;
    EXPECT_EQ(read_int(c.text, at, c.skip, value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(at, c.end) << c.text;
  }
  // Numbers one after the other, from where the last one ended.
  std::size_t at = 0;
  int a = 0, b = 0;
  EXPECT_EQ(read_int("3 -4", at, SKIP_WHITE_SPACE, a), INT_FOUND);
  EXPECT_EQ(read_int("3 -4", at, SKIP_WHITE_SPACE, b), INT_FOUND);
  EXPECT_EQ(a * 10 + b, 26);
  // leading_int: control characters skipped, clamped, false without digits.
  int v = 0;
  EXPECT_TRUE(leading_int("\x02 2x", v));
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(leading_int("99999999999", v));
  EXPECT_EQ(v, 2147483647);
  EXPECT_FALSE(leading_int("abc", v));
  EXPECT_FALSE(leading_int(nullptr, v));
  EXPECT_EQ(v, 0);
}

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
  }
  std::string t = "@@@@";
  EXPECT_FALSE(replace_all(t, "@", "long", 10));
  EXPECT_EQ(t, "@@@@");
  EXPECT_EQ(find_substring("abcabc", "ca"), 2);
  EXPECT_EQ(find_substring("abc", "x"), -1);
}

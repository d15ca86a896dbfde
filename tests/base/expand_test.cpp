/*
 * Checks how references to environment variables and path lists are expanded in a text, and how
 * the path forms also tidy separators. Table rows go through check_expansions, which runs each one
 * by expand_case inside in_scratch, a child process with a known environment. The child prints its
 * messages and then "status [field]" to one stream, so a single string comparison covers messages,
 * their order, status and padding. The later tests call the fixed-size and null-terminated forms
 * directly, and the last compares two ways of expanding a lone reference.
 */
#include "base/expand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/environ.h"
#include "base/kvterr.h"
#include "base/status.h"
#include "tests/support/scratch.h"

namespace {

void print_warning_line(const char* text) { std::printf("W:%s\n", text); }
void print_trace_line(const char* text) { std::printf("T:%s\n", text); }

// Runs fn in a child with exactly the scratch environment plus vars, the
// warnings and traces printed as "W:" and "T:" lines; its output.
std::string in_scratch(const std::vector<std::pair<std::string, std::string>>& vars,
                       const std::function<void()>& fn) {
  // The hooks are set only inside the child, so they do not carry over into the next case. A child
  // that ends with a code other than 0 fails the test and shows its error output.
  scratch_install s;
  for (const auto& [k, v] : vars) s.set_env(k, v);
  run_result r = run_in_child([&] {
    s.enter();
    get_variable("KVTLANG");  // the configuration is loaded before the messages are shown
    warning_hook = print_warning_line;
    trace_hook = print_trace_line;
    fn();
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// "status [field]" of one expansion of text in a field of length places.
std::string expand_case(int length, const std::string& text, bool path) {
  // The field starts as blanks and the text overwrites its beginning: "$$x" in 10 places leaves 7
  // blanks behind it. The text must fit within length for the field to keep its size.
  std::string field(static_cast<std::size_t>(length), ' ');
  field.replace(0, text.size() < field.size() ? text.size() : field.size(), text);
  // 99 is none of the expected statuses, so an expansion that leaves status unset shows up in the
  // result.
  int status = 99;
  if (path)
    expand_path(field.data(), status, length);
  else
    expchaine(field.data(), status, length);
  return std::to_string(status) + " [" + field + "]";
}

struct expansion {
  const char* text;
  int length;
  const char* expected;  // "status [field]", the field without its padding
  const char* messages;  // the W: and T: lines before it
};

// Runs each row in a child of its own and compares the whole output. A row with empty messages
// therefore also asserts that nothing was reported.
void check_expansions(const std::vector<std::pair<std::string, std::string>>& vars, const expansion* cases,
                      std::size_t n, bool path) {
  for (std::size_t i = 0; i < n; ++i) {
    const expansion& c = cases[i];
    std::string out = in_scratch(vars, [&] { std::printf("%s", expand_case(c.length, c.text, path).c_str()); });
    std::string expected = c.expected;
    // Pad the expected field to its length.
    std::size_t open = expected.find('[');
    // The first '[' opens the field and the last character closes it, so brackets inside the text
    // do no harm. For "0 [$x]" with length 10, open is 2, inner is "$x", and resize adds 8 blanks.
    std::string inner = expected.substr(open + 1, expected.size() - open - 2);
    inner.resize(static_cast<std::size_t>(c.length), ' ');
    expected = std::string(c.messages) + expected.substr(0, open + 1) + inner + "]";
    EXPECT_EQ(out, expected) << "text: " << c.text;
  }
}

// A needs a second expansion through B. TXTPATH serves the '?' form, which appends PATH to the
// name it is given. SELF and the LOOP pair never come to an end and grow with each round. NINE
// exactly fills what a field of 10 accepts.
const std::vector<std::pair<std::string, std::string>> base_vars = {
    {"HOME", "/users/x"}, {"A", "$B/x"},   {"B", "y"},          {"TXTPATH", "/a;/b"},
    {"SELF", "<${SELF}>"},  {"LOOP1", "$LOOP2"}, {"LOOP2", "1$LOOP1"}, {"NINE", "123456789"},
};

}  // namespace

// A name ends at '/' or '.' or at its closing bracket, and a doubled '$' or '?' stands for one
// such character. The trace lines show the value as stored, before references inside it are
// expanded: A is reported as '$B/x', then B as 'y'.
TEST(Expchaine, ReferenceForms) {
  const expansion cases[] = {
      {"$HOME/a.txt", 40, "0 [/users/x/a.txt]", "T:  - HOME = '/users/x' from environment\n"},
      {"$(HOME)/a.txt", 40, "0 [/users/x/a.txt]", "T:  - HOME = '/users/x' from environment\n"},
      {"${HOME}/a.txt", 40, "0 [/users/x/a.txt]", "T:  - HOME = '/users/x' from environment\n"},
      {"$HOME.bak", 40, "0 [/users/x.bak]", "T:  - HOME = '/users/x' from environment\n"},
      {"$$x", 10, "0 [$x]", ""},
      {"5$$", 10, "0 [5$]", ""},
      {"a??b", 10, "0 [a?b]", ""},
      {"?TXT/text.fr", 40, "0 [/a;/b/text.fr]", "T:  - TXT = '/a;/b' from environment 'TXTPATH'\n"},
      {"?(TXT)x", 40, "0 [/a;/bx]", "T:  - TXT = '/a;/b' from environment 'TXTPATH'\n"},
      {"?{TXT}", 40, "0 [/a;/b]", "T:  - TXT = '/a;/b' from environment 'TXTPATH'\n"},
      {"$A", 40, "0 [y/x]", "T:  - A = '$B/x' from environment\nT:  - B = 'y' from environment\n"},
      {"plain   ", 10, "0 [plain]", ""},
      {"", 5, "0 []", ""},
  };
  check_expansions(base_vars, cases, std::size(cases), false);
}

// An undefined name does not stop the expansion: a placeholder takes its place, the rest of the
// text is still handled, and the status is -43.
TEST(Expchaine, UndefinedNames) {
  const expansion plain[] = {
      {"x$FOO.y", 40, "-43 [xUndefined_FOO.y]", "W:Undefined variable : '$FOO'\n"},
      {"?NOLIST/f", 40, "-43 [Undefined_NOLIST/f]", "W:Undefined path : '?NOLIST'\n"},
      {"$", 40, "-43 [Undefined_]", "W:Undefined variable : '$'\n"},
      // An undefined name ahead of a value with references still ends -43.
      {"$FOO$A", 40, "-43 [Undefined_FOOy/x]",
       "W:Undefined variable : '$FOO'\nT:  - A = '$B/x' from environment\nT:  - B = 'y' from environment\n"},
  };
  check_expansions(base_vars, plain, std::size(plain), false);

  // KVTNULL sets the placeholder. A '$' in it stands for the missing name, so "<$>" gives "<FOO>",
  // while "NULL" has none and comes out unchanged.
  auto with_null = [](const char* value) {
    auto vars = base_vars;
    vars.emplace_back("KVTNULL", value);
    return vars;
  };
  const expansion angle[] = {{"$FOO", 20, "-43 [<FOO>]", "W:Undefined variable : '$FOO'\n"}};
  check_expansions(with_null("<$>"), angle, 1, false);
  const expansion fixed[] = {{"$FOO", 20, "-43 [NULL]", "W:Undefined variable : '$FOO'\n"}};
  check_expansions(with_null("NULL"), fixed, 1, false);
}

// With -31 and -32 the field must come back exactly as it was given, never half expanded. The
// limit is one less than the length: "12345678?TXT" in 12 places would need 8 + 5 = 13 characters
// where 11 fit.
TEST(Expchaine, SyntaxLimitsAndSelfReference) {
  std::string long_text = "$(" + std::string(90, 'h');
  const expansion cases[] = {
      {"$(HOME/a", 20, "-31 [$(HOME/a]", "T: expchaine($(HOME/a) : syntax error !\n"},
      {"?{TXT", 20, "-31 [?{TXT]", "T: expchaine(?{TXT) : syntax error !\n"},
      {long_text.c_str(), 100, "", ""},  // checked below
      // Field of 10: 9 characters fit, 10 do not.
      {"$NINE", 10, "0 [123456789]", "T:  - NINE = '123456789' from environment\n"},
      {"123456789", 10, "0 [123456789]", ""},
      {"1234567890", 10, "-32 [1234567890]", ""},
      {"x$NINE", 10, "-32 [x$NINE]", "T:  - NINE = '123456789' from environment\nT: expchaine(x$NINE) : buffer is too small !\n"},
      {"12345678?TXT", 12, "-32 [12345678?TXT]",
       "T:  - TXT = '/a;/b' from environment 'TXTPATH'\nW: expchaine(12345678?TXT) : buffer too small !\n"},
      {"$NINE$$", 10, "-32 [$NINE$$]",
       "T:  - NINE = '123456789' from environment\nW: expchaine($NINE$$) : buffer too small !\n"},
  };
  std::vector<expansion> table(std::begin(cases), std::end(cases));
  // The row at index 2 has a text too long to be shown whole in its message, so it is left out
  // here and tested alone. The index must follow that row if rows are added before it.
  table.erase(table.begin() + 2);
  check_expansions(base_vars, table.data(), table.size(), false);

  // A long input is shown as its first 80 characters and "...".
  std::string out = in_scratch(base_vars, [&] { std::printf("%s", expand_case(100, long_text, false).c_str()); });
  // Only the first output line is compared. The 80 characters shown are "$(" and 78 of the 90
  // letters.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "T: expchaine(" + long_text.substr(0, 80) + "...) : syntax error !\n");

  // Values referring to themselves stop at a fixed depth with -31.
  for (const char* text : {"$SELF", "$LOOP1"}) {
    std::string r = in_scratch(base_vars, [&] { std::printf("%s", expand_case(200, text, false).c_str()); });
    EXPECT_NE(r.find("W: expchaine("), std::string::npos) << text;
    EXPECT_NE(r.find("too many nested references !"), std::string::npos) << text;
    std::string field = text;
    field.resize(200, ' ');
    // The result is printed last and without a line end, so the text after the last '\n' is the
    // status and field. The field must hold the original reference, padded to 200.
    EXPECT_EQ(r.substr(r.rfind('\n') + 1), "-31 [" + field + "]") << text;
  }
  // A placeholder holding '$' expands again and stops likewise.
  auto vars = base_vars;
  vars.emplace_back("KVTNULL", "$$");
  std::string r = in_scratch(vars, [&] { std::printf("%s", expand_case(50, "$FOO", false).c_str()); });
  EXPECT_EQ(r.substr(r.rfind('\n') + 1), "-31 [$FOO" + std::string(46, ' ') + "]");
}

// Backslashes become '/', and doubled separators and "/./" shrink to one '/'. A leading "./" and
// any ".." stay. "a/././b" keeps one dot, so a result may still contain "/./". Tidying also
// happens with -43, but not after a syntax error.
TEST(ExpandPath, SeparatorNormalisation) {
  const expansion cases[] = {
      {"$HOME\\a.txt", 40, "0 [/users/x/a.txt]", "T:  - HOME = '/users/x' from environment\n"},
      {"a//b\\\\c", 20, "0 [a/b/c]", ""},
      {"a/./b", 20, "0 [a/b]", ""},
      {"a/././b", 20, "0 [a/./b]", ""},
      {"./a", 20, "0 [./a]", ""},
      {"\\\\server\\x", 20, "0 [/server/x]", ""},
      {"a/../b//", 20, "0 [a/../b/]", ""},
      {"$(HOME", 20, "-31 [$(HOME]", "T: expchaine($(HOME) : syntax error !\n"},
      {"x$FOO//y", 40, "-43 [xUndefined_FOO/y]", "W:Undefined variable : '$FOO'\n"},
  };
  check_expansions(base_vars, cases, std::size(cases), true);
}

TEST(ExpandForms, PaddedAndTerminated) {
  std::string out = in_scratch(base_vars, [] {
    char out10[10];
    int status = 99;
    expchaine_n("$HOME   ", out10, status);
    std::printf("%d [%.10s]\n", status, out10);
    // The fill shows that a failed call leaves the output alone: 11 characters do not fit in 10,
    // and the z's must remain.
    std::memset(out10, 'z', sizeof out10);
    expchaine_n("12345678901  ", out10, status);
    std::printf("%d [%.10s]\n", status, out10);
    char out20[20];
    expand_path_n("a//b", out20, status);
    std::printf("%d [%.20s]\n", status, out20);

    // These forms work in place on a null-terminated text. expand_string keeps the double slash,
    // giving "y//c". The path form refuses 9 characters in a buffer of 10 with -42 but takes 8, so
    // "1234//67" becomes "1234/67".
    char buf[10] = "$B//c";
    std::printf("%d [%s]\n", expand_string(buf, 10), buf);
    std::strcpy(buf, "123456789");
    std::printf("%d [%s]\n", expand_path_string(buf, 10), buf);
    std::strcpy(buf, "1234//678");
    buf[8] = '\0';
    std::printf("%d [%s]\n", expand_path_string(buf, 10), buf);
  });
  EXPECT_EQ(out,
            "T:  - HOME = '/users/x' from environment\n"
            "0 [/users/x  ]\n"
            "-32 [zzzzzzzzzz]\n"
            "0 [a/b                 ]\n"
            "T:  - B = 'y' from environment\n"
            "0 [y//c]\n"
            "-42 [123456789]\n"
            "0 [1234/67]\n");
}

TEST(ExpandForms, AReferenceAloneAsTheGeneralExpanderGivesIt) {
  // Each name as "$NAME" through expand_path_string and through
  // expand_path_reference, which copies a plain value directly: the same
  // status and text, with the default printers (traces unseen, the direct
  // way taken) and with hooks that show every message (the general way,
  // messages compared too).
  const std::string long511(511, 'v'), long512(512, 'v');
  // The values cover what a direct copy could get wrong: blanks at the end, separators to tidy,
  // nested references, an empty value, and lengths on both sides of the capacity of 512.
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"PLAIN", "value"},       {"TRAILING", "v \t "},     {"INNER", "a b\tc"},        {"SLASHES", "/a/b/"},
      {"DOUBLE", "/a//b"},      {"DOT", "/a/./b"},         {"BACK", "a\\b"},           {"REF", "$PLAIN/x"},
      {"QUERY", "?TXT/x"},      {"BLANKS", "   "},         {"EMPTY", ""},              {"L511", long511},
      {"L512", long512},        {"DOTS", "a/.b/../c/."},   {"KVTNULL", "<$>"},
      // Names that a reference does not take whole: "$PLAIN.x" is PLAIN's
      // value and ".x".
      {"PLAIN.x", "whole"},     {"PLAIN/x", "whole"},      {"(PLAIN)", "whole"},
  };
  const char* names[] = {"PLAIN", "TRAILING", "INNER", "SLASHES", "DOUBLE", "DOT",   "BACK",   "REF",
                         "QUERY", "BLANKS",   "EMPTY", "L511",    "L512",   "DOTS",  "TMP",    "UNDEFINED",
                         "PLAIN.x", "PLAIN/x", "(PLAIN)", "{PLAIN}", "PLAIN x", "PLAIN\t", "", "PLAIN$$"};
  scratch_install s;
  for (const auto& [k, v] : vars) s.set_env(k, v);
  auto results = [&](bool hooks, bool direct) {
    run_result r = run_in_child([&] {
      s.enter();
      get_variable("KVTLANG");
      if (hooks) {
        warning_hook = print_warning_line;
        trace_hook = print_trace_line;
      }
      // With 512 most values fit; with 8 the longer ones meet the size limit, so refusals are
      // compared as well.
      for (int capacity : {512, 8}) {
        for (const char* name : names) {
          std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1, '\0');
          std::string text = "$" + std::string(name);
          // The copy stops one short of the buffer's size, which keeps the final null in place
          // even when the name is longer than the capacity.
          std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
          int status = direct ? expand_path_reference(name, buffer.data(), capacity)
                              : expand_path_string(buffer.data(), capacity);
          // The text is printed only for 0 and -43. After any other status the two ways need to
          // agree on the status, not on what is left in the buffer.
          std::printf("%s (%d): %d [%s]\n", name, capacity, status,
                      status == 0 || status == -43 ? buffer.data() : "");
        }
      }
      std::fflush(stdout);
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out + r.err;
  };
  for (bool hooks : {false, true}) EXPECT_EQ(results(hooks, true), results(hooks, false)) << (hooks ? "with hooks" : "");
}

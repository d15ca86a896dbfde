/*
 * Checks how file names holding $ variables and ? path lists are resolved, removed and listed,
 * through padded and terminated text fields. Each test lays out files and variables in a
 * scratch_install, then makes its calls in a child that prints statuses and results to standard
 * output. The parent compares that text with the expected one, so messages, their order and the
 * results can be checked together. in_child sets printing hooks before it runs the lambda, which
 * may replace them through silence().
 */
#include "base/forfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kvterr.h"
#include "base/status.h"
#include "base/wfbdel.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// The prefixes W: and T: mark messages that share one output with the results, so a test can
// compare, cut off or drop them.
void print_warning_line(const char* text) { std::printf("W:%s\n", text); }
void print_trace_line(const char* text) { std::printf("T:%s\n", text); }
void no_message(const char*) {}
// Lets the lambda run without messages in its output.
void silence() {
  warning_hook = no_message;
  trace_hook = no_message;
}

// Runs fn in a child entered into s, printing warnings and traces.
std::string in_child(const scratch_install& s, const std::function<void()>& fn) {
  run_result r = run_in_child([&] {
    s.enter();
    warning_hook = print_warning_line;
    trace_hook = print_trace_line;
    fn();
  });
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// "status [trimmed out]" of resolve_file_n in a field of length places.
std::string resolve_n(const std::string& name, int length = 200) {
  // The '#' fill shows whether the field was written: a name refused for a field of 10 comes back
  // as "-32 [##########]".
  std::string out(static_cast<std::size_t>(length), '#');
  int status = 99;
  resolve_file_n(name, out, status);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
  // erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return std::to_string(status) + " [" + out + "]";
}

}  // namespace

TEST(ResolveFile, SearchAlongAPathListWithTraces) {
  scratch_install s;
  std::string a = s.path("a"), b = s.path("b");
  fs::create_directories(a);
  // The file exists in b alone, so a search has to pass over the existing directory a first.
  write_file(b + "/textg.fr", "x");
  s.set_env("TXTPATH", a + "," + b);
  // A trailing slash, a blank and an empty element between the semicolons must not keep the search
  // from reaching b.
  s.set_env("SLASHPATH", a + "/ ;;" + b + "/");

  std::string out = in_child(s, [] { std::printf("%s\n", resolve_n("?TXT/textg.fr").c_str()); });
  // Comparing the whole output also fixes the order: where the list came from, the search line,
  // then the candidates up to the first that exists.
  EXPECT_EQ(out, "T:  - TXT = '" + a + "," + b + "' from environment 'TXTPATH'\n" +
                     "T:SEARCHING for 'textg.fr' in '" + a + "," + b + "'\n" +
                     "T:  -'" + a + "/textg.fr' -> Not found\n" +
                     "T:  -'" + b + "/textg.fr' -> Exists\n" +
                     "0 [" + b + "/textg.fr]\n");

  out = in_child(s, [] { std::printf("%s\n", resolve_n("?TXT/none.fr").c_str()); });
  // After a failed search the result is built from the first directory, a, although b was tried
  // last.
  EXPECT_EQ(out.substr(out.rfind("T:")),
            "T:  -'" + b + "/none.fr' -> Not found\n-21 [" + a + "/none.fr]\n");

  // Trailing separators: dropped for candidates, kept in the fallback.
  out = in_child(s, [] { std::printf("%s\n", resolve_n("?SLASH/none.fr").c_str()); });
  EXPECT_NE(out.find("T:  -'" + a + "/none.fr' -> Not found\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-21 [" + a + "//none.fr]\n"), std::string::npos) << out;
  out = in_child(s, [] { std::printf("%s\n", resolve_n("?SLASH/textg.fr").c_str()); });
  EXPECT_NE(out.find("0 [" + b + "/textg.fr]\n"), std::string::npos) << out;

  // The expanded list is shown cut at 80 characters.
  std::string longdir = s.path(std::string(90, 'd'));
  // The directory is never created. Its last component alone has 90 characters, so the list passes
  // the limit of 80 wherever the scratch root lies.
  s.set_env("LONGPATH", longdir);
  out = in_child(s, [] { std::printf("%s\n", resolve_n("?LONG/f").c_str()); });
  EXPECT_NE(out.find("T:SEARCHING for 'f' in '" + longdir.substr(0, 80) + "...'\n"), std::string::npos) << out;
  // Only the list is cut: the file text and the candidates are shown whole.
  EXPECT_NE(out.find("T:  -'" + longdir + "/f' -> Not found\n"), std::string::npos) << out;
  std::string longfile(90, 'f');
  out = in_child(s, [&] { std::printf("%s\n", resolve_n("?TXT/" + longfile).c_str()); });
  EXPECT_NE(out.find("T:SEARCHING for '" + longfile + "' in '" + a + "," + b + "'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("T:  -'" + b + "/" + longfile + "' -> Not found\n"), std::string::npos) << out;
}

TEST(ResolveFile, PlainNamesLimitsAndFailedExpansions) {
  scratch_install s;
  write_file(s.path("d/file.txt"), "x");
  s.set_env("D", s.path("d"));
  // An undefined name is put in place of the $ in this pattern: $txt gives file.txt and $NOPE
  // gives file.NOPE.
  s.set_env("KVTNULL", "file.$");
  std::string d = s.path("d");

  struct {
    std::string name;
    int length;
    std::string expected;
  } cases[] = {
      {"$D//FILE.TXT", 200, "0 [" + d + "/FILE.TXT]"},  // found by its last component, without case
      {"$D/none", 200, "-21 [" + d + "/none]"},
      {"$D/?L", 200, "-21 [" + d + "/file.L]"},  // '?' only in the last component: a plain name
      {"$D/$txt", 200, "-43 [" + d + "/file.txt]"},    // a placeholder naming an existing file
      {"$D/$NOPE/x", 200, "-21 [" + d + "/file.NOPE/x]"},
      {"$(D/x", 200, "-31 [$(D/x]"},     // a failed expansion is passed on
      {"$D/file.txt", 10, "-32 [##########]"},
      {"?D/" + std::string(20, 'f'), 20, "-32 [####################]"},  // file part not shorter than the field
  };
  for (const auto& c : cases) {
    std::string out = in_child(s, [&] { std::printf("%s", resolve_n(c.name, c.length).c_str()); });
    // Cuts off the trace lines before the result. With no line end rfind gives npos, and npos + 1
    // takes the output from its start.
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), c.expected) << c.name;
  }

  // 383 characters after trimming are resolved; 384 are refused.
  std::string name383 = "/" + std::string(382, 'n');
  std::string out = in_child(s, [&] {
    // 383 characters and 3 blanks make 386, so this passes only if the blanks are trimmed before
    // the length is checked. The field of 400 holds either name, which leaves the name's own
    // length as the ground for -42 below.
    std::printf("%s|", resolve_n(name383 + "   ", 400).substr(0, 4).c_str());
    std::printf("%s", resolve_n(name383 + "n", 400).substr(0, 5).c_str());
  });
  EXPECT_EQ(out, "-21 |-42 [");
}

TEST(ResolveFile, TerminatedForm) {
  scratch_install s;
  write_file(s.path("b/k.prc"), "x");
  s.set_env("PROCPATH", s.path("a") + ";" + s.path("b"));
  s.set_env("B", s.path("b"));
  std::string out = in_child(s, [] {
    // The buffer carries the name in and the path out. The capacity is what resolve_file is told,
    // so it must not exceed the 512 bytes really there.
    auto show = [](const char* text, int capacity) {
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, "%s", text);
      int status = resolve_file(buffer, capacity);
      std::printf("%d [%s]\n", status, buffer);
    };
    show("?PROC/k.prc", 300);
    show("?PROC/none.prc", 300);
    show("$B/k.prc", 300);
    show("$B/none", 300);
    show("$(B", 300);
    show("dir/?PROC", 300);
    // 1 + 381 = 382 characters are already refused here, while the padded form takes 383.
    show(("/" + std::string(381, 'x')).c_str(), 500);
  });
  std::string a = s.path("a"), b = s.path("b");
  // Lines starting with W: are kept, so an unexpected warning fails the comparison. The text must
  // end in a line end, because at advances from one line end to the next.
  auto lines_without_traces = [](const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at + 1);
      if (line.rfind("T:", 0) != 0) kept += line;
      at = end + 1;
    }
    return kept;
  };
  EXPECT_EQ(lines_without_traces(out), "0 [" + b + "/k.prc]\n-21 [" + a + "/none.prc]\n0 [" + b + "/k.prc]\n" +
                                           "-21 [" + b + "/none]\n-31 [$(B]\n-44 [dir/?PROC]\n-42 [/" +
                                           std::string(381, 'x') + "]\n");
  // A found path that would fill the whole buffer is refused.
  out = in_child(s, [&] {
    silence();
    std::string name = "?PROC/k.prc";
    // "/k.prc" adds 6 characters to b. A capacity of need leaves no place for the terminator and
    // gives -32; need + 1 is just enough.
    std::size_t need = b.size() + 6;  // the found path's length
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    std::printf("%d|", resolve_file(buffer, static_cast<int>(need)));
    // The name is written again because resolve_file works in the buffer itself.
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    std::printf("%d", resolve_file(buffer, static_cast<int>(need + 1)));
  });
  EXPECT_EQ(out, "-32|0");
}

TEST(RemoveFile, ListsPlaceholdersAndFailures) {
  scratch_install s;
  // x.dat lies in both directories, to show that removal stops at the first one found.
  write_file(s.path("a/x.dat"), "1");
  write_file(s.path("b/x.dat"), "2");
  write_file(s.path("b/y.dat"), "3");
  write_file(s.path("b/file.FOO"), "4");
  s.set_env("TWOPATH", s.path("a") + "," + s.path("b"));
  s.set_env("B", s.path("b"));
  s.set_env("KVTNULL", "file.$");
  std::string out = in_child(s, [] {
    silence();
    // $B/y.dat comes twice: the first call deletes it and gives 0, the second finds nothing and
    // gives -21.
    for (const char* name : {"?TWO/x.dat", "?TWO/none.dat", "$B/$FOO", "$B/y.dat", "$B/y.dat", "$(B/y.dat"}) {
      int status = 99;
      remove_file(name, status);
      std::printf("%d|", status);
    }
    int status = 99;
    // 384 characters give -32 here, where resolve_file_n answers -42 for the same length.
    remove_file(std::string(384, 'z'), status);
    std::printf("%d", status);
  });
  EXPECT_EQ(out, "0|-21|-43|0|-21|-31|-32");
  EXPECT_FALSE(file_exists(s.path("a/x.dat")));
  EXPECT_TRUE(file_exists(s.path("b/x.dat")));
  EXPECT_TRUE(file_exists(s.path("b/file.FOO")));  // a placeholder's file is never deleted
}

TEST(PaddedListing, ExistsListNextFree) {
  scratch_install s;
  write_file(s.work() + "/d/a", "");
  // "d/" and 30 letters make 32 characters, too many for the field of 20 below. That name gives
  // -32 and blanks, and the listing still goes on to d/c.
  write_file(s.work() + "/d/" + std::string(30, 'b'), "");
  write_file(s.work() + "/d/c", "");
  s.set_env("D", "d");
  std::string out = in_child(s, [&] {
    silence();
    int status = 99;
    for (const std::string& name : std::vector<std::string>{"$D/A   ", "$D/none", "$(D", std::string(127, 'x'), std::string(128, 'x')}) {
      file_exists_n(name, status);
      std::printf("%d|", status);
    }
    std::printf("\n");

    name_list* handle = nullptr;
    // Starts at 5 so that the printed 0 proves that the call wrote the count in spite of the null
    // handle.
    int count = 5;
    status = 99;
    names_count_n(handle, count, status);
    std::printf("%d %d|", count, status);
    status = 99;
    names_next_n(handle, padded_field(), status);
    std::printf("%d|", status);
    status = 99;
    dir_list_n(handle, "$(D", status);
    std::printf("%d %d|", status, handle != nullptr);
    dir_list_n(handle, "  $D//*  ", status);
    std::printf("%d|", status);
    // The 99 is expected to survive: a successful names_count_n leaves the status alone.
    status = 99;
    names_count_n(handle, count, status);
    std::printf("%d %d\n", count, status);
    char field[20];
    // Six reads for five names, "." and ".." among them. The sixth gives -12, blanks the field and
    // sets the handle to null.
    for (int i = 0; i < 6; ++i) {
      status = 0;
      names_next_n(handle, field, status);
      // The precision of 20 is needed because a padded field has no terminator.
      std::printf("%d [%.20s] %d\n", status, field, handle != nullptr);
    }
    status = 0;
    names_free_n(handle, status);
    std::printf("%d|", status);
    // This listing is freed before any name is read; the free must succeed and set the handle to
    // null.
    dir_list_n(handle, "$D/c", status);
    status = 0;
    names_free_n(handle, status);
    std::printf("%d %d", status, handle != nullptr);
  });
  std::string blank(20, ' ');
  // t may have at most 20 characters, or the unsigned subtraction wraps round.
  auto padded = [](const std::string& t) { return t + std::string(20 - t.size(), ' '); };
  EXPECT_EQ(out,
            "0|-21|-31|-21|-32|\n"
            "0 -12|-12|-31 0|0|5 99\n"
            "0 [" + padded("d/.") + "] 1\n"
            "0 [" + padded("d/..") + "] 1\n"
            "0 [" + padded("d/a") + "] 1\n"
            "-32 [" + blank + "] 1\n"
            "0 [" + padded("d/c") + "] 1\n"
            "-12 [" + blank + "] 0\n"
            "-12|0 0");
}

/*
 * Checks how the runner fills in and runs command lines, from single substitutions up to whole
 * procedures with their command files. The substitution functions are called directly; where they
 * need an installation's environment, this happens in a child process whose printed lines are
 * compared as one string. The other tests write a procedure or plant a ready command file, run it
 * with batch and compare output and exit code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runner/interp.h"
#include "tests/runner/runner_install.h"

namespace {

std::string count_lines(const std::string& prefix, int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += prefix + std::to_string(i) + "\n";
  return s;
}

// Matches do not overlap, since each search resumes behind the last match: "aa" counts once in
// "aaa". The text looked for must not be empty, or the position would not advance and the loop
// would not end.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

// Moves the modification time five seconds ahead, enough to show even where times are kept in
// whole seconds. The file must exist, as its new times are built from the old ones.
void touch_later(const std::string& path) {
  file_status st;
  plat_stat(path.c_str(), st);
  plat_set_times(path.c_str(), st.atime_sec, st.atime_nsec, st.mtime_sec + 5, st.mtime_nsec);
}

}  // namespace

// Numbering starts behind the program and procedure names, so %1 is argv[2]. A reference has one
// digit: %10 is %1 followed by a 0, hence "a0". A missing argument gives nothing, and %* puts a
// blank after each argument, the last one too.
TEST(Substitution, ArgumentsInTheirOrder) {
  std::vector<std::string> two{"kvtbatch", "job", "a", "b"};
  std::vector<std::string> twelve{"kvtbatch", "job"};
  for (char c = 'a'; c <= 'l'; c++) twelve.push_back(std::string(1, c));
  struct {
    std::vector<std::string> argv;
    std::string line, result;
  } cases[] = {
      {two, "%1-%2-%3-%9-%*|", "a-b---a b |"},
      {twelve, "%9 %*", "i a b c d e f g h i j k l "},
      {two, "%10", "a0"},
      {{"kvtbatch", "job", "%2", "B"}, "%1", "B"},   // a later reference is replaced in its turn
      {{"kvtbatch", "job", "%1"}, "x%1y", "x%1y"},  // a value holding its own reference
      {{"kvtbatch", "job"}, "%1%*%2", ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_TRUE(subst_arguments(line, c.argv));
    EXPECT_EQ(line, c.result) << c.line;
  }
  // Each %* stands for 301 characters here, the argument and its blank, so the line would grow to
  // 603 and has to be refused.
  std::string line = "%* %*";
  EXPECT_FALSE(subst_arguments(line, {"kvtbatch", "job", std::string(300, 'x')}));
}

// An @ counts as a reference only before a digit, which leaves mail addresses alone. Slot 3 has no
// list and gives two double quotes, the text that a translated loop compares its variable with to
// find its end.
TEST(Substitution, LoopSlots) {
  // Slot 0 needs a list to count as in use; the names in it do not matter, because the value is
  // set by hand.
  name_list* list = dir_list("/");
  loop_slot slots[LOOP_SLOTS];
  slots[0].list = list;
  slots[0].value = "NAME";
  struct {
    std::string line, result;
  } cases[] = {
      {"@0/@3", "NAME/\"\""}, {"a@b", "a@b"}, {"end@", "end@"}, {"user@example.com", "user@example.com"},
      {"@@0", "@NAME"},
  };
  for (const auto& c : cases) {
    std::string l = c.line;
    EXPECT_TRUE(subst_loop_vars(l, slots));
    EXPECT_EQ(l, c.result) << c.line;
  }
  names_free(list);
}

TEST(Substitution, VariablesAndWordsInAnInstallation) {
  runner_install s;
  s.set_env("A", "val");
  s.set_env("SPACED", "two words");
  s.program("prog", "exit 0\n");
  run_result r = run_in_child([&] {
    s.enter();
    // A % without a partner drops the rest of the line ("50% off" gives "50"), while an undefined
    // or overlong name gives an empty text.
    for (std::string line : {std::string("x%A%y"), std::string("x%%y"), std::string("50% off"),
                             std::string("[%UNDEFINED%]"), "%" + std::string(600, 'N') + "%", std::string("%SPACED%")}) {
      subst_env_vars(line);
      std::printf("<%s>\n", line.c_str());
    }
    // The first word is the command and stays as written, even when it is $KVTZONE. In the third
    // line the expanded word would be too long, so ?EXE stays; a doubled ? gives a single one.
    for (std::string line : {std::string("move  $KVTZONE/a   ?EXE/prog  plain a//b "),
                             "$KVTZONE " + std::string(400, 'w'), "x ?EXE/" + std::string(400, 'w'),
                             std::string("x ??y")}) {
      expand_words(line);
      std::printf("<%s>\n", line.c_str());
    }
    // The child's buffered output has to be written here, since a process that ends without the
    // stdio clean-up loses it.
    std::fflush(stdout);
  });
  EXPECT_EQ(r.out, "<xvaly>\n<xy>\n<50>\n<[]>\n<>\n<two words>\n<move " + s.zone() + "/a " + s.exe() +
                       "/prog plain a/b >\n<$KVTZONE " + std::string(400, 'w') + " >\n<x ?EXE/" + std::string(400, 'w') +
                       " >\n<x ?y >\n");
}

// The planted body prints something other than the source would, so the output tells whether the
// command file was reused or translated again. Reuse needs this host's first line, the whole
// closing label and a source that is not newer.
TEST(CommandFiles, ReusedWhileCurrentRebuiltOtherwise) {
  runner_install s;
  std::string prc = s.procedure("job", "kvtecho from source\n");
  std::string ppp = s.tmp() + "/job.ppp";
  EXPECT_EQ(s.batch({"job"}).out, "from source \n");
  file_status first, second;
  ASSERT_EQ(plat_stat(ppp.c_str(), first), 0);
  EXPECT_EQ(s.batch({"job"}).out, "from source \n");
  ASSERT_EQ(plat_stat(ppp.c_str(), second), 0);
  EXPECT_EQ(first.inode, second.inode) << "an unchanged procedure keeps its command file";

  struct {
    const char* name;
    std::string host, body, last;
    bool touched;
    std::string out;
  } cases[] = {
      {"current: the planted body runs", ":OS_UNIX", "echo planted\n", ":fin_proc_kvt\n", false, "planted \n"},
      {"the source touched", ":OS_UNIX", "echo planted\n", ":fin_proc_kvt\n", true, "from source \n"},
      {"another host's command file", ":OS_WINNT", "echo planted\n", ":fin_proc_kvt\n", false, "from source \n"},
      {"a command file cut short", ":OS_UNIX", "echo planted\n", ":fin_proc", false, "from source \n"},
  };
  for (const auto& c : cases) {
    write_file(ppp, c.host + "\n" + c.body + c.last);
    // Has to follow the write, which gives the command file a fresh time, and precede touch_later,
    // which then makes the source the newer one.
    same_times(prc, ppp);
    if (c.touched) touch_later(prc);
    EXPECT_EQ(s.batch({"job"}).out, c.out) << c.name;
  }
}

TEST(CommandFiles, ClientProceduresKeepTheirCommandFileInTheConfiguration) {
  runner_install s;
  s.set_env("KVTCONF", s.path("conf"));
  write_file(s.path("conf/dos/.keep"), "");
  s.procedure("job", "#EXTENSION KVTCLIENT\nkvtecho client\n");
  EXPECT_EQ(s.batch({"job"}).out, "client \n");
  EXPECT_TRUE(file_exists(s.path("conf/dos/job.ppp")));
  EXPECT_FALSE(file_exists(s.tmp() + "/job.ppp"));
}

TEST(CommandFiles, LabelsJumpsAndLongFiles) {
  runner_install s;
  s.plant_command_file("labels", ":else_100\necho wrong\ngoto out\n:else_10\necho right\n:out\ngoto else_1\n");
  run_result r = s.batch({"labels"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(r.out.starts_with("wrong \n" + batch_text(7)));
  EXPECT_NE(r.out.find(batch_text(2) + " 8 goto else_1 \n" + batch_text(8)), std::string::npos) << r.out;

  s.plant_command_file("jump", "goto else_10\n:else_100\necho wrong\n:else_10\necho right\n");
  EXPECT_EQ(s.batch({"jump"}).out, "right \n");

  s.procedure("long", count_lines("kvtecho ", 300));
  std::string expected;
  for (int i = 1; i <= 300; i++) expected += std::to_string(i) + " \n";
  EXPECT_EQ(s.batch({"long"}).out, expected);
}

TEST(CommandFiles, LinesLongerThanTheLimitAreRefused) {
  runner_install s;
  s.procedure("grow", "kvtecho first\nkvtecho %*\nkvtecho never\n");
  // With its two arguments the echo line would exceed 600 characters. The first echo has already
  // run by then, and the report shows the line before substitution.
  run_result r = s.batch({"grow", std::string(300, 'a'), std::string(300, 'b')});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "first \n" + failure_report(s.tmp() + "/grow.ppp", 3, "echo %*", 16));

  s.plant_command_file("planted", "echo first\necho " + std::string(600, 'x') + "\n");
  r = s.batch({"planted"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, failure_report(s.tmp() + "/planted.ppp", 3, "echo " + std::string(600, 'x'), 16));
}

// The source has 150000 lines of 11 bytes, about 1.65 MB. Standard output gets the general
// message, standard error the reason.
TEST(CommandFiles, ACommandFileBeyondTheMemoryBudgetIsRefused) {
  runner_install s;
  std::string body;
  for (int i = 0; i < 150000; i++) body += "kvtset A 1\n";
  s.procedure("huge", body);
  run_result r = s.batch({"huge"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "\n " + batch_text(2) + "\n");
  EXPECT_NE(r.err.find("does not fit in memory"), std::string::npos) << r.err;
}

TEST(StepMode, PromptsBeforeEveryLineButDeletes) {
  runner_install s;
  s.set_env("KVTDEBUG", "2");
  s.procedure("sub", "kvtecho in sub\n");
  s.procedure("kvtrunit", "kvtecho in kvtrun\n");
  s.procedure("job", "kvtecho a\nkvtdel none*\nkvtcall sub\nkvtcall kvtrunit\nkvtecho b\n");
  // The four answers go to echo a, call sub, call kvtrunit and echo b. N at a call runs the called
  // procedure without prompts, though its lines are still traced.
  run_result r = s.batch({"job"}, "\nN\n\ny\n");
  EXPECT_EQ(r.exit_code, 0);
  // echo a, call sub, call kvtrunit, echo b: never the delete, never inside
  // sub (answered N) or a kvtrun procedure.
  EXPECT_EQ(occurrences(r.out, "<...> "), 4) << r.out;
  EXPECT_NE(r.out.find("I:3: delete none* \n"), std::string::npos);
  EXPECT_NE(r.out.find("  I:2: echo in sub \nin sub \n"), std::string::npos) << r.out;

  r = s.batch({"job"});  // standard input at its end: every prompt answers at once
  EXPECT_EQ(r.exit_code, 0);
  // Without an N the line inside sub prompts as well, which makes five; the one inside kvtrunit
  // still does not.
  EXPECT_EQ(occurrences(r.out, "<...> "), 5) << r.out;
  EXPECT_NE(r.out.find("b \n"), std::string::npos);
}

TEST(Traces, IndentedByTheCallDepth) {
  runner_install s;
  s.set_env("KVTDEBUG", "1");
  s.procedure("sub", "kvtecho s\n");
  s.procedure("job", "kvtcall sub\n");
  run_result r = s.batch({"job"});
  EXPECT_NE(r.out.find("P:1: kvtcall sub\nI:2: call sub \n  P:1: kvtecho s\n  I:2: echo s \ns \n"
                       "  I:0: fin procedure: sub\nI:0: fin procedure: job\n"),
            std::string::npos)
      << r.out;
}

// Each word comes out with one blank behind it, whatever blanks stood around it. A tab inside a
// word is kept but one at the end of the line is dropped, and an empty line stays empty.
TEST(Substitution, WordsResolvedOrLeftAsTheyStand) {
  runner_install s;
  struct {
    std::string line, words;
  } cases[] = {
      {"add I", "add I "},
      {"add I ", "add I "},
      {"x", "x "},
      {"", ""},
      {"  call job a", "call job a "},
      {"echo a  b", "echo a b "},
      {"echo a ", "echo a "},
      {"echo a//b c", "echo a/b c "},
      {"echo a/./b /x/", "echo a/b /x/ "},
      {"echo a\\b", "echo a/b "},
      {"echo a\tb", "echo a\tb "},
      {"echo a\t", "echo a "},
      {"echo ?? $$", "echo ? $ "},
      {"$KVTZONE $KVTZONE", "$KVTZONE " + s.zone() + " "},
      {"echo a.b/c,d;e", "echo a.b/c,d;e "},
  };
  run_result r = run_in_child([&] {
    s.enter();
    for (const auto& c : cases) {
      std::string line = c.line;
      expand_words(line);
      std::printf("<%s>\n", line.c_str());
    }
    std::fflush(stdout);
  });
  std::string expected;
  for (const auto& c : cases) expected += "<" + c.words + ">\n";
  EXPECT_EQ(r.out, expected);
}

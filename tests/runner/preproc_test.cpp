/*
 * Checks the translation of procedure source into the command file's text, and the refusals of
 * source that cannot be translated. Accepted sources go through translated and are compared whole
 * with the expected body inside its frame, so a changed blank or label number fails a test.
 * Refused sources are checked for status, line number and statement, first on preproc_translate
 * itself and then through a batch run, where the effect on files counts too.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/preproc.h"
#include "tests/runner/runner_install.h"

namespace {

// A refusal fails the calling test with its line and statement but does not stop it; the text made
// so far is still returned and compared. Level 0 keeps the traces off.
std::string translated(const std::string& source) {
  std::string out;
  preproc_error err;
  int st = preproc_translate(source, "OS_UNIX", 0, 0, out, err);
  EXPECT_EQ(st, 0) << "line " << err.line_number << ": " << err.statement;
  return out;
}

// The host line in front and the closing label behind are what the runner looks for before it
// reuses a command file, so even a source of comments alone yields both.
std::string framed(const std::string& body) { return ":OS_UNIX\n" + body + ":fin_proc_kvt\n"; }

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

}  // namespace

// A statement's own word is replaced in its arguments too: "kvtecho kvtecho x" gives "echo echo
// x". Some words do more than change their name: kvtcopy gains a redirection, kvttouch drops its
// extra word and writes a 1, and kvtrun becomes a call.
TEST(Preprocessor, EveryWordOfTheTable) {
  const std::string source =
      "kvtmv a b\nkvtdir x\nkvttype f\nkvtcopy a b\nkvtdel *.tmp\nkvttouch f extra\nkvtrun prog a\n"
      "kvtecho kvtecho x\nkvtchmod 777 f\nkvtcall p a\nkvtgoto l\nkvtexit 2\nkvtstop 1\n:lab\n"
      "kvtset A 1\nkvtcreate f a\nkvtconcat a b\nkvtsystem ls\nkvtexecut_exe p\nkvtpause\n"
      "kvtread \"x\" V\nkvtclear\nkvtcreatea f a\nkvtexecut p\nkvtadd A 2\nkvtnoerrsystem x\nkvtcd d\n";
  EXPECT_EQ(translated(source),
            framed("move a b\ndir x\ntype f\ncopy a b > $TMP/poubel \ndelete *.tmp\ncreate f 1\n"
                   " call kvtrun prog a\necho echo x\ncall p a\ngoto l\nexit 2\nstop 1\n:lab\nset A 1\n"
                   "create f a\nconcat a b\nsystem ls\nexecut_exe p\npause\nread \"x\" V\n system cls\n"
                   "createa f a\nexecut p\nadd A 2\nno_error_system x\ncd d\n"));
}

// Each if takes the next multiple of ten for its labels, nested or not, and loops count
// separately: after ifs 0, 10 and 20 the first loop is again do_0. A condition is written as the
// jump taken when it fails, so "if exist" gives "not" and "if not exist" gives "is". Loop
// variables become @ and the slot of their depth, wherever their letters occur in the text.
TEST(Preprocessor, StructuredStatements) {
  struct {
    const char* name;
    std::string source, body;
  } cases[] = {
      {"only comments, remarks and blank lines", "# c\n  kvtremark x\n\n \t \n#TMPAUTO\n", ""},
      {"nested block ifs with and without else",
       "if exist a.dat then\n  if not A = B then\n    kvtecho x\n  else\n    kvtecho y\n  endif\nendif\n",
       "exist a.dat  not  else_0\ncompare A B  is  else_10\necho x\ngoto endif_10\n:else_10\necho y\n"
       ":endif_10\n:else_0\n:endif_0\n"},
      {"one-line ifs and the numbering that follows them",
       "if exist f kvtdel f\nif not exist g kvtecho g\nif %A% = 1 then kvtdel x\nendif\ndo f x *\nenddo\n",
       "exist f  not endif_0\ndelete f\n:endif_0\nexist g  is endif_10\necho g\n:endif_10\n"
       "compare %A% 1  not  else_20\n:else_20\n:endif_20\npoi_init * 0\n:do_0\ncompare @0 \"\" is enddo_0\n"
       "poi_suiv 0\ngoto do_0\n:enddo_0\npoi_free 0\n"},
      {"nested loops",
       "do f x *.dat\n  do g x f.*\n    kvtecho f g\n  enddo\nenddo\n",
       "poi_init *.dat 0\n:do_0\ncompare @0 \"\" is enddo_0\npoi_init @0.* 1\n:do_10\n"
       "compare @1 \"\" is enddo_10\necho @0 @1\npoi_suiv 1\ngoto do_10\n:enddo_10\npoi_free 1\n"
       "poi_suiv 0\ngoto do_0\n:enddo_0\npoi_free 0\n"},
      {"a loop variable inside another word", "do e x *\nkvtecho e\nenddo\n",
       "poi_init * 0\n:do_0\ncompare @0 \"\" is enddo_0\nkvt@0cho @0\npoi_suiv 0\ngoto do_0\n:enddo_0\n"
       "poi_free 0\n"},
      {"labels, and a second else written again", "if a = a then\n:mine  x\nelse\nelse\nendif\n",
       "compare a a  not  else_0\n:mine  x\ngoto endif_0\n:else_0\ngoto endif_0\n:else_0\n:endif_0\n"},
      {"CR LF lines and a last line without line end", "kvtecho a\r\n\tkvtecho b\r rest\r\nkvtecho c",
       "echo a\necho b\necho c\n"},
      {"a one-line if with a label as its command", "if exist f :here\n",
       "exist f  not endif_0\n:here\n:endif_0\n"},
      {"a kvtcopy statement of 127 characters is written whole", "kvtcopy " + std::string(119, 'a'),
       "copy " + std::string(119, 'a') + " > $TMP/poubel \n"},
      {"words after then, else, endif and enddo, and a do's fifth word, are ignored",
       "if exist f then x\nelse y\nendif z\ndo f x * five\nenddo w\n",
       "exist f  not  else_0\ngoto endif_0\n:else_0\n:endif_0\npoi_init * 0\n:do_0\n"
       "compare @0 \"\" is enddo_0\npoi_suiv 0\ngoto do_0\n:enddo_0\npoi_free 0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(translated(c.source), framed(c.body)) << c.name;
}

TEST(Preprocessor, BlockIfsNestWithoutLimit) {
  std::string out = translated(repeat("if a = a then\n", 150) + repeat("endif\n", 150));
  // The innermost of the 150 ifs has the number 149 * 10 = 1490.
  EXPECT_NE(out.find("compare a a  not  else_1490\n"), std::string::npos);
  // The blocks close from the inside out, so 1490 ends before the else label of 1480.
  EXPECT_NE(out.find(":else_1490\n:endif_1490\n:else_1480\n"), std::string::npos);
}

// The statement is reported without its leading blanks, with a line end even if the source had
// none, and with loop variables already replaced: the second "do f" is shown as "do @0". For a bad
// command behind a one-line if, statuses 3 and 25 show the command alone, 5 and 6 the whole line.
TEST(Preprocessor, RefusalsNameTheStatusLineAndStatement) {
  // Ten open loops are accepted and the eleventh is refused. The q keeps the variables out of the
  // lines that follow: a plain d would also be replaced in the next "do".
  std::string ten_loops;
  for (char v = 'a'; v < 'k'; v++) ten_loops += std::string("do q") + v + " x *\n";
  struct {
    std::string source;
    int status, line;
    std::string statement;
  } cases[] = {
      {"kvtfoo x", 3, 1, "kvtfoo x\n"},
      {"echo x\n", 3, 1, "echo x\n"},
      {"Kvtecho x\n", 3, 1, "Kvtecho x\n"},
      {"# c\n\nkvtrem\n\n  kvtbad\n", 3, 5, "kvtbad\n"},
      {"if nothing = x then\n", 4, 1, "if nothing = x then\n"},
      {"if a b then\n", 4, 1, "if a b then\n"},
      {"if a\n", 4, 1, "if a\n"},
      {"if\n", 20, 1, "if\n"},
      {"if not\n", 20, 1, "if not\n"},
      {"if exist\n", 20, 1, "if exist\n"},
      {"if exist f\n", 20, 1, "if exist f\n"},
      {"if a =\n", 20, 1, "if a =\n"},
      {"if a = b\n", 20, 1, "if a = b\n"},
      {"if exist f kvtecho iffy\n", 5, 1, "if exist f kvtecho iffy\n"},
      {"if exist f kvtdel done.txt\n", 6, 1, "if exist f kvtdel done.txt\n"},
      {"if exist f kvtdel done.txt iffy\n", 5, 1, "if exist f kvtdel done.txt iffy\n"},
      {"if exist f endif\n", 5, 1, "if exist f endif\n"},
      {"if exist f else\n", 5, 1, "if exist f else\n"},
      {"if exist f enddo\n", 6, 1, "if exist f enddo\n"},
      {"if exist f kvtbad\n", 3, 1, "kvtbad\n"},
      {"if exist f kvttouch\n", 25, 1, "kvttouch\n"},
      {"else\n", 22, 1, "else\n"},
      {"kvtecho\nendif\n", 22, 2, "endif\n"},
      {"enddo\n", 23, 1, "enddo\n"},
      {ten_loops + "do z x *\n", 24, 11, "do z x *\n"},
      {"do 0 x *\n", 26, 1, "do 0 x *\n"},
      {"do @ x *\n", 26, 1, "do @ x *\n"},
      {"do @1 x *\n", 26, 1, "do @1 x *\n"},
      {"do f x *\ndo f x *\n", 26, 2, "do @0 x *\n"},
      {"do f x\n", 25, 1, "do f x\n"},
      {"kvttouch\n", 25, 1, "kvttouch\n"},
      {"kvtecho " + std::string(510, 'a') + "\n", 16, 1, "kvtecho " + std::string(510, 'a') + "\n"},
      {"do f x *\nkvtecho " + repeat("f ", 200) + "\n", 16, 2, "kvtecho " + repeat("@0 ", 200) + "\n"},
      {"kvtcopy " + std::string(495, 'a') + "\n", 16, 1, "kvtcopy " + std::string(495, 'a') + "\n"},
      // The one command word longer than its procedure word: the line grows
      // past the limit and the statement is shown as replaced.
      {"kvtnoerrsystem " + std::string(495, 'a') + "\n", 16, 1, "no_error_system " + std::string(495, 'a') + "\n"},
  };
  // The length limit holds after replacement as well. The kvtcopy line has 503 characters, but its
  // command with the redirection has 515, so it is refused and shown as it was in the source.
  for (const auto& c : cases) {
    std::string out;
    // A new record for each case, so that no value left by the refusal before can pass for this
    // one's.
    preproc_error err;
    EXPECT_EQ(preproc_translate(c.source, "OS_UNIX", 0, 0, out, err), c.status) << c.source;
    EXPECT_EQ(err.status, c.status) << c.source;
    EXPECT_EQ(err.line_number, c.line) << c.source;
    EXPECT_EQ(err.statement, c.statement) << c.source;
  }
}

TEST(Preprocessor, LongSourceLinesAreNeverSplitIntoStatements) {
  // Read whole, a long line is one statement: the kvtdel inside it never
  // becomes a statement of its own.
  std::string line = "kvtecho " + std::string(300, 'x') + " kvtdel *\n";
  EXPECT_EQ(translated(line), framed("echo " + std::string(300, 'x') + " kvtdel *\n"));
}

// The command of a one-line if is translated in a pass of its own and traced a second time under
// the same line number, now without leading blanks. The comment line is counted but not traced,
// and the carriage return is dropped.
TEST(Preprocessor, TracesEachPassAtAPositiveLevel) {
  run_result r = run_in_child([] {
    std::string out;
    preproc_error err;
    preproc_translate("# c\n  if exist f kvtecho y\r\nkvtecho z", "OS_UNIX", 1, 4, out, err);
    // Flushed before the child ends, or the traces could be lost with its buffer.
    std::fflush(stdout);
  });
  EXPECT_EQ(r.out, "    P:2:   if exist f kvtecho y\n    P:2: kvtecho y\n    P:3: kvtecho z\n");
}

TEST(Preprocessor, ARefusalEndsTheRunBeforeAnyLineRuns) {
  struct {
    std::string lines;  // after a first line that would create ran.txt
    int line;
    std::string statement;
    int status;
  } cases[] = {
      {"kvtfoo x\n", 2, "kvtfoo x\n", 3},
      {"\n# c\nif a b then\n", 4, "if a b then\n", 4},
      {"if exist f kvtecho iffy\n", 2, "if exist f kvtecho iffy\n", 5},
      {"if exist f kvtdel done.txt\n", 2, "if exist f kvtdel done.txt\n", 6},
      {"kvtrem x\nif a = b", 3, "if a = b\n", 20},
  };
  for (const auto& c : cases) {
    // A new installation for each case keeps a ran.txt or job.ppp of an earlier one from deciding
    // the checks below.
    runner_install s;
    s.procedure("job", "kvtcreate ran.txt\n" + c.lines);
    std::string ppp = s.tmp() + "/job.ppp";
    // This old file has the right host line but no closing label, so it cannot be reused. It must
    // be gone after the refusal, or a stale command file would remain beside a source that no
    // longer translates.
    write_file(ppp, ":OS_UNIX\nold, stale\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.lines;
    std::string report = failure_report(ppp, c.line, c.statement, c.status);
    EXPECT_EQ(r.out, report) << c.lines;
    EXPECT_EQ(r.err, report) << c.lines;  // info.err does not exist: its lines go to standard error
    EXPECT_FALSE(file_exists(ppp)) << c.lines;
    EXPECT_FALSE(file_exists(s.work() + "/ran.txt")) << c.lines;
  }
}

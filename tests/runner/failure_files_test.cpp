// The failure protocol of started programs (erreur.tmp and the two detail
// files, their copies in info.err, on the console and in the zone's log)
// and the error-collection file of "#ERRFILE" procedures with the outside
// utility kvtutili around the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runner/batch_files.h"
#include "tests/runner/runner_install.h"

namespace {

// A stand-in utility that records its words and the info.err it sees.
void install_utility(const runner_install& s) {
  // The log is appended to, so one run leaves two records, one per call: the words, info.err as it
  // stood at that moment, and "--" as the end mark.
  s.program("kvtutili",
            "log=\"$KVTZONE/utili.log\"\n"
            "echo \"$*\" >> \"$log\"\n"
            "cat \"$KVTTMPDIR/info.err\" >> \"$log\"\n"
            "echo -- >> \"$log\"\n");
}

// A program that fails the way the system's programs report failure.
void install_failing(const runner_install& s, bool with_prg) {
  // The exit code is 0 on purpose: only the presence of erreur.tmp can make the run fail, not the
  // program's status.
  s.program("fails",
            "printf 'first failure line\\nsecond line\\n' > \"$KVTTMPDIR/erreur.tmp\"\n" +
                std::string(with_prg ? "printf 'program detail\\n' > \"$KVTTMPDIR/kvterror.prg\"\n" : "") +
                "printf 'system detail\\n' > \"$KVTTMPDIR/kvterror.sys\"\n"
                "exit 0\n");
}

const std::string FAILURE = "The following error(s) occurred in program fails\n";
// "#ERRFILE" has to be on the second line to count, hence the bare "#" before it. The last line
// must never print, which shows that the run stopped at the failed program.
const std::string ERRFILE_FAILS = "#\n#ERRFILE zone.inf z\nkvtecho before\nkvtexecut fails a b\nkvtecho never\n";

}  // namespace

TEST(FailureFiles, AProgramLeavingErreurTmpEndsTheRun) {
  runner_install s;
  install_utility(s);
  install_failing(s, false);
  s.procedure("job", ERRFILE_FAILS);
  // A detail file of an earlier program is deleted before the start.
  write_file(s.tmp() + "/kvterror.prg", "stale\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  // The console gets the heading and the detail file, but not the text of erreur.tmp; that text is
  // found in info.err below.
  EXPECT_EQ(r.out, "before \n" + FAILURE + "system detail\n");
  EXPECT_EQ(r.err, "");
  // The three lines that open info.err: a number, the path of the .inf file and the mode word.
  std::string head = "0\n" + s.zone() + "/zone.inf\nz\n";
  // The order is fixed: opening lines, heading, erreur.tmp, detail file, then "###" and the end
  // code 3. The stale kvterror.prg would show up between erreur.tmp and the system detail if it
  // had survived.
  std::string info = head + FAILURE + "first failure line\nsecond line\nsystem detail\n###\n3\n";
  EXPECT_EQ(read_file(s.tmp() + "/info.err"), info);
  // The utility runs twice. At "ini" info.err holds just its opening lines; at "err" it is
  // complete, so the end code must be written before the second call.
  EXPECT_EQ(read_file(s.zone() + "/utili.log"), "ini 0 z\n" + head + "--\nerr\n" + info + "--\n");
  EXPECT_EQ(read_file(s.zone() + "/kvterror.log"), "system detail\n");

  // The zone's log grows with every failure.
  r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(read_file(s.zone() + "/kvterror.log"), "system detail\nsystem detail\n");
}

TEST(FailureFiles, WithoutInfoErrTheReportGoesToStandardError) {
  runner_install s;
  install_utility(s);
  install_failing(s, true);
  s.procedure("job", "kvtexecut fails\nkvtecho never\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, FAILURE + "program detail\nsystem detail\n");
  // Standard error takes the place of info.err and gets the same report, but without the opening
  // lines, "###" and the code. The .prg detail comes before the .sys detail.
  EXPECT_EQ(r.err, FAILURE + "first failure line\nsecond line\nprogram detail\nsystem detail\n");
  EXPECT_EQ(read_file(s.zone() + "/kvterror.log"), "program detail\nsystem detail\n");
  EXPECT_FALSE(file_exists(s.zone() + "/utili.log")) << "no kvtutili without #ERRFILE";
}

// Unlike the detail files, erreur.tmp is not cleared before a program starts, so a leftover counts
// against a program that exits with 0. The kvtecho before it still runs, since the check belongs
// to started programs.
TEST(FailureFiles, AStaleErreurTmpInASharedDirectoryFailsTheFirstProgram) {
  runner_install s;
  s.program("ok", "exit 0\n");
  write_file(s.tmp() + "/erreur.tmp", "left by an earlier run");
  s.procedure("job", "kvtecho first\nkvtexecut ok\nkvtecho never\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "first \nThe following error(s) occurred in program ok\n");
  // A last line without its line end gets one, so "###" starts a line.
  EXPECT_EQ(r.err, "The following error(s) occurred in program ok\nleft by an earlier run\n");
}

TEST(ErrorFile, EachKindOfTheHeaderLine) {
  struct {
    std::string header;  // the procedure's second line
    std::vector<std::string> args;
    std::string head;  // info.err's three lines ("" when refused), $KVTZONE as @
    std::string ini;   // kvtutili's words at the start
  } cases[] = {
      {"#ERRFILE zone.inf z", {}, "0\n@/zone.inf\nz\n", "ini 0 z"},
      {"#ERRFILE zone.inf zone and more", {"x"}, "0\n@/zone.inf\nz\n", "ini 0 z"},
      {"#ERRFILE outil.inf m", {"outil3.2.inf"}, "20003\n@/outil20003.inf\nm\n", "ini 20003 m"},
      {"#ERRFILE outil.inf m", {"7"}, "7\n@/outil7.inf\nm\n", "ini 7 m"},
      {"#ERRFILE batch.inf b", {"outil3.2.inf"}, "-20003\n@/batch20003.inf\nb\n", "ini -20003 b"},
      {"#ERRFILE outil.inf m", {}, "", ""},                      // no argument
      {"#ERRFILE outil.inf m", {"outil99999999999"}, "", ""},    // a tool number beyond 32 bits
      {"#ERRFILE batch.inf b", {}, "", ""},                      // no argument
      {"#ERRFILE batch.inf b", {"none"}, "", ""},                // tool number 0
      {"#ERRFILE other.inf o", {"1"}, "", ""},                   // a kind not in the table
      {"#ERRFILE zone.inf", {}, "", ""},                         // no mode word
      {"#ERRFILE", {}, "", ""},                                  // no kind either
  };
  // An argument can choose the .inf file: "outil3.2.inf" gives 20003 and so outil20003.inf, a
  // plain "7" gives outil7.inf. For batch.inf the number is written negative, -20003, while the
  // file name keeps it without the sign. For zone.inf the number stays 0 and an argument changes
  // nothing.
  for (const auto& c : cases) {
    runner_install s;
    install_utility(s);
    s.procedure("job", "#\n" + c.header + "\nkvtecho ran\n");
    std::vector<std::string> args{"job"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = s.batch(args);
    std::string head = c.head;
    if (std::size_t at = head.find('@'); at != std::string::npos) head.replace(at, 1, s.zone());
    // A refused header ends the run before its first line, before info.err is created and before
    // the utility is called, so neither file may exist.
    if (head.empty()) {
      EXPECT_EQ(r.out, "\n incompatible toolpath \n") << c.header;
      EXPECT_EQ(r.exit_code, 3) << c.header;
      EXPECT_FALSE(file_exists(s.tmp() + "/info.err")) << c.header;
      EXPECT_FALSE(file_exists(s.zone() + "/utili.log")) << c.header;
      continue;
    }
    EXPECT_EQ(r.out, "ran \n") << c.header;
    EXPECT_EQ(r.exit_code, 0) << c.header;
    // A normal run also closes info.err, with its end code 2, although the process itself exits
    // with 0.
    EXPECT_EQ(read_file(s.tmp() + "/info.err"), head + "###\n2\n") << c.header;
    EXPECT_EQ(read_file(s.zone() + "/utili.log"), c.ini + "\n" + head + "--\nerr\n" + head + "###\n2\n--\n")
        << c.header;
  }
}

TEST(ErrorFile, OnlyTheSecondLineCountsAndEveryRunStartsWithoutOne) {
  // Three near misses: the header on the first line, the same with a "#" line after it, and the
  // header on the second line behind a blank. Each runs as an ordinary procedure, and the old
  // info.err is still deleted.
  for (const std::string& text : {std::string("#ERRFILE zone.inf z\n"), std::string("#ERRFILE zone.inf z\n#\n"),
                                  std::string("#\n #ERRFILE zone.inf z\n")}) {
    runner_install s;
    install_utility(s);
    write_file(s.tmp() + "/info.err", "from an earlier run\n");
    s.procedure("job", text + "kvtecho ran\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.out, "ran \n") << text;
    EXPECT_FALSE(file_exists(s.tmp() + "/info.err")) << text;
    EXPECT_FALSE(file_exists(s.zone() + "/utili.log")) << text;
  }
}

TEST(ErrorFile, AFailedLineIsReportedIntoInfoErr) {
  runner_install s;
  install_utility(s);
  s.procedure("job", "#\n#ERRFILE zone.inf z\nkvtexecut missing\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  std::string report = failure_report(s.tmp() + "/job.ppp", 2, "execut missing ", 17);
  EXPECT_EQ(r.out, report);
  EXPECT_EQ(read_file(s.tmp() + "/info.err"), "0\n" + s.zone() + "/zone.inf\nz\n" + report + "###\n3\n");
  EXPECT_TRUE(read_file(s.zone() + "/utili.log").ends_with("err\n0\n" + s.zone() + "/zone.inf\nz\n" + report +
                                                           "###\n3\n--\n"));
}

TEST(ErrorFile, AnInfoErrThatCannotBeCreatedEndsTheRunBeforeAnyLine) {
  runner_install s;
  install_utility(s);
  // A directory of that name makes it impossible to open info.err as a file for writing.
  std::filesystem::create_directories(s.tmp() + "/info.err");
  s.procedure("job", "#\n#ERRFILE zone.inf z\nkvtecho ran\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.out, " can't open " + s.tmp() + "/info.err\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(file_exists(s.zone() + "/utili.log"));
}

TEST(FailureFiles, ADetailFileOfAnySizeReachesTheLogWhole) {
  runner_install s;
  std::string big;
  // Lines are added until the text reaches 1,572,864 bytes (1.5 MiB), and their numbers make a
  // lost or repeated block visible in the comparison.
  for (int i = 0; big.size() < (3u << 20) / 2; i++) big += "detail line " + std::to_string(i) + "\n";
  write_file(s.path("big.sys"), big);
  s.program("fails", "echo x > \"$KVTTMPDIR/erreur.tmp\"\ncp \"" + s.path("big.sys") + "\" \"$KVTTMPDIR/kvterror.sys\"\n");
  s.procedure("job", "kvtexecut fails\n");
  // Earlier text must survive, which shows that the detail file is appended to the log and does
  // not replace it.
  write_file(s.zone() + "/kvterror.log", "earlier\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "The following error(s) occurred in program fails\n" + big);
  EXPECT_EQ(read_file(s.zone() + "/kvterror.log"), "earlier\n" + big);
}

namespace {
// The shipped text of a program ended by a signal, filled in.
std::string ended_by_signal(const std::string& program, int signal) {
  std::string text = batch_text(32);
  text.replace(text.find("%d"), 2, std::to_string(signal));
  text.replace(text.find("%s"), 2, program);
  return text + "\n";
}
}  // namespace

// A program that a signal ended failed, like one that left erreur.tmp: the
// report on the console and in info.err (or on standard error), its detail
// files, exit code 3. An exit code of 128 + n is no signal: the run goes on.
TEST(FailureFiles, AProgramEndedByASignalEndsTheRun) {
  struct {
    const char* how;  // the stand-in's last line
    int signal;       // 0: it exits by itself
  } cases[] = {
      {"kill -SEGV $$", 11}, {"kill -KILL $$", 9}, {"kill -TERM $$", 15}, {"exit 139", 0}, {"exit 0", 0},
  };
  for (const auto& c : cases) {
    for (bool errfile : {false, true}) {
      const std::string what = std::string(c.how) + (errfile ? ", #ERRFILE" : "");
      runner_install s;
      install_utility(s);
      // No core file is left in the working directory.
      s.program("killed", std::string("ulimit -c 0\nprintf 'detail\\n' > \"$KVTTMPDIR/kvterror.prg\"\n") + c.how + "\n");
      s.procedure("job", std::string(errfile ? "#\n#ERRFILE zone.inf z\n" : "") + "kvtexecut killed a\nkvtecho after\n");
      run_result r = s.batch({"job"});
      if (c.signal == 0) {
        EXPECT_EQ(r.exit_code, 0) << what;
        EXPECT_EQ(r.out, "after \n") << what;
        continue;
      }
      const std::string report = ended_by_signal("killed", c.signal);
      EXPECT_EQ(r.exit_code, 3) << what;
      EXPECT_EQ(r.out, report + "detail\n") << what;
      EXPECT_EQ(read_file(s.zone() + "/kvterror.log"), "detail\n") << what;
      if (errfile) {
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(read_file(s.tmp() + "/info.err"), "0\n" + s.zone() + "/zone.inf\nz\n" + report + "detail\n###\n3\n")
            << what;
      } else {
        EXPECT_EQ(r.err, report + "detail\n") << what;
      }
    }
  }
}

TEST(FailureFiles, AKilledProgramThatLeftErreurTmpReportsBoth) {
  runner_install s;
  s.program("killed", "echo 'what went wrong' > \"$KVTTMPDIR/erreur.tmp\"\nkill -KILL $$\n");
  s.procedure("job", "kvtexecut_exe killed\nkvtecho never\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, ended_by_signal("killed", 9) + "The following error(s) occurred in program killed\n");
  EXPECT_EQ(r.err, ended_by_signal("killed", 9) + "The following error(s) occurred in program killed\nwhat went wrong\n");
}

// The outside utility is never looked at, even when a signal ends it.
TEST(FailureFiles, AKvtutiliEndedByASignalIsIgnored) {
  runner_install s;
  s.program("kvtutili", "kill -KILL $$\n");
  s.procedure("job", "#\n#ERRFILE zone.inf z\nkvtecho ran\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "ran \n");
  EXPECT_EQ(r.err, "");
}

// A queued entry whose program a signal ended is a failed entry; with
// importance 0 the queue goes on.
TEST(FailureFiles, AQueuedEntryWhoseProgramASignalEndedFails) {
  runner_install s;
  s.program("killed", "kill -TERM $$\n");
  s.procedure("sig", "kvtexecut killed\nkvtecho never\n");
  s.procedure("ok", "kvtecho ok\n");
  write_file(s.zone() + "/kvtbatch.inf", planted_base({{"sig", 2}, {"ok", 1}}));
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(ended_by_signal("killed", 15)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
  const std::string bytes = read_file(s.zone() + "/kvtbatch.inf");
  EXPECT_EQ(batch_status_of(bytes, 1).substr(0, 1), "3");
  EXPECT_EQ(batch_status_of(bytes, 2).substr(0, 1), "2");
}

// The installation's text is never a format: its first "%s" and first "%d"
// are filled in, whatever their order, and any other '%' shows as it is.
TEST(FailureFiles, TheSignalTextIsFilledInNeverFormatted) {
  struct {
    std::string text, shown;
  } cases[] = {
      {"signal %d ended %s", "signal 9 ended killed"},
      {"%s%s %n %d%d %x", "killed%s %n 9%d %x"},
      {"no place for either", "no place for either"},
  };
  for (const auto& c : cases) {
    runner_install s;
    std::string texts;
    for (int n = 1; n <= 31; ++n) texts += batch_text(n) + "\n";
    write_file(s.home() + "/txt/kvtbatch.en", texts + c.text + "\nthe command failed\n");
    s.program("killed", "kill -KILL $$\n");
    s.procedure("job", "kvtexecut killed\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.text;
    EXPECT_EQ(r.out, c.shown + "\n") << c.text;
  }
}

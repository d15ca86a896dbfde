/*
 * Runs kvtbatch in scratch installations and checks how it starts up: usage text, options, debug
 * and timing settings, and the directory behind $TMP. A test sets the environment and writes any
 * procedure before it calls batch(), then judges the output, the exit code and files left in the
 * zone. Tests that call is_private end their procedure with KEEP_TMP, because the directory must
 * still exist when it is examined afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/runner_install.h"

namespace {

const char* const USAGE = " \n    no batch :use   kvtbatch <KAVTOR_cmd>\n";

// The value of NAME in an "env" dump, or "<unset>".
std::string env_entry(const std::string& dump, const std::string& name) {
  // The newline put in front lets the first entry match like the others and ties the name to a
  // line start, so TMPDIR would not be found inside KVTTMPDIR.
  std::string lines = "\n" + dump;
  std::size_t at = lines.find("\n" + name + "=");
  if (at == std::string::npos) return "<unset>";
  at += name.size() + 2;
  return lines.substr(at, lines.find('\n', at) - at);
}

// A procedure line that leaves a subdirectory in $TMP, so that the
// directory outlives the end of the run, which deletes its files only.
const std::string KEEP_TMP = "kvtsystem mkdir $TMP/kept\n";

// An empty path, which tmp_of returns when nothing was printed, fails the prefix test; the order
// matters too, since st is filled only once stat has succeeded.
bool is_private(const runner_install& s, const std::string& tmp) {
  struct stat st;
  return tmp.starts_with(s.root() + "/tmproot/") && ::stat(tmp.c_str(), &st) == 0 && (st.st_mode & 0777) == 0700;
}

}  // namespace

TEST(Startup, UsageWithoutAProcedure) {
  runner_install s;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-tmpauto"}, {"-kvtpause", "-tmpauto"},
                                                                 {"keybatch"}}) {
    run_result r = s.batch(args);
    EXPECT_EQ(r.out, USAGE);
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Startup, AProcedureNotFound) {
  runner_install s;
  s.procedure("job", "kvtecho x\n");
  for (const char* name : {"nosuch", "JOB"}) {
    run_result r = s.batch({name});
    EXPECT_EQ(r.out, std::string("PROCDATA undefined or \"") + name + "\" not found in PROCDATA\n");
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Startup, SettingsThatStartedProgramsSee) {
  runner_install s(false);
  s.set_env("KVTRMTMP", "0");
  // The copy is made while the run is going, because the end of the run deletes the files in its
  // private directory.
  s.program("showenv", "env > \"$KVTZONE/env.txt\"; cp \"$KVTTMPDIR/zone.pwd\" \"$KVTZONE\"\n");
  s.procedure("job", "kvtexecut showenv\n" + KEEP_TMP);
  run_result r = s.batch({"job"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string env = read_file(s.zone() + "/env.txt");
  EXPECT_EQ(env_entry(env, "KVTEXIT"), "0");
  EXPECT_EQ(env_entry(env, "MC_HOST"), "MC_PC");
  EXPECT_EQ(env_entry(env, "OS_HOST"), "OS_UNIX");
  EXPECT_EQ(env_entry(env, "TMPAUTO"), "on");
  // A KVTRMTMP of 0 reaches started programs as a single space, still defined, which env_entry
  // keeps apart from an absent variable.
  EXPECT_EQ(env_entry(env, "KVTRMTMP"), " ");
  EXPECT_EQ(env_entry(env, "KVTPAUSE"), "<unset>");
  std::string tmp = env_entry(env, "KVTTMPDIR");
  EXPECT_TRUE(is_private(s, tmp)) << tmp;
  EXPECT_EQ(read_file(s.zone() + "/zone.pwd"), s.work());
}

TEST(Startup, OptionsStandAnywhere) {
  runner_install s;
  s.set_env("KVTTIME", "on");
  s.procedure("job", "kvtecho [%1] [%2] [%3] %KVTPAUSE% %TMPAUTO%\n");
  // Options are taken out before parameters are numbered, so a and b become %1 and %2, while the
  // timing header still quotes the whole command line.
  run_result r = s.batch({"-kvtpause", "job", "a", "-tmpauto", "b"});
  EXPECT_EQ(r.out, "[a] [b] [] 1 on \n\n###   -kvtpause job a -tmpauto b    ###\n"
                   "***    0.00 %       0.0 s     1 call  <CPU>\n<...> ");
  EXPECT_EQ(r.exit_code, 0);
  std::string clk = read_file(s.zone() + "/kvttime.clk");
  EXPECT_TRUE(clk.starts_with("###   -kvtpause job a -tmpauto b    ###\n")) << clk;
}

TEST(Startup, DebugLevels) {
  // The leading number counts: 2x acts as 2, and abc like the empty value. Even -1 gives reports,
  // but prompts belong to 2 alone and library traces to 3 alone, so the levels do not simply add
  // up. The number beyond 32 bits gives the same results as 1.
  struct {
    const char* value;
    bool reports, tmp_line, traces, prompts, library_traces;
  } cases[] = {
      {"", false, false, false, false, false},     {"abc", false, false, false, false, false},
      {"-1", true, false, false, false, false},     {"1", true, true, true, false, false},
      {"2x", true, true, true, true, false},        {"3", true, true, true, false, true},
      {"99999999999", true, true, true, false, false},
  };
  for (const auto& c : cases) {
    runner_install s;
    s.set_env("KVTDEBUG", c.value);
    s.procedure("job", "kvtecho x\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.out.find("\n  TMPAUTO : ((null)) ") != std::string::npos, c.reports)
        << c.value << "\n" << r.out;
    EXPECT_EQ(r.out.find("\n TMP: " + s.tmp() + " \n") != std::string::npos, c.tmp_line) << c.value;
    EXPECT_EQ(r.out.find("P:1: kvtecho x\nI:2: echo x \n") != std::string::npos, c.traces) << c.value;
    EXPECT_EQ(r.out.find("<...> ") != std::string::npos, c.prompts) << c.value;
    EXPECT_EQ(r.out.find("SEARCHING for 'job.prc'") != std::string::npos, c.library_traces) << c.value;
    EXPECT_EQ(r.exit_code, 0) << c.value;
  }
}

TEST(Startup, TimingIsOnForOnAndONOnly) {
  for (const char* value : {"on", "ON", "On", "yes"}) {
    // A fresh installation for each value, as a kvttime.clk left by "on" would make later values
    // seem to turn timing on.
    runner_install s;
    s.set_env("KVTTIME", value);
    s.procedure("job", "kvtecho x\n");
    run_result r = s.batch({"job", "arg"});
    bool on = std::string(value) == "on" || std::string(value) == "ON";
    EXPECT_EQ(file_exists(s.zone() + "/kvttime.clk"), on) << value;
    if (on) {
      EXPECT_TRUE(read_file(s.zone() + "/kvttime.clk").starts_with("###   job arg    ###\n"));
    }
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(Startup, ATimingFileThatCannotBeWrittenTurnsTimingOff) {
  runner_install s;
  s.set_env("KVTTIME", "on");
  // A directory in the file's place makes opening it for writing fail whatever the user's
  // permissions, even for root.
  std::filesystem::create_directories(s.zone() + "/kvttime.clk");
  s.procedure("job", "kvtecho x\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.out, "x \n");
  EXPECT_NE(r.err.find(s.zone() + "/kvttime.clk"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Startup, WhenARunGetsAPrivateDirectory) {
  // KVTRMTMP=yes keeps the shared directory, 0 does not, and #TMPAUTO overrides even KVTRMTMP=no.
  // #ERRFILE also keeps it, unless -tmpauto is given or TMPAUTO is defined: the value "no" still
  // brings a private directory.
  struct {
    const char* name;
    std::string header;  // second line of the procedure
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool private_dir;
  } cases[] = {
      {"an ordinary procedure", "# none", {"job"}, {}, true},
      {"KVTRMTMP defined", "# none", {"job"}, {{"KVTRMTMP", "yes"}}, false},
      {"KVTRMTMP 0 counts as undefined", "# none", {"job"}, {{"KVTRMTMP", "0"}}, true},
      {"#ERRFILE", "#ERRFILE zone.inf z", {"job"}, {}, false},
      {"#ERRFILE with an option first", "#ERRFILE zone.inf z", {"-kvtpause", "job"}, {}, false},
      {"#ERRFILE and -tmpauto", "#ERRFILE zone.inf z", {"job", "-tmpauto"}, {}, true},
      {"#ERRFILE and TMPAUTO=no", "#ERRFILE zone.inf z", {"job"}, {{"TMPAUTO", "no"}}, true},
      {"#TMPAUTO despite KVTRMTMP", "#TMPAUTO", {"job"}, {{"KVTRMTMP", "no"}}, true},
  };
  for (const auto& c : cases) {
    runner_install s(false);
    s.set_env("KVTTMPDIR", s.tmp());
    for (const auto& [k, v] : c.env) s.set_env(k, v);
    s.procedure("job", "#\n" + c.header + "\nkvtecho TMP=$TMP\n" + KEEP_TMP);
    run_result r = s.batch(c.args, "\n");
    std::string tmp = tmp_of(r);
    EXPECT_EQ(is_private(s, tmp), c.private_dir) << c.name << ": " << tmp;
    if (!c.private_dir) {
      EXPECT_EQ(tmp, s.tmp()) << c.name;
    }
  }
}

TEST(Startup, TenRunnersAtOnceEachGetTheirOwnDirectory) {
  runner_install s(false);
  // Each run uses the same file name under $TMP, so two runs sharing a directory could copy out
  // each other's number.
  s.procedure("job", "kvtecho TMP=$TMP\nkvtcreate $TMP/mine.txt %1\nkvtconcat $TMP/mine.txt $KVTZONE/mine%1.txt\n" +
                         KEEP_TMP);
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  std::vector<run_result> results(10);
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; i++)
    threads.emplace_back([&, i] { results[i] = s.batch({"job", std::to_string(i)}); });
  for (auto& t : threads) t.join();
  std::set<std::string> dirs;
  for (int i = 0; i < 10; i++) {
    std::string tmp = tmp_of(results[i]);
    EXPECT_EQ(results[i].exit_code, 0);
    EXPECT_TRUE(is_private(s, tmp)) << tmp;
    EXPECT_EQ(read_file(s.zone() + "/mine" + std::to_string(i) + ".txt"), std::to_string(i) + "\n");
    dirs.insert(tmp);
  }
  EXPECT_EQ(dirs.size(), 10u);
  EXPECT_FALSE(file_exists(s.zone() + "/lock.rep"));
}

TEST(Startup, APrivateDirectoryThatCannotBeMade) {
  // KVTTMP undefined: its placeholder is never taken for a directory.
  runner_install s(false);
  s.set_env("KVTTMPDIR", s.tmp());
  s.unset_env("KVTTMP");
  s.procedure("job", "kvtecho TMP=$TMP\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.out, "\n can't create  tmp directory \nTMP=" + s.tmp() + " \n");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> left;
  // A directory made from the placeholder would be relative and so would turn up in the work
  // directory, which must stay empty.
  for (const auto& e : std::filesystem::directory_iterator(s.work())) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();

  // KVTTMP naming a file: no directory can be made in it.
  write_file(s.path("plain"), "x");
  s.set_env("KVTTMP", s.path("plain"));
  r = s.batch({"job"});
  EXPECT_EQ(r.out, "\n can't create  tmp directory \nTMP=" + s.tmp() + " \n");
}

TEST(Startup, LongCommandLines) {
  runner_install s;
  // Only one digit is read after the percent sign: %40 is parameter 4, the letter d thirty times,
  // then a literal 0. The arguments total 1200 characters.
  s.procedure("job", "kvtecho %40\n");
  std::vector<std::string> args{"job"};
  for (int i = 0; i < 40; i++) args.push_back(std::string(30, static_cast<char>('a' + i % 26)));
  run_result r = s.batch(args);
  EXPECT_EQ(r.out, std::string(30, 'd') + "0 \n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Startup, KvtrmtmpZeroIsReportedThenCountsAsUndefined) {
  runner_install s(false);
  // Level -1 gives the reports without the line traces, which would break up the expected text.
  // The first report shows the settings as found, the second as settled.
  s.set_env("KVTDEBUG", "-1");
  s.set_env("KVTRMTMP", "0");
  s.procedure("job", "kvtecho TMP=$TMP\n" + KEEP_TMP);
  run_result r = s.batch({"job"});
  EXPECT_TRUE(r.out.starts_with("\n  TMPAUTO : ((null)) \n KVTRMTMP : (0) \n\n  TMPAUTO : (on) \n"
                                " KVTRMTMP : ((null)) \nTMP="))
      << r.out;
  EXPECT_TRUE(is_private(s, tmp_of(r)));
}

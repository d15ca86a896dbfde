/*
 * Runs procedures in scratch installations and checks how the runner starts programs and builds
 * the command file job.ppp. Most tests plant programs and a procedure, run it as a batch and
 * compare its output with text worked out beforehand. The environment test instead replays the
 * same changes through the C library in a child process. The last test calls preproc_file directly
 * in a child, with the write hook replaced.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/kvterr.h"
#include "platform/io_hooks.h"
#include "runner/preproc.h"
#include "tests/runner/runner_install.h"

TEST(Programs, AProgramGetsItsWordsAndItsExitStatusIsNotLookedAt) {
  runner_install s;
  s.program("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; exit 7\n");
  // Each word brings its own leading blank, so the command reads "args w1 w2 ... w25" and the
  // program prints "[w1][w2]...[w25]".
  std::string words;
  for (int i = 1; i <= 25; i++) words += " w" + std::to_string(i);
  s.procedure("job", "kvtexecut args" + words + "\nkvtexecut_exe args $KVTZONE\nkvtecho after\n");
  run_result r = s.batch({"job"});
  std::string expected;
  for (int i = 1; i <= 25; i++) expected += "[w" + std::to_string(i) + "]";
  // The program ends with 7 both times, yet the line after it is still run and the run ends with
  // 0. The blank after "after" is printed by the echo command itself.
  EXPECT_EQ(r.out, expected + "\n[" + s.zone() + "]\nafter \n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Programs, StartsThatFail) {
  runner_install s;
  s.program("noexec", "exit 0\n");
  ::chmod((s.exe() + "/noexec").c_str(), 0644);
  // The file is made executable below so that the start fails on its content and not on its
  // permission, which is the case of noexec.
  write_file(s.exe() + "/nobang", "echo never\n");
  ::chmod((s.exe() + "/nobang").c_str(), 0755);
  std::filesystem::create_directories(s.exe() + "/adir");
  s.program("lower", "echo never\n");
  struct {
    std::string program;
    int status;
  } cases[] = {
      {"missing", 17},  // not on the EXE path
      {std::string(400, 'p'), 17},  // a name the search cannot take: never a half-made path
      {"noexec", 11},   // permission denied
      {"nobang", 15},   // a script without "#!" cannot be started
      {"adir", 11},     // a directory named like the program
      {"LOWER", 13},    // found without regard to case, started by its name as written
  };
  for (const auto& c : cases) {
    // The echo would add "never" to the output if the run went on after the failed start, and the
    // exact comparison would then fail.
    s.procedure("job", "kvtexecut " + c.program + " x\nkvtecho never\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.program;
    EXPECT_EQ(r.out, failure_report(s.tmp() + "/job.ppp", 2, "execut " + c.program + " x ", c.status)) << c.program;
  }
  s.plant_command_file("bare", "execut\n");
  EXPECT_TRUE(s.batch({"bare"}).out.ends_with(batch_text(21) + "\n"));
}

namespace {

// What the C library's setenv and unsetenv leave after the changes (a name
// and its value, or a name alone to remove it), from the environment of
// the lines given: one "NAME=VALUE" a line, in order.
std::string library_environment(const std::string& start,
                                const std::vector<std::pair<std::string, const char*>>& changes) {
  // The child keeps clearenv away from the environment of the test process.
  return run_in_child([&] {
    ::clearenv();
    std::size_t at = 0;
    for (std::size_t end; (end = start.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string entry = start.substr(at, end - at);
      // Only the first '=' separates name and value, so a value may hold others: "A=b=c" gives A
      // and "b=c".
      std::size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    for (const auto& [name, value] : changes) {
      if (value)
        ::setenv(name.c_str(), value, 1);
      else
        ::unsetenv(name.c_str());
    }
    // Entries are printed in the order of environ, so comparing the texts checks the order of the
    // variables as well as their values.
    for (char** e = environ; *e; ++e) std::printf("%s\n", *e);
  }).out;
}

}  // namespace

TEST(Programs, AStartedProgramSeesTheEnvironmentTheCLibraryWouldHaveLeft) {
  runner_install s;
  std::filesystem::create_symlink("/usr/bin/env", s.exe() + "/showenv");
  const std::string longer(80, 'l');
  // Set, changed longer and shorter, removed and set again: the program
  // started after each group sees the variables in the C library's order.
  std::vector<std::vector<std::pair<std::string, const char*>>> groups = {
      {{"ALPHA", "1"}, {"BETA", "2"}, {"GAMMA", "3"}},
      {{"ALPHA", longer.c_str()}, {"BETA", nullptr}, {"KVTEXIT", "5"}, {"DELTA", "4"}},
      {{"BETA", "22"}, {"ALPHA", "1"}, {"GAMMA", nullptr}, {"GAMMA", "33"}, {"DELTA", "44"}},
  };
  // This first listing, taken before any change, is the start from which the C library's result is
  // computed.
  std::string body = "kvtexecut showenv\nkvtecho ----\n";
  for (const auto& group : groups) {
    // A kvtset with a name and no value removes the variable, as unsetenv does in the replay.
    for (const auto& [name, value] : group) body += "kvtset " + name + (value ? " " + std::string(value) : "") + "\n";
    body += "kvtexecut showenv\nkvtecho ----\n";
  }
  s.procedure("job", body);
  run_result r = s.batch({"job"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> seen;
  // The separator is six characters, "----", the blank that echo adds and the newline, hence the
  // step of 6.
  for (std::size_t at = 0, end; (end = r.out.find("---- \n", at)) != std::string::npos; at = end + 6)
    seen.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(seen.size(), groups.size() + 1) << r.out;
  std::vector<std::pair<std::string, const char*>> changes;
  for (std::size_t i = 0; i < groups.size(); i++) {
    // Changes pile up because the run keeps its environment from group to group: listing 2 is
    // compared with groups 0 and 1 replayed from listing 0.
    changes.insert(changes.end(), groups[i].begin(), groups[i].end());
    EXPECT_EQ(seen[i + 1], library_environment(seen[0], changes)) << "after group " << i + 1;
  }
}

TEST(Programs, ThePathIsShownAtAPositiveLevel) {
  runner_install s;
  s.set_env("KVTDEBUG", "1");
  s.program("prog", "echo ran\n");
  s.procedure("job", "kvtexecut prog\n");
  run_result r = s.batch({"job"});
  EXPECT_NE(r.out.find("I:2: execut prog \n### " + s.exe() + "/prog ###\nran\n"), std::string::npos) << r.out;
}

TEST(Programs, RunnersSharingTmpRebuildAStaleCommandFileSafely) {
  runner_install s;
  std::string body, expected;
  for (int i = 1; i <= 150; i++) {
    body += "kvtecho line " + std::to_string(i) + "\n";
    expected += "line " + std::to_string(i) + " \n";
  }
  std::string prc = s.procedure("job", body);
  for (int round = 0; round < 20; round++) {
    write_file(prc, body);  // a new modification time: the command file is stale
    std::vector<run_result> results(8);
    std::vector<std::thread> threads;
    // The results have their full size before the threads start, and each thread writes only its
    // own element, so no lock is needed.
    for (int i = 0; i < 8; i++) threads.emplace_back([&, i] { results[i] = s.batch({"job"}); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) ASSERT_EQ(r.out, expected) << "round " << round;
  }
  std::string ppp = read_file(s.tmp() + "/job.ppp");
  // The procedure's kvtecho stands as echo in the command file, and the closing label shows that
  // the file was written to its end.
  EXPECT_TRUE(ppp.ends_with("echo line 150\n:fin_proc_kvt\n"));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.tmp())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"job.ppp", "zone.pwd"})) << "no temporary left behind";
}

namespace {
// Fails as write does on a full disk: -1 with errno set, and nothing written.
ssize_t disk_full(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
}  // namespace

TEST(Programs, ACommandFileThatCannotBeWrittenIsNeverLeftBehind) {
  runner_install s;
  std::string prc = s.procedure("job", "kvtecho x\n");
  std::string ppp = s.tmp() + "/job.ppp";
  // With an old command file in place, its absence at the end shows that it was removed, not
  // merely that none was created.
  write_file(ppp, ":OS_UNIX\nold\n");
  run_result r = run_in_child([&] {
    s.enter();
    set_quiet(1);
    // The hook is replaced in the child only, so the test process keeps its own write.
    plat_io.write = disk_full;
    preproc_file(prc.c_str(), ppp.c_str(), 0, 0);
  });
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, failure_report(ppp, 0, "", 13));
  EXPECT_FALSE(file_exists(ppp));
  EXPECT_TRUE(std::filesystem::is_empty(s.tmp()));
}

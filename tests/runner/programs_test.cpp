/*
 * Runs procedures that start external programs, and checks the words the programs receive, the
 * report of a start that fails and what is shown before a start. The later tests turn to the
 * command file job.ppp, which is rebuilt when the procedure is newer: runners rebuilding it at
 * once must each execute all of its lines, and a failed write must leave no file. Small scripts
 * planted on the EXE path serve as the programs.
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
  // Brackets around each argument would show a word that was split, joined or dropped. The status
  // 7 must neither stop the later lines nor become the status of the run.
  s.program("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; exit 7\n");
  std::string words;
  for (int i = 1; i <= 25; i++) words += " w" + std::to_string(i);
  // The script does not expand its arguments again, so a zone path in its output means that
  // $KVTZONE was replaced before the start.
  s.procedure("job", "kvtexecut args" + words + "\nkvtexecut_exe args $KVTZONE\nkvtecho after\n");
  run_result r = s.batch({"job"});
  std::string expected;
  for (int i = 1; i <= 25; i++) expected += "[w" + std::to_string(i) + "]";
  EXPECT_EQ(r.out, expected + "\n[" + s.zone() + "]\nafter \n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Programs, StartsThatFail) {
  runner_install s;
  s.program("noexec", "exit 0\n");
  ::chmod((s.exe() + "/noexec").c_str(), 0644);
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
    s.procedure("job", "kvtexecut " + c.program + " x\nkvtecho never\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.program;
    EXPECT_EQ(r.out, failure_report(s.tmp() + "/job.ppp", 2, "execut " + c.program + " x ", c.status)) << c.program;
  }
  // Planted as a command file, so execut without a program name reaches the runner directly.
  // Message text 21 must close the output.
  s.plant_command_file("bare", "execut\n");
  EXPECT_TRUE(s.batch({"bare"}).out.ends_with(batch_text(21) + "\n"));
}

TEST(Programs, ThePathIsShownAtAPositiveLevel) {
  runner_install s;
  s.set_env("KVTDEBUG", "1");
  s.program("prog", "echo ran\n");
  s.procedure("job", "kvtexecut prog\n");
  run_result r = s.batch({"job"});
  // The order is part of the check: the runner's own lines have to be written out before the
  // program starts, or "ran" could come ahead of them.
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
    // Sized before the threads start, so each one writes its own slot without a lock, and the
    // slots are read only after the joins.
    std::vector<run_result> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) threads.emplace_back([&, i] { results[i] = s.batch({"job"}); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) ASSERT_EQ(r.out, expected) << "round " << round;
  }
  std::string ppp = read_file(s.tmp() + "/job.ppp");
  EXPECT_TRUE(ppp.ends_with("echo line 150\n:fin_proc_kvt\n"));
  // Anything beyond these two names would be a temporary that some runner failed to rename or
  // remove.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.tmp())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"job.ppp", "zone.pwd"})) << "no temporary left behind";
}

namespace {
// Fails as a POSIX write does on a full disk, with -1 and errno set.
ssize_t disk_full(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
}  // namespace

TEST(Programs, ACommandFileThatCannotBeWrittenIsNeverLeftBehind) {
  runner_install s;
  std::string prc = s.procedure("job", "kvtecho x\n");
  std::string ppp = s.tmp() + "/job.ppp";
  // An old command file is in place beforehand, so the test also shows that a failed rebuild does
  // not leave the previous version to be run.
  write_file(ppp, ":OS_UNIX\nold\n");
  run_result r = run_in_child([&] {
    s.enter();
    set_quiet(1);
    plat_io.write = disk_full;
    preproc_file(prc.c_str(), ppp.c_str(), 0, 0);
  });
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, failure_report(ppp, 0, "", 13));
  EXPECT_FALSE(file_exists(ppp));
  EXPECT_TRUE(std::filesystem::is_empty(s.tmp()));
}

// The batch queue through the real program: the order of runs, the
// entries it passes over, failures and the rule after them, "keybatch n",
// each entry a whole run of its own, and several runners on one queue.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/io_hooks.h"
#include "platform/process.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "tests/runner/batch_files.h"
#include "tests/runner/runner_install.h"
#include "tests/support/link_fault.h"

namespace {
const std::string JUMP0 = "\n jump: 0 \n";
const std::string JUMP1 = "\n jump: -1 \n";

std::string finished(int key) { return "\n processus " + std::to_string(key) + " deja calcule \n"; }
std::string running(int key) { return "\n processus " + std::to_string(key) + " en cours de calcul \n"; }
std::string failed(int key) { return "\n processus " + std::to_string(key) + " avec une erreur \n"; }
const std::string RELEASED = "\n enregistement non libre \n";

struct BatchQueue : ::testing::Test {
  runner_install s;
  std::string base = s.zone() + "/kvtbatch.inf";
  std::string log = s.zone() + "/runs.log";

  void SetUp() override {
    // The stand-in procedure: its first argument goes to the zone's log.
    s.procedure("job", "kvtsystem echo %1 >> " + log + "\n");
    s.procedure("fail", "kvtsystem echo %1 >> " + log + "\nkvtsystem exit 3\nkvtecho never\n");
    s.procedure("halt", "kvtsystem echo %1 >> " + log + "\nkvtstop\n");
  }
  void plant(const std::vector<planted_entry>& entries) { write_file(base, planted_base(entries)); }
  std::string runs() const { return file_exists(log) ? read_file(log) : ""; }
  std::string status(int key) const { return batch_status_of(read_file(base), key).substr(0, 1); }
};

TEST_F(BatchQueue, NothingToRun) {
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.out, JUMP0);
  EXPECT_EQ(r.exit_code, 0);
  // Finished, running, failed and released entries each say why, in order.
  plant({{"job 1", 0, 0, 2}, {"job 2", 0, 0, 0}, {"job 3", 0, 0, 3}, {"job 4", 0, 0, 1, 1}, {"job 5", -1}});
  const std::string before = read_file(base);
  r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.out, JUMP0 + finished(1) + running(2) + failed(3) + RELEASED);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(runs(), "");
  EXPECT_EQ(read_file(base), before);
}

TEST_F(BatchQueue, HighestPriorityFirstTheLowestKeyAmongEquals) {
  plant({{"job 1", 5}, {"job 2", 7}, {"job 3", 5}, {"job 4", -1}, {"job 5", 5, 0, 2}});
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(runs(), "2\n1\n3\n");
  for (int k : {1, 2, 3}) EXPECT_EQ(status(k), "2") << k;
  EXPECT_EQ(status(4), "1");
  // Every choice tells about the entries it passed over.
  EXPECT_EQ(r.out, JUMP0 + finished(5) + finished(2) + finished(5) + finished(1) + finished(2) + finished(5) +
                       finished(1) + finished(2) + finished(3) + finished(5));
  // Start and heartbeat times come from the batch clock.
  const std::string st = batch_status_of(read_file(base), 2);
  EXPECT_NE(st, "2 100 100 0");
}

TEST_F(BatchQueue, AFailedEntryThatIsNotImportantLetsTheQueueGoOn) {
  plant({{"fail 1", 9}, {"halt 2", 8}, {"nothere x", 7}, {"job 4", 6}, {"j a b c d e f g h", 5}, {"job", 4}});
  s.procedure("j", "kvtsystem echo %1 >> " + log + "\n");
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The failing line stopped entry 1; the stop ended entry 2; entry 3's
  // procedure does not exist; entry 5 has nine words; entry 6 runs job
  // without arguments.
  EXPECT_EQ(runs(), "1\n2\n4\n\n");
  for (int k : {1, 2, 3, 5}) EXPECT_EQ(status(k), "3") << k;
  for (int k : {4, 6}) EXPECT_EQ(status(k), "2") << k;
  EXPECT_NE(r.out.find("PROCDATA non defini ou nothere non trouve dans PROCDATA\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("entry 5 is not run"), std::string::npos) << r.err;
  // A jump line for each failed run that came back to the queue.
  std::size_t jumps = 0;
  for (std::size_t at = 0; (at = r.out.find(JUMP1, at)) != std::string::npos; at += JUMP1.size()) ++jumps;
  EXPECT_EQ(jumps, 2u);
}

// After a failed run the queue goes on when the entry's importance is 0
// and ends the runner (exit code 3, the others left waiting) when it is
// not; the same whether a procedure line failed or a signal ended the run.
TEST_F(BatchQueue, TheRuleAfterAFailedRun) {
  // $$ is a plain '$' for the runner: the shell kills the entry's process.
  s.procedure("killed", "kvtsystem echo %1 >> " + log + "\nkvtsystem kill -9 $$PPID\nkvtecho never\n");
  for (const char* proc : {"fail", "killed"}) {
    std::filesystem::remove(log);
    const std::string p = proc;
    plant({{p + " 1", 9}, {"job 2", 8}, {p + " 3", 7, 1}, {"job 4"}});
    run_result r = s.batch({"keybatch", "-2"});
    EXPECT_EQ(r.exit_code, 3) << proc;
    EXPECT_EQ(runs(), "1\n2\n3\n") << proc;
    EXPECT_EQ(status(1) + status(2) + status(3) + status(4), "3231") << proc;
    EXPECT_EQ(r.out.find(JUMP1), r.out.rfind(JUMP1)) << proc;
    EXPECT_NE(r.out.find(JUMP1), std::string::npos) << proc;
    EXPECT_EQ(r.out.find("never"), std::string::npos) << proc;
  }
}

TEST_F(BatchQueue, AnIncompatibleToolpathFailsTheEntry) {
  s.procedure("badkind", "#\n#ERRFILE nothing.inf x\nkvtsystem echo %1 >> " + log + "\n");
  plant({{"badkind 1", 1}, {"job 2"}});
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n incompatible toolpath \n"), std::string::npos) << r.out;
  EXPECT_EQ(runs(), "2\n");
  EXPECT_EQ(status(1), "3");
  EXPECT_EQ(status(2), "2");
}

TEST_F(BatchQueue, AMissingMessageFileFailsTheEntry) {
  std::filesystem::remove(s.home() + "/txt/kvtbatch.en");
  plant({{"fail 1", 1}, {"job 2"}});
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(runs(), "1\n2\n");
  EXPECT_EQ(status(1), "3");
  EXPECT_EQ(status(2), "2");
}

// The heartbeat moves after each program the entry starts: a program that
// runs after a pause of more than a second sees it in the base.
TEST_F(BatchQueue, TheHeartbeatFollowsThePrograms) {
  s.program("pause", "sleep 1.2\n");
  s.program("snap", "cp \"$KVTZONE/kvtbatch.inf\" \"$KVTZONE/snap.inf\"\n");
  s.procedure("beats", "kvtexecut pause\nkvtexecut snap\n");
  plant({{"beats"}});
  run_result r = s.batch({"keybatch", "-2"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string seen = batch_status_of(read_file(s.zone() + "/snap.inf"), 1);
  int status = -1, start = 0, beat = 0, released = -1;
  ASSERT_EQ(std::sscanf(seen.c_str(), "%d %d %d %d", &status, &start, &beat, &released), 4) << seen;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(released, 0);
  EXPECT_GE(beat - start, 1) << seen;
}

TEST_F(BatchQueue, KeybatchRunsOneEntry) {
  plant({{"job 1"}, {"job 2", 0, 0, 1, 1}, {"job 3", 0, 0, 2}, {"fail 4"}});
  struct key_case {
    const char* key;
    std::string out;
    int exit_code;
    std::string runs;
  } cases[] = {
      {"1", "", 0, "1\n"},
      {"1", finished(1), 0, "1\n"},
      {"2", RELEASED, 0, "1\n"},
      {"3", finished(3), 0, "1\n"},
      {"5", "\n la cle n'existe pas\n", 0, "1\n"},
      {"-7", "\n la cle n'existe pas\n", 0, "1\n"},
      {"4", "", 3, "1\n4\n"},
  };
  for (const auto& c : cases) {
    run_result r = s.batch({"keybatch", c.key});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.key << r.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.out, c.out) << c.key;
    }
    EXPECT_EQ(runs(), c.runs) << c.key;
  }
  EXPECT_EQ(status(1), "2");
  EXPECT_EQ(status(2), "1");
  EXPECT_EQ(status(4), "3");
}

// Entry 1 changes its directory and sets variables; entry 2 must start
// like entry 1 did: the start directory, KVTEXIT 0, the variable unset, a
// private $TMP of its own with its zone.pwd; and both entries time.
TEST(BatchQueueRuns, EachEntryIsAWholeRunOfItsOwn) {
  runner_install s(false);
  s.set_env("KVTTIME", "on");
  const std::string show = "kvtecho [%1] exit=%KVTEXIT% mine=[%MINE%] tmp=$TMP\n"
                           "kvtsystem pwd >> " + s.zone() + "/pwd.log\n"
                           "kvtsystem cat $TMP/zone.pwd >> " + s.zone() + "/zonepwd.log\n"
                           "kvtsystem echo >> " + s.zone() + "/zonepwd.log\n";
  s.procedure("first", show + "kvtcd ..\nkvtset MINE set\nkvtset KVTEXIT 5\n");
  s.procedure("second", show);
  write_file(s.zone() + "/kvtbatch.inf", planted_base({{"first a", 2}, {"second b", 1}}));
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(s.zone() + "/pwd.log"), s.work() + "\n" + s.work() + "\n");
  EXPECT_EQ(read_file(s.zone() + "/zonepwd.log"), s.work() + "\n" + s.work() + "\n");
  std::vector<std::string> tmps;
  for (std::size_t at = 0; (at = r.out.find("tmp=", at)) != std::string::npos; at += 4)
    tmps.push_back(r.out.substr(at + 4, r.out.find(' ', at + 4) - at - 4));
  ASSERT_EQ(tmps.size(), 2u) << r.out;
  EXPECT_NE(tmps[0], tmps[1]);
  for (const auto& t : tmps) {
    EXPECT_TRUE(t.starts_with(s.root() + "/tmproot/")) << t;
    EXPECT_FALSE(file_exists(t)) << t;  // removed by the entry's end of run
  }
  EXPECT_NE(r.out.find("[a] exit=0 mine=[] "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[b] exit=0 mine=[] "), std::string::npos) << r.out;
  // The last entry's timing file, whole.
  const std::string clk = read_file(s.zone() + "/kvttime.clk");
  EXPECT_TRUE(clk.starts_with("###   second b    ###\n")) << clk;
  EXPECT_EQ(batch_status_of(read_file(s.zone() + "/kvtbatch.inf"), 1).substr(0, 1), "2");
  EXPECT_EQ(batch_status_of(read_file(s.zone() + "/kvtbatch.inf"), 2).substr(0, 1), "2");
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

const std::string PAUSE = "<...> ";

// With KVTPAUSE defined, a failed entry of a served queue never waits for
// the user: the runner pauses once, at its own end, whether the queue went
// on to its end or stopped at an important entry; "keybatch n" and a plain
// run pause once too.
TEST_F(BatchQueue, OnlyTheEndOfTheRunnerPauses) {
  s.set_env("KVTPAUSE", "1");
  s.procedure("plain", "kvtecho plain\n");
  struct {
    const char* what;
    std::vector<planted_entry> entries;
    std::vector<std::string> args;
    int exit_code;
    std::string runs;
  } cases[] = {
      {"a failed entry of importance 0", {{"fail 1", 9}, {"halt 2", 8}, {"job 3", 7}}, {"keybatch", "-2"}, 0,
       "1\n2\n3\n"},
      {"an important entry that fails", {{"fail 1", 9, 1}, {"job 2"}}, {"keybatch", "-2"}, 3, "1\n"},
      {"keybatch n that fails", {{"fail 1"}}, {"keybatch", "1"}, 3, "1\n"},
      {"keybatch n", {{"job 1"}}, {"keybatch", "1"}, 0, "1\n"},
      {"a plain run", {}, {"plain"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    plant(c.entries);
    // An answer for every pause there might be: each one read shows.
    run_result r = s.batch(c.args, "\n\n\n\n");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    EXPECT_EQ(runs(), c.runs) << c.what;
    EXPECT_EQ(count_of(r.out, PAUSE), 1u) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with(PAUSE)) << c.what << "\n" << r.out;
  }
}

// An entry whose procedure is not found is failed, and nothing of an end
// of run happens for it: the shared $TMP keeps the earlier entry's failure
// files, info.err gets no second end code, kvtutili no second "err".
TEST_F(BatchQueue, AnEntryNotFoundTouchesNothingOfASharedTmp) {
  s.set_env("KVTRMTMP", "keep");
  s.program("kvtutili", "echo \"$*\" >> \"$KVTZONE/utili.log\"\n");
  s.program("fails", "echo failure > \"$KVTTMPDIR/erreur.tmp\"\n");
  s.procedure("errs", "#\n#ERRFILE zone.inf z\nkvtexecut fails\n");
  plant({{"errs 1", 9}, {"nothere x", 8}});
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PROCDATA non defini ou nothere non trouve dans PROCDATA\n"), std::string::npos) << r.out;
  EXPECT_EQ(status(1) + status(2), "33");
  const std::string info = "0\n" + s.zone() + "/zone.inf\nz\nThe following error(s) occurred in program fails\n"
                           "failure\n###\n3\n";
  EXPECT_EQ(read_file(s.tmp() + "/info.err"), info);
  EXPECT_EQ(read_file(s.tmp() + "/erreur.tmp"), "failure\n");
  EXPECT_EQ(read_file(s.zone() + "/utili.log"), "ini 0 z\nerr\n");
}

// Every way a session ends leaves no private directory under $KVTTMP: the
// menu, a serving runner, "keybatch n", an entry not found, the usage
// text, a procedure not found.
TEST(BatchQueueRuns, SessionsRemoveThePrivateDirectoriesTheyMade) {
  struct {
    const char* what;
    std::vector<planted_entry> entries;  // none: no batch base
    std::vector<std::string> args;
    std::string input;
    int exit_code;
  } cases[] = {
      {"the menu left by choice", {}, {"keybatch", "0"}, "0\n", 3},
      {"the menu at the end of input", {}, {"keybatch", "0"}, "", 3},
      {"the menu left by a word without digits", {}, {"keybatch", "0"}, "abc\n", 3},
      {"the menu after an entry was added", {}, {"keybatch", "0"}, "7\njob 1\n0\n0\n", 3},
      {"serving a zone without a base", {}, {"keybatch", "-2"}, "", 0},
      {"serving a queue to its end", {{"job 1"}, {"nothere 2"}, {"fail 3"}}, {"keybatch", "-2"}, "", 0},
      {"serving stopped by an important entry", {{"fail 1", 0, 1}, {"job 2"}}, {"keybatch", "-2"}, "", 3},
      {"keybatch n", {{"job 1"}}, {"keybatch", "1"}, "", 0},
      {"keybatch n that fails", {{"fail 1"}}, {"keybatch", "1"}, "", 3},
      {"keybatch n whose procedure is not found", {{"nothere 1"}}, {"keybatch", "1"}, "", 0},
      {"keybatch n of a key that does not exist", {{"job 1"}}, {"keybatch", "7"}, "", 0},
      {"keybatch n of an entry that has run", {{"job 1", 0, 0, 2}}, {"keybatch", "1"}, "", 0},
      {"the usage text", {}, {}, "", 0},
      {"a procedure not found", {}, {"nothere"}, "", 0},
  };
  for (const auto& c : cases) {
    runner_install s(false);
    const std::string log = s.zone() + "/runs.log";
    s.procedure("job", "kvtsystem echo %1 >> " + log + "\n");
    s.procedure("fail", "kvtsystem echo %1 >> " + log + "\nkvtsystem exit 3\n");
    if (!c.entries.empty()) write_file(s.zone() + "/kvtbatch.inf", planted_base(c.entries));
    run_result r = s.batch(c.args, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
    const std::string parent = s.root() + "/tmproot";
    std::vector<std::string> left;
    if (file_exists(parent))
      for (const auto& e : std::filesystem::directory_iterator(parent)) left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << c.what << ": " << left.front();
  }
  // A session that made no private directory leaves the shared one alone.
  runner_install s;
  write_file(s.tmp() + "/kept.txt", "x");
  EXPECT_EQ(s.batch({"keybatch", "0"}, "0\n").exit_code, 3);
  EXPECT_EQ(s.batch({"keybatch", "-2"}).exit_code, 0);
  EXPECT_EQ(read_file(s.tmp() + "/kept.txt"), "x");
}

// A batch base that exists but cannot be read ends serving with exit code
// 3 and a report, the base untouched; a zone without a base has nothing
// waiting: serving ends quietly with 0, and no base is made.
TEST_F(BatchQueue, ABaseThatCannotBeReadIsAFailureAMissingOneIsNot) {
  struct {
    const char* what;
    std::string bytes;  // "" for no base
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err_holds;  // "" for no error output at all
  } cases[] = {
      {"no base", "", {"keybatch", "-2"}, 0, JUMP0, ""},
      {"no base, keybatch n", "", {"keybatch", "1"}, 0, "\n la cle n'existe pas\n", ""},
      {"not a record file", std::string(400, 'x'), {"keybatch", "-2"}, 3, JUMP0, "serving ends"},
      {"not whole entries", batch_base_file(7, std::string(7 * BATCH_RECORD, '\0')), {"keybatch", "-2"}, 3, JUMP0,
       "serving ends"},
      {"not a record file, keybatch n", std::string(400, 'x'), {"keybatch", "1"}, 3, "",
       "entry 1 is not run: the batch base cannot be locked or read"},
      {"a damaged entry, keybatch n", planted_base({{"job 1"}}).replace(BATCH_DATA + 8 * BATCH_RECORD, 4, "zzzz"),
       {"keybatch", "1"}, 3, "", "entry 1 is not run: the batch base cannot be read or written"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(base);
    if (!c.bytes.empty()) write_file(base, c.bytes);
    run_result r = s.batch(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (c.err_holds.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.what << "\n" << r.err;
    }
    EXPECT_EQ(runs(), "") << c.what;
    if (c.bytes.empty()) {
      EXPECT_FALSE(file_exists(base)) << c.what;
    } else {
      EXPECT_EQ(read_file(base), c.bytes) << c.what;
    }
    EXPECT_FALSE(file_exists(s.zone() + "/lock.tmp")) << c.what;
  }
}

// An entry that cannot be read is passed over, so that the others run;
// serving then ends with a failure instead of "nothing left".
TEST_F(BatchQueue, ADamagedEntryLetsTheOthersRunAndFailsServing) {
  std::string bytes = planted_base({{"job 1"}, {"job 2"}});
  bytes.replace(BATCH_DATA + 8 * BATCH_RECORD, 4, "zzzz");  // entry 1's status record
  write_file(base, bytes);
  run_result r = s.batch({"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(runs(), "2\n");
  EXPECT_EQ(status(2), "2");
  EXPECT_NE(r.err.find("entry 1 of the batch base is damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the batch base holds entries that cannot be read: serving ends"), std::string::npos) << r.err;
}

// The zone's file system full, through the platform's write seam: once the
// marker exists every descriptor write fails with ENOSPC, so that lock.tmp
// cannot be made (its process id cannot be written).
std::string full_marker;
bool zone_full() { return !full_marker.empty() && ::access(full_marker.c_str(), F_OK) == 0; }
ssize_t full_write(int fd, const void* buf, std::size_t n) {
  if (!zone_full()) return plat_io_system.write(fd, buf, n);
  errno = ENOSPC;
  return -1;
}
ssize_t full_pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  if (!zone_full()) return plat_io_system.pwrite(fd, buf, n, offset);
  errno = ENOSPC;
  return -1;
}

// Runs kvtbatch's main with the words in a child process of the test, in
// the installation, with the seam in place (and, when file_limit is not
// negative, writes of regular files beyond that size failing with EFBIG),
// or with the seam that `seam` puts in place instead.
run_result runner_in_child(const runner_install& s, const std::vector<std::string>& words, long file_limit = -1,
                           const std::function<void()>& seam = {}) {
  return run_in_child([&] {
    ::alarm(120);  // a hang fails the test
    s.enter();
    the_run = run_state{};
    full_marker = s.zone() + "/full";
    plat_io.write = full_write;
    plat_io.pwrite = full_pwrite;
    if (seam) seam();
    if (file_limit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<std::string> args{"kvtbatch"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::exit(runner_main(static_cast<int>(args.size()), argv.data()));
  });
}

// Whatever batch-base operation fails while serving (the lock not taken
// before or after an entry ran, a record or the close refused), serving
// ends with exit code 3 and a report; the entries not yet run stay
// waiting. "keybatch n" is no success either when its entry cannot be
// marked.
TEST_F(BatchQueue, ABaseThatCannotBeWrittenEndsServingWithAFailure) {
  s.program("filler", "echo \"$1\" >> \"$KVTZONE/runs.log\"\n: > \"$KVTZONE/full\"\n");
  s.procedure("fill", "kvtexecut filler %1\nkvtecho after\n");
  struct {
    const char* what;
    bool full_at_start;
    long file_limit;  // -1: none
    std::vector<std::string> args;
    std::string runs, statuses;
    std::string err_holds;
  } cases[] = {
      {"the zone fills up while the entry's program runs", false, -1, {"keybatch", "-2"}, "1\n", "011",
       "entry 1 cannot be marked failed in the batch base: serving ends"},
      {"lock.tmp cannot be made at the first choice", true, -1, {"keybatch", "-2"}, "", "111",
       "the batch base cannot be locked, read or written: serving ends"},
      {"the entry cannot be marked running", false, 700, {"keybatch", "-2"}, "", "111",
       "the batch base cannot be locked, read or written: serving ends"},
      {"keybatch n: the zone fills up while its program runs", false, -1, {"keybatch", "1"}, "1\n", "011",
       "entry 1 cannot be marked finished in the batch base: the run fails"},
      {"keybatch n: lock.tmp cannot be made", true, -1, {"keybatch", "1"}, "", "111",
       "entry 1 is not run: the batch base cannot be locked or read"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    std::filesystem::remove(s.zone() + "/full");
    plant({{"fill 1", 3}, {"fill 2", 2}, {"fill 3", 1}});
    if (c.full_at_start) write_file(s.zone() + "/full", "");
    run_result r = runner_in_child(s, c.args, c.file_limit);
    EXPECT_EQ(r.exit_code, 3) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(runs(), c.runs) << c.what;
    EXPECT_EQ(status(1) + status(2) + status(3), c.statuses) << c.what;
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.what << "\n" << r.err;
    // An entry that ran ran whole: the base failed only after it.
    EXPECT_EQ(r.out.find("after \n") != std::string::npos, !c.runs.empty()) << c.what;
  }
  // A full zone without a batch base has nothing waiting: a quiet end.
  std::filesystem::remove(base);
  write_file(s.zone() + "/full", "");
  run_result r = runner_in_child(s, {"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, JUMP0);
  EXPECT_EQ(r.err, "");
}

// The entry's own run cannot mark it finished (the zone full after its
// program) but the zone has room again when the serving runner looks: the
// run counts as failed, never as a success left "running".
TEST_F(BatchQueue, AnEntryThatCannotBeMarkedFinishedIsAFailedRun) {
  s.program("filler", "echo \"$1\" >> \"$KVTZONE/runs.log\"\n: > \"$KVTZONE/full\"\n");
  // The end of the run hands info.err over: the stand-in frees the zone.
  s.program("kvtutili", "[ \"$1\" = err ] && rm -f \"$KVTZONE/full\"\nexit 0\n");
  s.procedure("fillerr", "#\n#ERRFILE zone.inf z\nkvtexecut filler %1\n");
  plant({{"fillerr 1", 2}, {"job 2", 1}});
  run_result r = runner_in_child(s, {"keybatch", "-2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(runs(), "1\n2\n");
  EXPECT_EQ(status(1) + status(2), "32");
  EXPECT_NE(r.err.find("entry 1 cannot be marked finished in the batch base: the run fails"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find(JUMP1), std::string::npos) << r.out;
}

// The zone's link cut, as a network file system's is, once an entry's
// procedure has run: the marking of the entry's end, by its run or by the
// serving runner after a failed run, rides out a cut that ends within 10
// seconds; one that does not end fails serving with a report and exit
// code 3, the entries after it waiting.
TEST_F(BatchQueue, TheMarkingOfAnEntrysEndRidesOutALinkCut) {
  const std::string cut = s.zone() + "/cut";
  s.procedure("cutjob", "kvtsystem echo %1 >> " + log + "\nkvtsystem touch " + cut + "\n");
  s.procedure("cutfail", "kvtsystem echo %1 >> " + log + "\nkvtsystem touch " + cut + "\nkvtsystem exit 3\n");
  const struct {
    const char* what;
    const char* command;
    int64_t cut_ms;      // negative: for good
    bool serving_only;   // the cut in the serving runner only, not in the entry's run
    int exit_code;
    std::string runs, statuses, err;
  } cases[] = {
      {"the run marks its entry finished through a cut of 1.5 s", "cutjob 1", 1500, false, 0, "1\n2\n", "22", ""},
      {"a failed run and the serving runner mark it through a cut of 1.5 s", "cutfail 1", 1500, false, 0, "1\n2\n",
       "32", ""},
      {"the serving runner cannot reach the base after a failed run", "cutfail 1", -1, true, 3, "1\n", "31",
       "entry 1 cannot be marked failed in the batch base: serving ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    std::filesystem::remove(cut);
    plant({{c.command, 2}, {"job 2", 1}});
    const int64_t t0 = plat_elapsed_ms();
    run_result r = runner_in_child(s, {"keybatch", "-2"}, -1, [&] {
      plat_link_cut({.directory = s.zone(), .marker = cut, .ms = c.cut_ms, .only_in = c.serving_only ? ::getpid() : 0});
    });
    const int64_t ms = plat_elapsed_ms() - t0;
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(runs(), c.runs);
    EXPECT_EQ(status(1) + status(2), c.statuses);
    // Only the cut that does not end is reported (a failed run reports
    // its own failure).
    EXPECT_EQ(r.err.find("batch base") != std::string::npos, !c.err.empty()) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_GE(ms, c.cut_ms < 0 ? 10000 : c.cut_ms);
  }
}

// Eight runners serve one queue of 200 entries while a ninth process adds
// 50 more through the menu: every entry runs exactly once, the file's size
// is exact, and no runner ever lost its lock.
TEST(BatchQueueRuns, EightRunnersAndAnAdder) {
  runner_install s;
  const std::string log = s.zone() + "/runs.log";
  s.procedure("job", "kvtsystem echo %1 >> " + log + "\n");
  std::vector<planted_entry> entries;
  for (int k = 1; k <= 200; ++k) entries.push_back({"job " + std::to_string(k), k % 7});
  write_file(s.zone() + "/kvtbatch.inf", planted_base(entries));
  std::string adds;
  for (int k = 201; k <= 250; ++k) adds += "7\njob " + std::to_string(k) + "\n0\n";
  adds += "0\n";
  std::vector<pid_t> kids;
  std::vector<std::string> outputs;
  const std::string out_dir = s.path("outputs");
  for (int i = 0; i < 9; ++i)
    kids.push_back(start_child([&, i] {
      run_result r = i < 8 ? s.batch({"keybatch", "-2"}) : s.batch({"keybatch", "0"}, adds);
      write_file(out_dir + "/" + std::to_string(i), r.err);
      return r.exit_code;
    }));
  // The adder ends with the menu's exit code; the runners with 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(wait_child(kids[static_cast<std::size_t>(i)]), i < 8 ? 0 : 3) << i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(read_file(out_dir + "/" + std::to_string(i)), "") << i;
  // Entries the adder wrote after the runners had ended are left waiting;
  // one more runner takes them.
  EXPECT_EQ(s.batch({"keybatch", "-2"}).exit_code, 0);
  const std::map<int, int> counts = key_counts(read_file(log));
  EXPECT_EQ(counts.size(), 250u);
  for (const auto& [key, n] : counts) EXPECT_EQ(n, 1) << key;
  const std::string bytes = read_file(s.zone() + "/kvtbatch.inf");
  EXPECT_EQ(bytes.size(), 294u + 350u * 251);
  for (int k = 1; k <= 250; ++k) EXPECT_EQ(batch_status_of(bytes, k).substr(0, 1), "2") << k;
}

// A runner killed with its process group in the middle of an entry: that
// entry stays running (nobody is left to mark it), the other runners go
// on, and no entry runs twice.
TEST(BatchQueueRuns, ARunnerKilledInTheMiddleOfAnEntry) {
  runner_install s;
  const std::string log = s.zone() + "/runs.log";
  s.procedure("job", "kvtsystem echo %1 >> " + log + "\nkvtsystem sleep 0.2\n");
  s.procedure("slow", "kvtsystem echo %1 >> " + log + "\nkvtsystem sleep 30\n");
  std::vector<planted_entry> entries{{"slow 1", 9}};
  for (int k = 2; k <= 20; ++k) entries.push_back({"job " + std::to_string(k)});
  write_file(s.zone() + "/kvtbatch.inf", planted_base(entries));
  // The victim takes entry 1 first, alone; then two more runners start.
  pid_t victim = start_child([&] {
    ::setpgid(0, 0);
    return s.batch({"keybatch", "-2"}).exit_code;
  });
  for (int i = 0; i < 300 && read_file(log).empty(); ++i) usleep(20000);
  ASSERT_EQ(read_file(log), "1\n");
  std::vector<pid_t> others;
  for (int i = 0; i < 2; ++i) others.push_back(start_child([&] { return s.batch({"keybatch", "-2"}).exit_code; }));
  usleep(300000);
  ::kill(-victim, SIGKILL);
  wait_child(victim);
  for (pid_t p : others) EXPECT_EQ(wait_child(p), 0);
  const std::map<int, int> counts = key_counts(read_file(log));
  EXPECT_EQ(counts.size(), 20u);
  for (const auto& [key, n] : counts) EXPECT_EQ(n, 1) << key;
  const std::string bytes = read_file(s.zone() + "/kvtbatch.inf");
  EXPECT_EQ(batch_status_of(bytes, 1).substr(0, 1), "0");
  for (int k = 2; k <= 20; ++k) EXPECT_EQ(batch_status_of(bytes, k).substr(0, 1), "2") << k;
}
}  // namespace

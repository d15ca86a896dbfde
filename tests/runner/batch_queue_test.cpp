// The batch queue through the real program: the order of runs, the
// entries it passes over, failures and the rule after them, "keybatch n",
// each entry a whole run of its own, and several runners on one queue.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/runner/batch_files.h"
#include "tests/runner/runner_install.h"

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

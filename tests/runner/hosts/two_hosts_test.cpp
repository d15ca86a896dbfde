// One work zone served by runners on two hosts: the zone on host A's disk,
// host B mounting it over sshfs at the same path, each host with its own
// process ids and host name (two_hosts.sh beside this file), two runners on
// each. Every entry runs exactly once and ends finished, no runner ends
// early, keys are given once, the base's size is exact and no lock file is
// left; a runner killed on B while it holds lock.tmp costs only its own
// entry. Skipped where the hosts cannot be made (not root, no namespaces,
// no FUSE, no sshd or sshfs).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "tests/runner/batch_files.h"
#include "tests/support/scratch.h"

namespace {
constexpr int ENTRIES = 100;
constexpr double ENTRY_SECONDS = 0.1;
constexpr int RUNNERS = 4;  // two on each host

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The output and exit code of a shell command line.
struct shell_result {
  int code = -1;
  std::string out;
};
shell_result shell(const std::string& line) {
  shell_result r;
  if (std::FILE* p = ::popen((line + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

// The host set-up, the hosts named after this process (which outlives
// them), so that a set-up of another test never takes them for leftovers.
std::string script() {
  return "KVT_HOSTS_OWNER=" + std::to_string(plat_process_id()) + " " + source_path("tests/runner/hosts/two_hosts.sh");
}

struct TwoHosts : ::testing::Test {
  scratch_dir root{"hosts"};
  const std::string state = root.path("hosts"), zone = root.path("zone"), logs = root.path("logs");
  const std::string base = zone + "/kvtbatch.inf";
  bool up = false;

  void SetUp() override {
    const shell_result check = shell(script() + " check");
    if (check.code != 0) {
      GTEST_SKIP() << "two hosts cannot be made here: " << check.out;
    }
    for (const char* d : {"zone", "logs", "work", "tmpA", "tmpB"}) plat_make_directory(root.path(d).c_str());
    for (char h : {'A', 'B'}) {
      const std::string home = root.path(std::string("home") + h);
      write_file(home + "/config/environ.cfg",
                 "[var]\nKVTLANG = en\n[path]\nENV = $KVTHOME/config\nTXT = $KVTHOME/txt\nPROCDATA = $KVTHOME/proc\n");
      write_file(home + "/txt/kvtbatch.en", read_file(source_path("default/home/txt/kvtbatch.en")));
      write_file(home + "/proc/job.prc", "kvtsystem echo %1 >> " + logs + "/runs." + h + "\nkvtsystem sleep " +
                                             std::to_string(ENTRY_SECONDS) + "\n");
    }
    up = true;  // what a failed set-up made is removed as well
    const shell_result made = shell(script() + " up " + state + " " + zone);
    if (made.code != 0) {
      GTEST_SKIP() << "the two hosts could not be set up: " << made.out;
    }
  }
  void TearDown() override {
    if (up) {
      EXPECT_EQ(shell(script() + " down " + state).code, 0);
    }
  }

  // The shell line that runs a command text on host h, within 300 s.
  std::string on(char h, const std::string& command) const {
    return script() + " on " + state + " " + h + " timeout -s KILL 300 sh -c " + quoted(command);
  }
  // The command text of a runner (or, with input, the menu fed with it) on
  // host h, named tag: its own session, its output, error and exit code in
  // logs/tag.out, .err and .rc.
  std::string kvtbatch(char h, const std::string& tag, const std::string& args, const std::string& input = "") const {
    const std::string in = input.empty() ? "/dev/null" : logs + "/" + tag + ".in";
    if (!input.empty()) write_file(in, input);
    return "cd " + root.path("work") + " && env -i PATH=/usr/bin:/bin KVTHOME=" + root.path(std::string("home") + h) +
           " KVTZONE=" + zone + " KVTTMP=" + root.path(std::string("tmp") + h) + " setsid -w " +
           program_path("kvtbatch") + " " + args + " <" + in + " >" + logs + "/" + tag + ".out 2>" + logs + "/" + tag +
           ".err; echo $? >" + logs + "/" + tag + ".rc";
  }
  std::string log_of(const std::string& tag, const char* what) const {
    const std::string p = logs + "/" + tag + "." + what;
    return file_exists(p) ? read_file(p) : "";
  }
  int rc_of(const std::string& tag) const {
    const std::string t = log_of(tag, "rc");
    return t.empty() ? -1 : std::atoi(t.c_str());
  }

  // Starts the commands at once, in one shell per host: the processes that
  // run those shells.
  std::vector<pid_t> start_at_once(const std::vector<std::pair<char, std::string>>& commands) const {
    std::map<char, std::string> per_host;
    for (const auto& [h, c] : commands) per_host[h] += "(" + c + ") & ";
    std::vector<pid_t> kids;
    for (const auto& [h, c] : per_host) {
      const std::string line = on(h, c + "wait");
      kids.push_back(start_child([line] { return std::system(line.c_str()) == 0 ? 0 : 1; }));
    }
    return kids;
  }
  static void wait_all(const std::vector<pid_t>& kids) {
    for (pid_t k : kids) EXPECT_EQ(wait_child(k), 0);
  }
  // Runs the commands at once and waits for all: the wall time in seconds.
  double at_once(const std::vector<std::pair<char, std::string>>& commands) const {
    const int64_t t0 = plat_elapsed_ms();
    wait_all(start_at_once(commands));
    return static_cast<double>(plat_elapsed_ms() - t0) / 1000.0;
  }
  std::vector<std::pair<char, std::string>> runners(const std::string& round) const {
    std::vector<std::pair<char, std::string>> v;
    for (char h : {'A', 'B'})
      for (int i = 1; i <= RUNNERS / 2; ++i) {
        const std::string tag = round + "." + h + std::to_string(i);
        v.emplace_back(h, kvtbatch(h, tag, "keybatch -2"));
      }
    return v;
  }

  void plant(int count) {
    std::vector<planted_entry> entries;
    for (int k = 1; k <= count; ++k) entries.push_back({"job " + std::to_string(k)});
    write_file(base, planted_base(entries));
    for (char h : {'A', 'B'}) ::unlink((logs + "/runs." + h).c_str());
  }
  std::map<int, int> runs() const { return key_counts(log_of("runs", "A") + log_of("runs", "B")); }
  std::vector<std::string> lock_files() const {
    std::vector<std::string> names, locks;
    plat_list_directory(zone.c_str(), names);
    for (const std::string& n : names)
      if (n.starts_with("lock")) locks.push_back(n);
    return locks;
  }

  // The runners of a round ended as they should: exit code 0, nothing on
  // standard error (a lock not taken, a base not written).
  void expect_runners_ended_well(const std::string& round, const std::string& except = "") const {
    for (char h : {'A', 'B'})
      for (int i = 1; i <= RUNNERS / 2; ++i) {
        const std::string tag = round + "." + h + std::to_string(i);
        if (tag == except) continue;
        EXPECT_EQ(rc_of(tag), 0) << tag << ": " << log_of(tag, "err");
        EXPECT_EQ(log_of(tag, "err"), "") << tag;
      }
  }
  // Every entry ran once and is finished; the base holds entries exactly.
  void expect_all_ran_once(int count) const {
    const std::map<int, int> counts = runs();
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(count));
    for (const auto& [key, n] : counts) EXPECT_EQ(n, 1) << "entry " << key;
    const std::string bytes = read_file(base);
    EXPECT_EQ(bytes.size(), 294u + 350u * static_cast<unsigned>(count + 1));
    for (int k = 1; k <= count; ++k) EXPECT_EQ(batch_status_of(bytes, k).substr(0, 1), "2") << "entry " << k;
    EXPECT_EQ(lock_files(), std::vector<std::string>{});
  }
};

// Two runners on each host serve a queue of 100 entries, three times.
TEST_F(TwoHosts, FourRunnersServeOneQueueThreeTimes) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    plant(ENTRIES);
    const std::string tag = "round" + std::to_string(round);
    const double took = at_once(runners(tag));
    expect_runners_ended_well(tag);
    expect_all_ran_once(ENTRIES);
    const double ideal = ENTRIES * ENTRY_SECONDS / RUNNERS;
    std::printf("round %d: %.2f s, ideal %.2f s, ratio %.2f\n", round, took, ideal, took / ideal);
  }
}

// While the four runners serve, each host adds 50 entries through the
// menu at once: the keys are given once, every entry runs once.
TEST_F(TwoHosts, AddsFromBothHostsAtOnce) {
  plant(ENTRIES);
  auto commands = runners("served");
  for (char h : {'A', 'B'}) {
    std::string input;
    for (int k = 1; k <= 50; ++k) input += "7\njob " + std::to_string(h == 'A' ? 100 + k : 150 + k) + "\n0\n";
    commands.emplace_back(h, kvtbatch(h, std::string("adds.") + h, "keybatch 0", input + "0\n"));
  }
  at_once(commands);
  expect_runners_ended_well("served");
  std::set<int> keys;
  for (char h : {'A', 'B'}) {
    const std::string tag = std::string("adds.") + h, out = log_of(tag, "out");
    EXPECT_EQ(rc_of(tag), 3) << tag;  // the menu ends with 3
    EXPECT_EQ(log_of(tag, "err"), "") << tag;
    int given = 0;
    for (std::size_t at = 0; (at = out.find("CLE: ", at)) != std::string::npos; at += 5, ++given)
      EXPECT_TRUE(keys.insert(std::atoi(out.c_str() + at + 5)).second) << out;
    EXPECT_EQ(given, 50) << tag;
  }
  EXPECT_EQ(keys.size(), 100u);
  EXPECT_EQ(*keys.begin(), ENTRIES + 1);
  EXPECT_EQ(*keys.rbegin(), ENTRIES + 100);
  // Entries added after the runners had ended wait for one more runner.
  at_once({{'A', kvtbatch('A', "rest", "keybatch -2")}});
  EXPECT_EQ(rc_of("rest"), 0) << log_of("rest", "err");
  expect_all_ran_once(ENTRIES + 100);
}

// A runner of host B is killed, with its session, while it holds lock.tmp:
// after the 10 seconds another breaks the lock, and the queue is served to
// its end; only the killed runner's own entry may stay running.
TEST_F(TwoHosts, ARunnerKilledOnBWhileItHoldsTheLock) {
  plant(ENTRIES);
  const std::vector<pid_t> kids = start_at_once(runners("kill"));
  // Catch a holder of host B: every runner of B is stopped (B's own
  // process ids only); when the lock file then names host B, the process
  // whose id it begins with is killed with its session, the others go on.
  const std::string catch_holder =
      "pkill -STOP -x kvtbatch; t=$(tr '\\0' ' ' <" + zone + "/lock.tmp 2>/dev/null); r=1; "
      "case \"$t\" in *' hostb '*) s=$(ps -o sid= -p \"${t%% *}\" | tr -d ' '); "
      "[ \"${s:-0}\" -gt 1 ] && kill -KILL \"-$s\" && r=0;; esac; pkill -CONT -x kvtbatch; exit $r";
  bool killed = false;
  for (int tries = 0; tries < 200 && !killed; ++tries) {
    killed = shell(on('B', catch_holder)).code == 0;
    if (!killed) plat_sleep_ms(20);
  }
  ASSERT_TRUE(killed) << "no holder of host B caught";
  wait_all(kids);
  // The killed runner is the one whose exit code says so.
  std::string victim;
  for (char h : {'A', 'B'})
    for (int i = 1; i <= RUNNERS / 2; ++i) {
      const std::string tag = std::string("kill.") + h + std::to_string(i);
      if (rc_of(tag) == 128 + 9) victim = tag;
    }
  ASSERT_TRUE(victim.starts_with("kill.B")) << victim;
  expect_runners_ended_well("kill", victim);
  const std::map<int, int> counts = runs();
  const std::string bytes = read_file(base);
  EXPECT_EQ(bytes.size(), 294u + 350u * (ENTRIES + 1));
  int running = 0;
  for (int k = 1; k <= ENTRIES; ++k) {
    const std::string status = batch_status_of(bytes, k).substr(0, 1);
    const int n = counts.count(k) ? counts.at(k) : 0;
    if (status == "0") {
      ++running;
      EXPECT_LE(n, 1) << "entry " << k;
    } else {
      EXPECT_EQ(status, "2") << "entry " << k;
      EXPECT_EQ(n, 1) << "entry " << k;
    }
  }
  EXPECT_LE(running, 1);
  EXPECT_EQ(lock_files(), std::vector<std::string>{});
}
}  // namespace

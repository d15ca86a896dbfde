// Process-id lock files with real processes. Each slow case (a 10-second
// stale rule) is a test case of its own, so that CTest runs them side by
// side.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "runner/support/lock.h"
#include "tests/records/child_process.h"
#include "tests/support/scratch.h"

namespace {
std::string pid_text(long pid) { return std::to_string(pid) + std::string(1, '\0'); }

int64_t mtime_of(const std::string& p) {
  file_status st;
  plat_stat(p.c_str(), st);
  return st.mtime_sec;
}

// Sets the file's times to now at full precision, as a holder renewing its
// lock does.
void touch(const std::string& p) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  plat_set_times(p.c_str(), ns / 1000000000, ns % 1000000000, ns / 1000000000, ns % 1000000000);
}

// A pid that names no live process: a child that has been reaped.
long dead_pid() {
  pid_t p = start([] { return 0; });
  finish(p);
  return p;
}

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Takes the lock and proves it is alone inside by creating a marker
// exclusively; false when another holder was inside.
bool hold_alone(const std::string& marker, int ms) {
  int fd = plat_create_exclusive(marker.c_str());
  if (fd < 0) return false;
  plat_close(fd);
  plat_sleep_ms(ms);
  return plat_remove(marker.c_str()) == 0;
}
}  // namespace

TEST(RunnerLock, FreeLockHoldsTheProcessIdAndIsReleasedByItsHolderOnly) {
  scratch_dir d;
  std::string p = d.path("lock.tmp");
  int st = -1;
  int64_t t0 = plat_elapsed_ms();
  lock_stamp stamp = lock_acquire(p.c_str(), &st);
  EXPECT_LT(plat_elapsed_ms() - t0, 100);
  EXPECT_EQ(st, 0);
  // The process id and a NUL, which is what readers take as the owner,
  // then the identity across hosts: the host name, a random value, a NUL.
  const std::string text = read_file(p), id = pid_text(::getpid());
  ASSERT_TRUE(text.starts_with(id)) << text;
  const std::string host = plat_host_name() + " ";
  EXPECT_EQ(text.substr(id.size(), host.size()), host);
  EXPECT_EQ(text.size(), id.size() + host.size() + 17);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef", id.size() + host.size()), text.size() - 1);
  EXPECT_EQ(text.back(), '\0');
  EXPECT_EQ(stamp, mtime_of(p));
  EXPECT_EQ(lock_verify(p.c_str(), static_cast<unsigned long>(::getpid())), stamp);
  EXPECT_EQ(lock_verify(p.c_str(), 1), 0);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 1);
  EXPECT_EQ(lock_is_mine(p.c_str(), 0), 0);
  // Taken again by its holder: at once.
  EXPECT_GE(lock_create(p.c_str()), 0);
  t0 = plat_elapsed_ms();
  EXPECT_EQ(lock_acquire(p.c_str(), &st), stamp);
  EXPECT_EQ(st, 0);
  EXPECT_LT(plat_elapsed_ms() - t0, 100);
  // Renewed 5 seconds later it is still the holder's, 6 seconds later not.
  plat_set_times(p.c_str(), stamp + 5, 0, stamp + 5, 0);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 1);
  plat_set_times(p.c_str(), stamp + 6, 0, stamp + 6, 0);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 0);

  // A child process sees another's lock; it can neither take, release nor
  // guard it.
  pid_t child = start([&] {
    int s = -1;
    if (lock_create(p.c_str()) != -1) return 2;
    if (lock_is_mine(p.c_str(), stamp) != 0) return 3;
    lock_release(p.c_str(), &s);
    if (s != 2) return 4;
    if (lock_guard_begin(p.c_str()) != -1) return 5;
    return 0;
  });
  EXPECT_EQ(finish(child), 0);
  int g = lock_guard_begin(p.c_str());
  EXPECT_GE(g, 0);
  lock_guard_end(g);

  lock_release(p.c_str(), &st);
  EXPECT_EQ(st, 1);
  EXPECT_FALSE(file_exists(p));
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 0);
  EXPECT_EQ(lock_guard_begin(p.c_str()), -1);
  lock_release(p.c_str(), &st);
  EXPECT_EQ(st, 2);
}

TEST(RunnerLock, AFileWithThisIdThatThisProcessDidNotTakeIsAnothers) {
  scratch_dir d;
  std::string p = d.file("lock.tmp", pid_text(::getpid()));
  lock_stamp m = mtime_of(p);
  EXPECT_EQ(lock_create(p.c_str()), -1);
  EXPECT_EQ(lock_is_mine(p.c_str(), m), 0);
  int st = -1;
  lock_release(p.c_str(), &st);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(lock_guard_begin(p.c_str()), -1);
  EXPECT_EQ(read_file(p), pid_text(::getpid()));

  // A lock taken, then replaced by a file of the same id: not the holder's.
  std::string q = d.path("lock.rep");
  lock_stamp stamp = lock_acquire(q.c_str(), &st);
  ASSERT_EQ(st, 0);
  plat_remove(q.c_str());
  write_file(q, pid_text(::getpid()));
  plat_set_times(q.c_str(), stamp, 0, stamp, 0);
  EXPECT_EQ(lock_is_mine(q.c_str(), stamp), 0);
  lock_release(q.c_str(), &st);
  EXPECT_EQ(st, 2);
  EXPECT_TRUE(file_exists(q));
}

TEST(RunnerLock, BadPathsMissingDirectoriesAndFailedWrites) {
  scratch_dir d;
  int st = -1;
  // Up to 256 characters are taken; one more is refused, nothing created.
  std::string base = d.root() + "/";
  std::string exact = base + std::string(256 - base.size(), 'a');
  std::string longer = base + std::string(257 - base.size(), 'b');
  ASSERT_EQ(exact.size(), 256u);
  EXPECT_EQ(lock_acquire(longer.c_str(), &st), 0);
  EXPECT_EQ(st, 2);
  EXPECT_FALSE(file_exists(longer));
  EXPECT_FALSE(file_exists(longer.substr(0, 256)));
  EXPECT_EQ(lock_create(longer.c_str()), -2);
  EXPECT_EQ(lock_create(nullptr), -2);
  EXPECT_NE(lock_acquire(exact.c_str(), &st), 0);
  EXPECT_EQ(st, 0);
  lock_release(exact.c_str(), &st);
  EXPECT_EQ(st, 1);

  // A missing directory: refused at once, nothing created anywhere; the
  // release and the check look in the current directory, where a foreign
  // lock survives both.
  scratch_dir cwd;
  write_file(cwd.path("lock.tmp"), pid_text(1));
  run_result r = run_in_child([&] {
    if (::chdir(cwd.root().c_str()) != 0) std::_Exit(9);
    int s = -1;
    int64_t t0 = plat_elapsed_ms();
    lock_stamp stamp = lock_acquire("no/such/dir/lock.tmp", &s);
    if (s != 2 || stamp != 0 || plat_elapsed_ms() - t0 > 50) std::_Exit(2);
    if (file_exists("no") || file_exists("no/such/dir/lock.tmp")) std::_Exit(3);
    lock_release("no/such/dir/lock.tmp", &s);
    if (s != 2) std::_Exit(4);
    if (lock_is_mine("no/such/dir/lock.tmp", mtime_of("lock.tmp")) != 0) std::_Exit(5);
    std::_Exit(0);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(cwd.path("lock.tmp")), pid_text(1));

  // The id cannot be written (file size limit 0): the file is removed and
  // the creation fails.
  std::string full = d.path("full.tmp");
  pid_t child = start([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{0, 0};
    setrlimit(RLIMIT_FSIZE, &lim);
    if (lock_create(full.c_str()) != -2) return 2;
    if (file_exists(full)) return 3;
    int s = -1;
    if (lock_acquire(full.c_str(), &s) != 0 || s != 2) return 4;
    return file_exists(full) ? 5 : 0;
  });
  EXPECT_EQ(finish(child), 0);
}

// A lock whose holder died: broken after 10 seconds with status 1, the
// waiter sleeping meanwhile; the verbose trace tells it.
TEST(RunnerLockSlow, DeadHoldersLockIsBrokenAfterTenSeconds) {
  scratch_dir d;
  std::string p = d.file("lock.tmp", pid_text(dead_pid()));
  std::string before = read_file(p);
  lock_stamp m = mtime_of(p);
  run_result r = run_in_child([&] {
    lock_set_verbose(1);
    int s = -1;
    double cpu0 = cpu_seconds();
    int64_t t0 = plat_elapsed_ms();
    lock_stamp stamp = lock_acquire(p.c_str(), &s);
    int64_t took = plat_elapsed_ms() - t0;
    double cpu = cpu_seconds() - cpu0;
    std::printf("status %d took %d cpu %d mine %d\n", s, took >= 9900 && took <= 10700 ? 1 : 0,
                cpu <= 0.05 * took / 1000.0 ? 1 : 0, lock_is_mine(p.c_str(), stamp));
  });
  EXPECT_EQ(r.exit_code, 0);
  std::string timeout = "TIME OUT [Lock " + p + "] (" + std::to_string(m) + " , " + std::to_string(m) + ")\n";
  EXPECT_EQ(r.out, timeout + "status 1 took 1 cpu 1 mine 1\n");
  // The breaker's own lock, left behind when it ended.
  EXPECT_NE(read_file(p), before);
}

// A holder that keeps renewing its lock is never broken; once it stops,
// the lock is broken 10 seconds after the last renewal.
TEST(RunnerLockSlow, RenewingHolderIsNotBroken) {
  scratch_dir d;
  std::string p = d.path("lock.tmp");
  int st = -1;
  ASSERT_NE(lock_acquire(p.c_str(), &st), 0);
  pid_t renewer = start([&] {
    for (int i = 0; i < 6; ++i) {
      plat_sleep_ms(3000);
      touch(p);
    }
    return 0;
  });
  pid_t waiter = start([&] {
    int s = -1;
    int64_t t0 = plat_elapsed_ms();
    lock_acquire(p.c_str(), &s);
    int64_t took = plat_elapsed_ms() - t0;
    if (s != 1) return 2;
    // Renewed at 3, 6, ..., 18 seconds: broken at 28.
    return took >= 27500 && took <= 29500 ? 0 : 3;
  });
  EXPECT_EQ(finish(renewer), 0);
  EXPECT_EQ(finish(waiter), 0);
}

// Two waiters judge one stale lock at once: one breaks it, both take it in
// turn, never together.
TEST(RunnerLockSlow, TwoWaitersOnOneStaleLock) {
  scratch_dir d;
  std::string p = d.file("lock.tmp", pid_text(dead_pid()));
  std::string marker = d.path("inside");
  // The exit code tells whether the waiter broke the lock.
  auto waiter_status = [&] {
    int s = -1;
    lock_acquire(p.c_str(), &s);
    int broke = s;
    if (!hold_alone(marker, 300)) return 11;
    lock_release(p.c_str(), &s);
    if (s != 1) return 12;
    return broke;
  };
  pid_t a = start(waiter_status), b = start(waiter_status);
  int ra = finish(a), rb = finish(b);
  EXPECT_TRUE((ra == 0 && rb == 1) || (ra == 1 && rb == 0)) << ra << " " << rb;
  EXPECT_FALSE(file_exists(p));
}

// A live holder stopped past the 10 seconds is broken; resumed, its guard
// tells it that the lock is lost and it writes nothing more.
TEST(RunnerLockSlow, StoppedHolderWritesNothingOnceBroken) {
  scratch_dir d;
  std::string p = d.path("lock.tmp");
  std::string data = d.path("data");
  pid_t holder = start([&] {
    int s = -1;
    lock_acquire(p.c_str(), &s);
    if (s != 0) return 2;
    ::raise(SIGSTOP);
    int g = lock_guard_begin(p.c_str());
    if (g >= 0) {
      write_file(data, "holder");
      lock_guard_end(g);
      return 3;
    }
    lock_release(p.c_str(), &s);
    return s == 2 ? 0 : 4;
  });
  int wst = 0;
  ASSERT_EQ(::waitpid(holder, &wst, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(wst));
  pid_t breaker = start([&] {
    int s = -1;
    lock_acquire(p.c_str(), &s);
    if (s != 1) return 2;
    int g = lock_guard_begin(p.c_str());
    if (g < 0) return 3;
    write_file(data, "breaker");
    lock_guard_end(g);
    // Holds on while the old holder is resumed and tries to write.
    plat_sleep_ms(1000);
    lock_release(p.c_str(), &s);
    return s == 1 ? 0 : 4;
  });
  while (!file_exists(data)) plat_sleep_ms(50);
  ::kill(holder, SIGCONT);
  EXPECT_EQ(finish(holder), 0);
  EXPECT_EQ(finish(breaker), 0);
  EXPECT_EQ(read_file(data), "breaker");
  EXPECT_FALSE(file_exists(p));
}

// Eight processes take one lock 50 times each; one is killed while it
// holds the lock. Never are two inside at once; exactly one breaks the
// dead holder's lock.
TEST(RunnerLockSlow, EightProcessesInTurnWithOneKilledInside) {
  scratch_dir d;
  std::string p = d.path("lock.tmp");
  std::string marker = d.path("inside");
  std::string dying = d.path("dying");
  constexpr int WORKERS = 8, ROUNDS = 50, DYING = 3;
  std::vector<pid_t> workers;
  for (int w = 0; w < WORKERS; ++w)
    workers.push_back(start([&, w] {
      int broke = 0;
      int64_t t0 = plat_elapsed_ms();
      for (int i = 0;; ++i) {
        bool after_death = file_exists(dying);
        int st = -1;
        lock_stamp stamp = lock_acquire(p.c_str(), &st);
        if (st != 0 && st != 1) return 20;
        if (st == 1) broke = 1;
        if (lock_is_mine(p.c_str(), stamp) != 1) return 21;
        if (w == DYING && i == 5) {
          write_file(dying, "");
          ::kill(::getpid(), SIGKILL);
        }
        if (!hold_alone(marker, 2)) return 10;
        lock_release(p.c_str(), &st);
        if (st != 1) return 12;
        if (i + 1 >= ROUNDS && after_death) break;
        if (plat_elapsed_ms() - t0 > 120000) return 13;
      }
      return broke;
    }));
  EXPECT_EQ(finish_lock_workers(workers, DYING), 1);
  EXPECT_FALSE(file_exists(p));
}

// A stale lock that cannot be removed (a directory in its place): status
// 2 after the 10 seconds, result 0.
TEST(RunnerLockSlow, UndeletableStaleLockFails) {
  scratch_dir d;
  std::string p = d.path("lock.tmp");
  d.file("lock.tmp/keep", "x");
  int st = -1;
  int64_t t0 = plat_elapsed_ms();
  lock_stamp stamp = lock_acquire(p.c_str(), &st);
  int64_t took = plat_elapsed_ms() - t0;
  EXPECT_EQ(st, 2);
  EXPECT_EQ(stamp, 0);
  EXPECT_GE(took, 9900);
  EXPECT_LE(took, 10700);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 0);
  EXPECT_TRUE(file_exists(d.path("lock.tmp/keep")));
}

namespace {
struct hook_log {
  std::vector<int> calls;
  int cancel_at = -1;  // cancel on this call (0-based), never when -1
};
int record_hook(void* user, const char* path, int seconds) {
  auto* log = static_cast<hook_log*>(user);
  (void)path;
  log->calls.push_back(seconds);
  return static_cast<int>(log->calls.size()) - 1 == log->cancel_at ? 1 : 0;
}
}  // namespace

TEST(RunnerLockHooks, WaitHookIsCalledEverySecondAndCanCancel) {
  scratch_dir d;
  std::string p = d.file("lock.tmp", pid_text(dead_pid()));
  std::string before = read_file(p);
  hook_log log;
  log.cancel_at = 2;
  lock_set_wait_hook(record_hook, &log);
  int st = -1;
  int64_t t0 = plat_elapsed_ms();
  EXPECT_EQ(lock_acquire(p.c_str(), &st), 0);
  int64_t took = plat_elapsed_ms() - t0;
  lock_set_wait_hook(nullptr, nullptr);
  EXPECT_EQ(st, 3);
  EXPECT_GE(took, 2900);
  EXPECT_LE(took, 3700);
  EXPECT_EQ(log.calls, (std::vector<int>{1, 2, 3, -3}));
  EXPECT_EQ(read_file(p), before);
}

TEST(RunnerLockHooks, WaitGoneEndsWhenTheFileGoesOrRemovesItAfterTheTimeout) {
  scratch_dir d;
  std::string p = d.file("gone.tmp", pid_text(1));
  // Removed by another process after a second: status 0.
  pid_t remover = start([&] {
    plat_sleep_ms(1000);
    return plat_remove(p.c_str()) == 0 ? 0 : 1;
  });
  int st = -1;
  int64_t t0 = plat_elapsed_ms();
  lock_wait_gone(p.c_str(), &st, 5);
  EXPECT_EQ(st, 0);
  EXPECT_LT(plat_elapsed_ms() - t0, 1500);
  EXPECT_EQ(finish(remover), 0);
  // Never removed: removed after the timeout, status 1.
  write_file(p, pid_text(1));
  t0 = plat_elapsed_ms();
  lock_wait_gone(p.c_str(), &st, 1);
  EXPECT_EQ(st, 1);
  EXPECT_GE(plat_elapsed_ms() - t0, 1000);
  EXPECT_FALSE(file_exists(p));
  // Cancelled by the gone hook on its second call: status 3, file kept.
  write_file(p, pid_text(1));
  hook_log log;
  log.cancel_at = 1;
  lock_set_gone_hook(record_hook, &log);
  lock_wait_gone(p.c_str(), &st, -1);
  lock_set_gone_hook(nullptr, nullptr);
  EXPECT_EQ(st, 3);
  EXPECT_EQ(log.calls, (std::vector<int>{1, 2, -3}));
  EXPECT_TRUE(file_exists(p));
}

TEST(RunnerLockHooks, VerboseTracesAChangeOfHolderAndNothingWhenOff) {
  scratch_dir d;
  std::string p = d.file("lock.tmp", pid_text(1));
  lock_stamp m = mtime_of(p);
  auto wait_for_renewal = [&](int verbose) {
    return run_in_child([&, verbose] {
      lock_set_verbose(verbose);
      pid_t other = start([&] {
        plat_sleep_ms(500);
        plat_set_times(p.c_str(), m + 1, 0, m + 1, 0);
        plat_sleep_ms(500);
        plat_remove(p.c_str());
        return 0;
      });
      int s = -1;
      lock_acquire(p.c_str(), &s);
      finish(other);
      lock_release(p.c_str(), &s);
      write_file(p, pid_text(1));
      plat_set_times(p.c_str(), m, 0, m, 0);
      lock_verify(p.c_str(), 7);
    });
  };
  run_result on = wait_for_renewal(1);
  EXPECT_EQ(on.out, "[Lock " + p + "] " + std::to_string(m) + " -> " + std::to_string(m + 1) + "\n" +
                        "\nverif error : startpid = 7 , lockpid = 1\n\n");
  run_result off = wait_for_renewal(0);
  EXPECT_EQ(off.out, "");
}

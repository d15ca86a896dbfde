// Process-id lock files with real processes. Each slow case (a 10-second
// stale rule) is a test case of its own, so that CTest runs them side by
// side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/io_hooks.h"
#include "platform/process.h"
#include "runner/support/lock.h"
#include "tests/records/child_process.h"
#include "tests/support/link_fault.h"
#include "tests/support/scratch.h"

using namespace pid_lock;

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

// The text of another process's lock: its id, a NUL, a host name and a
// random value, a NUL.
std::string other_lock_text(long pid, const std::string& host) {
  return pid_text(pid) + host + " 0123456789abcdef" + std::string(1, '\0');
}

// Writes the file anew with the process's own text, in place (the same
// inode) and with its times kept: what a host sees of another's new lock
// over sshfs, whose node numbers survive a removal and a new file.
void rewrite_in_place(const std::string& p, const std::string& text) {
  file_status st;
  ASSERT_EQ(plat_stat(p.c_str(), st), 0);
  int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat_write_all(fd, text.data(), text.size()), 0);
  ::close(fd);
  plat_set_times(p.c_str(), st.atime_sec, st.atime_nsec, st.mtime_sec, st.mtime_nsec);
}

// A file written anew at p: removed, then created with the text.
void replace_file(const std::string& p, const std::string& text) {
  ::unlink(p.c_str());
  write_file(p, text);
}

// The names in a directory but "." and "..".
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  plat_list_directory(dir.c_str(), names);
  names.erase(names.begin(), names.begin() + 2);
  return names;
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

// The identity is the text of the file, never its inode: a lock rewritten
// in place (the same inode, the same time) by a process of another host
// holding the same process id, by an older runner that writes only the id,
// or by another process of this host name is not this process's.
TEST(RunnerLockIdentity, ALockOfAnotherHostWithTheSameProcessIdIsAnothers) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  const struct {
    const char* name;
    std::string text;
  } others[] = {
      {"the same id on another host", other_lock_text(::getpid(), "hostb")},
      {"the same id and host name, another process", other_lock_text(::getpid(), plat_host_name())},
      {"only the same id (an older lock file)", pid_text(::getpid())},
  };
  for (const auto& o : others) {
    int st = -1;
    lock_stamp stamp = lock_acquire(p.c_str(), &st);
    ASSERT_EQ(st, 0) << o.name;
    file_status before, after;
    plat_stat(p.c_str(), before);
    rewrite_in_place(p, o.text);
    plat_stat(p.c_str(), after);
    ASSERT_EQ(after.inode, before.inode);
    EXPECT_EQ(lock_verify(p.c_str(), static_cast<unsigned long>(::getpid())), stamp) << o.name;
    EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 0) << o.name;
    EXPECT_EQ(lock_create(p.c_str()), -1) << o.name;
    const int g = lock_guard_begin(p.c_str());
    EXPECT_EQ(g, -1) << o.name;
    lock_guard_end(g);
    lock_release(p.c_str(), &st);
    EXPECT_EQ(st, 2) << o.name;
    EXPECT_EQ(read_file(p), o.text) << o.name;
    EXPECT_EQ(names_in(d.root()), std::vector<std::string>{"lock.tmp"}) << o.name;
    ::unlink(p.c_str());
  }
}

namespace {
// Exclusive creations answered as a network file system may answer them:
// the next `failures` creations of `path` (of every file in `directory`,
// when set) fail with `error`; with the last of them a holder's file at
// the path is removed, as its holder releases it.
struct create_fault {
  std::string path, directory;
  int error = 0;
  int failures = 0;
  bool release_with_last = false;
  int calls = 0;
};
create_fault refusal;

int refusing_open(const char* path, int flags, mode_t mode) {
  const std::string p = path;
  const bool meant = p == refusal.path || (!refusal.directory.empty() && p.starts_with(refusal.directory + "/"));
  if ((flags & O_EXCL) && meant && refusal.failures > 0) {
    ++refusal.calls;
    if (--refusal.failures == 0 && refusal.release_with_last) ::unlink(refusal.path.c_str());
    errno = refusal.error;
    return -1;
  }
  return plat_io_system.open(path, flags, mode);
}

// Runs lock_acquire on p with the creations refused as set; its status,
// stamp and milliseconds.
struct acquired {
  int status = -1;
  lock_stamp stamp = 0;
  int64_t ms = 0;
};
acquired acquire_refused(const std::string& p, const create_fault& f) {
  refusal = f;
  plat_io.open = refusing_open;
  acquired a;
  const int64_t t0 = plat_elapsed_ms();
  a.stamp = lock_acquire(p.c_str(), &a.status);
  a.ms = plat_elapsed_ms() - t0;
  plat_io = plat_io_system;
  return a;
}
}  // namespace

// A creation refused with another error than EEXIST while the lock may
// exist is a busy lock: waited for and taken once the creation succeeds.
TEST(RunnerLockRefusals, ARefusedCreationWhileTheLockMayExistIsABusyLock) {
  const struct {
    const char* name;
    int error;
    bool holder;  // another's lock file is there until the last refusal
  } cases[] = {
      {"a lost race over SFTP (EPERM), the holder's file there", EPERM, true},
      {"an I/O error, the holder's file there", EIO, true},
      {"an I/O error while the link is down, no file", EIO, false},
      {"EACCES in a directory that takes files of this process", EACCES, false},
      {"ENOENT in a directory that exists", ENOENT, false},
  };
  for (const auto& c : cases) {
    scratch_dir d;
    const std::string p = d.path("lock.tmp");
    if (c.holder) write_file(p, other_lock_text(1, "hostb"));
    const acquired a = acquire_refused(p, {p, "", c.error, 3, c.holder});
    EXPECT_EQ(a.status, 0) << c.name;
    EXPECT_EQ(refusal.calls, 3) << c.name;
    EXPECT_LT(a.ms, 1000) << c.name;
    EXPECT_EQ(lock_is_mine(p.c_str(), a.stamp), 1) << c.name;
    int st = -1;
    lock_release(p.c_str(), &st);
    EXPECT_EQ(st, 1) << c.name;
    EXPECT_EQ(names_in(d.root()), std::vector<std::string>{}) << c.name;
  }
}

// A plain refusal fails at once: a directory that refuses every file of
// this process, a read-only file system, a name too long.
TEST(RunnerLockRefusals, APlainRefusalFailsAtOnce) {
  const struct {
    const char* name;
    int error;
    bool whole_directory;
  } cases[] = {
      {"EACCES, the directory refusing files of its own too", EACCES, true},
      {"EPERM, the directory refusing files of its own too", EPERM, true},
      {"a read-only file system", EROFS, false},
      {"a name too long", ENAMETOOLONG, false},
  };
  for (const auto& c : cases) {
    scratch_dir d;
    const std::string p = d.path("lock.tmp");
    const acquired a = acquire_refused(p, {p, c.whole_directory ? d.root() : "", c.error, 1000, false});
    EXPECT_EQ(a.status, 2) << c.name;
    EXPECT_EQ(a.stamp, 0) << c.name;
    EXPECT_LT(a.ms, 50) << c.name;
    EXPECT_EQ(names_in(d.root()), std::vector<std::string>{}) << c.name;
  }
}

// A link cut as a network file system's is (EIO for the calls through the
// seams) while this process holds or takes a lock: a creation whose text
// cannot be written is written again and the lock taken; a guard answers
// "not seen" while the lock cannot be renewed, and the lock is its holder's
// again once the link is back; a release rides the cut out and leaves
// nothing beside the lock.
TEST(RunnerLockCut, ALinkCutIsRiddenOutByTheTakingTheGuardAndTheRelease) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  run_result r = run_in_child([&] {
    // The cut begins at the write of the text, just after the creation.
    plat_link_cut({.directory = d.root(), .after_calls = 1, .ms = 300});
    int st = -1;
    const int64_t t0 = plat_elapsed_ms();
    const lock_stamp stamp = lock_acquire(p.c_str(), &st);
    if (st != 0 || stamp == 0 || lock_is_mine(p.c_str(), stamp) != 1) std::_Exit(2);
    if (plat_link_cut_failures() == 0 || plat_elapsed_ms() - t0 < 300) std::_Exit(3);
    if (names_in(d.root()) != std::vector<std::string>{"lock.tmp"}) std::_Exit(4);

    // The guard, 2 seconds on: the renewal meets a cut of 1 s.
    plat_sleep_ms(2100);
    plat_link_cut({.directory = d.root(), .after_calls = 0, .ms = 1000});
    const std::string text = read_file(p);
    if (lock_guard_begin(p.c_str()) != LOCK_GUARD_UNSEEN) std::_Exit(5);
    if (read_file(p) != text) std::_Exit(6);
    plat_sleep_ms(1100);
    const int g = lock_guard_begin(p.c_str());
    if (g < 0) std::_Exit(7);
    lock_guard_end(g);

    // The release meets a cut of 300 ms.
    plat_link_cut({.directory = d.root(), .after_calls = 0, .ms = 300});
    lock_release(p.c_str(), &st);
    if (st != 1 || plat_link_cut_failures() == 0) std::_Exit(8);
    std::_Exit(names_in(d.root()).empty() ? 0 : 9);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{});
}

// A release whose link stays down gives up once the lock may be another's
// (10 seconds after it was last renewed): the lock is left to the 10-second
// rule, never removed or set aside half.
TEST(RunnerLockCut, AReleaseWhoseLinkStaysDownLeavesTheLock) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  run_result r = run_in_child([&] {
    int st = -1;
    lock_acquire(p.c_str(), &st);
    if (st != 0) std::_Exit(2);
    plat_link_cut({.directory = d.root(), .after_calls = 0, .ms = -1});
    const int64_t t0 = plat_elapsed_ms();
    lock_release(p.c_str(), &st);
    const int64_t ms = plat_elapsed_ms() - t0;
    if (st != 2) std::_Exit(3);
    std::_Exit(ms >= 9000 && ms < 12000 ? 0 : 4);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{"lock.tmp"});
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

  // A FIFO in the lock's place is looked at without waiting for a writer:
  // another's lock, never this process's.
  std::string fifo = d.path("fifo.tmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int64_t t0 = plat_elapsed_ms();
  EXPECT_EQ(lock_create(fifo.c_str()), -1);
  EXPECT_EQ(lock_verify(fifo.c_str(), static_cast<unsigned long>(::getpid())), 0);
  EXPECT_EQ(lock_is_mine(fifo.c_str(), mtime_of(fifo)), 0);
  lock_release(fifo.c_str(), &st);
  EXPECT_EQ(st, 2);
  EXPECT_LT(plat_elapsed_ms() - t0, 100);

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

// A lock that can be neither created nor seen (every creation and every
// look refused, as while a link is down) fails after 10 seconds.
TEST(RunnerLockSlow, ALockNeitherCreatedNorSeenForTenSecondsFails) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  const acquired a = acquire_refused(p, {p, "", EIO, 1 << 30, false});
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.stamp, 0);
  EXPECT_GE(a.ms, 9900);
  EXPECT_LE(a.ms, 10700);
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{});
}

namespace {
// The first rename of `from` (a break's or a release's setting aside) with
// a step of another process just before it and one just after it.
struct rename_race {
  std::string from;
  std::function<void()> before, after;
  bool armed = false;
};
rename_race race;

int racing_rename(const char* from, const char* to) {
  const bool hit = race.armed && race.from == from;
  if (hit) {
    race.armed = false;
    if (race.before) race.before();
  }
  const int r = plat_io_system.rename(from, to);
  if (hit && race.after) race.after();
  return r;
}

void arm_race(const std::string& from, std::function<void()> before, std::function<void()> after = {}) {
  race = {from, std::move(before), std::move(after), true};
  plat_io.rename = racing_rename;
}

// Waits for the stale lock at p until the race has been run, then a second
// more (the wait hook cancels): the status.
int wait_out_the_race(const std::string& p) {
  lock_set_wait_hook([](void*, const char*, int seconds) { return seconds > 0 && !race.armed ? 1 : 0; }, nullptr);
  int st = -1;
  lock_acquire(p.c_str(), &st);
  lock_set_wait_hook(nullptr, nullptr);
  plat_io = plat_io_system;
  return st;
}
}  // namespace

// A stale lock replaced by a new holder's between the judgement and the
// break's rename: the breaker finds that the file it set aside is not the
// one it judged and puts it back, the very file, and waits on.
TEST(RunnerLockSlow, ABreakPutsBackALockThatChangedBeforeItsRename) {
  scratch_dir d;
  const std::string p = d.file("lock.tmp", other_lock_text(dead_pid(), "hostb"));
  const std::string fresh = other_lock_text(4242, "hostc");
  file_status made;
  arm_race(p, [&] {
    replace_file(p, fresh);
    plat_stat(p.c_str(), made);
  });
  EXPECT_EQ(wait_out_the_race(p), 3);
  EXPECT_EQ(read_file(p), fresh);
  file_status now;
  ASSERT_EQ(plat_stat(p.c_str(), now), 0);
  EXPECT_EQ(now.inode, made.inode);
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{"lock.tmp"});
}

// The same, and a third process takes the free path while the new holder's
// file is set aside: the third's lock stays, the one set aside (lost to its
// owner, whose guard says so) is removed.
TEST(RunnerLockSlow, ABreakLeavesANewerLockAtThePath) {
  scratch_dir d;
  const std::string p = d.file("lock.tmp", other_lock_text(dead_pid(), "hostb"));
  const std::string third = other_lock_text(4343, "hostd");
  arm_race(
      p, [&] { replace_file(p, other_lock_text(4242, "hostc")); }, [&] { write_file(p, third); });
  EXPECT_EQ(wait_out_the_race(p), 3);
  EXPECT_EQ(read_file(p), third);
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{"lock.tmp"});
}

// A release that finds, once it has set the file aside, that another's lock
// had taken the place of its own puts that lock back and fails.
TEST(RunnerLock, AReleasePutsBackAnothersLock) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  int st = -1;
  lock_acquire(p.c_str(), &st);
  ASSERT_EQ(st, 0);
  const std::string other = other_lock_text(4242, "hostc");
  arm_race(p, [&] { replace_file(p, other); });
  lock_release(p.c_str(), &st);
  plat_io = plat_io_system;
  EXPECT_EQ(st, 2);
  EXPECT_EQ(read_file(p), other);
  EXPECT_EQ(names_in(d.root()), std::vector<std::string>{"lock.tmp"});
}

// A holder that keeps writing under its guard renews its lock (its text
// written again, a new modification time) and is never broken: the waiter
// takes the lock only once it is released, 13 seconds on, without a break.
TEST(RunnerLockSlow, AHolderWritingUnderItsGuardIsNotBroken) {
  scratch_dir d;
  const std::string p = d.path("lock.tmp");
  int st = -1;
  const lock_stamp stamp = lock_acquire(p.c_str(), &st);
  ASSERT_EQ(st, 0);
  const std::string text = read_file(p);
  pid_t waiter = start([&] {
    int s = -1;
    const int64_t t0 = plat_elapsed_ms();
    lock_acquire(p.c_str(), &s);
    if (s != 0) return 2;
    return plat_elapsed_ms() - t0 >= 12500 ? 0 : 3;
  });
  const int64_t t0 = plat_elapsed_ms();
  int guards = 0, lost = 0;
  while (plat_elapsed_ms() - t0 < 13000) {
    const int g = lock_guard_begin(p.c_str());
    ++guards;
    if (g < 0) ++lost;
    lock_guard_end(g);
    plat_sleep_ms(500);
  }
  EXPECT_EQ(lost, 0) << guards;
  EXPECT_EQ(read_file(p), text);
  EXPECT_GT(mtime_of(p), stamp);
  lock_release(p.c_str(), &st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(finish(waiter), 0);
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

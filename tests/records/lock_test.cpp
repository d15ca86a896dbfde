// Lock files with real processes: free locks, the fallback to the current
// directory, stale locks of killed holders, directories where nothing can
// be created, and many processes taking one lock in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"
#include "records/lock.h"
#include "tests/records/child_process.h"
#include "tests/support/scratch.h"

using namespace empty_lock;

namespace {
int atime_of(const std::string& p) {
  file_status st;
  plat_stat(p.c_str(), st);
  return static_cast<int>(st.atime_sec);
}
}  // namespace

TEST(Lock, FreeLockIsTakenAtOnceAndReleased) {
  scratch_install s;
  std::string p = s.zone() + "/zone.lck";
  int st = -1;
  int64_t t0 = plat_elapsed_ms();
  int stamp = lock_acquire(p.c_str(), st);
  EXPECT_LT(plat_elapsed_ms() - t0, 500);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(stamp, atime_of(p));
  EXPECT_EQ(read_file(p), "");
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 1);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp - 5), 1);
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp - 6), 0);
  EXPECT_EQ(lock_is_mine(p.c_str(), 0), 0);
  EXPECT_EQ(lock_create(p.c_str()), -1);
  lock_release(p.c_str(), st);
  EXPECT_EQ(st, 1);
  EXPECT_FALSE(file_exists(p));
  EXPECT_EQ(lock_is_mine(p.c_str(), stamp), 0);
  lock_release(p.c_str(), st);
  EXPECT_EQ(st, 2);
  // Releasing only one's own lock.
  stamp = lock_acquire(p.c_str(), st);
  lock_release_mine(p.c_str(), stamp - 6, st);
  EXPECT_EQ(st, 2);
  EXPECT_TRUE(file_exists(p));
  lock_release_mine(p.c_str(), stamp, st);
  EXPECT_EQ(st, 1);
  EXPECT_FALSE(file_exists(p));
  EXPECT_GE(lock_create(p.c_str()), 0);
  int forced = -1;
  lock_wait_gone(p.c_str(), forced, 0);
  EXPECT_EQ(forced, 1);
  EXPECT_FALSE(file_exists(p));
}

TEST(Lock, MissingDirectoryUsesTheCurrentDirectory) {
  scratch_install s;
  run_result r = run_in_child([&] {
    s.enter();
    int st = -1;
    int stamp = lock_acquire("no/such/dir/x.lck", st);
    if (st != 0 || !file_exists("x.lck")) std::_Exit(2);
    if (lock_is_mine("no/such/dir/x.lck", stamp) != 1) std::_Exit(3);
    lock_release("no/such/dir/x.lck", st);
    if (st != 1 || file_exists("x.lck")) std::_Exit(4);
    std::_Exit(0);
  });
  EXPECT_EQ(r.exit_code, 0);
}

// The slow cases run at once in parallel processes.
TEST(Lock, StaleLocksUncreatableDirectoriesAndManyHolders) {
  scratch_install s;
  std::string stale = s.zone() + "/stale.lck";
  std::string shared = s.zone() + "/shared.lck";
  std::string marker = s.zone() + "/inside";

  // A holder killed with its lock: the lock stays behind.
  pid_t holder = start([&] {
    int st;
    lock_acquire(stale.c_str(), st);
    ::kill(::getpid(), SIGKILL);
    return 1;
  });
  ASSERT_EQ(finish(holder), 128 + SIGKILL);
  ASSERT_TRUE(file_exists(stale));

  pid_t breaker = start([&] {
    int st = -1;
    int64_t t0 = plat_elapsed_ms();
    int stamp = lock_acquire(stale.c_str(), st);
    int64_t took = plat_elapsed_ms() - t0;
    if (st != 1) return 2;
    if (took < 10000 || took > 14000) return 3;
    return lock_is_mine(stale.c_str(), stamp) == 1 ? 0 : 4;
  });

  pid_t refused = start([&] {
    int st = -1;
    int64_t t0 = plat_elapsed_ms();
    int stamp = lock_acquire("/proc/kvt-lock-test.lck", st);
    int64_t took = plat_elapsed_ms() - t0;
    if (st != 2 || stamp != 0) return 2;
    return took >= 3000 && took < 5000 ? 0 : 3;
  });

  // Workers take one lock in turn, each checking that it is alone inside
  // by creating a marker exclusively; the dying one is killed inside its
  // hold, having left a note. Every other worker goes on until it has held
  // the lock after that death. Exit code 0, or 1 when the worker broke the
  // dead holder's lock.
  std::string dying = s.zone() + "/dying";
  constexpr int WORKERS = 5, ROUNDS = 40, DYING = 2;
  std::vector<pid_t> workers;
  for (int w = 0; w < WORKERS; ++w)
    workers.push_back(start([&, w] {
      int broke = 0;
      int64_t t0 = plat_elapsed_ms();
      for (int i = 0;; ++i) {
        bool after_death = file_exists(dying);
        int st = -1;
        int stamp = lock_acquire(shared.c_str(), st);
        if (st == 2) return 20;
        if (st == 1) broke = 1;
        if (w == DYING && i == 5) {
          write_file(dying, "");
          ::kill(::getpid(), SIGKILL);
        }
        int fd = plat_create_exclusive(marker.c_str());
        if (fd < 0) return 10;  // another holder is inside
        plat_close(fd);
        plat_sleep_ms(1);
        if (plat_remove(marker.c_str()) != 0) return 11;
        lock_release_mine(shared.c_str(), stamp, st);
        if (st != 1) return 12;
        if (i + 1 >= ROUNDS && after_death) break;
        if (plat_elapsed_ms() - t0 > 60000) return 13;
      }
      return broke;
    }));
  EXPECT_EQ(finish_lock_workers(workers, DYING), 1);
  EXPECT_FALSE(file_exists(shared));
  EXPECT_EQ(finish(breaker), 0);
  EXPECT_EQ(finish(refused), 0);
}

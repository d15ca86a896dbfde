// The two lock-file protocols in one program: the empty files of the
// import programs (records/lock.h) and the process-id files of the runner
// (runner/support/lock.h) have functions of the same names, kept apart by
// their namespaces, so that one program may link and use both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "records/lock.h"
#include "runner/support/lock.h"
#include "tests/support/scratch.h"

TEST(LockProtocols, BothInOneProgramEachWithItsOwnFiles) {
  scratch_dir zone;
  const std::string empty = zone.path("zone.lck"), pid = zone.path("lock.tmp");
  int est = -1, pst = -1;
  const int estamp = empty_lock::lock_acquire(empty.c_str(), est);
  const pid_lock::lock_stamp pstamp = pid_lock::lock_acquire(pid.c_str(), &pst);
  ASSERT_EQ(est, 0);
  ASSERT_EQ(pst, 0);
  // Each protocol's file as it writes it: empty, or the process id first.
  EXPECT_EQ(read_file(empty), "");
  const std::string text = read_file(pid);
  EXPECT_EQ(text.substr(0, text.find('\0')), std::to_string(::getpid()));
  EXPECT_EQ(empty_lock::lock_is_mine(empty.c_str(), estamp), 1);
  EXPECT_EQ(pid_lock::lock_is_mine(pid.c_str(), pstamp), 1);
  // Taken again: the empty file is another's lock to its protocol, the
  // process-id file this process's.
  EXPECT_EQ(empty_lock::lock_create(empty.c_str()), -1);
  EXPECT_GE(pid_lock::lock_create(pid.c_str()), 0);
  empty_lock::lock_release(empty.c_str(), est);
  pid_lock::lock_release(pid.c_str(), &pst);
  EXPECT_EQ(est, 1);
  EXPECT_EQ(pst, 1);
  EXPECT_FALSE(file_exists(empty));
  EXPECT_FALSE(file_exists(pid));
}

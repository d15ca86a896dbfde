// The batch base: the file byte for byte, every operation, the damaged
// files it refuses unchanged, the lock it never works without, a holder
// that lost its lock, a link to the zone cut for a while, and real processes
// adding at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runner/batch_base.h"
#include "runner/support/base.h"
#include "runner/support/lock.h"
#include "tests/runner/batch_files.h"
#include "tests/support/link_fault.h"
#include "tests/support/scratch.h"

using pid_lock::lock_acquire;
using pid_lock::lock_release;
using pid_lock::lock_stamp;

namespace {
constexpr int R = BATCH_RECORD;
constexpr int H = 166;  // 160 + "070C " + NUL

// A work zone whose functions run in this process (each test case is a
// process of its own).
struct zone_fixture : ::testing::Test {
  scratch_install inst;
  std::string base = inst.zone() + "/kvtbatch.inf";
  std::string lock = inst.zone() + "/lock.tmp";
  void SetUp() override { inst.enter(); }

  static batch_entry entry(const char* user, const char* command, int priority = 0, int important = 0) {
    batch_entry e;
    bbase_init_entry(e);
    std::strcpy(e.cle_user, user);
    std::strcpy(e.commande, command);
    e.priorite = priority;
    e.important = important;
    return e;
  }
  std::string record(int k) const { return read_file(base).substr(H + 128 + (k - 1) * R, R); }
  // The process id and NUL a lock file begins with, which readers take as
  // its owner (the owner's identity across hosts follows).
  std::string lock_owner() const {
    const std::string text = file_exists(lock) ? read_file(lock) : "";
    return text.substr(0, text.find('\0') + 1);
  }
};

using BatchBase = zone_fixture;

TEST_F(BatchBase, FirstEntryOfAnEmptyZoneByteForByte) {
  const int64_t before = plat_time_seconds();
  batch_entry e = entry("", "myproc a b");
  EXPECT_EQ(bbase_add(e), 1);
  const int64_t after = plat_time_seconds();

  const std::string bytes = read_file(base);
  ASSERT_EQ(bytes.size(), 994u);
  batch_entry got;
  ASSERT_EQ(bbase_read(got, 1), 0);
  const int32_t t = got.heure_depart;
  EXPECT_GE(t, before - 1);
  EXPECT_LE(t, after + 1);
  const std::string T = std::to_string(t);
  const std::string expected =
      batch_base_file(10, batch_entry_records("$KVTZONE/kvtbatch.inf|NULL", "NULL|NULL", "NULL", "1 " + T + " " + T + " 1", "0 0 ") +
                        batch_entry_records("NULL|myproc a b", "NULL|NULL", "NULL", "1 " + T + " " + T + " 0", "0 0 "));
  EXPECT_EQ(bytes, expected);
  // The header: 10 records, end of data 994, block 0 at 166, direct, typed.
  EXPECT_EQ(bytes.substr(0, 4), "ZELP");
  EXPECT_EQ(static_cast<unsigned char>(bytes[154]), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[155]), 1);
  EXPECT_FALSE(file_exists(lock));
  // The header entry is never an entry.
  EXPECT_EQ(bbase_read(got, 0), -1);
  int count = -1;
  EXPECT_EQ(bbase_count(count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(BatchBase, TheBatchClockIsTheLockFilesAccessTime) {
  // This process holds lock.tmp already, its times an hour back: the entry
  // takes the lock file's access time, and the hold leaves the lock that
  // it did not take.
  int st = -1;
  lock_stamp stamp = lock_acquire(lock.c_str(), &st);
  ASSERT_EQ(st, 0);
  const int64_t back = plat_time_seconds() - 3600;
  ASSERT_EQ(plat_set_times(lock.c_str(), back, 0, stamp, 0), 0);
  ASSERT_EQ(bbase_add(entry("u", "p")), 1);
  file_status ls;
  ASSERT_EQ(plat_stat(lock.c_str(), ls), 0);
  batch_entry got;
  ASSERT_EQ(bbase_read(got, 1), 0);
  // Under relatime the first read of the lock may move its access time to
  // now; either way the entry holds the time the file showed.
  EXPECT_LE(std::abs(got.heure_depart - ls.atime_sec), 1);
  EXPECT_EQ(got.battement, got.heure_depart);
  EXPECT_EQ(lock_owner(), std::to_string(::getpid()) + std::string(1, '\0'));
  lock_release(lock.c_str(), &st);
  EXPECT_EQ(st, 1);
}

TEST_F(BatchBase, OperationsOnEntries) {
  batch_entry a = entry("alice", "proc1 x", 5, 1);
  std::strcpy(a.sous_commande, "sub");
  std::strcpy(a.machine, "m1");
  std::strcpy(a.zone, "zoneA");
  a.status = 2;
  ASSERT_EQ(bbase_add(a), 1);
  ASSERT_EQ(bbase_add(entry("bob", "proc2")), 2);
  ASSERT_EQ(bbase_add(entry("alice", "proc3")), 3);
  EXPECT_EQ(read_file(base).size(), 294u + 350u * 4);

  batch_entry got;
  ASSERT_EQ(bbase_read(got, 1), 0);
  EXPECT_STREQ(got.cle_user, "alice");
  EXPECT_STREQ(got.commande, "proc1 x");
  EXPECT_STREQ(got.sous_commande, "sub");
  EXPECT_STREQ(got.machine, "m1");
  EXPECT_STREQ(got.zone, "zoneA");
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.cle_libre, 0);
  EXPECT_EQ(got.priorite, 5);
  EXPECT_EQ(got.important, 1);
  ASSERT_EQ(bbase_read(got, 2), 0);
  EXPECT_STREQ(got.zone, "");  // stored as NULL
  EXPECT_EQ(got.status, 1);
  for (int key : {-1, 0, 4, 1 << 30}) EXPECT_EQ(bbase_read(got, key), -1) << key;

  // Only released entries are found; the lowest key first.
  EXPECT_EQ(bbase_find_user("alice"), 0);
  EXPECT_EQ(bbase_release(3), 0);
  EXPECT_EQ(bbase_release(1), 0);
  EXPECT_EQ(bbase_release(9), -1);
  EXPECT_EQ(bbase_find_user("alice"), 1);
  EXPECT_EQ(bbase_find_user("bob"), 0);
  EXPECT_EQ(bbase_find_user("alic"), 0);
  // Released: the key and every field kept but cle_libre.
  ASSERT_EQ(bbase_read(got, 1), 0);
  EXPECT_EQ(got.cle_libre, 1);
  EXPECT_STREQ(got.commande, "proc1 x");
  EXPECT_EQ(got.status, 2);

  // The heartbeat moves battement of a live entry only.
  const std::string before = read_file(base);
  ASSERT_EQ(plat_set_times(base.c_str(), 0, 0, 0, 0), 0);
  bbase_heartbeat(1);
  bbase_heartbeat(0);
  bbase_heartbeat(77);
  EXPECT_EQ(read_file(base), before);
  ::sleep(1);
  const int64_t now = plat_time_seconds();
  bbase_heartbeat(2);
  ASSERT_EQ(bbase_read(got, 2), 0);
  EXPECT_GE(got.battement, now - 1);
  EXPECT_LE(got.battement, now + 1);
  EXPECT_LT(got.heure_depart, got.battement);
}

TEST_F(BatchBase, ZoneReadsBackAsItsFirstWord) {
  write_file(base, batch_base_file(10, batch_entry_records("h|NULL", "NULL|NULL", "NULL", "1 0 0 1", "0 0 ") +
                                     batch_entry_records("u|c d", "s|m", "  zone one two", "1 5 6 0", "-3 1 ")));
  batch_entry got;
  ASSERT_EQ(bbase_read(got, 1), 0);
  EXPECT_STREQ(got.zone, "zone");
  EXPECT_STREQ(got.commande, "c d");
  EXPECT_EQ(got.heure_depart, 5);
  EXPECT_EQ(got.battement, 6);
  EXPECT_EQ(got.priorite, -3);
}

TEST_F(BatchBase, TextsThatDoNotFitAreRefusedAndNothingIsAdded) {
  ASSERT_EQ(bbase_add(entry("u", "p")), 1);
  const std::string before = read_file(base);
  const std::string t34(34, 'x'), t35(35, 'x');
  struct text_case {
    const char* field;
    std::string text;
    int expected;
  } cases[] = {
      {"cle_user", t35, ST_TOO_BIG},  {"commande", t35, ST_TOO_BIG}, {"sous_commande", t35, ST_TOO_BIG},
      {"machine", t35, ST_TOO_BIG},   {"zone", std::string(70, 'z'), ST_TOO_BIG},
      {"commande", "a|b", ST_BAD_SYNTAX}, {"cle_user", "|", ST_BAD_SYNTAX}, {"machine", "m|", ST_BAD_SYNTAX},
  };
  for (const auto& c : cases) {
    batch_entry e = entry("u", "p");
    char* f = std::strcmp(c.field, "cle_user") == 0        ? e.cle_user
              : std::strcmp(c.field, "commande") == 0      ? e.commande
              : std::strcmp(c.field, "sous_commande") == 0 ? e.sous_commande
              : std::strcmp(c.field, "machine") == 0       ? e.machine
                                                           : e.zone;
    std::strcpy(f, c.text.c_str());
    EXPECT_EQ(bbase_add(e), c.expected) << c.field << " " << c.text;
    EXPECT_EQ(read_file(base), before);
  }
  // At the limits: 34 characters each, a zone of 69.
  batch_entry e = entry(t34.c_str(), t34.c_str());
  std::strcpy(e.sous_commande, t34.c_str());
  std::strcpy(e.machine, t34.c_str());
  std::strcpy(e.zone, std::string(69, 'z').c_str());
  ASSERT_EQ(bbase_add(e), 2);
  batch_entry got;
  ASSERT_EQ(bbase_read(got, 2), 0);
  EXPECT_EQ(std::string(got.cle_user), t34);
  EXPECT_EQ(std::string(got.machine), t34);
  EXPECT_EQ(std::string(got.zone), std::string(69, 'z'));
  EXPECT_EQ(record(11), t34 + "|" + t34 + std::string(1, '\0'));
}

// Damaged bases: each operation fails with its status and the file stays
// as it was, byte for byte.
TEST_F(BatchBase, DamagedBasesAreRefusedUnchanged) {
  const std::string header = batch_entry_records("h|NULL", "NULL|NULL", "NULL", "1 0 0 1", "0 0 ");
  const std::string good = batch_entry_records("u|p", "NULL|NULL", "NULL", "1 0 0 0", "0 0 ");
  struct damage_case {
    const char* what;
    std::string file;
    int add, read, release;  // the statuses of adding, reading and releasing entry 1
  } cases[] = {
      {"another layout", direct_file(false, "069C ", 69, 0, ""), ST_WRONG_TYPE, ST_WRONG_TYPE, ST_WRONG_TYPE},
      {"not a record file", std::string(994, 'x'), ST_NOT_RECORD_FILE, ST_NOT_RECORD_FILE, ST_NOT_RECORD_FILE},
      {"a count of 7", batch_base_file(7, header + good.substr(0, 2 * R)), ST_NOT_RECORD_FILE, ST_NOT_RECORD_FILE,
       ST_NOT_RECORD_FILE},
      {"a count of 3", batch_base_file(3, header.substr(0, 3 * R)), ST_NOT_RECORD_FILE, ST_NOT_RECORD_FILE,
       ST_NOT_RECORD_FILE},
      {"a record without NUL", batch_base_file(10, header + std::string(R, 'u') + good.substr(R)), 2, ST_SHORT_READ,
       ST_SHORT_READ},
      {"a number out of range", batch_base_file(10, header + batch_entry_records("u|p", "NULL|NULL", "NULL", "1 99999999999 0 0", "0 0 ")),
       2, ST_SHORT_READ, ST_SHORT_READ},
      {"a number missing", batch_base_file(10, header + batch_entry_records("u|p", "NULL|NULL", "NULL", "1 0 0", "0 0 ")), 2,
       ST_SHORT_READ, ST_SHORT_READ},
      {"a field too long", batch_base_file(10, header + batch_entry_records(std::string(35, 'u') + "|p", "NULL|NULL", "NULL",
                                                                 "1 0 0 0", "0 0 ")),
       2, ST_SHORT_READ, ST_SHORT_READ},
      {"a short last record", batch_base_file(10, header + good).substr(0, 994 - 10), ST_SHORT_READ, ST_SHORT_READ,
       ST_SHORT_READ},
  };
  for (const auto& c : cases) {
    write_file(base, c.file);
    batch_entry got;
    EXPECT_EQ(bbase_read(got, 1), c.read) << c.what;
    EXPECT_EQ(bbase_release(1), c.release) << c.what;
    bbase_heartbeat(1);
    EXPECT_EQ(bbase_find_user("u"), 0) << c.what;
    EXPECT_EQ(read_file(base), c.file) << c.what;
    if (c.add < 0) {
      EXPECT_EQ(bbase_add(entry("v", "q")), c.add) << c.what;
      EXPECT_EQ(read_file(base), c.file) << c.what;
    } else {
      // A damaged entry does not keep the others from being added.
      EXPECT_EQ(bbase_add(entry("v", "q")), c.add) << c.what;
    }
    EXPECT_FALSE(file_exists(lock)) << c.what;
  }
}

TEST(BatchBaseLock, NoLockNoBase) {
  // KVTZONE names a missing directory; this process holds a lock.tmp in the
  // current directory, which the failed operations leave alone.
  scratch_install inst;
  inst.set_env("KVTZONE", inst.path("missing"));
  run_result r = run_in_child([&] {
    inst.enter();
    int st = -1;
    lock_acquire("lock.tmp", &st);
    if (st != 0) std::_Exit(10);
    batch_entry e;
    bbase_init_entry(e);
    std::strcpy(e.commande, "p");
    std::printf("add %d\n", bbase_add(e));
    std::printf("read %d\n", bbase_read(e, 1));
    int count = -7;
    std::printf("count %d %d\n", bbase_count(count), count);
    std::printf("find %d\n", bbase_find_user("NULL"));
    std::fflush(stdout);
    std::_Exit(plat_exists("lock.tmp") ? 0 : 11);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "add -21\nread -21\ncount -21 -7\nfind 0\n");
  EXPECT_NE(r.err.find("lock.tmp cannot be taken"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(inst.path("missing")));
  EXPECT_FALSE(file_exists(inst.work() + "/kvtbatch.inf"));
}

TEST(BatchBaseLock, APlaceholderIsNoZone) {
  // KVTZONE undefined: its placeholder names an existing directory, which
  // must not receive a base.
  scratch_install inst;
  inst.unset_env("KVTZONE");
  inst.set_env("KVTNULL", inst.path("elsewhere"));
  write_file(inst.path("elsewhere/keep"), "");
  run_result r = run_in_child([&] {
    inst.enter();
    batch_entry e;
    bbase_init_entry(e);
    std::printf("add %d\n", bbase_add(e));
  });
  EXPECT_EQ(r.out, "add -21\n");
  EXPECT_FALSE(file_exists(inst.path("elsewhere/kvtbatch.inf")));
  EXPECT_FALSE(file_exists(inst.path("elsewhere/lock.tmp")));
}

TEST_F(BatchBase, AHolderThatLostItsLockWritesNothing) {
  ASSERT_EQ(bbase_add(entry("u", "p")), 1);
  const std::string before = read_file(base);
  int number = 0, lock_status = -1;
  ASSERT_EQ(bbase_open(number, 3, lock_status), 0);
  batch_entry e;
  ASSERT_EQ(bbase_get_entry_in_range(number, 1, e), 0);
  e.status = BATCH_FAILED;
  ASSERT_EQ(bbase_put_entry(number, 1, e), 0);
  // Another process breaks the lock and takes it.
  pid_t other = start_child([&] {
    ::unlink(lock.c_str());
    int st = -1;
    lock_acquire(lock.c_str(), &st);
    ::pause();
    return 0;
  });
  for (int i = 0; i < 200 && lock_owner() != std::to_string(other) + std::string(1, '\0'); ++i) plat_sleep_ms(10);
  ASSERT_EQ(lock_owner(), std::to_string(other) + std::string(1, '\0'));
  const std::string others = read_file(lock);
  e.status = BATCH_FINISHED;
  EXPECT_EQ(bbase_put_entry(number, 1, e), ST_SHORT_WRITE);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bbase_close(number, lock_status), ST_SHORT_WRITE);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("lost"), std::string::npos) << err;
  // The records written before the loss hold what they held; the status
  // record, written last, never reached the file.
  EXPECT_EQ(read_file(base), before);
  // The other's lock is untouched.
  EXPECT_EQ(read_file(lock), others);
  ::kill(other, SIGKILL);
  wait_child(other);
}

// The calls on the zone's files that an add to a base of one entry makes
// before it writes its first record: lock.tmp created, written and looked
// at, the base opened and read.
constexpr int FIRST_WRITE_OF_AN_ADD = 10;

// The zone's link cut as a network file system's is (EIO for every open,
// read, write and close of its files, and for good for the descriptors
// opened before): an add and the marking of an entry's end ride out a cut
// that ends within 10 seconds, wherever it begins, and write every record
// once, the entries before unchanged.
TEST_F(BatchBase, ALinkCutThatEndsWithinTenSecondsIsRiddenOut) {
  const std::string first_entry = planted_base({{"job 1", 0, 0, BATCH_RUNNING}});
  // The calls an add and a marking make on the zone's files.
  auto calls_of = [&](const std::function<bool()>& op) {
    write_file(base, first_entry);
    run_result r = run_in_child([&] {
      plat_link_cut({.directory = inst.zone(), .after_calls = 1 << 30});
      op();
      std::printf("%d", plat_link_cut_calls());
    });
    return std::atoi(r.out.c_str());
  };
  const std::function<bool()> add = [&] { return bbase_add(entry("u", "added")) == 2; };
  const std::function<bool()> mark = [&] { return bbase_mark_entry(1, BATCH_FINISHED) == 0; };
  const struct {
    const char* what;
    const std::function<bool()>& op;
    int64_t cut_ms;
    std::string status;  // entry 1's status record afterwards
    int entries;
  } ops[] = {
      {"an add", add, 150, "0 100 100 0", 2},
      {"the marking of an entry's end", mark, 150, "2", 1},
  };
  for (const auto& o : ops) {
    const int calls = calls_of(o.op);
    ASSERT_GT(calls, 5) << o.what;
    for (int at = 0; at <= calls; ++at) {
      SCOPED_TRACE(std::string(o.what) + ", the link cut at call " + std::to_string(at));
      write_file(base, first_entry);
      run_result r = run_in_child([&] {
        plat_link_cut({.directory = inst.zone(), .after_calls = at, .ms = o.cut_ms});
        if (!o.op()) std::exit(1);
        std::exit(at < calls && plat_link_cut_failures() == 0 ? 2 : 0);  // the cut came
      });
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string bytes = read_file(base);
      ASSERT_EQ(bytes.size(), 294u + 350u * static_cast<unsigned>(o.entries + 1));
      EXPECT_EQ(batch_status_of(bytes, 1).substr(0, o.status.size()), o.status);
      EXPECT_EQ(bytes.substr(BATCH_DATA, 8 * R), first_entry.substr(BATCH_DATA, 8 * R));
      if (o.entries == 2) {
        batch_entry got;
        ASSERT_EQ(bbase_read(got, 2), 0);
        EXPECT_STREQ(got.commande, "added");
      }
      EXPECT_FALSE(file_exists(lock));
    }
  }
  // A cut of 3 seconds from the first record written (the lock taken and
  // the base read before): the lock, 2 seconds old, cannot be renewed
  // while the link is down, and is renewed once it is back.
  write_file(base, first_entry);
  run_result r = run_in_child([&] {
    plat_link_cut({.directory = inst.zone(), .after_calls = FIRST_WRITE_OF_AN_ADD, .ms = 3000});
    std::exit(add() ? 0 : 1);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(base).size(), 294u + 350u * 3);
}

// A cut that lasts: the operation fails after the 10 seconds, with a
// report, and the base holds what it held; a base refused for its bytes
// fails at once, cut or not.
TEST_F(BatchBase, ALinkCutThatLastsFailsAfterTenSecondsADamagedBaseAtOnce) {
  const std::string first_entry = planted_base({{"job 1", 0, 0, BATCH_RUNNING}});
  const struct {
    const char* what;
    std::string file;
    int after_calls;  // -1: no cut
    int64_t cut_ms;
    int status;
    int64_t min_ms, max_ms;
    const char* err_holds;
  } cases[] = {
      {"a cut for good from the first record written", first_entry, FIRST_WRITE_OF_AN_ADD, -1, ST_SHORT_WRITE, 10000,
       13000, "could not be reached for 10 seconds"},
      {"another layout", direct_file(false, "069C ", 69, 0, ""), -1, 0, ST_WRONG_TYPE, 0, 1000, "cannot be opened"},
      {"another layout, the link cut for 0.5 s", direct_file(false, "069C ", 69, 0, ""), 0, 500, ST_WRONG_TYPE, 400,
       2000, "cannot be opened"},
      {"not whole entries", batch_base_file(7, std::string(7 * R, '\0')), -1, 0, ST_NOT_RECORD_FILE, 0, 1000,
       "not whole entries"},
  };
  for (const auto& c : cases) {
    write_file(base, c.file);
    const int64_t t0 = plat_elapsed_ms();
    run_result r = run_in_child([&] {
      if (c.after_calls >= 0) plat_link_cut({.directory = inst.zone(), .after_calls = c.after_calls, .ms = c.cut_ms});
      std::printf("%d", bbase_add(entry("u", "added")));
    });
    const int64_t ms = plat_elapsed_ms() - t0;
    EXPECT_EQ(std::atoi(r.out.c_str()), c.status) << c.what << "\n" << r.err;
    EXPECT_GE(ms, c.min_ms) << c.what;
    EXPECT_LT(ms, c.max_ms) << c.what;
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(read_file(base), c.file) << c.what;
    ::unlink(lock.c_str());  // left where the link stayed down
  }
}

// A process that exits in the middle of a hold (a fatal error) writes no
// header over the base and leaves no lock for the others to wait out.
TEST_F(BatchBase, AnExitInTheMiddleOfAHold) {
  ASSERT_EQ(bbase_add(entry("u", "first")), 1);
  pid_t p = start_child([&] {
    int number = 0, lock_status = 0;
    if (bbase_open(number, 3, lock_status) != 0) return 1;
    batch_entry e = entry("u", "second");
    if (bbase_put_entry(number, 2, e) != 0) return 2;
    std::exit(7);
  });
  EXPECT_EQ(wait_child(p), 7);
  EXPECT_FALSE(file_exists(lock));
  int count = 0;
  EXPECT_EQ(bbase_count(count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(bbase_add(entry("u", "third")), 2);
  batch_entry got;
  ASSERT_EQ(bbase_read(got, 2), 0);
  EXPECT_STREQ(got.commande, "third");
}

// Eight processes adding 25 entries each at once: keys 1 to 200, each given
// once, every command stored once.
TEST_F(BatchBase, EightAddersAtOnce) {
  std::vector<pid_t> kids;
  const std::string keys = inst.path("keys");
  for (int c = 0; c < 8; ++c)
    kids.push_back(start_child([&, c] {
      std::string mine;
      for (int i = 0; i < 25; ++i) {
        batch_entry e = entry("adder", ("p" + std::to_string(c) + "_" + std::to_string(i)).c_str());
        const int key = bbase_add(e);
        if (key <= 0) return 1;
        mine += std::to_string(key) + "\n";
      }
      write_file(keys + std::to_string(c), mine);
      return 0;
    }));
  for (pid_t p : kids) EXPECT_EQ(wait_child(p), 0);
  std::multiset<int> given;
  for (int c = 0; c < 8; ++c) {
    std::string text = read_file(keys + std::to_string(c));
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      given.insert(std::stoi(text.substr(at, nl - at)));
  }
  ASSERT_EQ(given.size(), 200u);
  for (int k = 1; k <= 200; ++k) EXPECT_EQ(given.count(k), 1u) << k;
  EXPECT_EQ(read_file(base).size(), 294u + 350u * 201);
  std::set<std::string> commands;
  for (int k = 1; k <= 200; ++k) {
    batch_entry got;
    ASSERT_EQ(bbase_read(got, k), 0);
    commands.insert(got.commande);
  }
  EXPECT_EQ(commands.size(), 200u);
}

// A holder killed in the middle of an entry: the others wait out the
// 10-second rule, no key is given twice, and the half-written records
// beyond the count are overwritten by the next entry.
TEST_F(BatchBase, AHolderKilledInTheMiddleOfAnEntry) {
  ASSERT_EQ(bbase_add(entry("u", "first")), 1);
  pid_t victim = start_child([&] {
    int number = 0, lock_status = 0;
    if (bbase_open(number, 3, lock_status) != 0) return 1;
    char half[R] = "victim|half";
    for (int k = 11; k <= 12; ++k) {
      int st = 0;
      fb_put_record(number, k, st, half);
    }
    fb_close_unwritten(number);  // its records reach the file, not its header
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(wait_child(victim), 128 + SIGKILL);
  ASSERT_TRUE(file_exists(lock));
  std::vector<pid_t> kids;
  for (int c = 0; c < 3; ++c)
    kids.push_back(start_child([&, c] { return bbase_add(entry("w", ("after" + std::to_string(c)).c_str())); }));
  std::multiset<int> keys;
  for (pid_t p : kids) keys.insert(wait_child(p));
  EXPECT_EQ(keys, (std::multiset<int>{2, 3, 4}));
  EXPECT_EQ(read_file(base).size(), 294u + 350u * 5);
  for (int k = 2; k <= 4; ++k) {
    batch_entry got;
    ASSERT_EQ(bbase_read(got, k), 0);
    EXPECT_EQ(std::string(got.commande).substr(0, 5), "after");
  }
}
}  // namespace

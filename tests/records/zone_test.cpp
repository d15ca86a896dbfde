// The zone information store: a zone.inf made byte by byte read by kind
// and by id, our writer's bytes, slots and in-place rewrites, reuse of
// deleted records, holds, a lost lock, and real processes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "records/core/fbcommon.h"
#include "records/zone_internal.h"
#include "tests/records/child_process.h"
#include "tests/records/record_bytes.h"
#include "tests/records/zone_fixture.h"
#include "tests/support/scratch.h"


// A path that the cut at 128 characters or at a blank would change names
// another file: it is refused, and nothing is opened or created.
TEST(Zone, PathsComeFromTheDirectorySetting) {
  std::string dir119(119, 'd'), dir120(120, 'd');
  struct {
    const char* dir;  // null: KVTZONE unset
    int status;
    std::string inf, lck;
  } cases[] = {
      {nullptr, 0, "./zone.inf", "./zone.lck"},
      {"/z/w/", 0, "/z/w/zone.inf", "/z/w/zone.lck"},
      {"a\\b\\", 0, "a/b/zone.inf", "a/b/zone.lck"},  // one trailing separator dropped
      {"/z//", 0, "/z//zone.inf", "/z//zone.lck"},
      {"", 0, "/zone.inf", "/zone.lck"},
      {dir119.c_str(), -13, "", ""},   // 128 characters: kept whole, too long to open
      {dir120.c_str(), -21, "", ""},   // the cut would drop the name's end
      {"/my zone/x", -21, "", ""},     // the cut at the blank would name "/my"
  };
  for (auto& c : cases) {
    if (c.dir)
      plat_setenv("KVTZONE", c.dir);
    else
      plat_unsetenv("KVTZONE");
    zone_state.file_path.clear();
    EXPECT_EQ(zone_build_paths(), c.status) << (c.dir ? c.dir : "unset");
    EXPECT_EQ(zone_state.file_path, c.inf) << (c.dir ? c.dir : "unset");
    if (c.status == 0) {
      EXPECT_EQ(zone_lock_path(), c.lck) << (c.dir ? c.dir : "unset");
    }
  }
  // Refused before the lock: no lock file, no zone file, and the status in r.
  scratch_dir d;
  std::string blank = d.path("my zone");
  ASSERT_EQ(::mkdir(blank.c_str(), 0777), 0);
  plat_setenv("KVTZONE", blank.c_str());
  int r = 0;
  zone_write_SU(r, "lost");
  EXPECT_EQ(r, -21);
  EXPECT_FALSE(file_exists(d.path("my")));
  EXPECT_FALSE(file_exists(blank + "/zone.inf"));
  EXPECT_FALSE(file_exists(blank + "/zone.lck"));
  plat_unsetenv("KVTZONE");
  zone_state.file_path.clear();
}

TEST(Zone, AFileMadeFromTheLayoutIsReadByKindAndById) {
  for (bool big : {false, true}) {
    zone_env z;
    std::string t160(100, 'm'), t240(200, 'g');
    std::vector<std::string> bodies = {
        text_body(' ', "PJ", "project"),       // 1
        int_body(big, ' ', "CN", 42),          // 2
        text_body('X', "SU", "old request"),   // 3 deleted
        real_body(big, "EC", 2.5f),            // 4
        pair_body(big, "CB", 3, -4),           // 5
        text_body(' ', "SU", t160),            // 6 slot 160
        text_body(' ', "GE", t240),            // 7 slot 240
        text_body(' ', "07", "seven"),         // 8 numbered
        int_body(big, ' ', "TB", 9),           // 9
        int_body(big, 'x', "CH", 10),          // 10 claimed
        int_body(big, ' ', "DS", 11),          // 11
        pair_body(big, "RE", 5, 6),            // 12
        text_body(' ', "PG", ""),              // 13 empty text
        text_body(' ', "CM", "comment"),       // 14
        int_body(big, ' ', "CH", 12),          // 15
    };
    std::string file = zone_file_of(big, bodies);
    write_file(z.inf, file);

    int r = 0;
    EXPECT_EQ(read_su(r), t160);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(read_su(r), "");
    EXPECT_EQ(r, ST_NOT_FOUND);
    char buf[256];
    r = 0;
    zone_read_PJ(r, buf, sizeof buf);
    EXPECT_STREQ(buf, "project");
    r = 0;
    zone_read_GE(r, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), t240);
    EXPECT_EQ(r, 7);
    r = 0;
    zone_read_PG(r, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(r, 13);
    int v = 0, a = 0, b = 0;
    r = 0;
    zone_read_CN(r, v);
    EXPECT_EQ(v, 42);
    r = 0;
    zone_read_CH(r, v);  // record 10 is claimed: not live
    EXPECT_EQ(r, 15);
    EXPECT_EQ(v, 12);
    float f = 0;
    r = 0;
    zone_read_EC(r, f);
    EXPECT_EQ(f, 2.5f);
    r = 0;
    zone_read_RE(r, a, b);
    EXPECT_EQ(r, 12);
    EXPECT_EQ(a * 10 + b, 56);
    // By id: kinds and numbered records.
    r = 0;
    EXPECT_EQ(zone_read_id(r, 109, buf, 8), 8);
    int pair[2];
    std::memcpy(pair, buf, 8);
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], -4);
    r = 0;
    EXPECT_EQ(zone_read_id(r, 107, buf, 3), 0);
    EXPECT_EQ(r, ST_TOO_BIG);
    r = 0;
    EXPECT_EQ(zone_read_id(r, 7, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "seven");
    EXPECT_EQ(r, 8);
    r = 0;
    EXPECT_EQ(zone_read_id(r, 113, buf, sizeof buf), 5);  // still the records numbered 07
    r = 0;
    zone_read_id(r, 107 + 100 - 100 + 43, buf, sizeof buf);  // id 150: numbered 50, none
    EXPECT_EQ(r, ST_NOT_FOUND);
    r = 0;
    zone_find_id(r, 111);
    EXPECT_EQ(r, 11);
    int size = 0;
    r = 6;
    zone_value_size(r, size);
    EXPECT_EQ(size, 161);
    r = 5;
    zone_value_size(r, size);
    EXPECT_EQ(size, 8);
    // Record numbers: n = 16 cannot be positioned; negative finds nothing;
    // after the last record nothing follows.
    r = 16;
    read_su(r);
    EXPECT_EQ(r, ST_SHORT_READ);
    r = -1;
    read_su(r);
    EXPECT_EQ(r, ST_NOT_FOUND);
    r = 15;
    read_su(r);
    EXPECT_EQ(r, ST_NOT_FOUND);
    // Reading changed nothing; the lock is gone.
    EXPECT_EQ(read_file(z.inf), file);
    EXPECT_FALSE(file_exists(z.lck));
  }
}

TEST(Zone, OurWriterProducesTheLayoutByteForByte) {
  zone_env z;
  int r = 0;
  zone_write_PJ(r, "abc");
  EXPECT_EQ(r, 1);
  r = 0;
  zone_write_CN(r, 7);
  r = 0;
  zone_write_EC(r, 1.5f);
  r = 0;
  zone_write_CB(r, 1, -2);
  r = 0;
  zone_write_id(r, 42, "numbered");
  EXPECT_EQ(r, 5);
  r = 0;
  zone_write_SU(r, "");
  EXPECT_EQ(r, 6);
  std::string expect = zone_file_of(false, {text_body(' ', "PJ", "abc"), int_body(false, ' ', "CN", 7),
                                            real_body(false, "EC", 1.5f), pair_body(false, "CB", 1, -2),
                                            text_body(' ', "42", "numbered"), text_body(' ', "SU", "")});
  EXPECT_EQ(read_file(z.inf), expect);
  EXPECT_FALSE(file_exists(z.lck));
  char buf[16];
  r = 0;
  zone_read_SU(r, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  // Slots: 80 for up to 79 characters, 160 up to 159, 240 up to 239.
  for (int len : {79, 80, 159, 160, 239}) {
    r = 0;
    zone_write_GE(r, std::string(static_cast<std::size_t>(len), 'g').c_str());
    ASSERT_GT(r, 0);
    int size = 0;
    zone_value_size(r, size);
    EXPECT_EQ(size, 80 * (len / 80 + 1) + 1) << len;
  }
  r = 0;
  zone_write_GE(r, std::string(240, 'g').c_str());
  EXPECT_EQ(r, WF_TOOLONG);
}

TEST(Zone, RewritesInPlaceOnlyWhenTheValueFits) {
  zone_env z;
  int r = 0;
  zone_write_SU(r, "short");
  r = 0;
  zone_write_SU(r, std::string(100, 'b').c_str());  // slot 160
  std::string before = read_file(z.inf);
  r = 1;
  zone_write_SU(r, std::string(80, 'c').c_str());  // slot 160 into 80
  EXPECT_EQ(r, ST_TOO_BIG);
  EXPECT_EQ(read_file(z.inf), before);
  r = 2;
  zone_write_SU(r, "now short");
  EXPECT_EQ(r, 2);
  std::string after = read_file(z.inf);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(le16(after, 160 + 104), 180);  // record 2 keeps its length
  r = 0;
  EXPECT_EQ(all_su(), (std::vector<std::string>{"short", "now short"}));
  // An integer over a deleted text record revives it as an integer record.
  r = 1;
  zone_delete_SU(r);
  EXPECT_EQ(r, 1);
  r = 1;
  zone_write_TB(r, 77);
  EXPECT_EQ(r, 1);
  int v = 0;
  r = 0;
  zone_read_TB(r, v);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(read_file(z.inf).size(), before.size());
}

TEST(Zone, DeletedRecordsAreReusedAfterTheGivenRecord) {
  zone_env z;
  for (const char* t : {"one", "two", "three", "four"}) {
    int r = 0;
    zone_write_SU(r, t);
  }
  int r = 0;
  zone_write_CN(r, 5);  // record 5
  r = 1;
  zone_delete_SU(r);
  r = 3;
  zone_delete_SU(r);
  r = 3;
  zone_delete_SU(r);  // already deleted: nothing changes
  EXPECT_EQ(r, 3);
  r = 5;
  zone_delete_SU(r);  // another value type
  EXPECT_EQ(r, ST_BAD_SYNTAX);
  r = 2;
  zone_delete_PJ(r);  // another kind of the same value type
  EXPECT_EQ(r, ST_WRONG_TYPE);
  r = 9;
  zone_delete_SU(r);
  EXPECT_EQ(r, ST_SHORT_READ);
  // A free-record search from a negative record finds and claims nothing.
  for (int from : {-5, INT32_MAX}) {
    int need = 81;
    r = from;
    zone_find_free(104, need, r, 1);
    EXPECT_EQ(r, 0) << from;
    EXPECT_EQ(need, 81) << from;
  }
  // -(m + 1): the first free record of the type after record m.
  r = -(1 + 1);
  zone_write_PJ(r, "reuses three");
  EXPECT_EQ(r, 3);
  r = -1;
  zone_write_SU(r, "reuses one");
  EXPECT_EQ(r, 1);
  r = -1;
  zone_write_SU(r, "appended");
  EXPECT_EQ(r, 6);
  r = INT32_MIN;  // after the last possible record: appended
  zone_write_CN(r, 6);
  EXPECT_EQ(r, 7);
  r = 7;
  zone_delete_CN(r);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"reuses one", "two", "four", "appended"}));
  // A free record too small for the text is not reused.
  r = 4;
  zone_delete_SU(r);
  r = -1;
  zone_write_SU(r, std::string(90, 'l').c_str());
  EXPECT_EQ(r, 8);
  // Deleting a whole kind; none left gives 0.
  r = 0;
  zone_delete_SU(r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(all_su().empty());
  r = 0;
  zone_delete_SU(r);
  EXPECT_EQ(r, 0);
  char buf[32];
  r = 0;
  zone_read_PJ(r, buf, sizeof buf);
  EXPECT_STREQ(buf, "reuses three");
  // Numbered records keep their code; the whole zone goes with id -1.
  r = 0;
  zone_write_id(r, 150, "fifty");
  r = 0;
  EXPECT_EQ(zone_read_id(r, 50, buf, sizeof buf), 5);
  EXPECT_EQ(read_file(z.inf).substr(read_file(z.inf).size() - 100 + 17, 2), "50");
  r = 0;
  zone_delete_id(r, -1);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(file_exists(z.inf));
  EXPECT_FALSE(file_exists(z.lck));
  // From a file without records: -25; the empty file is removed again.
  r = 0;
  zone_delete_SU(r);
  EXPECT_EQ(r, ST_SHORT_READ);
  EXPECT_FALSE(file_exists(z.inf));
}

// A close that finds the header's count at 0 removes the file only when it
// holds nothing beyond its header: records behind a count of 0 stay.
TEST(Zone, RecordsBehindAHeaderCountOfZeroAreKept) {
  zone_env z;
  const std::string body = text_body(' ', "SU", "1 out.kvt 0 0 3 0 in.vda 1");
  const std::string whole = zone_file_of(false, {body});
  const std::string counted_zero = seq_header(false, 160, 0) + whole.substr(160);
  write_file(z.inf, counted_zero);
  int r = 0;
  char buf[256];
  zone_read_SU(r, buf, sizeof buf);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(buf, "1 out.kvt 0 0 3 0 in.vda 1");
  EXPECT_EQ(read_file(z.inf), counted_zero);
  EXPECT_FALSE(file_exists(z.lck));
  // The header alone: removed as before.
  write_file(z.inf, seq_header(false, 160, 0));
  r = 0;
  zone_read_SU(r, buf, sizeof buf);
  EXPECT_FALSE(file_exists(z.inf));
}

TEST(Zone, TheFreeRecordSearchClaimsWhatItFinds) {
  zone_env z;
  std::vector<std::string> bodies = {
      text_body('X', "SU", "a"),                  // 1: capacity 81
      int_body(false, 'X', "CN", 1),              // 2: capacity 4
      text_body('X', "PJ", std::string(100, 'p')),  // 3: capacity 161
      text_body(' ', "SU", "live"),               // 4
  };
  std::string file = zone_file_of(false, bodies);
  write_file(z.inf, file);
  const std::size_t flag1 = 160 + 4 + 16, flag2 = 160 + 104 + 4 + 16, flag3 = 160 + 104 + 27 + 4 + 16;
  struct {
    int id, need, from;
    int found, capacity;
    std::size_t claimed;  // 0: nothing claimed
  } cases[] = {
      {0, 0, 0, 3, 161, 0},        // need 0: the largest of any kind, unclaimed
      {104, 100, 0, 3, 161, flag3},
      {104, 100, 0, 0, 100, 0},    // record 3 is claimed now
      {5, 4, 0, 2, 4, flag2},      // a kind index: its value type only
      {104, 1, 1, 0, 1, 0},        // after record 1 nothing is free
      {113, 81, 0, 1, 81, flag1},  // kind 13: any text record
  };
  for (auto& c : cases) {
    int need = c.need, r = c.from;
    zone_find_free(c.id, need, r, 1);
    EXPECT_EQ(r, c.found) << c.id << " " << c.need;
    EXPECT_EQ(need, c.capacity) << c.id << " " << c.need;
    if (c.claimed) file[c.claimed] = 'x';
    EXPECT_EQ(read_file(z.inf), file) << c.id << " " << c.need;
  }
  EXPECT_FALSE(file_exists(z.lck));
}

TEST(Zone, PaddedSuAccessorsOfTheFrontEnd) {
  zone_env z;
  std::string request(239, 'q');
  request.replace(0, 5, "SURF ");
  char field[260];
  std::memcpy(field, request.data(), request.size());
  std::memset(field + request.size(), ' ', sizeof field - request.size());
  int r = 0;
  zone_write_SU_n(r, padded_view(field, 239));
  EXPECT_EQ(r, 1);
  char got[200];
  r = 0;
  zone_read_SU_n(r, padded_field(got, 200));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(got, 199), request.substr(0, 199));
  EXPECT_EQ(got[199], ' ');
  // Rewrite in place with the trimmed length, then delete.
  std::memcpy(field, "CURV done", 9);
  r = 1;
  zone_write_SU_n(r, padded_view(field, 9));
  EXPECT_EQ(r, 1);
  r = 0;
  zone_read_SU_n(r, padded_field(got, 200));
  EXPECT_EQ(std::string(got, 200), "CURV done" + std::string(191, ' '));
  r = 1;
  zone_delete_SU(r);
  EXPECT_EQ(r, 1);
  r = 0;
  zone_read_SU_n(r, padded_field(got, 200));
  EXPECT_EQ(r, ST_NOT_FOUND);
  EXPECT_EQ(std::string(got, 200), std::string(200, ' '));
  r = 0;
  zone_read_id_n(r, 104, padded_field(got, 10));
  EXPECT_EQ(r, ST_NOT_FOUND);
}

TEST(Zone, HoldsKeepTheFileAndAReadOnlyCallLeavesNoFile) {
  zone_env z;
  int r = 0;
  std::string su = read_su(r);
  EXPECT_EQ(r, ST_NOT_FOUND);
  EXPECT_FALSE(file_exists(z.inf));  // created by the read and removed again
  int st = -1;
  ASSERT_EQ(zone_begin(st), 1);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(file_exists(z.lck));
  r = 0;
  zone_write_SU(r, "held");
  EXPECT_TRUE(file_exists(z.lck));
  EXPECT_EQ(le32(read_file(z.inf), 16), 0);  // the header waits for the end
  EXPECT_EQ(zone_begin(st), 1);              // keeps the hold
  zone_end(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.lck));
  EXPECT_EQ(le32(read_file(z.inf), 16), 1);
  // A hold left at exit is ended by the exit handler.
  run_result res = run_in_child([] {
    forget_inherited_zone();
    int s2 = 0;
    if (!zone_begin(s2)) std::_Exit(2);
    int k = 0;
    zone_write_SU(k, "at exit");
    std::exit(k == 2 ? 0 : 3);
  });
  EXPECT_EQ(res.exit_code, 0);
  EXPECT_FALSE(file_exists(z.lck));
  std::string b = read_file(z.inf);
  EXPECT_EQ(le32(b, 16), 2);
  EXPECT_EQ(b[156], 0);  // closed by the zone's own handler, not marked
  EXPECT_EQ(all_su(), (std::vector<std::string>{"held", "at exit"}));
}

TEST(Zone, AHoldWhoseLockWasBrokenWritesNoStaleHeader) {
  zone_env z;
  int r = 0;
  zone_write_SU(r, "base");
  int st = 0;
  ASSERT_EQ(zone_begin(st), 1);
  r = 0;
  zone_write_SU(r, "mine 1");
  r = 0;
  zone_write_SU(r, "mine 1b");
  // Another process breaks the lock and appends; its header counts 2.
  ASSERT_EQ(plat_remove(z.lck.c_str()), 0);
  pid_t other = start_zone_child([&] {
    int k = 0;
    zone_write_SU(k, "other");
    return k == 2 ? 0 : 1;
  });
  ASSERT_EQ(finish(other), 0);
  // The hold notices at its next call and reads the file anew.
  r = 1;
  EXPECT_EQ(read_su(r), "other");
  EXPECT_EQ(r, 2);
  r = 0;
  zone_write_SU(r, "mine 2");
  EXPECT_EQ(r, 3);
  zone_end(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"base", "other", "mine 2"}));
  EXPECT_EQ(le32(read_file(z.inf), 16), 3);
  EXPECT_FALSE(file_exists(z.lck));
}

TEST(Zone, AnExistingZoneThatCannotBeOpenedIsNeverEmptied) {
  zone_env z;
  int r = 0;
  zone_write_SU(r, "precious");
  std::string before = read_file(z.inf);
  // Not readable: the open fails, is reported and releases the lock; the
  // file is left as it was. Run as an unprivileged user where the tests
  // run as root, so that the permissions hold.
  run_result res = run_in_child([&] {
    forget_inherited_zone();
    ::chmod(z.s.root().c_str(), 0755);
    ::chmod(z.s.zone().c_str(), 0777);
    ::chmod(z.inf.c_str(), 0222);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    int k = 0;
    zone_write_SU(k, "must not land");
    std::_Exit(k == -21 ? 0 : 3);
  });
  EXPECT_EQ(res.exit_code, 0);
  ::chmod(z.inf.c_str(), 0644);
  EXPECT_EQ(read_file(z.inf), before);
  EXPECT_FALSE(file_exists(z.lck));
}

// Four writers at once, a holder killed with the lock, and a lock that
// cannot be taken, in parallel processes.
TEST(Zone, ProcessesShareTheZoneThroughItsLock) {
  zone_env z;
  constexpr int WRITERS = 4, EACH = 50;
  std::vector<pid_t> writers =
      start_writers(WRITERS, EACH, [](const std::string& t, int& r) { zone_write_SU(r, t.c_str()); });

  // A second zone whose holder is killed inside its hold.
  scratch_install other;
  std::string zone2 = other.zone();
  plat_setenv("KVTZONE", zone2.c_str());
  {
    int r = 0;
    zone_write_SU(r, "A");
    r = 0;
    zone_write_SU(r, "B");
  }
  pid_t holder = start_zone_child([] {
    int st = 0;
    if (!zone_begin(st)) return 1;
    int r = 0;
    zone_write_SU(r, "uncommitted");
    ::kill(::getpid(), SIGKILL);
    return 2;
  });
  ASSERT_EQ(finish(holder), 128 + SIGKILL);
  pid_t reader = start_zone_child([] {
    int64_t t0 = plat_elapsed_ms();
    int r = 0;
    std::string a = read_su(r);
    int64_t took = plat_elapsed_ms() - t0;
    if (a != "A" || took < 10000) return 1;
    r = 0;
    zone_write_SU(r, "C");
    if (r != 3) return 2;
    std::vector<std::string> all = all_su();
    return all == std::vector<std::string>{"A", "B", "C"} ? 0 : 3;
  });

  // A third zone where zone.lck cannot be created: the call fails and
  // zone.inf stays as it was.
  scratch_install third;
  std::string zone3 = third.zone();
  plat_setenv("KVTZONE", zone3.c_str());
  int r = 0;
  zone_write_SU(r, "kept");
  std::string kept = read_file(zone3 + "/zone.inf");
  ASSERT_EQ(::symlink("missing/target", (zone3 + "/zone.lck").c_str()), 0);
  pid_t refused = start_zone_child([&] {
    int64_t t0 = plat_elapsed_ms();
    int k = 0;
    zone_write_SU(k, "must not land");
    int64_t took = plat_elapsed_ms() - t0;
    if (k >= 0) return 1;
    return took >= 3000 ? 0 : 2;
  });

  EXPECT_EQ(finish(refused), 0);
  EXPECT_EQ(read_file(zone3 + "/zone.inf"), kept);
  EXPECT_EQ(finish(reader), 0);
  for (auto pid : writers) EXPECT_EQ(finish(pid), 0);
  plat_setenv("KVTZONE", z.s.zone().c_str());
  expect_every_text_once(all_su(), WRITERS, EACH);
}

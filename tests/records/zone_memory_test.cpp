// The zone store's copy in memory: changes written back against the same
// changes made in file form, the copy's own answers where they differ from
// the file form, refused stores and arguments, reloads and rebuilds, bad
// files, the dump, and a holder whose lock another process broke.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/fs.h"
#include "tests/records/zone_fixture.h"

namespace {
// A zone of every kind, slots of 80, 160 and 240 bytes, and deleted records
// of both value types, made through the file form.
void build_zone() {
  int r;
  auto append = [&](const std::function<void(int&)>& write) {
    r = 0;
    write(r);
    ASSERT_GT(r, 0);
  };
  append([](int& k) { zone_write_SU(k, "request one"); });                   // 1
  append([](int& k) { zone_write_PJ(k, std::string(100, 'p').c_str()); });   // 2: slot 160
  append([](int& k) { zone_write_CM(k, std::string(200, 'c').c_str()); });   // 3: slot 240
  append([](int& k) { zone_write_CN(k, 7); });                               // 4
  append([](int& k) { zone_write_EC(k, 2.5f); });                            // 5
  append([](int& k) { zone_write_CB(k, 1, 2); });                            // 6
  append([](int& k) { zone_write_RE(k, 3, 4); });                            // 7
  append([](int& k) { zone_write_DS(k, 11); });                              // 8: deleted below
  append([](int& k) { zone_write_GE(k, std::string(170, 'g').c_str()); });   // 9: deleted below
  append([](int& k) { zone_write_TB(k, 5); });                               // 10
  append([](int& k) { zone_write_CH(k, 6); });                               // 11
  append([](int& k) { zone_write_id(k, 7, "seven"); });                      // 12
  append([](int& k) { zone_write_SU(k, "second request"); });                // 13: deleted below
  append([](int& k) { zone_write_id(k, 42, "forty-two"); });                 // 14
  append([](int& k) { zone_write_PG(k, "page"); });                          // 15
  for (int n : {8, 9, 13}) {
    r = n;
    zone_delete_id(r, 100 + (n == 8 ? 11 : n == 9 ? 8 : 4));
    ASSERT_EQ(r, n);
  }
}

struct zone_change {
  int r;           // the record-number argument passed
  bool is_write;   // writes answer the same record in both forms
  std::function<void(int&)> run;
};

const std::vector<zone_change>& zone_changes() {
  static const std::vector<zone_change> changes = {
      {1, true, [](int& r) { zone_write_SU(r, "rewritten"); }},
      {2, true, [](int& r) { zone_write_PJ(r, std::string(150, 'q').c_str()); }},
      {4, true, [](int& r) { zone_write_CN(r, 70); }},
      {0, true, [](int& r) { zone_write_CN(r, 99); }},
      {-1, true, [](int& r) { zone_write_TB(r, 12); }},                             // reuses 8
      {-1, true, [](int& r) { zone_write_GE(r, std::string(100, 'h').c_str()); }},  // reuses 9
      {0, false, [](int& r) { zone_delete_CB(r); }},
      {7, false, [](int& r) { zone_delete_RE(r); }},
      {0, true, [](int& r) { zone_write_id(r, 50, "fifty"); }},
      {12, true, [](int& r) { zone_write_id(r, 7, "sept"); }},
      {0, true, [](int& r) { zone_write_EC(r, -1.25f); }},
      {0, true, [](int& r) {
         int v[2] = {8, 9};
         zone_write_id_n(r, 109, reinterpret_cast<const char*>(v), 8);
       }},
      {0, true, [](int& r) { zone_write_SU(r, std::string(230, 's').c_str()); }},
      {14, false, [](int& r) { zone_delete_id(r, 42); }},
      {3, true, [](int& r) { zone_write_CM(r, ""); }},
      {15, true, [](int& r) { zone_write_PG(r, std::string(79, 'n').c_str()); }},
  };
  return changes;
}

std::vector<int> apply(const std::vector<zone_change>& changes) {
  std::vector<int> written;
  for (const auto& c : changes) {
    int r = c.r;
    c.run(r);
    if (c.is_write) written.push_back(r);
  }
  return written;
}

void write_su_texts(const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    int r = 0;
    zone_write_SU(r, t.c_str());
  }
}

void* no_memory(std::size_t) { return nullptr; }
}  // namespace

TEST(ZoneMemory, ChangesWrittenBackMatchTheFileFormByteForByte) {
  zone_env z;
  scratch_dir other;
  build_zone();
  std::string original = read_file(z.inf);
  write_file(other.path("zone.inf"), original);

  int st = -1;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  EXPECT_TRUE(file_exists(z.lck));
  std::vector<int> in_memory = apply(zone_changes());
  EXPECT_EQ(read_file(z.inf), original);  // nothing reaches the file before off
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.lck));

  plat_setenv("KVTZONE", other.root().c_str());
  std::vector<int> in_file = apply(zone_changes());
  EXPECT_EQ(in_memory, in_file);
  EXPECT_EQ(read_file(z.inf), read_file(other.path("zone.inf")));
}

// Where the copy answers otherwise than the file form.
TEST(ZoneMemory, TheCopysOwnAnswers) {
  zone_env z;
  write_su_texts({"abcde", "second"});
  int r = 0;
  zone_write_CN(r, 41);
  char buf[16];
  // File form first.
  r = -1;
  zone_read_id(r, 104, buf, sizeof buf);
  EXPECT_EQ(r, ST_NOT_FOUND);
  r = 0;
  EXPECT_EQ(zone_read_id(r, 105, buf, 3), 0);
  EXPECT_EQ(r, ST_TOO_BIG);

  int st = 0;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  r = -1;  // a negative start reads from the first entry
  EXPECT_EQ(zone_read_id(r, 104, buf, sizeof buf), 5);
  EXPECT_EQ(r, 1);
  r = 0;
  EXPECT_EQ(zone_read_id(r, 105, buf, 3), 0);
  EXPECT_EQ(r, WF_TOOLONG);
  // A text of exactly the buffer's size comes without terminator by id...
  std::memset(buf, '#', sizeof buf);
  r = 0;
  EXPECT_EQ(zone_memory_read(r, 104, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 6), "abcde#");
  // ...while the plain per-kind read, which promises a terminated text,
  // refuses it and keeps its buffer terminated when it fits.
  r = 0;
  zone_read_SU(r, buf, 5);
  EXPECT_EQ(r, WF_TOOLONG);
  r = 0;
  zone_read_SU(r, buf, 6);
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(buf, "abcde");
  // The padded read fills the whole field.
  char field[5];
  r = 0;
  zone_read_SU_n(r, padded_field(field, 5));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(field, 5), "abcde");
  r = 1;
  zone_read_SU_n(r, padded_field(field, 5));
  EXPECT_EQ(r, WF_TOOLONG);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
}

TEST(ZoneMemory, FreeEntriesAreCountedFromTheFirstAndDeletesAnswerTheRecordBefore) {
  zone_env z;
  write_su_texts({"a", "b", "c", "d", "e"});
  for (int n : {2, 3, 4}) {
    int r = n;
    zone_delete_SU(r);
  }
  int st = 0;
  zone_memory_on(st);
  int r = -2;  // the second free entry from the first: record 3
  zone_write_SU(r, "third again");
  EXPECT_EQ(r, 3);
  r = 5;
  zone_delete_SU(r);
  EXPECT_EQ(r, 4);
  r = 2;  // already deleted: nothing to do
  zone_delete_SU(r);
  EXPECT_EQ(r, 1);
  r = 1;
  zone_delete_CN(r);  // a live value of another id
  EXPECT_EQ(r, ST_WRONG_TYPE);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"a", "third again"}));
}

TEST(ZoneMemory, DeletingEveryValueRebuildsTheFile) {
  zone_env z;
  write_su_texts({"a", "b", "c"});
  int st = 0;
  zone_memory_on(st);
  for (int n : {1, 2, 3}) {
    int r = n;
    zone_delete_SU(r);
    EXPECT_EQ(r, n - 1);
  }
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.inf));
  EXPECT_FALSE(file_exists(z.lck));

  // The whole zone deleted in memory: the file goes too.
  write_su_texts({"a"});
  zone_memory_on(st);
  int r = 0;
  zone_delete_id(r, -1);
  EXPECT_EQ(r, 0);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.inf));
}

// Every value deleted in memory while the file gained a record behind the
// copy's back: the records loaded are marked deleted, the other one stays,
// and the conflict is reported.
TEST(ZoneMemory, ARebuildKeepsARecordItNeverLoaded) {
  zone_env z;
  write_su_texts({"a", "b"});
  int st = 0;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  int r = 0;
  zone_delete_SU(r);
  write_file(z.inf, zone_file_of(false, {text_body(' ', "SU", "a"), text_body(' ', "SU", "b"),
                                         text_body(' ', "SU", "theirs")}));
  zone_memory_off(st);
  EXPECT_EQ(st, STORE_CONFLICT);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"theirs"}));
  std::string after = read_file(z.inf);
  EXPECT_EQ(le32(after, 16), 3);
  EXPECT_EQ(after[160 + 4 + 16], 'X');
  EXPECT_FALSE(file_exists(z.lck));
}

// Values stored after every value was deleted, into entries the copy still
// has or as new ones, all reach the file under the numbers handed out (the
// deleted records stay before them); after the whole zone was deleted they
// reach the file made anew.
TEST(ZoneMemory, WriteBackAfterARebuildAppendsEveryValue) {
  zone_env z;
  write_su_texts({"a", "b", "c"});
  int st = 0;
  zone_memory_on(st);
  int r = 0;
  zone_delete_SU(r);
  r = 3;
  zone_write_SU(r, "into three");
  EXPECT_EQ(r, 3);
  r = 0;
  zone_write_SU(r, "appended");
  EXPECT_EQ(r, 4);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"into three", "appended"}));
  r = 0;
  read_su(r);
  EXPECT_EQ(r, 3);

  zone_memory_on(st);
  r = 0;
  zone_delete_id(r, -1);
  r = 0;
  zone_write_SU(r, "after the whole zone");
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"after the whole zone"}));
  EXPECT_EQ(le32(read_file(z.inf), 16), 1);
}

// Another process appended behind the copy's back: the value appended at
// write back lands on another number than the one handed out, which is
// reported.
TEST(ZoneMemory, AnAppendLandingOnAnotherNumberIsAConflict) {
  zone_env z;
  write_su_texts({"a"});
  int st = 0;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  int r = 0;
  zone_write_SU(r, "mine");
  EXPECT_EQ(r, 2);
  write_file(z.inf, zone_file_of(false, {text_body(' ', "SU", "a"), text_body(' ', "SU", "theirs")}));
  zone_memory_off(st);
  EXPECT_EQ(st, STORE_CONFLICT);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"a", "theirs", "mine"}));
  EXPECT_FALSE(file_exists(z.lck));
}

TEST(ZoneMemory, ATextTooLongForAnySlotFailsAtWriteBackAlone) {
  zone_env z;
  write_su_texts({"kept"});
  int st = 0;
  zone_memory_on(st);
  int r = 0;
  zone_write_SU(r, std::string(300, 'x').c_str());
  EXPECT_EQ(r, 2);  // the copy takes it
  r = 1;
  zone_write_SU(r, "changed");
  zone_memory_off(st);
  EXPECT_EQ(st, WF_TOOLONG);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"changed"}));
  EXPECT_FALSE(file_exists(z.lck));
}

// Memory mode on while on writes back what is pending before it reloads;
// a write back followed by off writes nothing twice.
TEST(ZoneMemory, PendingChangesAreWrittenOnceWhateverTheOrder) {
  zone_env z;
  write_su_texts({"a"});
  int st = 0;
  zone_memory_on(st);
  int r = 0;
  zone_write_SU(r, "before the reload");
  zone_memory_on(st);
  EXPECT_EQ(st, 0);
  r = 0;
  EXPECT_EQ(read_su(r), "a");
  EXPECT_EQ(read_su(r), "before the reload");
  r = 0;
  zone_write_SU(r, "written back twice");
  zone_memory_write_back(st);
  EXPECT_EQ(st, 0);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"a", "before the reload", "written back twice"}));
}

// A refused store leaves the entry as it was: no entry is ever left with an
// id and no value.
TEST(ZoneMemory, RefusedStoresKeepTheOldValue) {
  zone_env z;
  write_su_texts({"old"});
  int st = 0;
  zone_memory_on(st);
  struct {
    int id;
    bool no_memory;
    int status;
  } cases[] = {
      {100, false, ST_WRONG_TYPE}, {-5, false, ST_WRONG_TYPE}, {150, false, ST_WRONG_TYPE},
      {-1, false, ST_WRONG_TYPE},  {104, true, ST_NO_MEMORY},
  };
  for (auto& c : cases) {
    if (c.no_memory) store_allocate = no_memory;
    int r = 1;
    zone_memory_store(r, c.id, "new", 3);
    store_allocate = std::malloc;
    EXPECT_EQ(r, c.status) << c.id;
    r = 0;
    EXPECT_EQ(read_su(r), "old") << c.id;
    char buf[8];
    r = 0;
    EXPECT_EQ(zone_memory_read(r, 100, buf, sizeof buf), 0);
    EXPECT_EQ(r, ST_NOT_FOUND);
  }
  // Through the by-id accessor an id above the kinds is the numbered text
  // of its last two digits, as in file form.
  int r = 0;
  zone_write_id(r, 150, "fifty");
  EXPECT_EQ(r, 2);
  char buf[8];
  r = 0;
  EXPECT_EQ(zone_read_id(r, 50, buf, sizeof buf), 5);
  zone_memory_off(st);
  EXPECT_EQ(st, 0);
  r = 0;
  EXPECT_EQ(zone_read_id(r, 50, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "fifty");
}

TEST(ZoneMemory, ArgumentsOutOfRangeAreRefused) {
  zone_env z;
  write_su_texts({"a", "b"});
  int st = 0;
  zone_memory_on(st);
  struct {
    const char* what;
    std::function<void(int&, int&)> call;  // r, and a need or size starting at 81
    int r, status, second;
  } cases[] = {
      {"find from -1", [](int& r, int&) { zone_find_id(r, 104); }, -1, ST_NOT_FOUND, 81},
      {"find beyond", [](int& r, int&) { zone_find_id(r, 104); }, 3, ST_NOT_FOUND, 81},
      {"size beyond", [](int& r, int& n) { zone_value_size(r, n); }, 3, ST_SHORT_READ, ST_SHORT_READ},
      {"free from -1", [](int& r, int& n) { zone_find_free(104, n, r, 1); }, -1, 0, 0},
      {"free beyond", [](int& r, int& n) { zone_find_free(104, n, r, 1); }, 9, 0, 0},
      {"delete -1", [](int& r, int&) { zone_delete_SU(r); }, -1, ST_SHORT_READ, 81},
      {"delete beyond", [](int& r, int&) { zone_delete_SU(r); }, 3, ST_SHORT_READ, 81},
      {"size of the first", [](int& r, int& n) { zone_value_size(r, n); }, -4, -4, 81},
  };
  for (auto& c : cases) {
    int r = c.r, second = 81;
    c.call(r, second);
    EXPECT_EQ(r, c.status) << c.what;
    EXPECT_EQ(second, c.second) << c.what;
  }
  int r = 0;
  zone_delete_id(r, -1);  // no entries at all
  int size = 0;
  r = 1;
  zone_value_size(r, size);
  EXPECT_EQ(r, ST_SHORT_READ);
  EXPECT_EQ(size, ST_SHORT_READ);
  zone_memory_free(st);
  EXPECT_EQ(st, 0);
  zone_memory_off(st);
}

// Bodies beyond the copy's limit and values beyond their body are refused:
// the load fails cleanly, with no hold, no lock and the file unchanged. A
// file of the other byte order loads and stays in its order.
TEST(ZoneMemory, TheLoadTakesOnlyWellFormedRecords) {
  zone_env z;
  std::string long_body = text_body(' ', "SU", "x") + std::string(336 - 100, '\1');
  std::string beyond = text_body(' ', "SU", "abc");
  beyond[19] = static_cast<char>(99);
  beyond.resize(100);
  std::string short_int = int_body(false, ' ', "CN", 5).substr(0, 21);
  for (const auto& bad : {long_body, beyond.substr(0, 60), short_int}) {
    std::string file = zone_file_of(false, {text_body(' ', "SU", "fine"), bad});
    write_file(z.inf, file);
    int st = 0;
    zone_memory_on(st);
    EXPECT_EQ(st, ST_SHORT_READ);
    EXPECT_FALSE(file_exists(z.lck));
    EXPECT_EQ(read_file(z.inf), file);
    int r = 0;
    EXPECT_EQ(read_su(r), "fine");  // the accessors work on the file
  }

  // Records of no kind, or laid out otherwise than their kind, hold no
  // value in the copy; a code that is no number names numbered text 0.
  std::string text_as_int = text_body(' ', "CN", "not a number");
  write_file(z.inf, zone_file_of(false, {text_as_int, text_body(' ', "??", "none"), text_body(' ', "ZZ", "zero"),
                                         int_body(false, ' ', "42", 1)}));
  {
    int st = 0;
    zone_memory_on(st);
    ASSERT_EQ(st, 0);
    char buf[16];
    int r = 0;
    EXPECT_EQ(zone_read_id(r, 105, buf, sizeof buf), 0);
    EXPECT_EQ(r, ST_NOT_FOUND);
    r = 0;
    EXPECT_EQ(zone_read_id(r, 0, buf, sizeof buf), 4);
    EXPECT_EQ(r, 3);
    r = 0;
    EXPECT_EQ(zone_read_id(r, 42, buf, sizeof buf), 0);
    EXPECT_EQ(r, ST_NOT_FOUND);
    int size = 0;
    r = 2;
    zone_value_size(r, size);
    EXPECT_EQ(size, 81);
    zone_memory_off(st);
    EXPECT_EQ(st, 0);
  }

  write_file(z.inf, zone_file_of(true, {int_body(true, ' ', "CN", 0x01020304), real_body(true, "EC", 1.5f),
                                        pair_body(true, "CB", -1, 70000), text_body('X', "SU", "gone")}));
  int st = 0;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  int r = 0, v = 0;
  zone_read_CN(r, v);
  EXPECT_EQ(v, 0x01020304);
  float f = 0;
  r = 0;
  zone_read_EC(r, f);
  EXPECT_EQ(f, 1.5f);
  int a = 0, b = 0;
  r = 0;
  zone_read_CB(r, a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 70000);
  r = 0;
  zone_write_CN(r, 0x0a0b0c0d);
  zone_memory_off(st);
  ASSERT_EQ(st, 0);
  std::string after = read_file(z.inf);
  EXPECT_EQ(after.substr(0, 4), "PLEZ");
  EXPECT_EQ(be32(after, 16), 5);
  r = 4;
  zone_read_CN(r, v);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(v, 0x0a0b0c0d);
}

// A copy loaded outside memory mode answers lookups by id; a write in file
// form drops it, so that no read returns the old value.
TEST(ZoneMemory, AFileFormWriteDropsALoadedCopy) {
  zone_env z;
  write_su_texts({"old"});
  int st = 0;
  zone_memory_load(st);
  ASSERT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.lck));  // the load outside a hold closed the file
  int r = 1;
  zone_write_SU(r, "new");
  EXPECT_EQ(r, 1);
  char buf[8];
  r = 0;
  EXPECT_EQ(zone_read_id(r, 104, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "new");
  zone_memory_free(st);
  EXPECT_EQ(st, ST_WRONG_MODE);  // nothing loaded any more
}

TEST(ZoneMemory, TheDumpShowsEveryEntry) {
  zone_env z;
  int r = 0;
  zone_write_SU(r, std::string(79, 'd').c_str());
  r = 0;
  zone_write_CN(r, -3);
  r = 0;
  zone_write_CN(r, 8);
  r = 0;
  zone_write_EC(r, 2.25f);
  r = 0;
  zone_write_RE(r, 1, -2);
  r = 0;
  zone_write_GE(r, "text");
  r = 0;
  zone_write_id(r, 5, "numbered");
  for (int n : {1, 2}) {
    r = n;
    zone_delete_id(r, n == 1 ? 104 : 105);
  }
  int st = 0;
  zone_memory_on(st);
  r = 0;
  zone_memory_store(r, 113, "by the code field", 17);
  r = 0;
  zone_memory_store(r, 100, "", 0);  // refused: no line for it
  EXPECT_EQ(output_of(zone_memory_dump),
            "\nzone.inf : 8 records\n\n"
            "[  1]  --  : (81 bytes)\n"
            "[  2]  --  : (4 bytes)\n"
            "[  3] 'CN' : 8\n"
            "[  4] 'EC' : 2.2500\n"
            "[  5] 'RE' : 1 -2\n"
            "[  6] 'GE' : text\n"
            "[  7] '05' : numbered\n"
            "[  8] '?" "?' (113)\n");
  zone_memory_off(st);
}

// A holder in memory mode stops moving its lock; another process breaks it
// after ten seconds, rewrites record 2 and appends. The holder's write back
// leaves both, writes its other changes and reports the conflict.
TEST(ZoneMemory, AHolderWhoseLockWasBrokenLeavesTheOtherProcesssRecords) {
  zone_env z;
  write_su_texts({"one", "two", "three"});
  int st = 0;
  zone_memory_on(st);
  ASSERT_EQ(st, 0);
  int r = 2;
  zone_write_SU(r, "mine two");
  r = 3;
  zone_write_SU(r, "mine three");
  r = 0;
  zone_write_SU(r, "mine four");
  pid_t other = start_zone_child([] {
    int k = 2;
    zone_write_SU(k, "theirs two");
    if (k != 2) return 1;
    k = 0;
    zone_write_SU(k, "theirs four");
    return k == 4 ? 0 : 2;
  });
  ASSERT_EQ(finish(other), 0);
  zone_memory_off(st);
  EXPECT_EQ(st, STORE_CONFLICT);
  EXPECT_EQ(all_su(), (std::vector<std::string>{"one", "theirs two", "mine three", "theirs four", "mine four"}));
  EXPECT_EQ(le32(read_file(z.inf), 16), 5);
  EXPECT_FALSE(file_exists(z.lck));
}

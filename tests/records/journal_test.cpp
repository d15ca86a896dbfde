// The tool store: points and pairs on file and by id, the changes of its
// copy written back against the file form, tool numbers and paths refused,
// the directory shared with the zone store, holds and copies that move from
// tool to tool, removals, and processes writing one tool file at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/records/zone_fixture.h"

namespace {
std::string tool_file(const std::string& dir, int n) { return dir + "/outil" + std::to_string(n) + ".inf"; }

// Reads the next text record from r on and leaves its number in r. The buffer is looked at only
// when r is positive, as a status leaves no text to return.
std::string read_ip(int n, int& r) {
  char buf[256];
  outil_read_IP(n, r, buf, sizeof buf);
  return r > 0 ? std::string(buf) : std::string();
}

// Each read continues from the record number the last one left in r, so the loop visits the texts
// in file order. It stops at the first r that is not positive, be it the end or an error.
std::vector<std::string> all_ip(int n) {
  std::vector<std::string> out;
  int r = 0;
  for (;;) {
    std::string t = read_ip(n, r);
    if (r <= 0) break;
    out.push_back(t);
  }
  return out;
}

// A tool file of every kind with deleted records of points and texts.
void build_tool(int n) {
  // Passes r = 0, which adds a new record. The ASSERT returns only from this lambda, so a failed
  // append does not stop build_tool. The order of the calls fixes the record numbers that
  // tool_changes relies on.
  auto append = [n](const std::function<void(int, int&)>& write) {
    int r = 0;
    write(n, r);
    ASSERT_GT(r, 0);
  };
  append([](int t, int& r) { outil_write_PP(t, r, 1, 2, 3, 4, 5); });                       // 1
  append([](int t, int& r) { outil_write_PP(t, r, 6, 7, 8, 9, 10); });                      // 2: deleted
  append([](int t, int& r) { outil_write_IP(t, r, std::string(100, 'i').c_str()); });       // 3: slot 160
  append([](int t, int& r) { outil_write_ER(t, r, std::string(200, 'e').c_str()); });       // 4: slot 240
  append([](int t, int& r) { outil_write_CO(t, r, 1, 2); });                                // 5
  append([](int t, int& r) { outil_write_CS(t, r, 3, 4); });                                // 6
  append([](int t, int& r) { outil_write_CR(t, r, 5, 6); });                                // 7
  append([](int t, int& r) { outil_write_id(t, r, 12, "twelve"); });                        // 8
  append([](int t, int& r) { outil_write_ER(t, r, "short error"); });                       // 9: deleted
  append([](int t, int& r) { outil_write_CS(t, r, 7, 8); });                                // 10
  // The two deletions leave records 2 (a point) and 9 (a text) free for the changes that write
  // with r = -1.
  int r = 2;
  outil_delete_PP(n, r);
  ASSERT_EQ(r, 2);
  r = 9;
  outil_delete_ER(n, r);
  ASSERT_EQ(r, 9);
}

// One call on a tool: r is the record number passed in, where 0 adds a record and -1 lets a write
// reuse a deleted one. is_write tells whether the number that comes back is kept for comparison.
struct tool_change {
  int r;
  bool is_write;
  std::function<void(int, int&)> run;
};

// One shared list, so that the copy in memory and the file get exactly the same calls in the same
// order. The steps build on the records of build_tool, so a change of order there also changes
// what they hit.
const std::vector<tool_change>& tool_changes() {
  static const std::vector<tool_change> changes = {
      {1, true, [](int t, int& r) { outil_write_PP(t, r, -1.5f, 0.25f, 100, -100, 7); }},
      {-1, true, [](int t, int& r) { outil_write_PP(t, r, 11, 12, 13, 14, 15); }},  // reuses 2
      {0, true, [](int t, int& r) { outil_write_PP(t, r, 16, 17, 18, 19, 20); }},
      {3, true, [](int t, int& r) { outil_write_IP(t, r, "shorter"); }},
      {-1, true, [](int t, int& r) { outil_write_ER(t, r, "again"); }},  // reuses 9
      {0, false, [](int t, int& r) { outil_delete_CS(t, r); }},
      {7, true, [](int t, int& r) { outil_write_CR(t, r, -5, -6); }},
      {8, true, [](int t, int& r) { outil_write_id(t, r, 12, "douze"); }},
      {0, true, [](int t, int& r) { outil_write_id(t, r, 60, "sixty"); }},
      {0, true, [](int t, int& r) {
         // The value of id 101 is 20 bytes: four floats, then the type as an integer. memcpy puts
         // the integer's bits into the fifth place unchanged, where an assignment would convert 9
         // to 9.0f.
         float p[5] = {1, 2, 3, 4, 0};
         int type = 9;
         std::memcpy(&p[4], &type, 4);
         outil_write_id_n(t, r, 101, reinterpret_cast<const char*>(p), 20);
       }},
      {5, false, [](int t, int& r) { outil_delete_CO(t, r); }},
  };
  return changes;
}

// Runs the changes in order, each on a fresh copy of its r, and returns the record numbers of the
// writes; the results of deletions are left out.
std::vector<int> apply(int n, const std::vector<tool_change>& changes) {
  std::vector<int> written;
  for (const auto& c : changes) {
    int r = c.r;
    c.run(n, r);
    if (c.is_write) written.push_back(r);
  }
  return written;
}
}  // namespace

// A point written with its fields reads back by id as X, Y, Zmax, Zmin,
// type and holds its type first on file; points and pairs by id need a
// buffer larger than the value.
TEST(Journal, PointsAndPairsOnFileAndById) {
  zone_env z;
  int r = 0;
  outil_write_PP(3, r, 1.5f, 2.5f, 10.f, 0.f, 3);
  EXPECT_EQ(r, 1);
  r = 0;
  outil_write_CO(3, r, 5, -6);
  EXPECT_EQ(r, 2);
  std::string b = read_file(tool_file(z.s.zone(), 3));
  // The body is 39 bytes: 19 of text header, 4 of type and 16 of the four floats. It starts at
  // 164, after the 4 bytes at 160 that begin with this length.
  EXPECT_EQ(le16(b, 160), 39);
  // The length 19 is given because the header holds a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(b.substr(164, 19), std::string("003C 001I 004R \0 PP", 19));
  EXPECT_EQ(le32(b, 164 + 19), 3);
  rec_bytes reals{false, {}};
  reals.f32(1.5f).f32(2.5f).f32(10.f).f32(0.f);
  EXPECT_EQ(b.substr(164 + 23, 16), reals.b);

  char buf[24];
  // The buffer must be one byte larger than the value: 20 bytes of a point need 21 and 8 bytes of
  // a pair need 9. On success the result is the value's length and r the record; otherwise the
  // result is 0 and r the status.
  struct {
    int id, size, result, status;
  } cases[] = {
      {101, 20, 0, ST_TOO_BIG}, {101, 21, 20, 1}, {104, 8, 0, ST_TOO_BIG}, {104, 9, 8, 2},
  };
  for (auto& c : cases) {
    r = 0;
    EXPECT_EQ(outil_read_id(3, r, c.id, buf, c.size), c.result) << c.id << " " << c.size;
    EXPECT_EQ(r, c.status) << c.id << " " << c.size;
  }
  r = 0;
  outil_read_id(3, r, 101, buf, sizeof buf);
  float p[4];
  int type = 0;
  // In the buffer the type comes last, at offset 16, although on file it comes before the
  // coordinates.
  std::memcpy(p, buf, 16);
  std::memcpy(&type, buf + 16, 4);
  EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{1.5f, 2.5f, 10.f, 0.f}));
  EXPECT_EQ(type, 3);
  float x, y, zmax, zmin;
  r = 0;
  outil_read_PP(3, r, x, y, zmax, zmin, type);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::vector<float>({x, y, zmax, zmin}), (std::vector<float>{1.5f, 2.5f, 10.f, 0.f}));
  // Written by id from the same 20 bytes, the record's body is the same.
  r = 0;
  outil_write_id_n(3, r, 101, buf, 20);
  EXPECT_EQ(r, 3);
  b = read_file(tool_file(z.s.zone(), 3));
  // The new record is the last one in the file, so its body is the final 39 bytes; they must equal
  // the body of record 1.
  EXPECT_EQ(b.substr(b.size() - 39), b.substr(164, 39));
}

TEST(Journal, ChangesWrittenBackMatchTheFileFormByteForByte) {
  zone_env z;
  scratch_dir other;
  build_tool(5);
  std::string original = read_file(tool_file(z.s.zone(), 5));
  // The second directory gets the same starting bytes, so any later difference comes from the way
  // the changes were made.
  write_file(tool_file(other.root(), 5), original);

  int st = -1;
  outil_memory_on(5, st);
  ASSERT_EQ(st, 0);
  std::vector<int> in_memory = apply(5, tool_changes());
  // In memory mode the file stays untouched by all the changes; they go out only with
  // outil_memory_off, which also gives up the lock.
  EXPECT_EQ(read_file(tool_file(z.s.zone(), 5)), original);
  outil_memory_off(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.s.zone() + "/outil5.lck"));

  // Switched only after the write-back, so that this run works on the untouched duplicate. The
  // record numbers must agree as well as the bytes, which shows that both forms reuse the same
  // deleted records.
  outil_set_dir(other.root().c_str());
  std::vector<int> in_file = apply(5, tool_changes());
  EXPECT_EQ(in_memory, in_file);
  EXPECT_EQ(read_file(tool_file(z.s.zone(), 5)), read_file(tool_file(other.root(), 5)));
}

// Refused before any file or lock is touched.
TEST(Journal, ToolNumbersOutsideTheRangeAreRefused) {
  zone_env z;
  char buf[32];
  // 998 is the largest tool number taken, so 999 is the first one beyond; 0 and -1 lie below the
  // range.
  for (int n : {0, -1, 999, 1000000}) {
    // Each call is reduced to one number. Where a call has a second result, such as a length or a
    // size, the lambda returns the status only if that result also shows the refusal, and 1
    // otherwise.
    std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"write", [n] { int r = 0; outil_write_IP(n, r, "x"); return r; }},
        {"read", [n, &buf] { int r = 0; outil_read_IP(n, r, buf, sizeof buf); return r; }},
        {"read by id", [n, &buf] { int r = 0; return outil_read_id(n, r, 102, buf, sizeof buf) == 0 ? r : 1; }},
        {"point", [n] { int r = 0; outil_write_PP(n, r, 1, 2, 3, 4, 5); return r; }},
        {"delete", [n] { int r = 0; outil_delete_id(n, r, -1); return r; }},
        {"find", [n] { int r = 0; outil_find_id(n, r, 102); return r; }},
        {"size", [n] { int r = 1, size = 0; outil_value_size(n, r, size); return r == size ? r : 1; }},
        {"free", [n] { int r = 0, need = 8; outil_find_free(n, 104, need, r, 1); return need == 0 ? r : 1; }},
        {"after", [n] { int r = 0; outil_delete_after(n, r); return r; }},
        {"remove", [n] { return outil_remove(n); }},
        {"begin", [n] { int st = 0; return outil_begin(n, st) == 0 ? st : 1; }},
        {"memory on", [n] { int st = 0; outil_memory_on(n, st); return st; }},
        {"load", [n] { int st = 0; outil_memory_load(n, st); return st; }},
        {"store", [n] { int r = 0; outil_memory_store(n, r, 102, "x", 1); return r; }},
        {"memory delete", [n] { int r = 0; outil_memory_delete(n, r, -1); return r; }},
    };
    for (auto& c : calls) EXPECT_EQ(c.second(), ST_TOO_BIG) << n << " " << c.first;
  }
  // Neither a tool file nor a lock file may be left behind by the refused calls.
  EXPECT_TRUE(std::filesystem::is_empty(z.s.zone()));
  int r = 0;
  outil_write_IP(998, r, "last tool");
  EXPECT_EQ(r, 1);
  r = 0;
  EXPECT_EQ(read_ip(998, r), "last tool");
  EXPECT_TRUE(file_exists(tool_file(z.s.zone(), 998)));
}

TEST(Journal, TheDirectorySettingMovesBothStores) {
  zone_env z;
  std::string zone_variable = z.s.zone() + "/";
  EXPECT_EQ(std::string(outil_get_dir()), zone_variable);  // KVTZONE unchanged
  scratch_dir d;
  // A directory that is set loses its final slash, while the one from KVTZONE is given back as it
  // stands.
  outil_set_dir((d.root() + "/").c_str());
  EXPECT_EQ(std::string(outil_get_dir()), d.root());
  int r = 0;
  zone_write_SU(r, "moved");
  EXPECT_EQ(r, 1);
  r = 0;
  outil_write_IP(4, r, "tool");
  EXPECT_TRUE(file_exists(d.path("zone.inf")));
  EXPECT_TRUE(file_exists(tool_file(d.root(), 4)));
  EXPECT_FALSE(file_exists(z.inf));
  // Drops the directory that was set, so both stores go back to the one in the variable; only now
  // does the zone file appear there.
  outil_reset_dir();
  EXPECT_EQ(std::string(outil_get_dir()), zone_variable);
  r = 0;
  zone_write_SU(r, "home again");
  EXPECT_TRUE(file_exists(z.inf));

  // The path is cut to 129 characters first and loses its final separator afterwards. 128 x's with
  // "/q" are 130 characters; the cut leaves the slash last, and dropping it gives the 128 x's. A
  // path of slashes alone keeps one, as it names the root.
  std::string x128(128, 'x'), x129(129, 'x');
  struct {
    std::string set, got;
  } cases[] = {
      {"a/b/", "a/b"}, {"a\\", "a"}, {"//", "/"}, {x129 + "yz", x129}, {x128 + "/q", x128},
  };
  for (auto& c : cases) {
    outil_set_dir(c.set.c_str());
    EXPECT_EQ(std::string(outil_get_dir()), c.got) << c.set;
  }
  // Without the variable the store falls back to the current directory.
  plat_unsetenv("KVTZONE");
  outil_reset_dir();
  EXPECT_STREQ(outil_get_dir(), ".");
}

// A blank stays in tool paths; a path longer than the record-file open
// takes is refused, and nothing is made in its directory.
TEST(Journal, PathsKeepBlanksAndRefuseWhatTheOpenCannotTake) {
  zone_env z;
  std::string blank = z.s.zone() + "/my tools";
  std::filesystem::create_directories(blank);
  outil_set_dir(blank.c_str());
  int r = 0;
  outil_write_IP(2, r, "x");
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(file_exists(tool_file(blank, 2)));

  std::string dir = z.s.zone() + "/";
  // Pads the directory to 116 characters, so that "/outil1.inf" (11) gives 127 and "/outil998.inf"
  // (13) gives 129. The scratch path must be shorter than 116, as the unsigned difference would
  // otherwise wrap to a huge count.
  dir += std::string(116 - dir.size(), 'd');
  std::filesystem::create_directories(dir);
  outil_set_dir(dir.c_str());
  r = 0;
  outil_write_IP(1, r, "fits");  // 127 characters
  EXPECT_EQ(r, 1);
  r = 0;
  outil_write_IP(998, r, "does not fit");  // 129 characters
  EXPECT_EQ(r, ST_WRONG_MODE);
  EXPECT_EQ(outil_remove(998), ST_WRONG_MODE);
  // The length is checked before the lock is made, so a refused tool leaves no lock file that
  // would block others.
  EXPECT_FALSE(file_exists(dir + "/outil998.lck"));
  EXPECT_FALSE(file_exists(dir + "/outil998.inf"));
}

TEST(Journal, DeleteAfterMarksEveryLaterRecord) {
  zone_env z;
  for (int i = 0; i < 4; ++i) {
    int r = 0;
    outil_write_IP(6, r, ("text " + std::to_string(i)).c_str());
  }
  int r = 0;
  outil_write_CO(6, r, 1, 2);
  // Records 1 and 2 stay; 3, 4 and the pair in record 5 are marked, whatever their kind.
  r = 2;
  outil_delete_after(6, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(all_ip(6), (std::vector<std::string>{"text 0", "text 1"}));
  int a = 0, b = 0;
  r = 0;
  outil_read_CO(6, r, a, b);
  EXPECT_EQ(r, ST_NOT_FOUND);
  struct {
    // A negative r is refused with a status, and 9, past the last of the 5 records, still gives 0.
    // The 0 stands last because it deletes every record.
    int r, result;
  } cases[] = {{-1, ST_SHORT_READ}, {9, 0}, {0, 0}};
  for (auto& c : cases) {
    r = c.r;
    outil_delete_after(6, r);
    EXPECT_EQ(r, c.result) << c.r;
  }
  EXPECT_TRUE(all_ip(6).empty());
  std::string f = read_file(tool_file(z.s.zone(), 6));
  EXPECT_EQ(le32(f, 16), 5);  // every record is still there, deleted
}

// A removal that cannot take the lock reports it; a successful one leaves r
// as it was.
TEST(Journal, RemovalsReportTheirFailures) {
  zone_env z;
  for (int n : {5, 6, 7}) {
    int r = 0;
    outil_write_IP(n, r, "x");
  }
  int r = 7;
  // The id -1 removes the whole tool file. r goes in as 7 and must come out as 7, so a caller can
  // tell success from a status.
  outil_delete_id(7, r, -1);
  EXPECT_EQ(r, 7);
  EXPECT_FALSE(file_exists(tool_file(z.s.zone(), 7)));
  // A link to a missing target occupies the lock's name: it cannot be created anew, and opening it
  // finds no file. The lock can therefore not be taken, and the tool files must stay.
  ASSERT_EQ(::symlink("missing/target", (z.s.zone() + "/outil5.lck").c_str()), 0);
  ASSERT_EQ(::symlink("missing/target", (z.s.zone() + "/outil6.lck").c_str()), 0);
  // Both children are started before either is waited for, so that any time they spend on the lock
  // overlaps.
  pid_t remove = start_zone_child([] { return outil_remove(5) == ST_NO_SUCH_FILE ? 0 : 1; });
  pid_t by_id = start_zone_child([] {
    int k = 3;
    outil_delete_id(6, k, -1);
    return k == ST_NO_SUCH_FILE ? 0 : 1;
  });
  EXPECT_EQ(finish(remove), 0);
  EXPECT_EQ(finish(by_id), 0);
  EXPECT_TRUE(file_exists(tool_file(z.s.zone(), 5)));
  EXPECT_TRUE(file_exists(tool_file(z.s.zone(), 6)));
}

// outil_begin keeps the lock of one tool over several calls and puts off its header. A call for
// another tool ends that hold, writing the header and freeing the lock, and takes one on the new
// tool.
TEST(Journal, HoldsMoveFromToolToTool) {
  zone_env z;
  int st = -1;
  EXPECT_EQ(outil_begin(3, st), 3);
  EXPECT_EQ(st, 0);
  int r = 0;
  outil_write_IP(3, r, "held");
  EXPECT_EQ(le32(read_file(tool_file(z.s.zone(), 3)), 16), 0);  // the header waits
  r = 0;
  outil_write_IP(4, r, "moves the hold");
  EXPECT_FALSE(file_exists(z.s.zone() + "/outil3.lck"));
  EXPECT_TRUE(file_exists(z.s.zone() + "/outil4.lck"));
  // The count at offset 16 was still 0 during the hold; the move to tool 4 has now written it.
  EXPECT_EQ(le32(read_file(tool_file(z.s.zone(), 3)), 16), 1);
  outil_end(st);
  EXPECT_EQ(st, 0);
  EXPECT_FALSE(file_exists(z.s.zone() + "/outil4.lck"));
  // No hold is left after the first end, so a second one reports ST_NOT_OPEN.
  outil_end(st);
  EXPECT_EQ(st, ST_NOT_OPEN);
  r = 0;
  EXPECT_EQ(read_ip(4, r), "moves the hold");
}

// Reads take a loaded copy, memory mode or not, and a call for another tool
// moves the copy there: in memory mode after writing back, otherwise by
// loading that tool's copy.
TEST(Journal, TheCopyFollowsTheTool) {
  zone_env z;
  int r = 0;
  outil_write_IP(4, r, "four");
  int st = 0;
  outil_memory_on(3, st);
  ASSERT_EQ(st, 0);
  r = 0;
  outil_write_IP(3, r, "three");
  char buf[16];
  r = 0;
  // Reading tool 4 while tool 3 is in memory mode writes the copy of 3 back and loads 4 in its
  // place; the text "three" is looked for on file at the end of this part.
  EXPECT_EQ(outil_read_id(4, r, 102, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "four");
  EXPECT_EQ(outil_state.copy.memory, 4);
  r = 0;
  outil_write_PP(4, r, 1.5f, 2.5f, 10, 0, 3);
  char point[24];
  r = 0;
  EXPECT_EQ(outil_read_id(4, r, 101, point, sizeof point), 20);
  float p[4];
  // The point was written only to the copy, so reading it by id shows that the copy gives the same
  // 20-byte layout as the file.
  int type = 0;
  std::memcpy(p, point, 16);
  std::memcpy(&type, point + 16, 4);
  EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{1.5f, 2.5f, 10.f, 0.f}));
  EXPECT_EQ(type, 3);
  EXPECT_EQ(output_of(outil_memory_dump),
            "\noutil4.inf : 2 records\n\n"
            "[  1] 'IP' : four\n"
            "[  2] 'PP' : type 3, X = 1.5000, Y = 2.5000, Zmax = 10.0000, Zmin = 0.0000\n");
  r = -1;  // a negative start finds nothing here
  EXPECT_EQ(outil_memory_read(r, 102, buf, sizeof buf), 0);
  EXPECT_EQ(r, ST_NOT_FOUND);
  EXPECT_EQ(output_of([] {
              int k = 0;
              char small[2];
              outil_memory_read(k, 102, small, 2);
              if (k != WF_TOOLONG) std::printf("status %d\n", k);
            }),
            "");  // too long: -42 without a line
  outil_memory_off(st);
  EXPECT_EQ(st, 0);
  r = 0;
  // Memory mode is off, so this comes from the file and proves that the earlier move to tool 4
  // saved the change.
  EXPECT_EQ(read_ip(3, r), "three");

  // Loaded outside memory mode.
  outil_memory_load(3, st);
  ASSERT_EQ(st, 0);
  r = 0;
  // Outside memory mode the read only loads the copy of tool 4: loaded changes to 4 while memory
  // stays 0, so later writes go to the file.
  EXPECT_EQ(outil_read_id(4, r, 102, buf, sizeof buf), 4);
  EXPECT_EQ(outil_state.copy.loaded, 4);
  EXPECT_EQ(outil_state.copy.memory, 0);
  outil_memory_free(st);
  EXPECT_EQ(st, 0);
  // Nothing is loaded any more, so a second free is refused.
  outil_memory_free(st);
  EXPECT_EQ(st, ST_WRONG_MODE);
}

// A write or delete in file form of the tool whose copy is loaded outside
// memory mode drops the copy, so that no read returns the old value.
TEST(Journal, AFileFormWriteDropsALoadedCopy) {
  zone_env z;
  int r = 0;
  outil_write_IP(5, r, "old");
  int st = 0;
  outil_memory_load(5, st);
  ASSERT_EQ(st, 0);
  r = 0;
  EXPECT_EQ(read_ip(5, r), "old");
  // Rewrites record 1 itself, so the loaded copy would still hold "old" under the same number if
  // it were kept.
  r = 1;
  outil_write_IP(5, r, "new");
  EXPECT_EQ(r, 1);
  r = 0;
  EXPECT_EQ(read_ip(5, r), "new");
  // Loaded again because the write dropped the copy; the deletion below needs one to drop.
  outil_memory_load(5, st);
  r = 0;
  outil_delete_after(5, r);
  r = 0;
  EXPECT_EQ(read_ip(5, r), "");
  EXPECT_EQ(r, ST_NOT_FOUND);
}

TEST(Journal, Id107IsRefusedByReadWriteAndDelete) {
  zone_env z;
  int r = 0;
  outil_write_id(8, r, 7, "seven");
  char buf[16];
  r = 0;
  EXPECT_EQ(outil_read_id(8, r, 107, buf, sizeof buf), 0);
  EXPECT_EQ(r, ST_BAD_SYNTAX);
  r = 0;
  outil_write_id(8, r, 107, "x");
  EXPECT_EQ(r, ST_BAD_SYNTAX);
  // Record 1 exists, so the refusal comes from the id and not from a missing record.
  r = 1;
  outil_delete_id(8, r, 107);
  EXPECT_EQ(r, ST_BAD_SYNTAX);
  r = 0;
  outil_find_id(8, r, 107);  // the numbered kind, with the digits of id 7
  EXPECT_EQ(r, 1);
}

// Two processes writing one tool file at once under its lock lose nothing.
TEST(Journal, TwoProcessesWritingOneToolFileLoseNothing) {
  zone_env z;
  constexpr int WRITERS = 2, EACH = 50;
  // Each round writes a text and then a pair. A failed text ends the round early, and a failed
  // pair puts its status into r, so the caller sees either failure; otherwise r keeps the number
  // of the text.
  std::vector<pid_t> writers = start_writers(WRITERS, EACH, [](const std::string& t, int& r) {
    outil_write_IP(7, r, t.c_str());
    if (r <= 0) return;
    int n = r, k = 0;
    outil_write_CO(7, k, n, -n);  // a record of another kind between them
    if (k <= 0) r = k;
  });
  // Every writer must have ended before the file is read, or records still on their way would look
  // lost.
  for (auto pid : writers) EXPECT_EQ(finish(pid), 0);
  expect_every_text_once(all_ip(7), WRITERS, EACH);
  EXPECT_EQ(le32(read_file(tool_file(z.s.zone(), 7)), 16), 3 * WRITERS * EACH);
}

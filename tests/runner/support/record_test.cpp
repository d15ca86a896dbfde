// Whole records by number: gets and puts on a file of a few records, the
// template records of a put past the end, texts, block 0, foreign order and
// the refusals.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "base/status.h"
#include "runner/support/base.h"
#include "runner/support/fblength.h"
#include "tests/records/child_process.h"
#include "tests/runner/support/direct_file.h"
#include "tests/support/scratch.h"

namespace {
constexpr int H = 171;  // layout "002C 001I "
constexpr int R = 6;

// A file of layout 002C 001I with records "a1".."a3" holding 1..3.
struct small_file {
  scratch_dir d;
  std::string path = d.path("f.inf");
  int number = 0;

  explicit small_file(int mode = 3) {
    std::string recs;
    for (int k = 1; k <= 3; ++k) {
      rec_bytes r{false, {}};
      r.raw("a" + std::to_string(k)).i32(k);
      recs += r.b;
    }
    write_file(path, direct_file(false, "002C 001I ", R, 3, recs));
    int st;
    number = open_direct(path, mode, "2C 1I", st);
    EXPECT_EQ(st, 0);
  }
  ~small_file() { fb_close(number); }

  int get(int k, std::string& text, int32_t& value) {
    char t[2] = {'?', '?'};
    int st = 0;
    fb_get_record(number, k, st, t, value);
    text.assign(t, 2);
    return st;
  }
  int put(int k, const char* text, int32_t value) {
    int st = 0;
    fb_put_record(number, k, st, fb_text_to_put(text), value);
    return st;
  }
  int count() {
    int c = -1, st = 0;
    fb_record_count(number, c, st);
    return st == 0 ? c : st;
  }
  std::string bytes(int k) const { return read_file(path).substr(H + 128 + (k - 1) * R, R); }
};

const std::string TEMPLATE = std::string("**") + std::string("\xff\xff\xff\x7f", 4);
}  // namespace

TEST(RecordByNumber, GetsAndPutsOnAFileOfRecords) {
  small_file f;
  std::string text;
  int32_t v = 0;
  EXPECT_EQ(f.get(2, text, v), 0);
  EXPECT_EQ(text, "a2");
  EXPECT_EQ(v, 2);

  // Rewritten in place: the count stays.
  EXPECT_EQ(f.put(2, "bb", 20), 0);
  EXPECT_EQ(f.count(), 3);
  EXPECT_EQ(f.get(2, text, v), 0);  // flushed first, read back
  EXPECT_EQ(text, "bb");
  EXPECT_EQ(v, 20);

  // count + 1 appends; the count includes it once flushed.
  EXPECT_EQ(f.put(4, "dd", 4), 0);
  EXPECT_EQ(f.count(), 4);

  // count + 3: the two records between are written at once as template
  // records, never as copies of the record put.
  EXPECT_EQ(f.put(7, "gg", 7), 0);
  EXPECT_EQ(f.bytes(5), TEMPLATE);
  EXPECT_EQ(f.bytes(6), TEMPLATE);
  EXPECT_EQ(f.count(), 7);
  EXPECT_EQ(f.get(5, text, v), 0);
  EXPECT_EQ(text, "**");
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(f.get(7, text, v), 0);
  EXPECT_EQ(text, "gg");

  // Sequential gets and puts after one another.
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(f.put(k, "ss", k * 10), 0);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(f.get(k, text, v), 0);
    EXPECT_EQ(v, k * 10);
  }
  fb_close(f.number);
  rec_bytes r{false, {}};
  for (int k = 1; k <= 7; ++k) r.raw("ss").i32(k * 10);
  EXPECT_EQ(read_file(f.path), direct_file(false, "002C 001I ", R, 7, r.b));
}

TEST(RecordByNumber, Refusals) {
  small_file f;
  const std::string before = read_file(f.path);
  std::string text;
  int32_t v = 0;
  char t2[2] = {'x', 'y'}, t1 = 'z';
  int16_t w = 0;
  int st;
  struct {
    const char* what;
    int status;
  } results[] = {
      {"get past the count", f.get(4, text, v)},
      {"get -1", f.get(-1, text, v)},
      {"put -1", f.put(-1, "zz", 0)},
      {"put at 2^31 - 1", f.put(2147483647, "zz", 0)},
      {"put whose record would end past 2^31 - 1", f.put((2147483647 - H - 128) / R + 1, "zz", 0)},
  };
  for (const auto& r : results) EXPECT_EQ(r.status, ST_NOT_FOUND) << r.what;

  // Items that do not match the layout: refused before anything happens.
  auto put_with = [&](auto&&... items) {
    int s = 0, k = 1;
    fb_put_record(f.number, k, s, items...);
    return s;
  };
  auto get_with = [&](auto&&... items) {
    int s = 0, k = 1;
    fb_get_record(f.number, k, s, items...);
    return s;
  };
  EXPECT_EQ(put_with(t2), ST_WRONG_TYPE);          // too few
  EXPECT_EQ(put_with(t2, v, v), ST_WRONG_TYPE);    // too many
  EXPECT_EQ(put_with(t2, w), ST_WRONG_TYPE);       // an int16 for an I
  EXPECT_EQ(put_with(v, t2), ST_WRONG_TYPE);       // order
  EXPECT_EQ(put_with(t1, v), 0);                   // a text of room 1: padded
  EXPECT_EQ(get_with(t2, w), ST_WRONG_TYPE);
  EXPECT_EQ(get_with(t1, v), ST_TOO_BIG);          // the room cannot hold the group
  EXPECT_EQ(get_with(fb_item{nullptr, 2, 'c'}, v), ST_WRONG_TYPE);
  EXPECT_EQ(f.get(1, text, v), 0);
  EXPECT_EQ(text, std::string("z\0", 2));
  EXPECT_EQ(f.put(1, "a1", 1), 0);
  fb_close(f.number);
  EXPECT_EQ(read_file(f.path), before);

  // Opened for reading: no put.
  small_file r(1);
  EXPECT_EQ(r.put(1, "zz", 0), ST_WRONG_MODE);
  // Not open, no control block.
  int k = 1, none = -3;
  st = 0;
  fb_put_record(none, k, st, t2, v);
  EXPECT_EQ(st, ST_NO_FILE_NUMBER);
  fb_close(r.number);
  st = 0;
  fb_get_record(r.number, k, st, t2, v);
  EXPECT_EQ(st, ST_NOT_OPEN);
}

TEST(RecordByNumber, EmptyFileAndBlockZero) {
  scratch_dir d;
  std::string p = d.path("e.inf");
  int st;
  int n = open_direct(p, 3, "1I 1D", st);
  int32_t i = 5;
  double x = 1;
  int k = 1;
  fb_get_record(n, k, st, i, x);
  EXPECT_EQ(st, ST_NOT_FOUND);
  // Block 0 is zeros when created; a put of record 0 leaves the count.
  st = 0;
  k = 0;
  fb_get_record(n, k, st, i, x);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(x, 0.0);
  i = 9;
  x = 0.5;
  fb_put_record(n, k, st, i, x);
  int count = -1;
  fb_record_count(n, count, st);
  EXPECT_EQ(count, 0);
  i = 0;
  fb_get_record(n, k, st, i, x);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(x, 0.5);
  fb_close(n);
  std::string b = read_file(p);
  ASSERT_EQ(b.size(), 171u + 128);
  EXPECT_EQ(le32(b, 171), 9);
  EXPECT_EQ(b.substr(171 + 12), std::string(116, '\0'));

  // A record longer than block 0: block 0 keeps its first 128 bytes, and a
  // get of record 0 decodes only what lies within them.
  std::string q = d.path("long.inf");
  n = open_direct(q, 3, "130C", st);
  char big[130];
  std::memset(big, 'b', sizeof big);
  k = 0;
  fb_put_record(n, k, st, big);
  EXPECT_EQ(st, 0);
  std::memset(big, '.', sizeof big);
  fb_get_record(n, k, st, big);
  EXPECT_EQ(st, ST_BEYOND_END);
  fb_close(n);
  EXPECT_EQ(read_file(q).substr(166, 128), std::string(128, 'b'));
}

// The batch base's layout: one text of 70 characters per record.
TEST(RecordByNumber, TextGroupsArePaddedWithZerosAndReadWithout) {
  scratch_dir d;
  std::string p = d.path("kvtbatch.inf");
  int st;
  int n = open_direct(p, 3, "070C ", st);
  char record[80];
  std::memset(record, '#', sizeof record);
  std::memcpy(record, "NULL|proc a b", 14);  // with its NUL; '#' after it
  int k = 1;
  fb_put_record(n, k, st, fb_text_item(record, 80));
  EXPECT_EQ(st, 0);
  std::string text = "x|y";  // a short text of its own room only
  k = 2;
  fb_put_record(n, k, st, fb_text_to_put(text.c_str()));
  char full[70];
  std::memset(full, 'f', sizeof full);  // no NUL: all 70 bytes
  k = 3;
  fb_put_record(n, k, st, full);
  char back[71];
  std::memset(back, '!', sizeof back);
  k = 1;
  fb_get_record(n, k, st, fb_text_item(back, 70));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(back, 70), std::string("NULL|proc a b") + std::string(57, '\0'));
  EXPECT_EQ(back[70], '!');  // nothing past the group
  fb_close(n);
  std::string b = read_file(p);
  EXPECT_EQ(b.substr(294, 70), std::string("NULL|proc a b") + std::string(57, '\0'));
  EXPECT_EQ(b.substr(364, 70), std::string("x|y") + std::string(67, '\0'));
  EXPECT_EQ(b.substr(434, 70), std::string(70, 'f'));
}

// Each letter at its missing value, byte for byte, in both byte orders.
TEST(RecordByNumber, TemplateRecordsByteForByte) {
  scratch_dir d;
  const std::string lay = "002C 001L 001W 001I 001R 001D ";
  const int r = 2 + 1 + 2 + 4 + 4 + 8;
  for (bool big : {false, true}) {
    std::string p = d.file("t.inf", direct_file(big, lay, r, 0, ""));
    int st;
    int n = open_direct(p, 3, lay, st);
    ASSERT_EQ(st, 0);
    char c[2] = {'a', 'b'};
    int32_t l = 0, i = 0;
    int16_t w = 0;
    float f = 0;
    double x = 0;
    int k = 2;
    fb_put_record(n, k, st, c, l, w, i, f, x);
    k = 1;
    fb_get_record(n, k, st, c, l, w, i, f, x);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(w, 32767);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(f, 3.4028234663852886e+38f);
    EXPECT_EQ(x, 1.7976931348623157e+308);
    fb_close(n);
    rec_bytes t{big, {}};
    t.raw("**").byte(1).i16(32767).i32(2147483647).raw(big ? "\x7f\x7f\xff\xff" : "\xff\xff\x7f\x7f");
    t.raw(big ? std::string("\x7f\xef\xff\xff\xff\xff\xff\xff", 8) : std::string("\xff\xff\xff\xff\xff\xff\xef\x7f", 8));
    rec_bytes zero{big, {}};
    zero.raw("ab").byte(0).i16(0).i32(0).f32(0).f64(0);
    EXPECT_EQ(read_file(p), direct_file(big, lay, r, 2, t.b + zero.b)) << (big ? "big-endian" : "little-endian");
  }
}

// A file that cannot grow or has shrunk under the reader: the failures are
// reported, nothing is counted that is not in the file.
TEST(RecordByNumber, ShortWritesAndReads) {
  small_file f;
  const std::size_t size = read_file(f.path).size();
  pid_t child = start([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
    setrlimit(RLIMIT_FSIZE, &lim);
    if (f.put(4, "dd", 4) != 0) return 2;
    int c = -1, st = 0, number = -1;
    fb_record_count(f.number, c, st);  // the flush fails
    if (st != ST_SHORT_WRITE || c != -1) return 3;
    if (f.put(6, "ff", 6) != ST_SHORT_WRITE) return 4;  // the gap cannot be written
    st = 0;
    fb_record_number(f.number, number, st);
    if (f.count() != 3) return 5;
    return fb_close_unwritten(f.number) == 0 ? 0 : 6;
  });
  EXPECT_EQ(finish(child), 0);
  EXPECT_EQ(read_file(f.path).size(), size);

  // Records beyond what the stream has read ahead, cut off after the open.
  scratch_dir d;
  std::string p = d.file("cut.inf", direct_file(false, "002C 001I ", R, 1000, std::string(1000 * R, 'r')));
  int st;
  int n = open_direct(p, 1, "2C 1I", st);
  write_file(p, read_file(p).substr(0, 3000));
  char t[2];
  int32_t v;
  int k = 1000;
  fb_get_record(n, k, st, t, v);
  EXPECT_EQ(st, ST_SHORT_READ);
  fb_close(n);
}

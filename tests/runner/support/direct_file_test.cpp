// Direct record files: layout normalisation, the bytes of a new file, the
// statuses of opening, damaged and foreign files, and files that must
// survive a failed open.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fbcommon.h"
#include "runner/support/base.h"
#include "runner/support/fblength.h"
#include "runner/support/fbopend.h"
#include "runner/support/wfbopend.h"
#include "tests/records/child_process.h"
#include "tests/runner/support/direct_file.h"
#include "tests/support/scratch.h"

namespace {
// The status of an open of layout "70C" in a child process that runs under
// a resource limit (a file size over it fails as a short write).
int open_status_limited(int resource, rlim_t limit, const std::string& path, int mode) {
  pid_t child = start([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limit, limit};
    setrlimit(resource, &lim);
    int s;
    open_direct(path, mode, "70C", s);
    return -s;
  });
  return -finish(child);
}
}  // namespace

TEST(DirectLayout, Normalisation) {
  std::string twelve, thirteen;
  for (int i = 0; i < 12; ++i) twelve += i % 2 ? "1I " : "1C ";
  thirteen = twelve + "1C";
  struct {
    std::string text;
    const char* normalised;  // null: refused with -31
    int length;
  } cases[] = {
      {"3C,1I 4R", "003C 001I 004R ", 23},
      {"C C I", "002C 001I ", 6},
      {"1C 2C 3C", "006C ", 6},
      {"70C", "070C ", 70},
      {"070C ", "070C ", 70},
      {"0C 1I", "001I ", 4},
      {"1I 0C", "001I 000C ", 4},
      {"1L1C1W1I1R1D", "001L 001C 001W 001I 001R 001D ", 20},
      {"  2C ,,\t\n", "002C ", 2},
      {"1C 0I 1C", "001C 001C ", 2},
      {"999C", "999C ", 999},
      {twelve, "001C 001I 001C 001I 001C 001I 001C 001I 001C 001I 001C 001I ", 30},
      {"0C " + twelve, "001C 001I 001C 001I 001C 001I 001C 001I 001C 001I 001C 001I ", 30},
      {thirteen, nullptr, 0},
      {twelve + "0C", nullptr, 0},  // a last group counts, also with count 0
      {"1000C", nullptr, 0},
      {"0001C", nullptr, 0},
      {"1c", nullptr, 0},
      {"1S", nullptr, 0},
      {"3", nullptr, 0},
      {"3 C", nullptr, 0},
      {"C,", "001C ", 1},
      {"C3", nullptr, 0},
      {"999C 1C", nullptr, 0},                  // merged over 999
      {"999D 999D 999D 999D 999D", nullptr, 0}, // over 32767 bytes
      {"999D 999D 999D 999D", nullptr, 0},      // merged over 999
      {"999D 1C 999D 1C 999D 1C 999D 1C 999D", nullptr, 0},
      {"", nullptr, 0},
      {" , ", nullptr, 0},
      {"0C", nullptr, 0},  // records of no bytes
      {"0C 0I", nullptr, 0},
  };
  for (const auto& c : cases) {
    char out[FB_LAYOUT_ROOM];
    int length = -1;
    int st = fb_direct_layout(c.text, out, length);
    if (c.normalised) {
      EXPECT_EQ(st, 0) << c.text;
      EXPECT_STREQ(out, c.normalised) << c.text;
      EXPECT_EQ(length, c.length) << c.text;
    } else {
      EXPECT_EQ(st, ST_BAD_SYNTAX) << c.text;
    }
  }
}

TEST(DirectFile, NewFileIsHeaderLayoutAndBlockZero) {
  scratch_dir d;
  std::string p = d.path("kvtbatch.inf");
  int st;
  int n = open_direct(p, 3, "70C", st);
  ASSERT_EQ(st, 0);
  std::string expected = direct_file(false, "070C ", 70, 0, "");
  ASSERT_EQ(expected.size(), 294u);
  EXPECT_EQ(read_file(p), expected);  // on disk at once
  int count = -1, number = -1;
  fb_record_count(n, count, st);
  fb_record_number(n, number, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(close_direct(n), 0);
  EXPECT_EQ(read_file(p), expected);

  // Mode 1 reads it, mode 3 goes after its last record, mode 2 empties it.
  char text[70] = "first";
  n = open_direct(p, 3, "070C ", st);
  int k = 1;
  fb_put_record(n, k, st, text);
  k = 2;
  fb_put_record(n, k, st, text);
  ASSERT_EQ(close_direct(n), 0);
  EXPECT_EQ(read_file(p).size(), 294u + 140);
  n = open_direct(p, 3, "70C", st);
  fb_record_number(n, number, st);
  EXPECT_EQ(number, 2);
  close_direct(n);
  n = open_direct(p, 2, "70C", st);
  ASSERT_EQ(st, 0);
  fb_record_count(n, count, st);
  EXPECT_EQ(count, 0);
  close_direct(n);
  EXPECT_EQ(read_file(p), expected);

  // Mode 1 on a missing file creates nothing; mode 3 creates it.
  std::string q = d.path("new.inf");
  open_direct(q, 1, "70C", st);
  EXPECT_EQ(st, ST_NO_SUCH_FILE);
  EXPECT_FALSE(file_exists(q));
  n = open_direct(q, 3, "1I", st);
  EXPECT_EQ(st, 0);
  close_direct(n);
  EXPECT_EQ(read_file(q), direct_file(false, "001I ", 4, 0, ""));
  // An empty file (an interrupted creation) is set up like a new one.
  write_file(q, "");
  n = open_direct(q, 3, "1I", st);
  EXPECT_EQ(st, 0);
  close_direct(n);
  EXPECT_EQ(read_file(q), direct_file(false, "001I ", 4, 0, ""));
}

TEST(DirectFile, OpenStatuses) {
  scratch_dir d;
  std::string p = d.path("a.inf");
  int st;
  int n = open_direct(p, 3, "2C 1I", st);
  ASSERT_EQ(st, 0);
  close_direct(n);
  write_file(d.path("seq.inf"), seq_header(false, 160, 0));
  std::string long_name(128, 'x');

  struct {
    const char* what;
    int number;
    std::string name;
    int mode;
    std::string layout;
    int status;
  } cases[] = {
      {"number below 0", -1, p, 1, "2C 1I", ST_NO_FILE_NUMBER},
      {"name over 127", 0, long_name, 1, "2C 1I", ST_WRONG_MODE},
      {"mode 0", 0, p, 0, "2C 1I", ST_WRONG_MODE},
      {"mode 4", 0, p, 4, "2C 1I", ST_WRONG_MODE},
      {"sequential file", 0, d.path("seq.inf"), 1, "2C 1I", ST_WRONG_MODE},
      {"sequential file, update", 0, d.path("seq.inf"), 3, "2C 1I", ST_WRONG_MODE},
      {"missing file", 0, d.path("none.inf"), 1, "2C 1I", ST_NO_SUCH_FILE},
      {"blank name", 0, "   ", 3, "2C 1I", ST_NO_SUCH_FILE},
      {"bad layout", 0, p, 1, "2c", ST_BAD_SYNTAX},
      {"other layout", 0, p, 1, "2C 2I", ST_WRONG_TYPE},
      {"stored layout begins with it", 0, p, 1, "2C", ST_WRONG_TYPE},
      {"other layout, update", 0, p, 3, "1I 2C", ST_WRONG_TYPE},
      {"not a record file", 0, d.file("junk", std::string(300, 'j')), 1, "2C 1I", ST_NOT_RECORD_FILE},
      {"short header", 0, d.file("short", "ZELP"), 1, "2C 1I", ST_SHORT_READ},
  };
  std::string before = read_file(p);
  for (const auto& c : cases) {
    int number = c.number, s = 0;
    fb_open_direct(number, c.name, c.mode, c.layout, s);
    EXPECT_EQ(s, c.status) << c.what;
    if (number > 0) {
      EXPECT_EQ(fb_close(number), ST_NOT_OPEN) << c.what << ": the number stays free";
    }
  }
  EXPECT_EQ(read_file(p), before);

  // A number already open; number 0 takes the first free one.
  int one = 1, two = 2, three = 0;
  st = 0;
  fb_open_direct(one, p, 1, "2C 1I", st);
  fb_open_direct(two, p, 1, "2C 1I", st);
  ASSERT_EQ(st, 0);
  int again = 2;
  fb_open_direct(again, p, 1, "2C 1I", st);
  EXPECT_EQ(st, ST_ALREADY_OPEN);
  st = 0;
  fb_open_direct(three, p, 1, "2C 1I", st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(three, 3);
  for (int k : {1, 2, 3}) EXPECT_EQ(fb_close(k), 0);
  // Count and number of a file not open, and of no file.
  int count = 0;
  st = 0;
  fb_record_count(1, count, st);
  EXPECT_EQ(st, ST_NOT_OPEN);
  fb_record_number(-1, count, st);
  EXPECT_EQ(st, ST_NO_FILE_NUMBER);
}

// Files whose numbers do not fit them are refused, in every mode that
// keeps the file, and are left byte for byte as they were.
TEST(DirectFile, DamagedFilesAreRefusedAndLeftAlone) {
  scratch_dir d;
  const std::string lay = "001I 001D ";
  rec_bytes recs{false, {}};
  recs.i32(7).f64(1.5).i32(8).f64(2.5);
  std::string good = direct_file(false, lay, 12, 2, recs.b);
  std::string no_nul = good;
  for (int i = 160; i < 224; ++i) no_nul[static_cast<std::size_t>(i)] = 'x';
  struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"no NUL in the stored layout", no_nul, ST_SHORT_READ},
      {"field 12 at 160 in a typed file", direct_header(false, 160 + 128 + 24, 160, 2) + good.substr(160),
       ST_NOT_RECORD_FILE},
      {"field 12 before the layout's end", direct_header(false, 170 + 128 + 24, 170, 2) + good.substr(160),
       ST_NOT_RECORD_FILE},
      {"field 12 past the end", direct_header(false, 9000 + 128 + 24, 9000, 2) + good.substr(160), ST_NOT_RECORD_FILE},
      {"count beyond the size", direct_header(false, 171 + 128 + 36, 171, 3) + good.substr(160), ST_SHORT_READ},
      {"count beyond 32 bits", direct_header(false, 0, 171, 0x7fffffff) + good.substr(160), ST_SHORT_READ},
      {"negative count", direct_header(false, 171 + 128, 171, -1) + good.substr(160), ST_NOT_RECORD_FILE},
      {"end of data not the records' end", direct_header(false, 171 + 128 + 12, 171, 2) + good.substr(160),
       ST_NOT_RECORD_FILE},
      {"block 0 cut short", good.substr(0, 171 + 100), ST_SHORT_READ},
      {"last record cut short", good.substr(0, good.size() - 1), ST_SHORT_READ},
      {"tag reversed, fields garbage", "PLEZ" + std::string(156, '\xff') + good.substr(160), ST_NOT_RECORD_FILE},
      {"sequential record file", seq_header(false, 160, 0), ST_WRONG_MODE},
      {"foreign sequential file", seq_header(true, 160, 0), ST_WRONG_MODE},
      {"header only", good.substr(0, 160), ST_SHORT_READ},
  };
  for (const auto& c : cases) {
    std::string p = d.file("bad.inf", c.bytes);
    for (int mode : {1, 3}) {
      int st;
      int n = open_direct(p, mode, "1I 1D", st);
      EXPECT_EQ(st, c.status) << c.what << ", mode " << mode;
      if (n) close_direct(n);
    }
    EXPECT_EQ(read_file(p), c.bytes) << c.what;
  }
  // A larger file than its count (a writer killed while appending) opens.
  std::string p = d.file("longer.inf", good + std::string(12, 'z'));
  int st;
  int n = open_direct(p, 1, "1I 1D", st);
  EXPECT_EQ(st, 0);
  close_direct(n);
}

// A file made on a big-endian machine keeps its order: read and appended to
// in it.
TEST(DirectFile, ForeignFileIsReadAndAppendedInItsOwnOrder) {
  scratch_dir d;
  rec_bytes recs{true, {}};
  recs.i32(7).f64(1.5).i32(-8).f64(2.5);
  std::string p = d.file("big.inf", direct_file(true, "001I 001D ", 12, 2, recs.b));
  int st;
  int n = open_direct(p, 3, "1I,1D", st);
  ASSERT_EQ(st, 0);
  int32_t i = 0;
  double x = 0;
  int k = 2;
  fb_get_record(n, k, st, i, x);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(i, -8);
  EXPECT_EQ(x, 2.5);
  i = 0x01020304;
  x = -0.75;
  k = 4;  // record 3 is a gap: the template, in the file's order
  fb_put_record(n, k, st, i, x);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(close_direct(n), 0);
  rec_bytes more{true, {}};
  more.i32(0x7fffffff).f64(1.7976931348623157e308).i32(0x01020304).f64(-0.75);
  EXPECT_EQ(read_file(p), direct_file(true, "001I 001D ", 12, 4, recs.b + more.b));
  n = open_direct(p, 1, "1I 1D", st);
  k = 4;
  fb_get_record(n, k, st, i, x);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(x, -0.75);
  close_direct(n);
}

// An untyped file made elsewhere holds no layout: the caller's is used.
TEST(DirectFile, UntypedFileTakesTheCallersLayout) {
  scratch_dir d;
  rec_bytes recs{false, {}};
  recs.i32(5).i32(6);
  std::string bytes = direct_header(false, 160 + 128 + 8, 160, 2, 0) + std::string(128, '\0') + recs.b;
  std::string p = d.file("untyped.inf", bytes);
  int st;
  int n = open_direct(p, 1, "1I", st);
  ASSERT_EQ(st, 0);
  int32_t v = 0;
  int k = 2;
  fb_get_record(n, k, st, v);
  EXPECT_EQ(v, 6);
  close_direct(n);
  EXPECT_EQ(read_file(p), bytes);
}

// A writer that ends without closing: the exit handler writes the pending
// record and the header, marked as closed at exit.
TEST(DirectFile, ExitWithoutCloseMarksTheHeader) {
  scratch_dir d;
  std::string p = d.path("exit.inf");
  pid_t child = start([&] {
    int st;
    int n = open_direct(p, 3, "1I", st);
    int32_t v = 42;
    int k = 1;
    fb_put_record(n, k, st, v);
    std::exit(st == 0 ? 0 : 2);
    return 3;
  });
  ASSERT_EQ(finish(child), 0);
  std::string b = read_file(p);
  ASSERT_EQ(b.size(), 166u + 128 + 4);
  EXPECT_EQ(b[156], 1);
  EXPECT_EQ(le32(b, 16), 1);
  EXPECT_EQ(le32(b, 8), 166 + 128 + 4);
  EXPECT_EQ(le32(b, 166 + 128), 42);
}

// An existing file that cannot be opened or deleted keeps its bytes; a new
// file that cannot be set up is removed again.
TEST(DirectFile, FailedOpensKeepOrRemoveWhatTheyShould) {
  scratch_dir d;
  std::string p = d.path("kvtbatch.inf");
  int st;
  int n = open_direct(p, 3, "70C", st);
  char text[70] = "entry";
  int k = 3;
  fb_put_record(n, k, st, text);
  close_direct(n);
  const std::string before = read_file(p);

  // No descriptor left: the update open fails, nothing is re-created.
  EXPECT_EQ(open_status_limited(RLIMIT_NOFILE, 3, p, 3), ST_NO_SUCH_FILE);
  EXPECT_EQ(read_file(p), before);

  // A directory in the file's place: refused in every mode, left as it is.
  std::string dir = d.path("dir.inf");
  d.file("dir.inf/keep", "k");
  for (int mode : {1, 2, 3}) {
    open_direct(dir, mode, "70C", st);
    EXPECT_EQ(st, ST_NO_SUCH_FILE) << mode;
  }
  EXPECT_EQ(read_file(dir + "/keep"), "k");

  // A new file whose header cannot be written: -26 and no file left.
  std::string q = d.path("small.inf");
  EXPECT_EQ(open_status_limited(RLIMIT_FSIZE, 100, q, 3), ST_SHORT_WRITE);
  EXPECT_FALSE(file_exists(q));
  EXPECT_EQ(read_file(p), before);
}

TEST(DirectFile, OpenByExpandedName) {
  std::string cfg = scratch_install::default_environ_cfg() + "DATA = $KVTZONE/a,$KVTZONE/b\n";
  scratch_install s(cfg);
  run_result r = run_in_child([&] {
    s.enter();
    plat_make_directory("Undefined_NOPE");
    plat_make_directory((s.zone() + "/a").c_str());
    plat_make_directory((s.zone() + "/b").c_str());
    int st;
    int n = open_direct(s.zone() + "/b/x.inf", 3, "1I", st);
    close_direct(n);
    // Opens the name: the number (0 when it failed) and the status.
    auto open_path = [](const std::string& name, int mode, int& n) {
      int st = 0;
      n = 0;
      fb_open_direct_path(n, name, mode, "1I", st);
      return st;
    };
    // An undefined variable: opened under its placeholder, status -43.
    st = open_path("$NOPE/y.inf", 3, n);
    std::printf("%d %d %d\n", st, n > 0 && fb_close(n) == 0, file_exists("Undefined_NOPE/y.inf"));
    // A path list: the file found along it.
    st = open_path("?DATA/x.inf", 1, n);
    int count = -1;
    fb_record_count(n, count, st);
    std::printf("%d %d\n", st, count);
    fb_close(n);
    // A name too long for the expansion: nothing opened.
    std::printf("%d\n", open_path(std::string(400, 'n'), 3, n));
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "-43 1 1\n0 0\n-32\n");
}

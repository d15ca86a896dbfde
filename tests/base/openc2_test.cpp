/*
 * Runs real files in a scratch directory through the line-file calls and compares the text, the
 * status and the bytes left on disk. The fixture turns short names into scratch paths and wraps
 * open and close, while read_line returns text and status together. Handles are slot numbers that
 * stay taken until closed, so a test closes what it opened before it ends.
 */
#include "base/linefiles/openc2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/status.h"
#include "tests/support/scratch.h"

namespace {

class LineFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }

  int open(const std::string& name, int mode, int& status) {
    // Neither a valid handle nor -1, so a test that sees -1 knows the failed open stored it.
    int h = -5;
    linefile_open(h, path(name).c_str(), mode, status);
    return h;
  }
  void close(int h) {
    int st = 1;
    linefile_close(h, st);
    EXPECT_EQ(st, 0);
  }

  scratch_dir dir_{"openc2"};
};

struct line_read {
  std::string text;
  int status;
};

// size counts the terminator, so 64 leaves room for 63 characters and 1 for none. The text is cut
// at the first NUL, and a '#' in it would show a byte the read never set.
line_read read_line(int h, int size = 64) {
  std::string buf(static_cast<std::size_t>(size), '#');
  int st = 1;
  linefile_read(h, buf.data(), size, st);
  return {std::string(buf.c_str()), st};
}

}  // namespace

TEST_F(LineFiles, ReadRemovesTheLineEnd) {
  write_file(path("in.txt"), "abc\r\n\r\nx\r\r\ny\nlast\r");
  int st = 1;
  int h = open("in.txt", 1, st);
  ASSERT_EQ(st, 0);
  ASSERT_GE(h, 0);
  // A last line without LF still loses its CR and is delivered, but with ST_SHORT_READ. Reading on
  // at the end keeps giving ST_NOT_FOUND.
  struct {
    const char* text;
    int status;
  } expect[] = {{"abc", 0}, {"", 0}, {"x", 0}, {"y", 0}, {"last", ST_SHORT_READ}, {"", ST_NOT_FOUND}, {"", ST_NOT_FOUND}};
  for (const auto& e : expect) {
    line_read r = read_line(h);
    EXPECT_EQ(r.text, e.text);
    EXPECT_EQ(r.status, e.status) << e.text;
  }
  close(h);
}

TEST_F(LineFiles, LongLinesAreDeliveredInPieces) {
  // 1023 characters fill one piece exactly, so only the CR LF is left and the next read returns an
  // empty line with status 0. The 'z' in the last place would show a lost character.
  std::string line(1023, 'a');
  line[1022] = 'z';
  write_file(path("long.txt"), line + "\r\n" + std::string(1030, 'b') + "\r\nend");
  int st = 1;
  int h = -1;
  linefile_open_n(h, path("long.txt"), 1, st);
  ASSERT_EQ(st, 0);
  std::string field(1100, '?');
  linefile_read_n(h, field, st);
  EXPECT_EQ(st, WF_TOOLONG);
  EXPECT_EQ(field, line + std::string(77, ' '));
  linefile_read_n(h, field, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(field, std::string(1100, ' '));
  linefile_read_n(h, field, st);
  EXPECT_EQ(st, WF_TOOLONG);
  // 1030 characters arrive as 1023 and then 7, and the rest of the field is blank each time.
  EXPECT_EQ(field.substr(0, 1024), std::string(1023, 'b') + " ");
  linefile_read_n(h, field, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(field.substr(0, 8), "bbbbbbb ");
  // A small field gets the line cut.
  std::string small(2, '?');
  linefile_read_n(h, small, st);
  EXPECT_EQ(st, ST_SHORT_READ);
  EXPECT_EQ(small, "en");
  linefile_read_n(h, small, st);
  EXPECT_EQ(st, ST_NOT_FOUND);
  EXPECT_EQ(small, "  ");
  close(h);

  // A full buffer drops the CRs it holds at its end; the LF comes next.
  write_file(path("cr.txt"), "ab\r\r\n");
  h = open("cr.txt", 1, st);
  // Four bytes hold "ab", one CR and the terminator. The second CR and the LF are left for the
  // next call, which reads an empty line.
  line_read r = read_line(h, 4);
  EXPECT_EQ(r.text, "ab");
  EXPECT_EQ(r.status, WF_TOOLONG);
  r = read_line(h, 4);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.status, 0);
  // With room for the terminator alone the answer is WF_TOOLONG, even though the file is already
  // used up.
  r = read_line(h, 1);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.status, WF_TOOLONG);
  close(h);
}

TEST_F(LineFiles, WritesEndEachLineWithCrLf) {
  int st = 1;
  int h = open("out.txt", 2, st);
  ASSERT_EQ(st, 0);
  linefile_write(h, "plain", st);
  EXPECT_EQ(st, 0);
  linefile_write(h, "", st);
  // The _n form drops trailing blanks but keeps one of an all-blank field, and it cuts at 1024
  // characters. The plain form writes an empty string as an empty line.
  linefile_write_n(h, "padded   ", st);
  linefile_write_n(h, "      ", st);
  linefile_write_n(h, std::string(1030, 'w'), st);
  EXPECT_EQ(st, 0);
  close(h);
  EXPECT_EQ(read_file(path("out.txt")),
            "plain\r\n\r\npadded\r\n \r\n" + std::string(1024, 'w') + "\r\n");

  // Append keeps what is there; mode 0 needs an existing file.
  h = open("out.txt", -3, st);
  ASSERT_EQ(st, 0);
  linefile_write(h, "more", st);
  close(h);
  // The 20 bytes are the first four lines with their ends: 7 + 2 + 8 + 3. Adding the 1024 'w's
  // puts the offset at the CR LF of the fifth line.
  EXPECT_EQ(read_file(path("out.txt")).substr(1024 + 20), "\r\nmore\r\n");
  h = open("out.txt", 0, st);
  EXPECT_EQ(st, 0);
  close(h);
}

TEST_F(LineFiles, OpenFailuresAndModes) {
  int st = 1;
  int h = open("missing.txt", 1, st);
  EXPECT_EQ(st, ST_NOT_OPEN);
  EXPECT_EQ(h, -1);
  h = open("missing.txt", 0, st);
  EXPECT_EQ(st, ST_NOT_OPEN);
  h = open("no/such/dir.txt", 2, st);
  EXPECT_EQ(st, ST_CANNOT_CREATE);
  EXPECT_EQ(h, -1);
  h = open("x.txt", 5, st);
  EXPECT_EQ(st, ST_WRONG_MODE);
  EXPECT_EQ(h, -1);
  // A wrong mode is refused before the file is created.
  EXPECT_FALSE(file_exists(path("x.txt")));
  // The smallest int has no positive counterpart, so dropping its sign must not turn it into a
  // valid mode.
  h = open("x.txt", -2147483647 - 1, st);
  EXPECT_EQ(st, ST_WRONG_MODE);
  write_file(path("r.txt"), "r\r\n");
  h = open("r.txt", -1, st);  // the sign is ignored
  ASSERT_EQ(st, 0);
  EXPECT_EQ(read_line(h).text, "r");
  close(h);
}

TEST_F(LineFiles, BadHandlesTouchNothing) {
  int st = 0;
  char buf[8] = "keep";
  std::string field = "field";
  // LINEFILE_SLOTS is the first number past the table. The status is reset to 0 before each call,
  // so every ST_NOT_OPEN comes from that call.
  for (int h : {-1, -7, LINEFILE_SLOTS, 12345, 42}) {  // 42: an empty slot
    st = 0;
    linefile_read(h, buf, 8, st);
    EXPECT_EQ(st, ST_NOT_OPEN) << h;
    EXPECT_STREQ(buf, "keep");
    st = 0;
    linefile_read_n(h, field, st);
    EXPECT_EQ(st, ST_NOT_OPEN);
    EXPECT_EQ(field, "field");
    st = 0;
    linefile_write(h, "x", st);
    EXPECT_EQ(st, ST_NOT_OPEN);
    st = 0;
    linefile_write_n(h, "x", st);
    EXPECT_EQ(st, ST_NOT_OPEN);
    st = 0;
    linefile_close(h, st);
    EXPECT_EQ(st, ST_NOT_OPEN);
    st = 0;
    linefile_close_n(h, st);
    EXPECT_EQ(st, ST_NOT_OPEN);
  }
  // A closed handle is empty again.
  int h = open("c.txt", 2, st);
  close(h);
  linefile_close(h, st);
  EXPECT_EQ(st, ST_NOT_OPEN);
}

TEST_F(LineFiles, AHundredSlotsThenRefusal) {
  // Filling the table happens in a child so the other tests keep their slots. The exit code tells
  // which check failed.
  run_result r = run_in_child([&] {
    int handles[LINEFILE_SLOTS];
    int st = 0;
    for (int i = 0; i < LINEFILE_SLOTS; ++i) {
      handles[i] = open("f" + std::to_string(i), 2, st);
      if (st != 0 || handles[i] != i) std::exit(1);
    }
    // All taken: refused, and the stream it opened is closed again.
    int h = open("extra", 2, st);
    if (st != ST_NOT_OPEN || h != -1) std::exit(2);
    int fds = 0;
    // The iterator's own descriptor is in both counts and cancels out. Fifty refused opens would
    // raise the second count if their streams stayed open.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++fds;
    for (int i = 0; i < 50; ++i) open("f0", 1, st);
    int fds_after = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++fds_after;
    if (fds_after != fds) std::exit(3);
    // A freed slot is the next one handed out.
    int st2 = 1;
    // 37 is the only free slot at this point, so the next open has to return it.
    linefile_close(handles[37], st2);
    h = open("extra", 2, st);
    if (st2 != 0 || st != 0 || h != 37) std::exit(4);
    for (int i = 0; i < LINEFILE_SLOTS; ++i) linefile_close(i, st);
    std::exit(0);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

#include "base/import/fichfuns.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/import/recio.h"
#include "base/status.h"
#include "tests/support/scratch.h"

namespace {

class Opensq : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }

  scratch_dir dir_{"fichfuns"};
};

bool unit_open(int unit) {
  bool opened = false;
  io_inquire_opened(unit, opened);
  return opened;
}

int open_sq(int unit, const std::string& name, int mode) {
  int error = -1;
  opensq(unit, name, mode, error);
  return error;
}

void write_line(int unit, const char* text) {
  static const io_format f("(a)");
  io_write(unit, f, {text});
}

std::string read_line(int unit) {
  static const io_format f("(a)");
  char line[40];
  if (io_read(unit, f, {padded_field(line, 40)}, IO_STATUS) != IO_OK) return "<none>";
  return std::string(line, static_cast<std::size_t>(padded_trim_blanks(padded_view(line, 40))));
}

// A path of exactly n characters naming a file in nested directories.
std::string long_path(const std::string& base, std::size_t n) {
  std::string p = base;
  while (p.size() + 1 + 100 < n) {
    p += "/" + std::string(90, 'd');
    std::filesystem::create_directories(p);
  }
  p += "/";
  p += std::string(n - p.size(), 'f');
  return p;
}

}  // namespace

TEST_F(Opensq, ReadMode) {
  EXPECT_EQ(open_sq(7, path("missing"), 1), OPENSQ_NO_FILE);
  EXPECT_FALSE(unit_open(7));
  EXPECT_FALSE(file_exists(path("missing")));
  EXPECT_EQ(open_sq(7, "     ", 1), OPENSQ_NO_FILE);
  EXPECT_EQ(open_sq(7, dir_.root(), 1), OPENSQ_OPEN_FAILED);  // a directory
  EXPECT_FALSE(unit_open(7));

  write_file(path("in.txt"), "one\r\ntwo\n");
  std::string padded = path("in.txt") + "      ";
  ASSERT_EQ(open_sq(7, padded, 1), OPENSQ_OK);
  EXPECT_TRUE(unit_open(7));
  EXPECT_EQ(read_line(7), "one");
  EXPECT_EQ(read_line(7), "two");
  EXPECT_EQ(read_line(7), "<none>");
  io_close(7);
  EXPECT_EQ(read_file(path("in.txt")), "one\r\ntwo\n");

  // A failed open leaves the unit closed, also when it was open before.
  ASSERT_EQ(open_sq(7, path("in.txt"), 1), OPENSQ_OK);
  EXPECT_EQ(open_sq(7, path("missing"), 1), OPENSQ_NO_FILE);
  EXPECT_FALSE(unit_open(7));
}

TEST_F(Opensq, WriteMode) {
  write_file(path("out.txt"), "old contents\r\n");
  ASSERT_EQ(open_sq(8, path("out.txt"), 2), OPENSQ_OK);
  io_close(8);
  EXPECT_EQ(read_file(path("out.txt")), "");  // replaced by an empty file

  ASSERT_EQ(open_sq(8, path("new.txt"), 2), OPENSQ_OK);
  write_line(8, "first");
  io_close(8);
  EXPECT_EQ(read_file(path("new.txt")), "first\r\n");

  EXPECT_EQ(open_sq(8, "", 2), OPENSQ_OPEN_FAILED);
  EXPECT_EQ(open_sq(8, path("no/such/dir/x.txt"), 2), OPENSQ_OPEN_FAILED);
  EXPECT_FALSE(unit_open(8));
}

TEST_F(Opensq, WriteModeWhenTheOldFileCannotBeDeleted) {
  // A file of /proc can be opened but never deleted.
  run_result r = run_in_child([] {
    int error = -1;
    opensq(9, "/proc/self/comm", 2, error);
    bool opened = true;
    io_inquire_opened(9, opened);
    std::exit(error * 10 + (opened ? 1 : 0));
  });
  EXPECT_EQ(r.exit_code, OPENSQ_NOT_DELETED * 10) << r.err;
}

TEST_F(Opensq, AppendMode) {
  // A missing file is created.
  ASSERT_EQ(open_sq(9, path("j.txt"), 3), OPENSQ_OK);
  write_line(9, "a");
  io_close(9);
  ASSERT_EQ(open_sq(9, path("j.txt"), 3), OPENSQ_OK);
  write_line(9, "b");
  io_close(9);
  EXPECT_EQ(read_file(path("j.txt")), "a\r\nb\r\n");

  // Existing files: one record appended.
  struct {
    const char* name;
    const char* before;
    const char* line;
    const char* after;
  } cases[] = {
      // A last line without line end: the new record starts on a line of its own.
      {"k.txt", "x\r\nlast", "added", "x\r\nlast\r\nadded\r\n"},
      // LF line ends stay as they are.
      {"l.txt", "x\ny\n", "z", "x\ny\nz\r\n"},
      // An empty file.
      {"e.txt", "", "only", "only\r\n"},
  };
  for (const auto& c : cases) {
    write_file(path(c.name), c.before);
    ASSERT_EQ(open_sq(9, path(c.name), 3), OPENSQ_OK) << c.name;
    write_line(9, c.line);
    io_close(9);
    EXPECT_EQ(read_file(path(c.name)), c.after) << c.name;
  }

  EXPECT_EQ(open_sq(9, " ", 3), OPENSQ_OPEN_FAILED);
  EXPECT_EQ(open_sq(9, path("no/such/dir/j.txt"), 3), OPENSQ_OPEN_FAILED);
  EXPECT_FALSE(unit_open(9));
}

TEST_F(Opensq, AppendToAFileThatCannotBeReadToItsEnd) {
  // Reading a pipe by position fails: the unit must not be left where a
  // write would cut the file.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(open_sq(9, path("pipe"), 3), OPENSQ_NO_END);
  EXPECT_FALSE(unit_open(9));
}

TEST_F(Opensq, NegativeModesStopOnAnyError) {
  std::string missing = path("missing");
  run_result r = run_in_child([&] {
    int error = 0;
    opensq(3, missing, -1, error);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(without_cr(r.out), "Fatal error in opensq : \nFichier " + missing +
                       " iomode= 1, err= 3\nProgram terminated.\nStop - Program terminated.\n");

  // Without an error a negative mode works like the positive one.
  write_file(path("ok.txt"), "1\r\n");
  EXPECT_EQ(open_sq(3, path("ok.txt"), -1), OPENSQ_OK);
  EXPECT_TRUE(unit_open(3));
  io_close(3);
  EXPECT_EQ(open_sq(3, path("ok.txt"), -3), OPENSQ_OK);
  io_close(3);

  // The message shows the first 64 characters of the name.
  std::string dir64 = path(std::string(100, 'n'));
  r = run_in_child([&] {
    int error = 0;
    opensq(3, dir64 + "/x", -2, error);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(without_cr(r.out), "Fatal error in opensq : \nFichier " + dir64.substr(0, 64) +
                       " iomode= 2, err= 1\nProgram terminated.\nStop - Program terminated.\n");
}

TEST_F(Opensq, BadModesStopTheProgram) {
  std::string name = path("x.txt");
  for (int mode : {4, -4, 0}) {
    run_result r = run_in_child([&] {
      int error = 0;
      opensq(3, name, mode, error);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(without_cr(r.out), "Fatal error in opensq(" + name + ") : \nmode=" + std::to_string(mode < 0 ? -mode : mode) +
                         "\nProgram terminated.\nStop - Program terminated.\n");
  }
  EXPECT_FALSE(file_exists(name));
}

TEST_F(Opensq, NamesLongerThanTheirFieldAreRefusedNotCut) {
  // Exactly 200 characters fit; 201 do not, even when the cut name exists.
  std::string fits = long_path(path("a"), 200);
  write_file(fits, "in\r\n");
  ASSERT_EQ(open_sq(5, fits, 1), OPENSQ_OK);
  EXPECT_EQ(read_line(5), "in");
  io_close(5);
  int ok = -1;
  name_resolves(fits, ok);
  EXPECT_EQ(ok, 1);

  std::string too_long = fits + "g";
  write_file(too_long, "in\r\n");
  EXPECT_EQ(open_sq(5, too_long, 1), OPENSQ_NO_FILE);
  EXPECT_EQ(open_sq(5, too_long, 2), OPENSQ_OPEN_FAILED);
  EXPECT_EQ(open_sq(5, too_long, 3), OPENSQ_OPEN_FAILED);
  EXPECT_FALSE(unit_open(5));
  EXPECT_EQ(read_file(too_long), "in\r\n");
  EXPECT_EQ(read_file(fits), "in\r\n");
  name_resolves(too_long, ok);
  EXPECT_EQ(ok, 0);
  int status = 0;
  open_unformatted(5, too_long, 2, status);
  EXPECT_EQ(status, ST_TOO_BIG);
  EXPECT_FALSE(unit_open(5));
  EXPECT_EQ(read_file(too_long), "in\r\n");
}

TEST_F(Opensq, NamesWhoseExpansionFailsAreNeverOpened) {
  // An unclosed bracket leaves the text half expanded: no file of that name
  // may be read, created or deleted.
  std::string bad = path("$(FOO.txt");
  write_file(bad, "in\r\n");
  EXPECT_EQ(open_sq(5, bad, 1), OPENSQ_NO_FILE);
  EXPECT_EQ(open_sq(5, bad, 2), OPENSQ_OPEN_FAILED);
  EXPECT_EQ(open_sq(5, bad, 3), OPENSQ_OPEN_FAILED);
  EXPECT_FALSE(unit_open(5));
  EXPECT_EQ(read_file(bad), "in\r\n");
  std::string fresh = path("${NEW");
  EXPECT_EQ(open_sq(5, fresh, 2), OPENSQ_OPEN_FAILED);
  EXPECT_FALSE(file_exists(fresh));
  int status = 0;
  open_unformatted(5, bad, 2, status);
  EXPECT_EQ(status, ST_BAD_SYNTAX);
  EXPECT_EQ(read_file(bad), "in\r\n");
}

TEST_F(Opensq, FreeUnitAndNameResolves) {
  write_file(path("f.txt"), "");
  ASSERT_EQ(open_sq(3, path("f.txt"), 1), OPENSQ_OK);
  ASSERT_EQ(open_sq(4, path("f.txt"), 1), OPENSQ_OK);
  EXPECT_EQ(free_unit(), 5);
  io_close(3);
  EXPECT_EQ(free_unit(), 3);
  io_close(4);

  int ok = -1;
  name_resolves(path("f.txt"), ok);
  EXPECT_EQ(ok, 1);
  name_resolves(path("g.txt"), ok);
  EXPECT_EQ(ok, 0);
  name_resolves("", ok);
  EXPECT_EQ(ok, 0);

  int version = 0;
  version_number(version);
  EXPECT_EQ(version, 960);
}

TEST_F(Opensq, OpenUnformatted) {
  int status = 1;
  open_unformatted(6, path("tmpname"), 2, status);
  EXPECT_EQ(status, ST_NO_SUCH_FILE);  // the resolution's status
  ASSERT_TRUE(unit_open(6));
  int v = 1234;
  io_write_unformatted(6, &v, 4);
  io_close(6);

  // Any other mode opens the existing file at its first record.
  open_unformatted(6, path("tmpname"), 1, status);
  EXPECT_EQ(status, 0);
  int back = 0;
  EXPECT_EQ(io_read_unformatted(6, &back, 4, IO_STATUS), IO_OK);
  EXPECT_EQ(back, 1234);
  io_close(6);

  // Mode 2 on an existing file starts a new one.
  open_unformatted(6, path("tmpname"), 2, status);
  EXPECT_EQ(status, 0);
  io_close(6);
  EXPECT_EQ(read_file(path("tmpname")), "");

  open_unformatted(6, path("none"), 1, status);
  EXPECT_EQ(status, ST_NO_SUCH_FILE);
  EXPECT_FALSE(unit_open(6));
}

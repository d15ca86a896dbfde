// The statements that take a short road give what the general ones give:
// runs of direct records against the records one by one, line reads
// against reads with "(A)", and writes of formats walked in their flat
// form against the general walk (internal writes, which always take it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/import/recio.h"
#include "base/import/recio_impl.h"
#include "tests/support/scratch.h"

namespace {

io_open_spec direct(int r) {
  io_open_spec s;
  s.access = ACCESS_DIRECT;
  s.form = FORM_UNFORMATTED;
  s.record_length = r;
  return s;
}

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
  std::vector<unsigned char> b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>((k * 131 + seed * 7) >> 3);
  return b;
}

TEST(RecioFastPaths, RunsOfDirectRecordsAreTheRecordsOneByOne) {
  scratch_dir dir("recio-runs");
  const std::string runs = dir.path("runs.dat"), singles = dir.path("singles.dat");
  // Runs across many windows (64 KB each), out of order, over a gap and
  // over records written before; the same records one by one.
  struct piece {
    int first, count;
  };
  const piece pieces[] = {{1, 1}, {2, 20000}, {30000, 5}, {10, 3}, {20001, 9000}, {50000, 1}, {29990, 20}};
  io_open(3, runs, direct(8));
  io_open(4, singles, direct(8));
  unsigned seed = 0;
  for (const piece& p : pieces) {
    const std::vector<unsigned char> b = pattern(static_cast<std::size_t>(p.count) * 8, ++seed);
    EXPECT_EQ(io_write_direct_run(3, p.first, b.data(), p.count, IO_STATUS), IO_OK);
    for (int k = 0; k < p.count; ++k) io_write_direct(4, p.first + k, &b[static_cast<std::size_t>(k) * 8], 8);
  }
  // Read back as runs and one by one, before and after the close.
  for (int pass = 0; pass < 2; ++pass) {
    for (const piece& p : pieces) {
      std::vector<unsigned char> a(static_cast<std::size_t>(p.count) * 8), b(a.size());
      EXPECT_EQ(io_read_direct_run(3, p.first, a.data(), p.count, IO_STATUS), IO_OK);
      for (int k = 0; k < p.count; ++k) io_read_direct(4, p.first + k, &b[static_cast<std::size_t>(k) * 8], 8);
      EXPECT_EQ(a, b) << "records " << p.first << " on, pass " << pass;
    }
    io_close(3);
    io_close(4);
    EXPECT_EQ(read_file(runs), read_file(singles));
    io_open(3, runs, direct(8));
    io_open(4, singles, direct(8));
  }
  // A run beyond the last record reads nothing and fails; a run from
  // record 0, or one past the largest record number, is refused.
  std::vector<unsigned char> a(16, 0xee);
  EXPECT_EQ(io_read_direct_run(3, 49999, a.data(), 3, IO_STATUS), IOERR_RECORD);
  EXPECT_EQ(a, std::vector<unsigned char>(16, 0xee));
  EXPECT_EQ(io_read_direct_run(3, 0, a.data(), 1, IO_STATUS), IOERR_RECORD);
  EXPECT_EQ(io_write_direct_run(3, 2147483647, a.data(), 2, IO_STATUS), IOERR_RECORD);
  EXPECT_EQ(io_read_direct_run(3, 5, a.data(), 0, IO_STATUS), IO_OK);
  // Not a direct unit: refused like a single record.
  io_open(5, dir.path("text.txt"), {});
  EXPECT_EQ(io_read_direct_run(5, 1, a.data(), 1, IO_STATUS), IOERR_ACCESS);
  io_close(3);
  io_close(4);
  io_close(5);
}

TEST(RecioFastPaths, LineReadsAreReadsWithA) {
  scratch_dir dir("recio-lines");
  // Short and long lines, CR LF and LF, a record longer than any read
  // buffer, empty records, a last line without its line end.
  std::string text = "short\r\nexactly seventy-two" + std::string(52, '.') + "\r\n";
  text += std::string(100, 'x') + "tail\n\r\n\n";
  text += std::string(300000, 'y') + "z\r\n";
  text += "after the long one\r\n";
  text += "last line";
  const std::string path = dir.file("lines.txt", text);
  static const io_format a("(A)");
  for (int width : {1, 8, 72, 200}) {
    io_open(3, path, {});
    io_open(4, path, {});
    for (int k = 0;; ++k) {
      std::string by_line(static_cast<std::size_t>(width), '#'), by_format(static_cast<std::size_t>(width), '#');
      const int s1 = io_read_line(3, padded_field(by_line), IO_STATUS);
      const int s2 = io_read(4, a, {padded_field(by_format)}, IO_STATUS);
      ASSERT_EQ(s1, s2) << "record " << k << ", width " << width;
      if (s1 != IO_OK) break;
      EXPECT_EQ(by_line, by_format) << "record " << k << ", width " << width;
    }
    io_close(3);
    io_close(4);
  }
  // A unit that is not open, in the status mode; on the console, a line of
  // standard input.
  char field[4];
  EXPECT_EQ(io_read_line(77, padded_field(field), IO_STATUS), IOERR_NOT_OPEN);
  run_result r = run_in_child(
      [] {
        char answer[6];
        io_read_line(UNIT_STDIN, padded_field(answer));
        io_write_list(UNIT_STDOUT, {std::string_view(answer, 6)});
      },
      "yes\r\n");
  EXPECT_EQ(r.out, "yes   \n");
}

// The record each write makes on a file (its line end removed), and the
// record an internal write of the same items makes (its blank fill removed
// down to the length of the file's record).
TEST(RecioFastPaths, FlatFormatsWriteWhatTheGeneralWalkWrites) {
  struct write_case {
    const char* format;
    std::vector<io_out> items;
  };
  const std::string long_text(900, 't');
  const write_case cases[] = {
      {"(3E26.18)", {1.5, -0.0, 1e300}},
      {"(3E26.18)", {2.5, 3.5}},  // fewer items: the record ends at the third E
      {"(I5,I6,I4,F10.3,A,A,I5,A)", {3, 4, 8, 0.0, " * ", "(TRIM FACE VDA  $", 7, ")"}},
      {"(I5,I6,I4,F10.3,A,A,I5,A)", {4, 3, 4, 0.0, " *"}},
      {"(A8,I10,I2,2I5)", {"NAME WITH MORE", 12, 0, 3, 4}},
      {"(A8, I10,A8)", {"C1", 123456789, "S"}},
      {"(2(I3,'x'),1X,A5,' end')", {1, 22, "abc"}},
      {"(2(I3,'x'),1X,A5,' end')", {1, 22, "abcdefgh"}},
      {"('lead',I3)", {}},
      {"(I3,I3)", {1, 2}},
      {"(E10.3,I4)", {1.0, 2.5}},          // an item its descriptor cannot take
      {"(A,I2)", {long_text, 5}},          // longer than a record edited in place
      {"(I)", {-2147483647 - 1}},
      {"(D12.4,F8.0)", {1e-20f, 2.5f}},
  };
  scratch_dir dir("recio-flat");
  for (const write_case& c : cases) {
    const io_format f(c.format);
    const std::string path = dir.path("flat.txt");
    io_open(3, path, {});
    const int file_status = io_write(3, f, c.items, IO_STATUS);
    io_close(3);
    std::string field(2000, '#');
    const int internal_status = io_write_internal(padded_field(field), f, c.items, IO_STATUS);
    EXPECT_EQ(file_status, internal_status) << c.format;
    if (file_status != IO_OK) {
      EXPECT_EQ(read_file(path), "") << c.format;
      continue;
    }
    const std::string file = read_file(path);
    const std::size_t end = file.find("\r\n");
    ASSERT_NE(end, std::string::npos) << c.format;
    EXPECT_EQ(end + 2, file.size()) << c.format;
    EXPECT_EQ(file.substr(0, end), field.substr(0, end)) << c.format;
    EXPECT_EQ(field.find_first_not_of(' ', end), std::string::npos) << c.format;
  }
}

}  // namespace

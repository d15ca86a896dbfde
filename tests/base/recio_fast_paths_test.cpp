// The statements that take a short road give what the general ones give:
// line reads against reads with "(A)", and writes of formats walked in
// their flat form against the general walk (internal writes, which always
// take it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/import/recio.h"
#include "base/import/recio_impl.h"
#include "tests/support/scratch.h"

namespace {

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

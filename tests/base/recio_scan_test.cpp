// The short roads added for the import steps give what the general ones
// give: the scan of plain numbers against the list-directed reading of one
// value, runs of real records against the writes one by one, the
// characters a record read hands back against the line a line read fills,
// and records taken where the facility holds them against record reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/import/recio.h"
#include "tests/support/scratch.h"

namespace {

struct scan_case {
  const char* name;
  const char* text;
  io_number_kind kind;  // what the scan must make of it
};

// Where the scan takes a number, it must end where the number ends and
// give the bits the general reading gives; where it does not, the general
// reading decides (nothing to compare).
void expect_as_general(const scan_case& c, const std::string& text) {
  SCOPED_TRACE(std::string(c.name) + ": '" + text + "'");
  const char* b = text.data();
  const char* e = b + text.size();
  const char* end = nullptr;
  double v = 0;
  const io_number_kind kind = io_scan_number(b, e, end, v);
  ASSERT_EQ(kind, c.kind);
  if (kind == IO_NUMBER_NONE) return;
  const std::string number(b, end);
  if (kind == IO_NUMBER_INT) {
    std::int32_t expect = 0;
    ASSERT_EQ(io_read_value_internal(number, expect, IO_STATUS), IO_OK);
    EXPECT_EQ(v, static_cast<double>(expect));
    EXPECT_EQ(std::signbit(v), expect < 0);  // "-0" is the integer 0
  } else {
    double expect = 0;
    ASSERT_EQ(io_read_value_internal(number, expect, IO_STATUS), IO_OK);
    EXPECT_EQ(std::memcmp(&v, &expect, 8), 0) << v << " != " << expect;
  }
}

TEST(RecioScan, PlainNumbersReadAsTheGeneralReadingReadsThem) {
  const scan_case cases[] = {
      {"E shape", "-1.7040055717E+02", IO_NUMBER_REAL},
      {"E shape positive", "1.4095505531E+02", IO_NUMBER_REAL},
      {"E shape zero", "0.0000000000E+00", IO_NUMBER_REAL},
      {"negative zero", "-0.0", IO_NUMBER_REAL},
      {"negative zero E", "-0.0000000000E+00", IO_NUMBER_REAL},
      {"negative exponent", "3.25E-05", IO_NUMBER_REAL},
      {"exponent without sign", "3.25E5", IO_NUMBER_REAL},
      {"exponent of four digits", "1.5E+0002", IO_NUMBER_REAL},
      {"exponent of one digit", "7.5E1", IO_NUMBER_REAL},
      {"no digit after the point", "5.", IO_NUMBER_REAL},
      {"no digit before the point", "-.5", IO_NUMBER_REAL},
      {"plus sign", "+7.25", IO_NUMBER_REAL},
      {"E without point", "2E3", IO_NUMBER_REAL},
      {"fifteen digits after the point", "1.234567890123456E+01", IO_NUMBER_REAL},
      {"sixteen digits after the point", "1.2345678901234567E+01", IO_NUMBER_NONE},
      {"nineteen digits beyond 53 bits", "1234567890.123456789", IO_NUMBER_NONE},
      {"nineteen digits with leading zeros", "0000000001.234567890", IO_NUMBER_REAL},
      {"twenty digits", "00000000001.234567890", IO_NUMBER_NONE},
      {"16 digits after the point within 53 bits", "0.1234567890123456E+01", IO_NUMBER_REAL},
      {"2^53", "9007199254740992.", IO_NUMBER_REAL},
      {"ties at 2^53 + 1", "9007199254740993.", IO_NUMBER_NONE},
      {"power 10^22", "1.0E+22", IO_NUMBER_REAL},
      {"power 10^-22", "1.E-22", IO_NUMBER_REAL},
      {"power 10^-23", "1.0E-22", IO_NUMBER_NONE},
      {"power beyond 10^22", "1.E+23", IO_NUMBER_NONE},
      {"a digit more and 10^22", "1.0E+23", IO_NUMBER_REAL},
      {"power below 10^-22", "1.5E-23", IO_NUMBER_NONE},
      {"long mantissa", "123456789012345678901.5", IO_NUMBER_NONE},
      {"long mantissa of zeros", "0.00000000000000000000001", IO_NUMBER_NONE},
      {"largest double", "1.7976931348623157E+308", IO_NUMBER_NONE},
      {"smallest normal", "2.2250738585072014E-308", IO_NUMBER_NONE},
      {"subnormal", "4.9E-324", IO_NUMBER_NONE},
      {"exponent of five digits", "1.5E+00002", IO_NUMBER_NONE},
      {"exponent without digits", "1.5E+", IO_NUMBER_NONE},
      {"integer", "123", IO_NUMBER_INT},
      {"negative integer", "-7", IO_NUMBER_INT},
      {"integer with plus", "+3", IO_NUMBER_INT},
      {"negative zero integer", "-0", IO_NUMBER_INT},
      {"largest integer", "2147483647", IO_NUMBER_INT},
      {"smallest integer", "-2147483648", IO_NUMBER_INT},
      {"integer beyond 32 bits", "2147483648", IO_NUMBER_NONE},
      {"integer of leading zeros", "0000000000000000012", IO_NUMBER_INT},
      {"sign alone", "-", IO_NUMBER_NONE},
      {"point alone", ".", IO_NUMBER_NONE},
      {"empty", "", IO_NUMBER_NONE},
      {"a name", "CONS0001", IO_NUMBER_NONE},
  };
  for (const scan_case& c : cases) {
    expect_as_general(c, c.text);
    // The same text with what a list puts after it: the scan stops before
    // it, wherever the number stands in its line.
    for (const char* after : {",", "  ,", " ", ",-1.5E+00,2.5E+00,3.5E+00,"}) expect_as_general(c, c.text + std::string(after));
  }
}

TEST(RecioScan, NumbersThatEndInOtherLettersStopBeforeThem) {
  // D, lowercase e and d exponents, blanks inside, a second point: the
  // scan ends at the letter (the value read so far) or takes nothing, and
  // the caller sees that the text goes on.
  struct stop_case {
    const char* text;
    std::size_t stop;  // where the scan ends; 0: it takes nothing
  };
  const stop_case cases[] = {{"1.5D+02", 3}, {"1.5e+02", 3}, {"2d3", 1}, {"1.5.5", 3}, {"1 .5", 1}, {"1.5E+02x", 7},
                             {"1.5E+02.", 7}, {"-1.7040055717E+02E", 17}, {"7\t,", 1}};
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* b = c.text;
    const char* end = nullptr;
    double v = 0;
    const io_number_kind kind = io_scan_number(b, b + std::strlen(b), end, v);
    if (c.stop == 0) {
      EXPECT_EQ(kind, IO_NUMBER_NONE);
    } else {
      ASSERT_NE(kind, IO_NUMBER_NONE);
      EXPECT_EQ(static_cast<std::size_t>(end - b), c.stop);
    }
  }
}

TEST(RecioScan, TextIsNeverReadPastItsEnd) {
  // Each number copied to the end of a buffer of its own length: the sanitizer
  // build sees any read past it.
  for (const char* t : {"-1.7040055717E+02", "1.4095505531E+02", "1.5E+02", "1.23456789E+02", "12345678.5",
                        "1.2345678901234567E+01", "-1.5", "3", "1.5E+0", "1.5E"}) {
    for (std::size_t n = 0; n <= std::strlen(t); ++n) {
      std::vector<char> exact(t, t + n);
      const char* b = exact.data();
      const char* end = nullptr;
      double v = 0;
      io_scan_number(b, b + n, end, v);
    }
  }
}

std::string file_text(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

TEST(RecioScan, RunsOfRealsWriteTheRecordsOfTheWritesOneByOne) {
  scratch_dir dir("recio-reals");
  std::vector<double> values;
  for (int k = 0; k < 20000; ++k) values.push_back((k % 7 == 0 ? -1 : 1) * std::ldexp(1.0 + k * 0.37, k % 40 - 20));
  values.push_back(0.0);
  values.push_back(-0.0);
  values.push_back(INFINITY);
  values.push_back(NAN);
  values.push_back(1e-310);
  values.push_back(1e300);
  struct format_case {
    const char* format;
    int per;
  };
  // E and D descriptors alone (edited straight into the buffer), fewer
  // values per record than the format takes, and formats the statements
  // one by one write (a literal, F editing).
  for (const format_case c : {format_case{"(3E26.18)", 3}, {"(3E26.18)", 2}, {"(2D20.10,E15.7)", 3},
                              {"(1X,3E26.18)", 3}, {"(3F20.5)", 3}, {"(3E26.18)", 5}}) {
    SCOPED_TRACE(c.format);
    const io_format fmt(c.format);
    const std::string one = dir.path("one.txt"), run = dir.path("run.txt");
    io_open(3, one, {OPEN_UNKNOWN});
    io_open(4, run, {OPEN_UNKNOWN});
    for (std::size_t k = 0; k < values.size(); k += static_cast<std::size_t>(c.per)) {
      std::vector<io_out> items;
      for (std::size_t i = k; i < std::min(values.size(), k + static_cast<std::size_t>(c.per)); ++i)
        items.emplace_back(values[i]);
      io_write(3, fmt, items);
    }
    io_write_reals(4, fmt, values, c.per);
    io_write_reals(4, fmt, {}, c.per);  // nothing to write
    io_close(3);
    io_close(4);
    EXPECT_EQ(file_text(one), file_text(run));
  }
}

TEST(RecioScan, RecordReadsTakeWhatLineReadsTake) {
  scratch_dir dir("recio-line-record");
  // Short and long records, CR LF and LF, empty ones, one longer than the
  // read buffer, a last one without its line end.
  const std::string text = "short\r\n" + std::string(100, 'x') + "\n\r\n\n" + std::string(300000, 'y') + "z\r\nlast";
  const std::string path = dir.file("lines.txt", text);
  for (int width : {1, 72, 200}) {
    io_open(3, path, {});
    io_open(4, path, {});
    for (int k = 0;; ++k) {
      std::string line(static_cast<std::size_t>(width), '#');
      std::string_view record;
      const int s1 = io_read_record(3, width, record, IO_STATUS);
      const int s2 = io_read_line(4, padded_field(line), IO_STATUS);
      ASSERT_EQ(s1, s2) << "record " << k << ", width " << width;
      if (s1 != IO_OK) break;
      ASSERT_LE(record.size(), line.size());
      EXPECT_EQ(std::string(record) + std::string(line.size() - record.size(), ' '), line) << "record " << k;
    }
    io_close(3);
    io_close(4);
  }
}

// Records taken from a hold, k of them at a time before a release (and a
// record read after each release), against the reads one by one: the same
// records, and the unit where the reads leave it. The hold ends before a
// record whose line end the buffer does not hold (the long one, the last
// one without its line end): the read takes it.
TEST(RecioScan, HeldRecordsAreTheRecordsReadsTake) {
  scratch_dir dir("recio-held-records");
  std::string text = "short\r\n" + std::string(100, 'x') + "\n\r\n\n" + std::string(300000, 'y') + "z\r\n";
  for (int k = 0; k < 20000; ++k) text += "record " + std::to_string(k) + (k % 3 ? "\n" : "\r\n");
  text += "last";
  const std::string path = dir.file("held.txt", text);
  for (int width : {1, 72, 200})
    for (int run : {1, 5, 1000000}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", runs of " + std::to_string(run));
      io_open(3, path, {});
      io_open(4, path, {});
      std::vector<std::string> taken, read;
      for (int status = IO_OK; status == IO_OK;) {
        const char *from = nullptr, *end = nullptr;
        io_hold_records(3, from, end);
        std::string_view record;
        bool cut = false;
        for (int k = 0; k < run && io_take_held_record(from, end, static_cast<std::size_t>(width), record, cut); ++k)
          taken.emplace_back(record);
        io_release_records(3, from);
        status = io_read_record(3, width, record, IO_STATUS);
        if (status == IO_OK) taken.emplace_back(record);
      }
      for (;;) {
        std::string_view record;
        if (io_read_record(4, width, record, IO_STATUS) != IO_OK) break;
        read.emplace_back(record);
      }
      EXPECT_EQ(taken, read);
      io_close(3);
      io_close(4);
    }
  // A unit being written holds nothing.
  const std::string out = dir.path("out.txt");
  io_open(5, out, {OPEN_UNKNOWN});
  io_write_list(5, {1});
  const char *from = nullptr, *end = nullptr;
  io_hold_records(5, from, end);
  EXPECT_EQ(from, end);
  io_release_records(5, from);
  io_close(5);
}

// The line end search sixteen characters at a time against memchr: every
// length up to a few blocks, the line end at every place or none, another
// after it.
TEST(RecioScan, TheLineEndIsTheFirstOne) {
  for (std::size_t length = 0; length <= 70; ++length)
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, 'a');
      if (at < length) text[at] = '\n';
      if (at + 5 < length) text[at + 5] = '\n';
      const char* b = text.data();
      const char* e = b + text.size();
      const void* expect = length ? std::memchr(b, '\n', length) : nullptr;
      EXPECT_EQ(io_line_end(b, e), expect) << "length " << length << ", line end at " << at;
    }
}

}  // namespace

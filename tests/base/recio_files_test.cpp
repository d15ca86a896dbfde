// Units on files: text records, positioning, direct and framed records,
// list-directed records, statement modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/import/recio.h"
#include "base/import/recio_impl.h"
#include "tests/support/scratch.h"

namespace {

class RecioFiles : public ::testing::Test {
 protected:
  scratch_install inst;
  std::string path(const char* name) { return inst.tmp() + "/" + name; }
  static io_open_spec direct(int r) {
    io_open_spec s;
    s.access = ACCESS_DIRECT;
    s.record_length = r;
    return s;
  }
  static io_open_spec framed() {
    io_open_spec s;
    s.form = FORM_UNFORMATTED;
    return s;
  }
  // Every record of a text file.
  std::vector<std::string> records(int unit) {
    static const io_format a("(A)");
    std::vector<std::string> out;
    io_rewind(unit);
    for (;;) {
      std::string line(100, ' ');
      if (io_read(unit, a, {padded_field(line)}, IO_EOF) != 0) break;
      line.erase(line.find_last_not_of(' ') + 1);
      out.push_back(line);
    }
    return out;
  }
};

const io_format& fmt_a() {
  static const io_format a("(a)");
  return a;
}

}  // namespace

TEST_F(RecioFiles, TextRecordsAreCrLfAndLastLineWithoutLineEndIsARecord) {
  std::string p = path("t.txt");
  ASSERT_EQ(io_open(3, p, {}), 0);
  io_write(3, fmt_a(), {"one"});
  io_write(3, fmt_a(), {"two  "});
  io_close(3);
  EXPECT_EQ(read_file(p), "one\r\ntwo  \r\n");

  write_file(p, "a\r\nb\nlast");
  ASSERT_EQ(io_open(3, p, {OPEN_OLD}), 0);
  EXPECT_EQ(records(3), (std::vector<std::string>{"a", "b", "last"}));
  // Appending after it completes the last line first.
  io_backspace(3);
  io_write(3, fmt_a(), {"more"});
  io_close(3);
  EXPECT_EQ(read_file(p), "a\r\nb\nlast\r\nmore\r\n");
}

TEST_F(RecioFiles, AppendAfterReadToEndAndBackspaceKeepsEveryRecord) {
  std::string p = path("j.txt");
  write_file(p, "r1\r\nr2\r\n");
  ASSERT_EQ(io_open(5, p, {}), 0);
  std::string line(10, ' ');
  while (io_read(5, fmt_a(), {padded_field(line)}, IO_EOF) == 0) {
  }
  EXPECT_EQ(io_backspace(5), 0);
  io_write(5, fmt_a(), {"r3"});
  io_close(5);
  EXPECT_EQ(read_file(p), "r1\r\nr2\r\nr3\r\n");
  // A read after the end without a backspace stays at the end.
  ASSERT_EQ(io_open(5, p, {}), 0);
  EXPECT_EQ(records(5).size(), 3u);
  io_close(5);
}

TEST_F(RecioFiles, FirstWriteAfterOpenRewindReadOrBackspaceCutsTheFile) {
  std::string p = path("c.txt");
  write_file(p, "a\r\nb\r\nc\r\n");
  ASSERT_EQ(io_open(3, p, {}), 0);
  io_write(3, fmt_a(), {"new"});  // after the open
  io_close(3);
  EXPECT_EQ(read_file(p), "new\r\n");

  write_file(p, "a\r\nb\r\nc\r\n");
  ASSERT_EQ(io_open(3, p, {}), 0);
  std::string line(4, ' ');
  io_read(3, fmt_a(), {padded_field(line)});
  io_write(3, fmt_a(), {"x"});  // after a read
  EXPECT_EQ(records(3), (std::vector<std::string>{"a", "x"}));
  io_rewind(3);
  io_write(3, fmt_a(), {"y"});  // after a rewind
  io_write(3, fmt_a(), {"z"});
  io_backspace(3);
  io_write(3, fmt_a(), {"w"});  // after a backspace: the record backspaced over goes
  io_close(3);
  EXPECT_EQ(read_file(p), "y\r\nw\r\n");
  // Backspacing twice after the end goes over two records.
  write_file(p, "a\r\nb\r\nc\r\n");
  ASSERT_EQ(io_open(3, p, {}), 0);
  EXPECT_EQ(records(3).size(), 3u);
  io_backspace(3);  // clears the end of file
  io_backspace(3);
  io_backspace(3);
  io_read(3, fmt_a(), {padded_field(line)});
  EXPECT_EQ(line, "b   ");
  io_close(3);
}

TEST_F(RecioFiles, LongRecordsAndManyRecordsReadBack) {
  std::string p = path("big.txt");
  ASSERT_EQ(io_open(3, p, {}), 0);
  std::string longline(700000, 'q');
  io_write(3, fmt_a(), {longline});
  static const io_format f("(I9)");
  for (int i = 0; i < 100000; ++i) io_write(3, f, {i});
  io_rewind(3);
  std::string back(700000, ' ');
  io_read(3, fmt_a(), {padded_field(back)});
  EXPECT_EQ(back, longline);
  int v = -1, sum_ok = 1;
  for (int i = 0; i < 100000; ++i) {
    io_read(3, f, {v});
    if (v != i) sum_ok = 0;
  }
  EXPECT_EQ(sum_ok, 1);
  EXPECT_EQ(io_read(3, f, {v}, IO_EOF), IO_END);
  io_close(3, true);
  EXPECT_FALSE(file_exists(p));
}

TEST_F(RecioFiles, OpenStatusesAndInquiry) {
  std::string p = path("o.txt");
  EXPECT_EQ(io_open(3, p, {OPEN_OLD}, IO_STATUS), IOERR_MISSING);
  EXPECT_EQ(io_open(3, p, {OPEN_NEW}, IO_STATUS), 0);
  bool b = false;
  EXPECT_EQ(io_inquire_opened(3, b), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(io_unit_name(3), p);
  io_close(3);
  EXPECT_EQ(io_inquire_opened(3, b), 0);
  EXPECT_FALSE(b);
  EXPECT_EQ(io_unit_name(3), "");
  EXPECT_EQ(io_inquire_exists(p + "   ", b), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(io_open(3, p, {OPEN_NEW}, IO_STATUS), IOERR_EXISTS);
  EXPECT_EQ(io_open(3, inst.tmp() + "/no/such/dir/x", {}, IO_STATUS), IOERR_OPEN);
  EXPECT_EQ(io_open(3, inst.tmp(), {}, IO_STATUS), IOERR_OPEN);
  EXPECT_EQ(io_open(-5, p, {}, IO_STATUS), IOERR_BAD_UNIT);
  // The console units do not make a file unit open.
  EXPECT_EQ(io_inquire_opened(1, b), 0);
  EXPECT_FALSE(b);
  int x = 0;
  EXPECT_EQ(io_read(4, fmt_a(), {x}, IO_STATUS), IOERR_NOT_OPEN);
}

TEST_F(RecioFiles, DirectRecordsAreZeroPaddedLittleEndian) {
  std::string p = path("data.vda");
  ASSERT_EQ(io_open(12, p, direct(8)), 0);
  std::int32_t four = 4;
  double one = 1.0, minus_zero = -0.0;
  io_write_direct(12, 1, &four, 4);
  io_write_direct(12, 2, &one, 8);
  io_write_direct(12, 3, &minus_zero, 8);
  double back = 0;
  std::int32_t iback = 0;
  EXPECT_EQ(io_read_direct(12, 2, &back, 8), 0);
  EXPECT_EQ(back, 1.0);
  EXPECT_EQ(io_read_direct(12, 1, &iback, 4), 0);
  EXPECT_EQ(iback, 4);
  EXPECT_EQ(io_read_direct(12, 4, &back, 8, IO_STATUS), IOERR_RECORD);
  EXPECT_EQ(io_write_direct(12, 5, &one, 9, IO_STATUS), IOERR_RECORD);
  EXPECT_EQ(io_write_direct(12, 0, &one, 8, IO_STATUS), IOERR_RECORD);
  io_close(12);
  const unsigned char expect[] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(read_file(p), std::string(reinterpret_cast<const char*>(expect), sizeof expect));
}

TEST_F(RecioFiles, DirectManyRecordsThroughTheWindow) {
  std::string p = path("d.bin");
  ASSERT_EQ(io_open(11, p, direct(8)), 0);
  const int n = 200000;
  for (int i = 1; i <= n; ++i) {
    double v = i * 0.5;
    io_write_direct(11, i, &v, 8);
  }
  bool ok = true;
  for (int i = 1; i <= n; i += 7) {
    double v = 0;
    io_read_direct(11, i, &v, 8);
    ok = ok && v == i * 0.5;
  }
  double v = 3.0;
  io_write_direct(11, 17, &v, 8);  // rewrite far behind the window
  io_close(11);
  EXPECT_TRUE(ok);
  ASSERT_EQ(io_open(11, p, direct(8)), 0);
  io_read_direct(11, 17, &v, 8);
  EXPECT_EQ(v, 3.0);
  io_read_direct(11, n, &v, 8);
  EXPECT_EQ(v, n * 0.5);
  io_close(11);
  EXPECT_EQ(read_file(p).size(), static_cast<std::size_t>(n) * 8);
}

TEST_F(RecioFiles, FramedRecords) {
  std::string p = path("tmpname");
  ASSERT_EQ(io_open(51, p, framed()), 0);
  std::int32_t i = 77;
  double d = 2.5;
  io_write_unformatted(51, &i, 4);
  io_write_unformatted(51, &d, 8);
  io_write_unformatted(51, &d, 8);
  io_close(51);
  ASSERT_EQ(io_open(51, p, framed()), 0);
  std::int32_t ib = 0;
  double db = 0;
  EXPECT_EQ(io_read_unformatted(51, &ib, 4), 0);
  EXPECT_EQ(ib, 77);
  EXPECT_EQ(io_read_unformatted(51, &ib, 4), 0);  // fewer bytes: the leading ones
  std::memcpy(&db, &d, 4);
  EXPECT_EQ(std::memcmp(&ib, &d, 4), 0);
  EXPECT_EQ(io_read_unformatted(51, &db, 16, IO_STATUS), IOERR_FRAME);  // more than it holds
  EXPECT_EQ(io_read_unformatted(51, &db, 8, IO_EOF), IO_END);
  io_backspace(51);
  io_backspace(51);
  EXPECT_EQ(io_read_unformatted(51, &db, 8), 0);
  EXPECT_EQ(db, 2.5);
  io_close(51, true);
  EXPECT_FALSE(file_exists(p));
  // A long record read for its first bytes: the rest is passed over.
  ASSERT_EQ(io_open(51, p, framed()), 0);
  const std::string big(3000000, 'b');
  io_write_unformatted(51, big.data(), static_cast<int>(big.size()));
  io_write_unformatted(51, &i, 4);
  io_rewind(51);
  char first[2] = {};
  EXPECT_EQ(io_read_unformatted(51, first, 2), 0);
  EXPECT_EQ(std::string(first, 2), "bb");
  EXPECT_EQ(io_read_unformatted(51, &ib, 4), 0);
  EXPECT_EQ(ib, 77);
  io_close(51, true);
}

TEST_F(RecioFiles, FormatReversionAndSlashStartNewRecords) {
  std::string p = path("r.txt");
  ASSERT_EQ(io_open(3, p, {}), 0);
  static const io_format e3("(3E26.18)");
  io_write(3, e3, {0.5, 1.0, -2.0, 1.0e-120});
  static const io_format grp("(I2,2(I3))");
  io_write(3, grp, {1, 2, 3, 4, 5, 6});
  static const io_format slash("(A/A)");
  io_write(3, slash, {"x", "y"});
  io_write(3, slash, {"only"});
  EXPECT_EQ(records(3), (std::vector<std::string>{
                            "   .500000000000000000E+00   .100000000000000000E+01  -.200000000000000000E+01",
                            "   .100000000000000000-119",
                            " 1  2  3",
                            "  4  5",
                            "  6",
                            "x",
                            "y",
                            "only",
                            ""}));
  // Reading: the format starts again on the next record.
  int v[5] = {};
  io_rewind(3);
  std::string skip(80, ' ');
  io_read(3, fmt_a(), {padded_field(skip)});
  io_read(3, fmt_a(), {padded_field(skip)});
  EXPECT_EQ(io_read(3, grp, {v[0], v[1], v[2], v[3], v[4]}), 0);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(v[4], 5);
  io_close(3);
}

TEST_F(RecioFiles, ListDirectedRecords) {
  std::string p = path("l.txt");
  ASSERT_EQ(io_open(3, p, {}), 0);
  io_write_list(3, {"N=", 42});
  io_write_list(3, {1.0, 0.5});
  io_write_list(3, {1, 2, 3, 4, 5, 6, 7, 8});  // a seventh would make 83 characters
  io_write_list(3, {std::string(100, 'x')});
  io_write_list(3, {std::string(70, 'y'), 1.0f});
  io_write_list(3, {" erreur tab"});
  io_write_list(3, {});
  EXPECT_EQ(records(3),
            (std::vector<std::string>{" N=         42",
                                      "        1.000000000000000   5.000000000000000E-001",
                                      "           1           2           3           4           5           6",
                                      "           7           8",
                                      " " + std::string(79, 'x'),
                                      " " + std::string(21, 'x'),
                                      " " + std::string(70, 'y'),
                                      "        1.000000",
                                      "  erreur tab",
                                      ""}));
  io_close(3);
  // Five 4-byte reals fill the 79 characters exactly; a sixth starts the
  // next record. A text is split at the room left; a number that follows a
  // text filling the record starts the next one.
  ASSERT_EQ(io_open(3, p, {}), 0);
  io_write_list(3, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f});
  io_write_list(3, {1, std::string(75, 't'), 2});
  io_write_list(3, {std::string(79, 'v'), 3, "w"});
  EXPECT_EQ(records(3), (std::vector<std::string>{
                            "        1.500000        2.500000        3.500000        4.500000        5.500000",
                            "        6.500000",
                            "           1" + std::string(68, 't'),
                            " " + std::string(7, 't') + "          2",
                            " " + std::string(79, 'v'),
                            "           3w",
                        }));
  io_close(3);
  // Read back list-directed: each statement starts a new record and reads
  // as many as its items need.
  write_file(p, " 3\r\n 1.5 2.5\r\n\r\n 3.5 9\r\n 4\r\n");
  ASSERT_EQ(io_open(3, p, {}), 0);
  std::int32_t n = 0, m = 0;
  double a = 0, b = 0, c = 0;
  io_read_list(3, {n, a});
  io_read_list(3, {b, c});
  io_read_list(3, {m});
  EXPECT_EQ(n, 3);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 3.5);
  EXPECT_EQ(c, 9.0);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(io_read_list(3, {m}, IO_EOF), IO_END);
  io_close(3);
}

TEST_F(RecioFiles, StatementModesAndExitCodes) {
  std::string p = path("m.txt");
  write_file(p, "abc\r\n");
  // A bad value: returned in the status mode, fatal in the end-of-file mode.
  run_result r = run_in_child([&] {
    io_open(3, p, {});
    int v = 0;
    int st = io_read(3, fmt_a(), {v}, IO_STATUS);
    std::exit(st == IOERR_ITEM_TYPE ? 7 : 8);
  });
  EXPECT_EQ(r.exit_code, 7);
  r = run_in_child([&] {
    static const io_format i5("(I5)");
    io_open(3, p, {});
    int v = 0;
    io_read(3, i5, {v}, IO_EOF);
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("READ"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unit 3"), std::string::npos) << r.err;
  // End of file: returned in the end-of-file mode, fatal in the fatal mode.
  r = run_in_child([&] {
    io_open(3, p, {});
    std::string line(5, ' ');
    io_read(3, fmt_a(), {padded_field(line)});
    if (io_read(3, fmt_a(), {padded_field(line)}, IO_EOF) != IO_END) std::exit(9);
    io_read(3, fmt_a(), {padded_field(line)});
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("end of file"), std::string::npos) << r.err;
  // A failed open in the fatal mode names the file.
  r = run_in_child([&] { io_open(3, p, {OPEN_NEW}); });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(p), std::string::npos) << r.err;
  // At the end of the program every unit is closed and kept: buffered
  // records reach the file, after exit and after the stop.
  r = run_in_child([&] {
    io_init();
    io_open(3, p, {});
    io_write(3, fmt_a(), {"kept"});
    std::exit(0);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(p), "kept\r\n");
  r = run_in_child([&] {
    io_open(3, p, {});
    io_write(3, fmt_a(), {"stop"});
    io_stop();
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Stop - Program terminated.\n");
  EXPECT_EQ(read_file(p), "stop\r\n");
}

namespace {

// A record is never held whole: a read keeps what its items take and passes
// over the rest as it reads, whatever the record's length.
TEST_F(RecioFiles, LongRecordsKeepWhatTheItemsTake) {
  const std::string p = path("long.txt");
  const std::string huge(3000000, 'x');
  write_file(p, "AB" + huge + "\r\nnext\r\n" + std::string(300000, 'k') + "\r\n" + std::string(300001, 'm') +
                    "\r\nC" + huge + "\r");
  ASSERT_EQ(io_open(3, p, {}), 0);
  static const io_format a4("(A4)");
  std::string eight(8, '?'), four(4, '?'), wide(300000, '?');
  io_read(3, a4, {padded_field(eight)});
  EXPECT_EQ(eight, "ABxx    ");
  io_read(3, fmt_a(), {padded_field(four)});
  EXPECT_EQ(four, "next");
  // Exactly what the item takes, then one character more.
  io_read(3, fmt_a(), {padded_field(wide)});
  EXPECT_EQ(wide, std::string(300000, 'k'));
  io_read(3, fmt_a(), {padded_field(wide)});
  EXPECT_EQ(wide, std::string(300000, 'm'));
  // The last record has no line end; its carriage return is dropped.
  io_read(3, a4, {padded_field(four)});
  EXPECT_EQ(four, "Cxxx");
  EXPECT_EQ(io_read(3, a4, {padded_field(four)}, IO_EOF), IO_END);
  // Appending after the end completes the last record first.
  io_backspace(3);
  io_write(3, fmt_a(), {"z"});
  io_close(3);
  const std::string back = read_file(p);
  EXPECT_EQ(back.size(), 2 + huge.size() + 2 + 6 + 300002 + 300003 + 1 + huge.size() + 1 + 2 + 3);
  EXPECT_EQ(back.substr(back.size() - 7), "x\r\r\nz\r\n");

  // List-directed: the values after those the statement takes are passed
  // over; a statement that needs a value further on than a record keeps
  // fails instead of taking a cut one.
  std::string many = " 7, 8";
  for (int k = 0; k < 400000; ++k) many += ", 9";
  write_file(p, many + "\r\n 5\r\n 1 2" + std::string(2000000, ' ') + " 3\r\n");
  ASSERT_EQ(io_open(3, p, {}), 0);
  std::int32_t n = 0, m = 0, k = 0;
  io_read_list(3, {n, m});
  io_read_list(3, {k});
  EXPECT_EQ(n, 7);
  EXPECT_EQ(m, 8);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(io_read_list(3, {n, m, k}, IO_STATUS), IOERR_RECORD);
  io_close(3);
}

// A line end separates values like a blank: a comma at the start of the next
// record is still the separator of the value before it.
TEST_F(RecioFiles, ListValuesAcrossRecords) {
  struct row {
    const char* records;
    std::vector<int> expect;  // -1: a null value, the item keeps -1
    const char* next;         // the record the next statement reads
  };
  const row rows[] = {
      {"1\r\n,2\r\n3\r\n", {1, 2}, "3"},
      {"1 ,\r\n,2\r\n3\r\n", {1, -1, 2}, "3"},
      {"1\r\n\r\n  , 2\r\n3\r\n", {1, 2}, "3"},
      {",2\r\n3\r\n", {-1, 2}, "3"},
      {"1,\r\n2\r\n3\r\n", {1, 2}, "3"},
      {"1\r\n,,3\r\n4\r\n", {1, -1, 3}, "4"},
      {"2*5\r\n,6\r\n7\r\n", {5, 5, 6}, "7"},
      {"1 2*\r\n,4\r\n5\r\n", {1, -1, -1, 4}, "5"},
      {"1 /\r\n2\r\n3\r\n", {1, -1}, "2"},
  };
  for (const row& c : rows) {
    write_file(path("l.txt"), c.records);
    ASSERT_EQ(io_open(3, path("l.txt"), {}), 0);
    std::vector<std::int32_t> got(c.expect.size(), -1);
    std::vector<io_in> items(got.begin(), got.end());
    EXPECT_EQ(io_read_list(3, items, IO_STATUS), IO_OK) << c.records;
    EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.expect) << c.records;
    std::string next(4, ' ');
    io_read(3, fmt_a(), {padded_field(next)});
    EXPECT_EQ(next.substr(0, next.find(' ')), c.next) << c.records;
    io_close(3);
  }
}

// One statement taken item by item: a count read first, then as many values,
// from the records as they come (a repeat, two values on one record).
TEST_F(RecioFiles, ListStatementItemByItem) {
  struct row {
    const char* records;
    int count;
    double last;
    const char* next;
  };
  const row rows[] = {
      {"2 1.5\r\n2.5\r\n3.5\r\n9\r\n", 2, 3.5, "9"},
      {"3*2\r\n7.\r\n1\r\n", 2, 7.0, "1"},
      {"1\r\n4.,5.\r\n6\r\n", 1, 5.0, "6"},
      {"0\r\n4.\r\n6\r\n", 0, 4.0, "6"},
  };
  for (const row& c : rows) {
    write_file(path("s.txt"), c.records);
    ASSERT_EQ(io_open(3, path("s.txt"), {}), 0);
    int n = -1;
    double x = 0;
    {
      io_list_read r(3);
      r.read(n);
      r.read(x, n + std::int64_t{1});
      EXPECT_EQ(r.finish(), IO_OK) << c.records;
    }
    EXPECT_EQ(n, c.count) << c.records;
    EXPECT_EQ(x, c.last) << c.records;
    std::string next(4, ' ');
    io_read(3, fmt_a(), {padded_field(next)});
    EXPECT_EQ(next.substr(0, next.find(' ')), c.next) << c.records;
    io_close(3);
  }
  // Too few values: end of file, kept by the statement.
  write_file(path("s.txt"), "3\r\n1.\r\n");
  ASSERT_EQ(io_open(3, path("s.txt"), {}), 0);
  int n = 0;
  double x = 0;
  io_list_read r(3, IO_EOF);
  r.read(n);
  EXPECT_EQ(r.read(x, n + std::int64_t{1}), IO_END);
  EXPECT_EQ(r.read(x), IO_END);
  EXPECT_EQ(r.finish(), IO_END);
  io_close(3);
}

}  // namespace

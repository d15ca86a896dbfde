// Direct units against an in-memory model of the file: random reads and
// writes spread over many times the unit's buffered windows, short records,
// reads past the end, rewrites of earlier records, flushes and reopening;
// runs of records against the records one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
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

// A record's bytes as the model holds them: n bytes from seed, zeros after.
std::string record_bytes(int r, int n, std::uint32_t seed) {
  std::string b(static_cast<std::size_t>(r), '\0');
  for (int k = 0; k < n; ++k) b[static_cast<std::size_t>(k)] = static_cast<char>((seed >> (k % 4 * 8)) + k * 31);
  return b;
}

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
  std::vector<unsigned char> b(n);
  for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>((k * 131 + seed * 7) >> 3);
  return b;
}

struct direct_case {
  int record_length;
  int records;  // records spread over, several windows each
  int ops;
  bool existing;  // the file is there before the unit is opened
};

TEST(RecioDirect, RandomReadsAndWritesMatchAModel) {
  const direct_case cases[] = {
      {8, 200000, 60000, false},   // about 25 windows' worth of records
      {8, 200000, 60000, true},
      {3, 150000, 40000, false},   // windows not a power of two
      {1000, 3000, 20000, true},   // 3 MB over windows of 65 records
      {100000, 40, 2000, false},   // records larger than a window
  };
  for (const direct_case& c : cases) {
    SCOPED_TRACE("record length " + std::to_string(c.record_length) + (c.existing ? ", existing file" : ""));
    scratch_install inst;
    const std::string p = inst.tmp() + "/d.bin";
    const std::size_t r = static_cast<std::size_t>(c.record_length);
    std::mt19937 rng(static_cast<std::uint32_t>(c.record_length * 7 + c.existing));
    std::string model;
    if (c.existing) {
      model.resize(r * static_cast<std::size_t>(c.records / 2));
      for (char& ch : model) ch = static_cast<char>(rng());
      write_file(p, model);
    }
    ASSERT_EQ(io_open(11, p, direct(c.record_length)), 0);

    std::string got(r, '\0');
    int mismatches = 0, wrong_status = 0;
    for (int op = 0; op < c.ops; ++op) {
      const int kind = static_cast<int>(rng() % 1000);
      int rec = 1 + static_cast<int>(rng() % static_cast<std::uint32_t>(c.records));
      const int have = static_cast<int>(model.size() / r);
      // Runs near what was just used, jumps elsewhere and rewrites of the
      // first records, as the import steps mix them.
      if (kind < 100 && have > 0) rec = 1 + static_cast<int>(rng() % static_cast<std::uint32_t>(std::min(have, 50)));
      if (kind < 450) {
        const int n = rng() % 4 == 0 ? static_cast<int>(rng() % (r + 1)) : c.record_length;
        const std::string b = record_bytes(c.record_length, n, static_cast<std::uint32_t>(rng()));
        ASSERT_EQ(io_write_direct(11, rec, b.data(), n, IO_STATUS), IO_OK);
        const std::size_t off = static_cast<std::size_t>(rec - 1) * r;
        if (model.size() < off + r) model.resize(off + r, '\0');
        model.replace(off, r, b);
        // A write followed by a read of the same record.
        if (io_read_direct(11, rec, got.data(), c.record_length, IO_STATUS) != IO_OK || got != b) ++mismatches;
      } else if (kind < 997) {
        const std::size_t off = static_cast<std::size_t>(rec - 1) * r;
        const int n = rng() % 3 == 0 ? static_cast<int>(rng() % (r + 1)) : c.record_length;
        std::fill(got.begin(), got.end(), '\x55');
        const int st = io_read_direct(11, rec, got.data(), n, IO_STATUS);
        if (off + r > model.size()) {
          if (st != IOERR_RECORD) ++wrong_status;
          if (got != std::string(r, '\x55')) ++mismatches;  // nothing stored by a failed read
        } else if (st != IO_OK) {
          ++wrong_status;
        } else if (got.compare(0, static_cast<std::size_t>(n), model, off, static_cast<std::size_t>(n)) != 0) {
          ++mismatches;
        }
      } else {
        // Written back: the file holds exactly the model.
        ASSERT_EQ(io_rewind(11, IO_STATUS), IO_OK);
        if (read_file(p) != model) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(wrong_status, 0);
    // Past the end by one record and far past it.
    const int have = static_cast<int>(model.size() / r);
    EXPECT_EQ(io_read_direct(11, have + 1, got.data(), c.record_length, IO_STATUS), IOERR_RECORD);
    EXPECT_EQ(io_read_direct(11, have + 100000, got.data(), c.record_length, IO_STATUS), IOERR_RECORD);
    ASSERT_EQ(io_close(11, false, IO_STATUS), IO_OK);
    EXPECT_TRUE(read_file(p) == model) << "the file differs from the model";

    // Reopened: every record reads back, in a scattered order.
    ASSERT_EQ(io_open(11, p, direct(c.record_length)), 0);
    mismatches = 0;
    for (int k = 0; k < have; ++k) {
      const int rec = 1 + static_cast<int>((static_cast<std::int64_t>(k) * 7919) % have);
      if (io_read_direct(11, rec, got.data(), c.record_length, IO_STATUS) != IO_OK ||
          got.compare(0, r, model, static_cast<std::size_t>(rec - 1) * r, r) != 0)
        ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(io_read_direct(11, have + 1, got.data(), c.record_length, IO_STATUS), IOERR_RECORD);
    io_close(11);
  }
}

// A write far beyond the end: the records between read as zeros and the
// file ends after the record written.
TEST(RecioDirect, WritesPastTheEndExtendTheFileWithZeros) {
  scratch_install inst;
  const std::string p = inst.tmp() + "/d.bin";
  ASSERT_EQ(io_open(11, p, direct(8)), 0);
  const double x = 2.5;
  ASSERT_EQ(io_write_direct(11, 100000, &x, 8), IO_OK);  // far beyond the windows in use
  double back = 1;
  ASSERT_EQ(io_read_direct(11, 5, &back, 8), IO_OK);  // inside the file now, never written
  EXPECT_EQ(back, 0.0);
  ASSERT_EQ(io_write_direct(11, 2, &x, 4), IO_OK);
  io_close(11);
  const std::string f = read_file(p);
  ASSERT_EQ(f.size(), 800000u);
  std::string expect(800000, '\0');
  std::memcpy(&expect[799992], &x, 8);
  std::memcpy(&expect[8], &x, 4);
  EXPECT_TRUE(f == expect) << "the file differs";
}

}  // namespace

TEST(RecioDirect, RunsOfRecordsAreTheRecordsOneByOne) {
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

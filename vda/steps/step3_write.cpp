#include "vda/steps/step3_write.h"

#include <cstdint>
#include <cstdio>

#include "base/byte_order.h"
#include "base/import/recio.h"
#include "vda/steps/workfiles.h"

namespace {

const io_format& header_format() {
  static const io_format f("(I5,I6,I4,F10.3,A,A,I5,A)");
  return f;
}

const io_format& coefficient_format() {
  static const io_format f("(3E26.18)");
  return f;
}

// Record numbers are worked out in 64 bits; one that cannot be a record of
// data.vda ends the program like a read beyond its end.
int checked_record(std::int64_t r) {
  if (r < 1 || r > INT32_MAX) {
    char report[128];
    std::snprintf(report, sizeof report, "kvtvda31: data.vda record %lld out of range", static_cast<long long>(r));
    io_error_exit(report);
  }
  return static_cast<int>(r);
}

int read_int(int unit, std::int64_t r) {
  int v = 0;
  data_vda_get_int(unit, checked_record(r), v, IO_FATAL);
  return v;
}

double read_real(int unit, std::int64_t r) {
  double v = 0;
  data_vda_get_real(unit, checked_record(r), v, IO_FATAL);
  return v;
}

// The records of data.vda that a piece of the surface file is written
// from: a run of them read in one statement when they all exist, else each
// read on its own (in the fatal mode), so that a record that is missing
// ends the program where the reads one by one would, after the same
// output.
constexpr std::int64_t MAX_RUN_RECORDS = std::int64_t{1} << 24;

class data_records {
 public:
  data_records(int unit, std::vector<unsigned char>& run) : unit_(unit), run_(run) {}
  // Records first..first + count - 1 read at once, when they exist.
  void read_ahead(std::int64_t first, std::int64_t count) {
    cached_ = 0;
    if (first < 1 || count < 1 || count > MAX_RUN_RECORDS || first + count - 1 > INT32_MAX) return;
    run_.resize(static_cast<std::size_t>(count) * DATA_VDA_RECORD);
    if (io_read_direct_run(unit_, static_cast<int>(first), run_.data(), static_cast<int>(count), IO_STATUS) != IO_OK)
      return;
    first_ = first;
    cached_ = count;
  }
  int get_int(std::int64_t r) const {
    if (const unsigned char* at = held(r)) return static_cast<int>(le_load32(at));
    return read_int(unit_, r);
  }
  double get_real(std::int64_t r) const {
    if (const unsigned char* at = held(r)) return le_load_f64(at);
    return read_real(unit_, r);
  }
  // Records r to r + count - 1 as reals into out, when the run holds them
  // all (false, nothing read, otherwise).
  bool get_reals(std::int64_t r, std::int64_t count, std::vector<double>& out) const {
    out.clear();
    if (count < 1 || r < first_ || r - first_ > cached_ - count) return false;
    const unsigned char* at = held(r);
    out.resize(static_cast<std::size_t>(count));
    for (double& v : out) {
      v = le_load_f64(at);
      at += DATA_VDA_RECORD;
    }
    return true;
  }

 private:
  const unsigned char* held(std::int64_t r) const {
    if (r < first_ || r - first_ >= cached_) return nullptr;
    return &run_[static_cast<std::size_t>(r - first_) * DATA_VDA_RECORD];
  }
  int unit_;
  std::vector<unsigned char>& run_;
  std::int64_t first_ = 0, cached_ = 0;
};

}  // namespace

void step3_write_surface(int data_unit, int out_unit, int record, int nps, int npt, padded_view kind, int number,
                         step3_buffers& work) {
  std::vector<int>& patches = work.patches;
  const io_format& head = header_format();
  const io_format& coef = coefficient_format();
  std::int64_t r = record;
  data_records rec(data_unit, work.block);

  io_write(out_unit, head, {nps, npt, 8, 0.0, " * ", kind, number, ")"});
  rec.read_ahead(r + 1, static_cast<std::int64_t>(nps) + npt + 2);
  io_write_list(out_unit, {nps + 1, "   (nombres de parametre globaux en u)"});
  for (int k = 0; k < nps + 1; ++k) io_write_list(out_unit, {rec.get_real(++r)});
  io_write_list(out_unit, {npt + 1, "   (nombres de parametre globaux en v)"});
  for (int k = 0; k < npt + 1; ++k) io_write_list(out_unit, {rec.get_real(++r)});

  // Index pass in storage order (u fastest): entry jv * NPS + iu is the
  // first record of patch (iu, jv), so the entries are filled in turn.
  patches.clear();
  if (nps <= 0 || npt <= 0) return;
  const std::int64_t total = static_cast<std::int64_t>(nps) * npt;
  for (std::int64_t k = 0; k < total; ++k) {
    ++r;
    patches.push_back(checked_record(r));
    const std::int64_t iv = read_int(data_unit, r);
    const std::int64_t iu = read_int(data_unit, r + 1);
    if (iu < 0 || iv < 0) {
      // A negative order would send the walk backwards.
      char report[128];
      std::snprintf(report, sizeof report, "kvtvda31: data.vda record %lld: patch order %lld x %lld",
                    static_cast<long long>(r), static_cast<long long>(iu), static_cast<long long>(iv));
      io_error_exit(report);
    }
    // Orders too large for any data.vda leave r beyond every record (the
    // product times 3 could exceed 64 bits); the reads there then fail.
    const std::int64_t values = iu * iv;
    r = values > (std::int64_t{1} << 40) ? std::int64_t{1} << 42 : r + 1 + 3 * values + 2;
  }

  // Output pass: u outer, v inner. The patch records are read once in file
  // order when they all exist: the output order jumps back and forth.
  const std::int64_t first = patches.front();
  rec.read_ahead(first, r - first + 1);
  for (int iu = 0; iu < nps; ++iu) {
    for (int jv = 0; jv < npt; ++jv) {
      r = patches[static_cast<std::size_t>(static_cast<std::int64_t>(jv) * nps + iu)];
      const int iv_order = rec.get_int(r);
      const int iu_order = rec.get_int(r + 1);
      const int four = rec.get_int(r + 2);
      rec.get_real(r + 3);
      io_write(out_unit, head, {iv_order, iu_order, four, 0.0, " *"});
      r += 3;
      const std::int64_t n = static_cast<std::int64_t>(iu_order) * iv_order;
      // The patch's records in one statement when the run holds them all.
      if (n > 0 && n <= MAX_RUN_RECORDS && rec.get_reals(r + 1, 3 * n, work.reals)) {
        io_write_reals(out_unit, coef, work.reals, 3);
        r += 3 * n;
        continue;
      }
      for (std::int64_t c = 0; c < n; ++c) {
        const double x = rec.get_real(++r);
        const double y = rec.get_real(++r);
        const double z = rec.get_real(++r);
        io_write(out_unit, coef, {x, y, z});
      }
    }
  }
}

void step3_write_cons(int data_unit, int out_unit, int record, step3_buffers& work) {
  const io_format& head = header_format();
  const io_format& coef = coefficient_format();
  std::int64_t r = record;
  data_records rec(data_unit, work.block);
  const int nseg = read_int(data_unit, r);
  for (int s = 0; s < nseg; ++s) {
    rec.read_ahead(r + 1, 4);
    const int iord = rec.get_int(++r);
    const int one = rec.get_int(++r);
    const int four = rec.get_int(++r);
    rec.get_real(++r);
    io_write(out_unit, head, {iord, one, four, 0.0});
    rec.read_ahead(r + 1, 2 * static_cast<std::int64_t>(iord));
    // The segment's records in one statement when the run holds them all:
    // u, v and 0 for each.
    if (iord > 0 && rec.get_reals(r + 1, 2 * static_cast<std::int64_t>(iord), work.block_reals)) {
      std::vector<double>& out = work.reals;
      out.resize(3 * static_cast<std::size_t>(iord));
      for (std::size_t k = 0; k < static_cast<std::size_t>(iord); ++k) {
        out[3 * k] = work.block_reals[2 * k];
        out[3 * k + 1] = work.block_reals[2 * k + 1];
        out[3 * k + 2] = 0.0;
      }
      io_write_reals(out_unit, coef, out, 3);
      r += 2 * static_cast<std::int64_t>(iord);
      continue;
    }
    for (int k = 0; k < iord; ++k) {
      const double u = rec.get_real(++r);
      const double v = rec.get_real(++r);
      io_write(out_unit, coef, {u, v, 0.0});
    }
  }
}

// Writing 1,000,000 records with "(3E26.18)" and 1,000,000 list-directed
// 8-byte reals to a file, against plain loops that write the same bytes
// with snprintf and stdio; direct units of 8-byte records written in turn,
// read in turn and read alternating between two places far apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/import/recio.h"
#include "bench/bench_scratch.h"

namespace {

constexpr int RECORDS = 1000000;

const std::string& temp_dir() { return bench_scratch_dir("recio_bench"); }

// With k = 0 the values run from 0.001 to 1000; k = 1 and k = 2 start negative (-7.248 and
// -14.497) and turn positive, so both signs are written.
double value(int i, int k) { return (i + 1) * 0.001 * (k + 1) - 7.25 * k; }

// Digits and exponent of |x| rounded to 16 significant digits.
void digits16(double ax, char* dig, int& exp10) {
  char buf[40];
  // The text is one digit at 0, the point, 15 digits from 2, the 'e' at 17 and the signed exponent
  // from 18. 7.25 gives the digits 7250000000000000 and exponent 0. dig gets no terminator.
  std::snprintf(buf, sizeof buf, "%.15e", ax);
  dig[0] = buf[0];
  std::memcpy(dig + 1, buf + 2, 15);
  exp10 = std::atoi(buf + 18);
}

// E26.18 of an 8-byte real, exponent within +-99.
void baseline_e26(char* out, double x) {
  char dig[16];
  int e = 0;
  if (x == 0) {
    std::memset(dig, '0', 16);
  } else {
    digits16(x < 0 ? -x : x, dig, e);
    // The E form has its point before the first digit, so the exponent is one higher than
    // printf's: 7.25 becomes .725 with E+01.
    ++e;
  }
  char* p = out;
  // Sign, point, 18 digits and a 4-character exponent take 23 or 24 characters, leaving 3 or 2
  // blanks in front; no zero is put before the point.
  int len = (x < 0 ? 1 : 0) + 1 + 18 + 4;
  std::memset(p, ' ', static_cast<std::size_t>(26 - len));
  p += 26 - len;
  if (x < 0) *p++ = '-';
  *p++ = '.';
  std::memcpy(p, dig, 16);
  p += 16;
  *p++ = '0';
  *p++ = '0';
  char ex[16];
  // The remainder by 100 keeps the exponent at two digits, so exactly 4 characters are copied,
  // without the terminator.
  std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', (e < 0 ? -e : e) % 100);
  std::memcpy(p, ex, 4);
}

// A list-directed 8-byte real (24 characters).
void baseline_list(char* out, double x) {
  char dig[16];
  int e = 0;
  bool zero = x == 0;
  if (zero) std::memset(dig, '0', 16);
  else digits16(x < 0 ? -x : x, dig, e);
  char buf[40];
  char* p = buf;
  if (x < 0) *p++ = '-';
  // Values with one to seven digits before the point are written without exponent. The widest, e =
  // 6 with a sign, takes 1 + 7 + 1 + 15 = 24 characters and just fills the field. Zero takes the
  // other branch and gives 0.000000000000000E+000.
  if (!zero && e >= 0 && e <= 6) {
    std::memcpy(p, dig, static_cast<std::size_t>(e + 1));
    p += e + 1;
    *p++ = '.';
    // Fifteen decimals follow the point; where the 16 digits run out, zeros stand in: with e = 3
    // the last three are zeros.
    for (int k = 0; k < 15; ++k) *p++ = e + 1 + k < 16 ? dig[e + 1 + k] : '0';
  } else {
    *p++ = dig[0];
    *p++ = '.';
    std::memcpy(p, dig + 1, 15);
    p += 15;
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%03d", e < 0 ? '-' : '+', (e < 0 ? -e : e) % 1000);
    std::memcpy(p, ex, 5);
    p += 5;
  }
  int len = static_cast<int>(p - buf);
  std::memset(out, ' ', static_cast<std::size_t>(24 - len));
  std::memcpy(out + 24 - len, buf, static_cast<std::size_t>(len));
}

void write_ours_e(const std::string& path) {
  // Being static, the format is built at the first call only and not again in later iterations.
  static const io_format f("(3E26.18)");
  io_open(20, path, {});
  for (int i = 0; i < RECORDS; ++i) io_write(20, f, {value(i, 0), value(i, 1), value(i, 2)});
  io_close(20);
}

void write_baseline_e(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  // Three fields of 26 and CR LF make 80 bytes.
  char rec[3 * 26 + 2];
  for (int i = 0; i < RECORDS; ++i) {
    for (int k = 0; k < 3; ++k) baseline_e26(rec + 26 * k, value(i, k));
    rec[78] = '\r';
    rec[79] = '\n';
    std::fwrite(rec, 1, sizeof rec, fp);
  }
  std::fclose(fp);
}

void write_ours_list(const std::string& path) {
  io_open(20, path, {});
  // Every fifth value is scaled by 1e-4; as no magnitude reaches 3000, these fall below 1 and take
  // the exponent form, so both forms are exercised.
  for (int i = 0; i < RECORDS; ++i) io_write_list(20, {value(i, i % 3) * (i % 5 == 0 ? 1e-4 : 1.0)});
  io_close(20);
}

void write_baseline_list(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  char rec[1 + 24 + 2];
  for (int i = 0; i < RECORDS; ++i) {
    rec[0] = ' ';
    baseline_list(rec + 1, value(i, i % 3) * (i % 5 == 0 ? 1e-4 : 1.0));
    rec[25] = '\r';
    rec[26] = '\n';
    std::fwrite(rec, 1, sizeof rec, fp);
  }
  std::fclose(fp);
}

// Reading back 1,000,000 text records of 80 characters with "(A)" and
// list-directed 8-byte reals, as the import steps read their input.
void read_ours_text(const std::string& path) {
  static const io_format a("(A)");
  char line[80];
  io_open(20, path, {});
  while (io_read(20, a, {padded_field(line)}, IO_EOF) == 0) benchmark::DoNotOptimize(line[0]);
  io_close(20);
}

void read_ours_list(const std::string& path) {
  double x = 0;
  io_open(20, path, {});
  while (io_read_list(20, {x}, IO_EOF) == 0) benchmark::DoNotOptimize(x);
  io_close(20);
}

// Direct units: 4,000,000 records of 8 bytes (32 MB), as step 2 writes
// data.vda.
constexpr int DIRECT_RECORDS = 4000000;

// The writer and the readers open the unit with the same spec; record_length must equal the 8
// bytes passed to each transfer.
io_open_spec direct_spec() {
  io_open_spec s;
  s.access = ACCESS_DIRECT;
  s.form = FORM_UNFORMATTED;
  s.record_length = 8;
  return s;
}

void write_direct(const std::string& path) {
  io_open(21, path, direct_spec());
  for (int i = 1; i <= DIRECT_RECORDS; ++i) {
    double x = i * 0.5;
    io_write_direct(21, i, &x, 8);
  }
  io_close(21);
}

void read_direct(const std::string& path) {
  io_open(21, path, direct_spec());
  double x = 0;
  for (int i = 1; i <= DIRECT_RECORDS; ++i) {
    io_read_direct(21, i, &x, 8);
    benchmark::DoNotOptimize(x);
  }
  io_close(21);
}

// Runs of 40 records taken in turn from the first and the second half of
// the file, as step 3 reads a surface's patches and its face's curves.
void read_direct_alternating(const std::string& path) {
  io_open(21, path, direct_spec());
  double x = 0;
  const int half = DIRECT_RECORDS / 2;
  // The first pass reads records 1 to 40 and then 2,000,001 to 2,000,040, so each change of run
  // jumps about 16 MB in the file.
  for (int base = 1; base + 40 <= half; base += 40) {
    for (int k = 0; k < 40; ++k) io_read_direct(21, base + k, &x, 8);
    for (int k = 0; k < 40; ++k) io_read_direct(21, half + base + k, &x, 8);
    benchmark::DoNotOptimize(x);
  }
  io_close(21);
}

void run_direct_write(benchmark::State& state) {
  std::string p = temp_dir() + "/direct";
  // The file stays in place between iterations and is removed only after the timed loop.
  for (auto _ : state) write_direct(p);
  std::remove(p.c_str());
  state.SetItemsProcessed(state.iterations() * DIRECT_RECORDS);
}

template <void (*Read)(const std::string&)>
void run_direct_read(benchmark::State& state) {
  std::string p = temp_dir() + "/direct";
  // Written before the loop, so that only the reading is timed.
  write_direct(p);
  for (auto _ : state) Read(p);
  std::remove(p.c_str());
  state.SetItemsProcessed(state.iterations() * DIRECT_RECORDS);
}

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The baselines must write exactly our bytes for the comparison to hold.
void check_same(void (*ours)(const std::string&), void (*base)(const std::string&), const char* what) {
  std::string a = temp_dir() + "/check_a", b = temp_dir() + "/check_b";
  ours(a);
  base(b);
  // Whole files are compared, CR LF included; one difference ends the program before a benchmark
  // runs, since times for different output would not compare.
  if (slurp(a) != slurp(b)) {
    std::fprintf(stderr, "%s: the baseline writes other bytes\n", what);
    std::exit(1);
  }
  std::remove(a.c_str());
  std::remove(b.c_str());
}

template <void (*Write)(const std::string&), void (*Read)(const std::string&)>
void run_read(benchmark::State& state) {
  std::string p = temp_dir() + "/in";
  // The library's own writer makes the input once, outside the timed loop.
  Write(p);
  for (auto _ : state) Read(p);
  std::remove(p.c_str());
  state.SetItemsProcessed(state.iterations() * RECORDS);
}

template <void (*Fn)(const std::string&)>
void run(benchmark::State& state) {
  std::string p = temp_dir() + "/out";
  for (auto _ : state) Fn(p);
  std::remove(p.c_str());
  state.SetItemsProcessed(state.iterations() * RECORDS);
}

}  // namespace

// Each pass handles a million records, so the count is fixed at three, the same for both sides of
// a pair.
BENCHMARK(run<write_ours_e>)->Name("E26_18_x3/recio")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run<write_baseline_e>)->Name("E26_18_x3/snprintf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run<write_ours_list>)->Name("list_real8/recio")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run<write_baseline_list>)->Name("list_real8/snprintf")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(run_read<write_ours_e, read_ours_text>)->Name("read_A/recio")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run_read<write_ours_list, read_ours_list>)
    ->Name("read_list_real8/recio")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(run_direct_write)->Name("direct_write_8/recio")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run_direct_read<read_direct>)->Name("direct_read_8/recio")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(run_direct_read<read_direct_alternating>)
    ->Name("direct_read_8_alternating/recio")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
  // io_init comes before the first io_open, which check_same already makes. The checks also create
  // the scratch directory that bench_main_in_scratch removes at the end.
  io_init();
  check_same(write_ours_e, write_baseline_e, "(3E26.18)");
  check_same(write_ours_list, write_baseline_list, "list-directed");
  return bench_main_in_scratch(argc, argv, "recio_bench");
}

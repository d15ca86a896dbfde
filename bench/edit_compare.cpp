// edit_compare: the E editing with the fast digits against the editing
// through the general conversion alone (as it was before the fast path), on
// random doubles of every magnitude (random bit patterns) and on every
// 8-byte record of the given files (data.vda of a generated part), as
// E26.18 of an 8-byte real (16 digits), E15.7 of a 4-byte real and every
// digit count from 1 to 17. Prints the counts, the time of each editing,
// and the first values that differ; exit code 1 when any does.
//   edit_compare [COUNT] [FILE...]      COUNT random doubles (default 10^8)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/import/recio_impl.h"

namespace {

struct tally {
  long values = 0;
  long differences = 0;
  double fast_ns = 0, exact_ns = 0;
};

void report(const char* what, double x, const char* fast, const char* exact, int w) {
  std::printf("DIFFERENT %s %a: '%.*s' instead of '%.*s'\n", what, x, w, fast, w, exact);
}

// One value: E26.18 (16 digits), E15.7 of its 4-byte real, and the digits
// for every count.
void compare(double x, tally& t) {
  char a[32], b[32];
  ++t.values;
  edit_e(a, 26, 18, x, 16, 'E');
  edit_e_exact(b, 26, 18, x, 16, 'E');
  if (std::memcmp(a, b, 26) != 0 && ++t.differences <= 10) report("E26.18", x, a, b, 26);
  const double f = static_cast<double>(static_cast<float>(x));
  edit_e(a, 15, 7, f, 7, 'E');
  edit_e_exact(b, 15, 7, f, 7, 'E');
  if (std::memcmp(a, b, 15) != 0 && ++t.differences <= 10) report("E15.7", f, a, b, 15);
  const double ax = std::fabs(x);
  if (!(ax > 0) || !std::isfinite(ax)) return;
  for (int n = 1; n <= 17; ++n) {
    decimal_digits g, h;
    round_digits(ax, n, g);
    round_digits_exact(ax, n, h);
    if ((g.n != h.n || g.exp10 != h.exp10 || std::memcmp(g.digits, h.digits, static_cast<std::size_t>(g.n)) != 0) &&
        ++t.differences <= 10)
      std::printf("DIFFERENT digits of %a, %d of them\n", x, n);
  }
}

// The time of E26.18 of the values, fast and exact.
void time_editing(const std::vector<double>& v, tally& t) {
  char out[32];
  long sum = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (double x : v) {
    edit_e(out, 26, 18, x, 16, 'E');
    sum += out[10];
  }
  auto t1 = std::chrono::steady_clock::now();
  for (double x : v) {
    edit_e_exact(out, 26, 18, x, 16, 'E');
    sum += out[10];
  }
  auto t2 = std::chrono::steady_clock::now();
  if (sum == 42) std::printf(" ");
  t.fast_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
  t.exact_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
}

void show(const char* what, const tally& t) {
  std::printf("%s: %ld values, %ld different; E26.18 %.1f ns a value fast, %.1f ns exact\n", what, t.values,
              t.differences, t.fast_ns / static_cast<double>(t.values), t.exact_ns / static_cast<double>(t.values));
}

}  // namespace

int main(int argc, char** argv) {
  long count = 100000000;
  int first_file = 1;
  if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1])) {
    count = std::atol(argv[1]);
    first_file = 2;
  }
  bool different = false;
  {
    tally t;
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::vector<double> batch;
    batch.reserve(1 << 20);
    for (long k = 0; k < count;) {
      batch.clear();
      for (; k < count && batch.size() < batch.capacity(); ++k) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        double x;
        std::memcpy(&x, &s, 8);
        if (std::isfinite(x)) batch.push_back(x);
      }
      for (double x : batch) compare(x, t);
      time_editing(batch, t);
    }
    show("random doubles", t);
    different = different || t.differences;
  }
  for (int a = first_file; a < argc; ++a) {
    std::FILE* f = std::fopen(argv[a], "rb");
    if (!f) {
      std::fprintf(stderr, "edit_compare: cannot open %s\n", argv[a]);
      return 2;
    }
    tally t;
    std::vector<double> v(1 << 20);
    std::size_t n;
    while ((n = std::fread(v.data(), 8, v.size(), f)) > 0) {
      v.resize(n);
      for (double x : v) compare(x, t);
      time_editing(v, t);
      v.resize(1 << 20);
    }
    std::fclose(f);
    show(argv[a], t);
    different = different || t.differences;
  }
  return different ? 1 : 0;
}

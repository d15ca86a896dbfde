// The batch base: adding an entry to a base of 10 entries and to one of
// 10,000 (the cost must not grow with the base: the count comes from the
// header and the records are found by arithmetic), and reading one entry
// of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_scratch.h"
#include "runner/batch_base.h"

namespace {
constexpr const char* TAG = "runner_batch_base_bench";
const std::string& zone() {
  static const std::string& dir = [] () -> const std::string& {
    const std::string& d = bench_scratch_dir(TAG);
    ::setenv("KVTZONE", d.c_str(), 1);
    return d;
  }();
  return dir;
}

batch_entry sample(int i) {
  batch_entry e;
  bbase_init_entry(e);
  std::strcpy(e.cle_user, "bench");
  std::snprintf(e.commande, sizeof e.commande, "proc%d a b", i);
  return e;
}

// The bytes of a base of n entries, made once per size.
const std::string& base_of(int n) {
  static std::string bytes[2];
  std::string& b = bytes[n > 10];
  if (b.empty()) {
    const std::string path = zone() + "/kvtbatch.inf";
    std::filesystem::remove(path);
    for (int i = 1; i <= n; ++i)
      if (bbase_add(sample(i)) != i) std::abort();
    std::ifstream in(path, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), {});
  }
  return b;
}

void restore(const std::string& bytes) {
  std::ofstream out(zone() + "/kvtbatch.inf", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void add_entry(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& bytes = base_of(n);
  int added = 0;
  restore(bytes);
  for (auto _ : state) {
    // Back to n entries every 100 adds, outside the timing.
    if (++added == 100) {
      state.PauseTiming();
      restore(bytes);
      added = 0;
      state.ResumeTiming();
    }
    if (bbase_add(sample(0)) <= 0) state.SkipWithError("add failed");
  }
}
BENCHMARK(add_entry)->Arg(10)->Arg(10000);

void read_entry(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  restore(base_of(n));
  batch_entry e;
  for (auto _ : state)
    if (bbase_read(e, n / 2) != 0) state.SkipWithError("read failed");
}
BENCHMARK(read_entry)->Arg(10)->Arg(10000);
}  // namespace

int main(int argc, char** argv) { return bench_main_in_scratch(argc, argv, TAG); }

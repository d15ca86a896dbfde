// The zone store's copy in memory: N stores written back in one pass (for
// N = 1,000 and 10,000: the time should grow linearly), a read from the
// copy against the same read in file form (which opens, locks and closes
// the file every call), and a write back after one change in zones of 10
// and 1,000 records (about the same cost).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/bench_scratch.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "records/zone.h"

namespace {
constexpr const char* SCRATCH = "zone_bench";

// A fresh zone directory in the program's scratch directory, made current.
std::string fresh_zone() {
  std::string tmpl = bench_scratch_dir(SCRATCH) + "/zone_XXXXXX";
  const char* d = ::mkdtemp(tmpl.data());
  if (!d) std::abort();
  plat_setenv("KVTZONE", d);
  return d;
}

void fill(int n) {
  int st = 0;
  zone_begin(st);
  for (int i = 0; i < n; ++i) {
    int r = 0;
    zone_write_SU(r, ("request number " + std::to_string(i)).c_str());
  }
  zone_end(st);
}

void drop_zone() {
  int r = 0;
  zone_delete_id(r, -1);
}

void BM_StoresAndWriteBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fresh_zone();
  for (auto _ : state) {
    int st = 0;
    zone_memory_on(st);
    for (int i = 0; i < n; ++i) {
      int r = 0;
      if (i % 2)
        zone_write_CN(r, i);
      else
        zone_write_SU(r, "a stored request");
    }
    zone_memory_off(st);
    if (st != 0) state.SkipWithError("write back failed");
    state.PauseTiming();
    drop_zone();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StoresAndWriteBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The 50th record of a zone of 100, read by number, in memory mode or not.
void read_the_50th(benchmark::State& state, bool in_memory) {
  fresh_zone();
  fill(100);
  int st = 0;
  if (in_memory) zone_memory_on(st);
  char buf[256];
  for (auto _ : state) {
    int r = 49;
    zone_read_SU(r, buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
    if (r != 50) state.SkipWithError("read failed");
  }
  if (in_memory) zone_memory_off(st);
  drop_zone();
}
void BM_ReadFromTheCopy(benchmark::State& state) { read_the_50th(state, true); }
void BM_ReadInFileForm(benchmark::State& state) { read_the_50th(state, false); }
BENCHMARK(BM_ReadFromTheCopy);
BENCHMARK(BM_ReadInFileForm);

// One change to the last record, then the write back, over and over.
void BM_WriteBackAfterOneChange(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  fresh_zone();
  fill(n);
  int st = 0;
  zone_memory_on(st);
  int i = 0;
  for (auto _ : state) {
    int r = n;
    zone_write_SU(r, (++i % 2) ? "changed" : "changed again");
    zone_memory_write_back(st);
    if (st != 0) state.SkipWithError("write back failed");
  }
  zone_memory_off(st);
  drop_zone();
}
BENCHMARK(BM_WriteBackAfterOneChange)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) { return bench_main_in_scratch(argc, argv, SCRATCH); }

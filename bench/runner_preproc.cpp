// Preprocessing speed: generated procedures of mixed statements (block and
// one-line ifs, loops, nesting up to ten deep, comments) translated in
// memory. Goal: 100,000 lines in at most 0.5 s, and ten times the lines in
// at most eleven times the time (linear growth). Every translation writes
// into fresh memory, as the one translation of a run does: the allocator's
// threshold for blocks of their own is fixed, since otherwise it rises to
// keep smaller command texts in the heap from call to call while those over
// 32 MB (a million lines) come fresh. bench/runner_preproc_timing.sh times
// whole runs against dash.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "runner/preproc.h"

namespace {

// A procedure of at least lines lines.
std::string procedure_of(int lines) {
  const char* block =
      "kvtecho line %1 of the procedure\n"
      "kvtset A 1\n"
      "if exist $TMP/f.dat then\n"
      "  kvtdel $TMP/x.tmp\n"
      "else\n"
      "  kvtcopy a.dat b.dat\n"
      "endif\n"
      "do f x *.dat\n"
      "  kvtecho f\n"
      "  if f = b.dat kvtgoto next\n"
      "enddo\n"
      "# a comment\n";
  std::string text, open, close;
  for (int depth = 0; depth < 8; depth++) {
    open += "do v" + std::string(1, static_cast<char>('a' + depth)) + "z x *.d" + std::to_string(depth) + "\n";
    close += "enddo\n";
  }
  int n = 0;
  while (n < lines) {
    text += open;
    for (int i = 0; i < 40; i++) text += block;
    text += close;
    n += 16 + 40 * 12;
  }
  return text;
}

void BM_Preprocess(benchmark::State& state) {
  std::string source = procedure_of(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    preproc_error err;
    if (preproc_translate(source, "OS_UNIX", 0, 0, out, err) != 0) {
      state.SkipWithError("the generated procedure was refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["lines"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_Preprocess)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The removal of the temporary directory at the end of a run (end_batch on
// a $TMP holding n files), against rm -f on the same files, for 10,000 and
// 20,000 files: the time must grow linearly with n and stay within twice
// rm's. The files are made again, untimed, before each removal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/kvterr.h"
#include "platform/env.h"
#include "platform/process.h"
#include "runner/end_run.h"

namespace {

const std::string& root() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/runner_end_run_bench_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (!d) std::abort();
    std::string r(d);
    // An installation with nothing but its configuration, and the settings
    // of a run that removes its $TMP at every end.
    ::mkdir((r + "/home").c_str(), 0777);
    ::mkdir((r + "/home/config").c_str(), 0777);
    FILE* cfg = std::fopen((r + "/home/config/environ.cfg").c_str(), "w");
    if (!cfg) std::abort();
    std::fputs("[path]\nENV = $KVTHOME/config\n", cfg);
    std::fclose(cfg);
    plat_setenv("KVTHOME", (r + "/home").c_str());
    plat_setenv("KVTZONE", r.c_str());
    plat_setenv("KVTTMPDIR", (r + "/tmp").c_str());
    plat_setenv("KVTRMTMP", "yes");
    set_quiet(1);
    return r;
  }();
  return dir;
}

void make_files(const std::string& dir, int n) {
  ::mkdir(dir.c_str(), 0700);
  char name[32];
  for (int i = 0; i < n; i++) {
    std::snprintf(name, sizeof name, "/f%06d.dat", i);
    int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    ::close(fd);
  }
}

void end_of_run_removal(benchmark::State& state) {
  const std::string tmp = root() + "/tmp";
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    make_files(tmp, n);
    state.ResumeTiming();
    end_batch(2);
    state.PauseTiming();
    if (::access(tmp.c_str(), F_OK) == 0) state.SkipWithError("$TMP was not removed");
    state.ResumeTiming();
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(end_of_run_removal)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void rm_f(benchmark::State& state) {
  const std::string dir = root() + "/rm";
  int n = static_cast<int>(state.range(0));
  const std::string command = "rm -f " + dir + "/*";
  for (auto _ : state) {
    state.PauseTiming();
    make_files(dir, n);
    state.ResumeTiming();
    if (plat_run_command(command) != 0) state.SkipWithError("rm failed");
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(rm_f)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only the scratch directory this program made.
  if (!root().empty()) std::filesystem::remove_all(root());
  return 0;
}

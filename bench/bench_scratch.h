// A scratch directory for a benchmark program, made on first use and
// removed with what it holds when the program's main ends.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// /tmp/<tag>_XXXXXX, the same directory at every call.
inline const std::string& bench_scratch_dir(const char* tag) {
  static std::string dir = [tag] {
    std::string tmpl = std::string("/tmp/") + tag + "_XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

// Runs the benchmarks, then removes the scratch directory.
inline int bench_main_in_scratch(int argc, char** argv, const char* tag) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(bench_scratch_dir(tag), ec);
  return 0;
}

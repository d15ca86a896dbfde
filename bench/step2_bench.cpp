// Step 2 of the VDA-FS import: the value scanner's number reading, and the
// whole program kvtvda01 on a generated VDA-FS file (bytes of input per
// second).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/vdagen.h"
#include "vda/steps/step2.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

// The value texts of a generated file: the numbers of its continuation
// records.
std::vector<std::string> value_texts(std::size_t bytes) {
  const std::string text = vdagen::generate(bytes);
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    // Only the first 72 columns are used; the rest of the record is cut off.
    std::string line = text.substr(p, std::min<std::size_t>(72, e - p));
    p = e + 1;
    // Records with $$ are comments, and those with = open an element; both are left out, including
    // numbers after the =.
    if (line.find("$$") != std::string::npos || line.find('=') != std::string::npos) continue;
    std::size_t s = 0;
    // Only items closed by a comma are taken: "1.0,2.5,3" gives 1.0 and 2.5, and the tail is
    // dropped.
    for (std::size_t c; (c = line.find(',', s)) != std::string::npos; s = c + 1) {
      std::string item = line.substr(s, c - s);
      // Numbers only (the FACE records also list CONS names).
      if (item.find_first_not_of("0123456789+-.E ") == std::string::npos) out.push_back(item);
    }
  }
  return out;
}

void BM_ScanValue(benchmark::State& state) {
  // The texts side by side in one buffer, as they stand in a record.
  std::string all;
  // Offset and length of each text. Offsets stay valid while all grows and moves its buffer;
  // pointers would not.
  std::vector<std::pair<std::size_t, int>> at;
  for (const auto& t : value_texts(4000000)) {
    at.emplace_back(all.size(), static_cast<int>(t.size()));
    all += t + ",";
  }
  const std::size_t bytes = all.size();
  vda_values v;
  for (auto _ : state) {
    // Emptied in each pass so that v does not grow with the iteration count.
    v.clear();
    for (const auto& [off, n] : at) vda_scan_value(padded_view(all.data() + off, n), v);
    benchmark::DoNotOptimize(v.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScanValue)->Unit(benchmark::kMillisecond);

// kvtvda01 is looked for beside the benchmark's own executable, wherever the benchmark is started
// from.
std::string self_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void BM_Step2Program(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1000000;
  const fs::path dir = fs::temp_directory_path() / ("kvt-bench-" + std::to_string(::getpid()));
  for (const char* d : {"home/config", "home/txt", "zone", "tmp", "work"}) fs::create_directories(dir / d);
  // The unnamed stream is destroyed at the end of the statement, so the file is closed before
  // kvtvda01 starts; the same holds for the two below.
  std::ofstream(dir / "home/config/environ.cfg")
      << "[var]\nKVTLANG = en\n[path]\nENV = $KVTHOME/config\nTXT = $KVTHOME/txt\n";
  const std::string input = (dir / "work/input.vda").string();
  const std::string text = vdagen::generate(bytes);
  std::ofstream(input, std::ios::binary) << text;
  std::ofstream(dir / "tmp/vda.nom", std::ios::binary) << input << "\r\nout.kvt\r\n";
  const std::string prog = self_dir() + "/kvtvda01";
  // The child gets this environment alone, nothing of the caller's. envp points into these
  // strings, so env must not change until the last spawn.
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "KVTHOME=" + (dir / "home").string(),
                               "KVTZONE=" + (dir / "zone").string(), "KVTTMPDIR=" + (dir / "tmp").string()};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = prog;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, (dir / "work").c_str());
  for (auto _ : state) {
    pid_t pid;
    int st = 0;
    // Waiting inside the loop puts the whole life of the process in the timing; a signal or a
    // nonzero exit stops the benchmark.
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data()) != 0 || waitpid(pid, &st, 0) < 0 ||
        !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      state.SkipWithError("kvtvda01 failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
// Wall-clock time, because the work is done in a child process whose CPU time is not the
// benchmark's own.
BENCHMARK(BM_Step2Program)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

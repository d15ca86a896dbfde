// The runner's support library against bare system work:
// - an uncontended lock taken and released, against a bare cycle of
//   exclusive creation, write, close, stat and unlink in the same directory;
// - two processes taking one lock in turn, each holding it for 1 ms and
//   then working 1 ms without it: a cycle of each (this process's time, and
//   the partner's as a counter) takes 2 ms when the lock passes from one to
//   the other at once, and the longest wait of either shows a process kept
//   from a lock that was free;
// - a get of record 10 and of record 1,000,000 of one direct file, each
//   after a get far away so that both read from the disk's file, not from
//   the stream's buffer;
// - 100,000 puts of 70-byte records into a new file, against a loop that
//   writes each record with one system call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_scratch.h"
#include "records/core/fbcommon.h"
#include "runner/support/base.h"
#include "runner/support/fbopend.h"
#include "runner/support/lock.h"

namespace {
constexpr const char* TAG = "runner_support_bench";
const std::string& temp_dir() { return bench_scratch_dir(TAG); }

void lock_cycle(benchmark::State& state) {
  const std::string p = temp_dir() + "/lock.tmp";
  for (auto _ : state) {
    int st;
    benchmark::DoNotOptimize(pid_lock::lock_acquire(p.c_str(), &st));
    pid_lock::lock_release(p.c_str(), &st);
    if (st != 1) state.SkipWithError("release failed");
  }
}
BENCHMARK(lock_cycle);

void bare_lock_cycle(benchmark::State& state) {
  const std::string p = temp_dir() + "/bare.tmp";
  char text[24];
  int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(::getpid())) + 1;
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, text, static_cast<std::size_t>(n)) != n) state.SkipWithError("create failed");
    ::close(fd);
    struct stat st;
    ::stat(p.c_str(), &st);
    benchmark::DoNotOptimize(st.st_mtime);
    ::unlink(p.c_str());
  }
}
BENCHMARK(bare_lock_cycle);

// A cycle of one of two processes: the lock taken, held 1 ms, released,
// then 1 ms of work without it; the longest wait for the lock is kept.
bool handover_cycle(const std::string& p, double& longest_ms) {
  const auto t0 = std::chrono::steady_clock::now();
  int st = 0;
  pid_lock::lock_acquire(p.c_str(), &st);
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (waited > longest_ms) longest_ms = waited;
  if (st != 0) return false;
  ::usleep(1000);
  pid_lock::lock_release(p.c_str(), &st);
  ::usleep(1000);
  return st == 1;
}

// The partner writes its count of cycles and its longest wait into a file
// at its end: a process kept from the lock by the other shows in both.
void lock_handover(benchmark::State& state) {
  const std::string p = temp_dir() + "/handover.tmp", stop = temp_dir() + "/handover.stop";
  const std::string report = temp_dir() + "/handover.report";
  ::unlink(stop.c_str());
  const pid_t partner = ::fork();
  if (partner == 0) {
    long cycles = 0;
    double longest = 0;
    for (; ::access(stop.c_str(), F_OK) != 0; ++cycles)
      if (!handover_cycle(p, longest)) ::_exit(1);
    std::FILE* f = std::fopen(report.c_str(), "w");
    if (!f || std::fprintf(f, "%ld %f\n", cycles, longest) < 0 || std::fclose(f) != 0) ::_exit(1);
    ::_exit(0);
  }
  const auto t0 = std::chrono::steady_clock::now();
  double longest = 0;
  for (auto _ : state)
    if (!handover_cycle(p, longest)) state.SkipWithError("the lock was not taken or not released");
  ::close(::open(stop.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
  int status = 0;
  ::waitpid(partner, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  long cycles = 0;
  double partner_longest = 0;
  if (std::FILE* f = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(f, "%ld %lf", &cycles, &partner_longest) != 2) cycles = 0;
    std::fclose(f);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the partner failed");
  state.counters["partner_ms_a_cycle"] = cycles > 0 ? ms / static_cast<double>(cycles) : ms;
  state.counters["longest_wait_ms"] = longest > partner_longest ? longest : partner_longest;
}
BENCHMARK(lock_handover)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int RECORDS = 1000000;
constexpr int R = 70;

// A direct file of RECORDS records of one 70-character group, made once.
const std::string& big_file() {
  static std::string p = [] {
    std::string path = temp_dir() + "/big.inf";
    int n = 0, st = 0;
    fb_open_direct(n, path, 2, "070C", st);
    char text[R];
    for (int k = 1; k <= RECORDS; ++k) {
      std::snprintf(text, sizeof text, "record %d", k);
      fb_put_record(n, k, st, text);
    }
    fb_close(n);
    return path;
  }();
  return p;
}

void get_record(benchmark::State& state) {
  const std::string& p = big_file();
  int n = 0, st = 0;
  fb_open_direct(n, p, 1, "070C", st);
  int k = static_cast<int>(state.range(0));
  int far = k > RECORDS / 2 ? k - RECORDS / 2 : k + RECORDS / 2;
  char text[R];
  for (auto _ : state) {
    fb_get_record(n, far, st, text);
    fb_get_record(n, k, st, text);
    benchmark::DoNotOptimize(text[0]);
  }
  if (st != 0) state.SkipWithError("get failed");
  fb_close(n);
}
BENCHMARK(get_record)->Arg(10)->Arg(RECORDS);

constexpr int PUTS = 100000;

void put_records(benchmark::State& state) {
  const std::string p = temp_dir() + "/puts.inf";
  char text[R];
  std::memset(text, 'p', sizeof text);
  for (auto _ : state) {
    int n = 0, st = 0;
    fb_open_direct(n, p, 2, "070C", st);
    for (int k = 1; k <= PUTS; ++k) fb_put_record(n, k, st, text);
    if (fb_close(n) != 0 || st != 0) state.SkipWithError("put failed");
  }
}
BENCHMARK(put_records)->Unit(benchmark::kMillisecond);

void bare_writes(benchmark::State& state) {
  const std::string p = temp_dir() + "/bare.inf";
  char text[R];
  std::memset(text, 'p', sizeof text);
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (int k = 0; k < PUTS; ++k)
      if (::write(fd, text, R) != R) state.SkipWithError("write failed");
    ::close(fd);
  }
}
BENCHMARK(bare_writes)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return bench_main_in_scratch(argc, argv, TAG); }

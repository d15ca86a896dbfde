#include "platform/process.h"

#include "platform/console.h"

#include <limits.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {
int64_t monotonic_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Taken during static initialisation, before main runs.
const int64_t process_start_ms = monotonic_ms();

// The child's end: its exit code (128 + the signal that ended it), and the
// signal itself (0 when it exited).
int wait_status(pid_t pid, int& exit_code, int* signal = nullptr) {
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &st, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int ended_by = 0;
  if (WIFEXITED(st)) {
    exit_code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    ended_by = WTERMSIG(st);
    exit_code = 128 + ended_by;
  } else {
    exit_code = -1;
  }
  if (signal) *signal = ended_by;
  return 0;
}
}  // namespace

const char* plat_shell = "/bin/sh";

int plat_process_id() { return static_cast<int>(::getpid()); }

void plat_sleep_ms(int ms) {
  struct timespec t;
  t.tv_sec = ms / 1000;
  t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void plat_sleep_us(int64_t us) {
  if (us <= 0) return;
  struct timespec t;
  t.tv_sec = static_cast<time_t>(us / 1000000);
  t.tv_nsec = static_cast<long>(us % 1000000) * 1000L;
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

int64_t plat_elapsed_ms() { return monotonic_ms() - process_start_ms; }

int64_t plat_time_seconds() { return static_cast<int64_t>(::time(nullptr)); }

std::string plat_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

uint64_t plat_random_u64() {
  uint64_t v = 0;
  if (::getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
  struct timespec a, b;
  clock_gettime(CLOCK_REALTIME, &a);
  clock_gettime(CLOCK_MONOTONIC, &b);
  v = static_cast<uint64_t>(a.tv_nsec) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(a.tv_sec) << 20 ^
      static_cast<uint64_t>(b.tv_nsec) << 32 ^ static_cast<uint64_t>(::getpid());
  return v;
}

int plat_run_program(const std::string& program, const std::vector<std::string>& args, int& exit_code,
                     int& error, int* signal) {
  exit_code = -1;
  error = 0;
  if (signal) *signal = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = rc;
    return -1;
  }
  if (wait_status(pid, exit_code, signal) != 0) {
    error = errno;
    return -1;
  }
  return 0;
}

int plat_run_in_child(const std::function<int()>& fn, int& exit_code, int& error) {
  exit_code = -1;
  error = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = errno;
    return -1;
  }
  if (pid == 0) std::exit(fn());
  if (wait_status(pid, exit_code) != 0) {
    error = errno;
    return -1;
  }
  return 0;
}

namespace {
// The first word of a command text, lower-cased, and the text after it.
std::string first_word(const std::string& text, std::string& rest) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) {
    rest = text;
    return std::string();
  }
  std::size_t e = text.find_first_of(" \t", b);
  std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  rest = e == std::string::npos ? std::string() : text.substr(e);
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word;
}
}  // namespace

std::string plat_translate_command(const std::string& text) {
  std::string rest;
  std::string word = first_word(text, rest);
  if (word == "copy") return "cp" + rest;
  if (word == "type") return "cat" + rest;
  if (word == "dir") return "ls" + rest;
  return text;
}

int plat_run_command(const std::string& text) {
  std::string rest;
  // cls needs no shell: it clears a terminal, and a batch run has none.
  if (first_word(text, rest) == "cls") {
    plat_clear_screen();
    return 0;
  }
  std::string cmd = plat_translate_command(text);
  std::fflush(stdout);
  std::fflush(stderr);
  const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, plat_shell, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int code = -1;
  if (wait_status(pid, code) != 0) return -1;
  return code;
}

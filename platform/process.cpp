#include "platform/process.h"

#include "platform/console.h"

#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/syscall.h>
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
// ---- the start of a program
//
// The child is made with clone(CLONE_VM | CLONE_VFORK): it runs on a stack
// of its own in this process's memory, the parent waiting, until its
// execve succeeds or it ends; the reason of a failed execve comes back
// through that shared memory. The new program inherits the environment
// (environ), the working directory, the descriptors, the signal mask and
// the ignored signals as they are.
//
// While the child shares the memory, no signal handler of the parent may
// run in it. The child resets exactly the signals that have a handler: no
// module of this system installs one or changes the mask, so in the runner
// that set is empty and the child does nothing but execve; a sanitizer
// build has the sanitizer's handlers, installed before main. The set is
// looked up once, at the first start. When it is not empty every signal is
// blocked from before the clone until the child has reset those handlers,
// and the child then puts the mask back before execve.

// The kernel's form of a signal action (x86-64), for resetting a handler
// with the system call itself: the child calls no library function that a
// sanitizer may have replaced.
struct kernel_sigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

constexpr int SIGNALS = 64;
constexpr std::size_t CHILD_STACK = 64 * 1024;

struct start_state {
  bool signals_known = false;
  int handled[SIGNALS];  // the signals that have a handler
  int handled_count = 0;
  alignas(64) char child_stack[CHILD_STACK];
};
start_state starts;

// What the child needs, and the reason it hands back.
struct start_request {
  const char* path;
  char* const* argv;
  char* const* envp;
  const sigset_t* mask;  // the mask to put back, or null when none was changed
  int error;
};

void note_handled_signals() {
  starts.signals_known = true;
  for (int sig = 1; sig <= SIGNALS; ++sig) {
    kernel_sigaction old{};
    if (::syscall(SYS_rt_sigaction, sig, nullptr, &old, sizeof old.mask) != 0) continue;
    if (old.handler != SIG_DFL && old.handler != SIG_IGN) starts.handled[starts.handled_count++] = sig;
  }
}

// Runs in the child, on its own stack, with the parent's memory: system
// calls only.
__attribute__((no_sanitize("address", "undefined"))) int child_start(void* p) {
  start_request* r = static_cast<start_request*>(p);
  if (r->mask) {
    kernel_sigaction dfl{};
    dfl.handler = SIG_DFL;
    for (int i = 0; i < starts.handled_count; ++i)
      ::syscall(SYS_rt_sigaction, starts.handled[i], &dfl, nullptr, sizeof dfl.mask);
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, r->mask, nullptr, sizeof dfl.mask);
  }
  long rc = ::syscall(SYS_execve, r->path, r->argv, r->envp);
  r->error = rc < 0 ? errno : ENOEXEC;
  ::syscall(SYS_exit, 127);
  return 127;
}

// Starts path with argv and this process's environment: the child's id, or
// -1 with the reason (an errno value) in error when it could not be made or
// its execve failed (the child then reaped).
pid_t start_program(const char* path, char* const* argv, int& error) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (!starts.signals_known) note_handled_signals();
  start_request r{path, argv, environ, nullptr, 0};
  sigset_t all, old;
  const bool block = starts.handled_count > 0;
  if (block) {
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    r.mask = &old;
  }
  pid_t pid = ::clone(child_start, starts.child_stack + CHILD_STACK, CLONE_VM | CLONE_VFORK | SIGCHLD, &r);
  const int clone_error = errno;
  if (block) ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    error = clone_error;
    return -1;
  }
  if (r.error != 0) {
    int ignored = 0;
    wait_status(pid, ignored);
    error = r.error;
    return -1;
  }
  return pid;
}

}  // namespace

const char* plat_shell = "/bin/sh";

int plat_process_id() { return static_cast<int>(::getpid()); }

void plat_sleep_ms(int ms) {
  struct timespec t;
  t.tv_sec = ms / 1000;
  t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep stores the time left in t, so the next round sleeps only the rest.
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
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = start_program(program.c_str(), argv.data(), error);
  if (pid < 0) return -1;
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
  // The child ends here and never returns to the caller. Only the low 8 bits of the result reach
  // the parent: 256 arrives as 0.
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
  // Blanks before the word are dropped, those after it stay in rest: "  COPY a b" gives "copy" and
  // " a b".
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

// Only the command word is exchanged, the arguments pass unchanged: " DIR /tmp" becomes "ls /tmp".
// Text with another first word comes back exactly as given, its case and leading blanks included.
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
  const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
  int error = 0;
  pid_t pid = start_program(plat_shell, const_cast<char**>(argv), error);
  if (pid < 0) return -1;
  int code = -1;
  if (wait_status(pid, code) != 0) return -1;
  return code;
}

/*
 * Runs code or programs in child processes with piped standard streams, and builds the temporary
 * directories they work in. Both run_in_child and scratch_install::run make three pipes, start a
 * child, pass the parent's ends to pump, and then reap the child with wait_child. The first forks
 * the test process itself; the second spawns a program with an environment built from env_. The
 * scratch_install constructor lays out its directories under a scratch_dir, whose destructor
 * removes the tree.
 */
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/process.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

// Follows the shell's convention: exit(-1) gives 255, and a child ended by signal 9 gives 128 + 9
// = 137.
int decode_status(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Feeds input to fd_in and collects fd_out and fd_err until both close;
// false when the time limit (seconds, 0 none) ran out first.
bool pump(int fd_in, const std::string& input, int fd_out, int fd_err, run_result& r, int limit = 0) {
  // Zero stands for no deadline, in which case poll waits without a timeout.
  int64_t deadline = limit > 0 ? plat_elapsed_ms() + limit * 1000LL : 0;
  bool in_time = true;
  std::size_t written = 0;
  // With nothing to send, closing at once lets the child see end of file. The value -1 marks a
  // descriptor as closed and keeps it out of the poll set.
  if (input.empty()) {
    ::close(fd_in);
    fd_in = -1;
  }
  char buf[65536];
  // The three streams are served together because a child blocked on a full output pipe would stop
  // reading its input, and the two sides would then wait for each other.
  while (fd_out >= 0 || fd_err >= 0 || fd_in >= 0) {
    struct pollfd p[3];
    int n = 0;
    // Positions in p for this round; they shift as streams close, and -1 means the stream is not
    // polled.
    int io = -1, oo = -1, eo = -1;
    if (fd_in >= 0) { p[n] = {fd_in, POLLOUT, 0}; io = n++; }
    if (fd_out >= 0) { p[n] = {fd_out, POLLIN, 0}; oo = n++; }
    if (fd_err >= 0) { p[n] = {fd_err, POLLIN, 0}; eo = n++; }
    int wait = -1;
    if (deadline) {
      int64_t left = deadline - plat_elapsed_ms();
      if (left <= 0) {
        in_time = false;
        break;
      }
      wait = static_cast<int>(left);
    }
    int ready = ::poll(p, n, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wait ran out; the next round finds no time left and reports it.
    if (ready == 0) continue;
    // Tests for any event, not just POLLOUT: when the child has closed its input, the write fails
    // and the descriptor is dropped here.
    if (io >= 0 && p[io].revents) {
      ssize_t w = ::write(fd_in, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 || written == input.size()) {
        ::close(fd_in);
        fd_in = -1;
      }
    }
    // A hangup may come without POLLIN, so any event leads to a read; a result of 0 (end of file)
    // or an error closes the stream and ends its part in the loop.
    auto drain = [&](int& fd, int idx, std::string& into) {
      if (idx < 0 || !p[idx].revents) return;
      ssize_t k = ::read(fd, buf, sizeof buf);
      if (k > 0)
        into.append(buf, static_cast<std::size_t>(k));
      else {
        ::close(fd);
        fd = -1;
      }
    };
    drain(fd_out, oo, r.out);
    drain(fd_err, eo, r.err);
  }
  // Descriptors are still open here after a timeout or a failed poll.
  for (int fd : {fd_in, fd_out, fd_err})
    if (fd >= 0) ::close(fd);
  return in_time;
}

}  // namespace

pid_t start_child(const std::function<int()>& fn) {
  // Text still buffered at the fork would exist in both processes and could be printed twice once
  // the child flushes its copy.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ::_exit(fn());
  return pid;
}

int wait_child(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return decode_status(st);
}

run_result run_in_child(const std::function<void()>& fn, const std::string& input) {
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe");
  // The lambda leaves through std::exit, so the _exit in start_child is not reached on this path.
  const pid_t pid = start_child([&]() -> int {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must drop its copy of in[1], or its own standard input would never reach end of
    // file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    fn();
    // A normal end: the exit hooks run (the record I/O facility flushes).
    std::exit(0);
  });
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // A child that ends before reading its input makes the write fail with EPIPE instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  run_result r;
  pump(in[1], input, out[0], err[0], r);
  r.exit_code = wait_child(pid);
  return r;
}

std::string program_path(const std::string& name) { return std::string(KVT_BIN_DIR) + "/" + name; }

std::string sample_path(const std::string& name) {
  std::string p = std::string(KVT_SAMPLES_DIR) + "/" + name;
  return fs::exists(p) ? p : std::string();
}

std::string source_path(const std::string& relative) { return std::string(KVT_SOURCE_DIR) + "/" + relative; }

// Moves to the start of line n by skipping n - 1 line ends. For "a\nbc\n", n = 2 starts at 2 and
// gives "bc"; n = 3 starts at 5, the size, and gives "".
std::string shipped_text(const std::string& file, int n) {
  const std::string s = read_file(source_path("default/home/txt/" + file));
  std::size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; ++i) {
    at = s.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= s.size()) return "";
  // On a last line without a line end, find returns npos and the oversized length is cut at the
  // end of the text.
  std::string line = s.substr(at, s.find('\n', at) - at);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& content) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string without_cr(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '\r') s += c;
  return s;
}

std::string scratch_install::default_environ_cfg() {
  return "[var]\n"
         "KVTLANG = en\n"
         "[path]\n"
         "ENV = $KVTHOME/config\n"
         "TXT = $KVTHOME/txt\n"
         "PROCDATA = $KVTHOME/proc\n"
         "EXE = $KVTHOME/exe\n";
}

scratch_dir::scratch_dir(const std::string& tag) : scratch_dir(tag, fs::temp_directory_path().string()) {}

scratch_dir::scratch_dir(const std::string& tag, const std::string& parent) {
  std::string base = parent + "/kvt-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> tmpl(base.begin(), base.end());
  tmpl.push_back('\0');
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  root_ = tmpl.data();
}

scratch_dir::~scratch_dir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!std::getenv("KVT_KEEP_SCRATCH")) fs::remove_all(root_, ec);
}

std::string scratch_dir::file(const std::string& relative, const std::string& content) const {
  std::string p = path(relative);
  write_file(p, content);
  return p;
}

scratch_install::scratch_install(const std::string& environ_cfg) {
  fs::create_directories(home() + "/config");
  fs::create_directories(home() + "/txt");
  fs::create_directories(procdata());
  fs::create_directories(exe());
  fs::create_directories(zone());
  fs::create_directories(tmp());
  fs::create_directories(work());
  write_file(home() + "/config/environ.cfg", environ_cfg);
  std::error_code ec;
  // With ec, a source directory that cannot be opened gives an empty loop instead of an exception.
  for (const auto& e : fs::directory_iterator(source_path("default/home/txt"), ec))
    if (e.is_regular_file()) fs::copy_file(e.path(), home() + "/txt/" + e.path().filename().string(), ec);
  // env_ starts empty, so nothing is inherited from the test process. The tmproot directory named
  // below is not created here, unlike tmp().
  env_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env_["KVTHOME"] = home();
  env_["KVTZONE"] = zone();
  env_["KVTTMPDIR"] = tmp();
  env_["KVTTMP"] = root() + "/tmproot";
}

void scratch_install::set_env(const std::string& name, const std::string& value) { env_[name] = value; }

void scratch_install::unset_env(const std::string& name) { env_.erase(name); }

run_result scratch_install::run(const std::string& program, const std::string& input,
                                const std::vector<std::string>& args) const {
  std::string prog = program.find('/') == std::string::npos ? program_path(program) : program;
  // The strings are all stored before pointers to them are taken, since growth of the vector could
  // move them; argstore follows the same order.
  std::vector<std::string> envs;
  for (const auto& [k, v] : env_) envs.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argstore{prog};
  argstore.insert(argstore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argstore) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec, so that runs started at once from several threads never
  // hold each other's pipes open.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  // The actions run in the child in the order added: the streams are duplicated before the pipe
  // ends are closed. The directory change also precedes the exec, so a relative program path is
  // resolved from work().
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  posix_spawn_file_actions_addchdir_np(&fa, work().c_str());
  pid_t pid;
  int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  run_result r;
  // posix_spawn returns the error number itself; exit_code keeps its initial -1.
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    r.err = "cannot start " + prog + ": " + std::strerror(rc);
    return r;
  }
  signal(SIGPIPE, SIG_IGN);
  if (!pump(in[1], input, out[0], err[0], r, time_limit_)) {
    ::kill(pid, SIGKILL);
    r.timed_out = true;
    ADD_FAILURE() << prog << " hung: killed after " << time_limit_ << " s";
  }
  // A killed child is still waited for, so that no zombie remains; its 137 is then replaced by -1.
  int code = wait_child(pid);
  r.exit_code = r.timed_out ? -1 : code;
  return r;
}

std::string scratch_install::procedure(const std::string& name, const std::string& text) const {
  std::string p = procdata() + "/" + name + ".prc";
  write_file(p, text);
  return p;
}

std::string scratch_install::program(const std::string& name, const std::string& script) const {
  std::string p = exe() + "/" + name;
  write_file(p, "#!/bin/sh\n" + script);
  ::chmod(p.c_str(), 0755);
  return p;
}

void scratch_install::enter() const {
  ::clearenv();
  for (const auto& [k, v] : env_) ::setenv(k.c_str(), v.c_str(), 1);
  // Aborts rather than let the test code run in the wrong directory.
  if (::chdir(work().c_str()) != 0) std::abort();
}

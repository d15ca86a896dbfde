#include "tests/support/link_fault.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/io_hooks.h"
#include "platform/process.h"

namespace {

struct cut_state {
  link_cut plan;
  std::string real_directory;  // the directory with its links resolved, as descriptors name it
  int64_t calls = 0;          // calls on the files: each one's serial number
  int64_t began_at = -1;      // the serial of the call that began the cut
  int64_t began_ms = 0;
  int failures = 0;
  std::map<int, int64_t> opened;  // descriptors opened through the seams, and their serial
};
cut_state cut;

bool within(const std::string& path, const std::string& d) {
  return !d.empty() && path.size() > d.size() && path.compare(0, d.size(), d) == 0 && path[d.size()] == '/';
}
bool under(const std::string& path) { return within(path, cut.plan.directory) || within(path, cut.real_directory); }

// The path an open descriptor names.
std::string path_of(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// A call on the files: true when the link is down for it. The cut begins
// at the first call that meets its condition.
bool down() {
  if (cut.plan.only_in != 0 && ::getpid() != cut.plan.only_in) return false;
  ++cut.calls;
  if (cut.began_at < 0) {
    const bool begins =
        cut.plan.marker.empty() ? cut.calls > cut.plan.after_calls : ::access(cut.plan.marker.c_str(), F_OK) == 0;
    if (!begins) return false;
    cut.began_at = cut.calls;
    cut.began_ms = plat_elapsed_ms();
  }
  return cut.plan.ms < 0 || plat_elapsed_ms() - cut.began_ms < cut.plan.ms;
}

// A call on descriptor fd fails: the link is down, or fd was opened before
// the cut.
bool fails_on(int fd) {
  const auto it = cut.opened.find(fd);
  if (it == cut.opened.end() && !under(path_of(fd))) return false;
  bool failed = down();
  if (it != cut.opened.end() && cut.began_at >= 0 && it->second < cut.began_at) failed = true;
  if (failed) {
    ++cut.failures;
    errno = EIO;
  }
  return failed;
}

bool fails_at(const char* path) {
  if (!under(path) || !down()) return false;
  ++cut.failures;
  errno = EIO;
  return true;
}

int cut_open(const char* path, int flags, mode_t mode) {
  if (fails_at(path)) return -1;
  const int fd = plat_io_system.open(path, flags, mode);
  if (fd >= 0 && under(path)) cut.opened[fd] = cut.calls;
  return fd;
}
ssize_t cut_read(int fd, void* buf, std::size_t n) { return fails_on(fd) ? -1 : plat_io_system.read(fd, buf, n); }
ssize_t cut_write(int fd, const void* buf, std::size_t n) {
  return fails_on(fd) ? -1 : plat_io_system.write(fd, buf, n);
}
ssize_t cut_pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  return fails_on(fd) ? -1 : plat_io_system.pwrite(fd, buf, n, offset);
}
int cut_close(int fd) {
  const bool failed = fails_on(fd);
  cut.opened.erase(fd);
  const int r = plat_io_system.close(fd);
  if (failed) {
    errno = EIO;
    return -1;
  }
  return r;
}
int cut_unlink(const char* path) { return fails_at(path) ? -1 : plat_io_system.unlink(path); }
int cut_rename(const char* from, const char* to) {
  return fails_at(from) || fails_at(to) ? -1 : plat_io_system.rename(from, to);
}

}  // namespace

void plat_link_cut(const link_cut& plan) {
  cut = cut_state{};
  cut.plan = plan;
  char real[PATH_MAX];
  if (::realpath(plan.directory.c_str(), real)) cut.real_directory = real;
  plat_io = plat_io_calls{cut_read, cut_write, cut_close, cut_unlink, cut_pwrite, cut_open, cut_rename};
}

int plat_link_cut_calls() { return static_cast<int>(cut.calls); }
int plat_link_cut_failures() { return cut.failures; }

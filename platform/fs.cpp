/*
 * Wraps POSIX file calls so that callers see 0, a descriptor, a count or -1 in place of the raw
 * results. Sequential reads, the write loop, plat_close, removal, renaming and exclusive creation
 * go through the replaceable table plat_io, while status, directory, lock and ordinary open calls
 * reach the system directly. Larger helpers are built from the small ones: a temporary file is
 * created exclusively, filled by the write loop and closed, and a whole-file read takes status and
 * content through one descriptor.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/io_hooks.h"
#include "platform/process.h"

namespace {
// open is declared variadic, so its address does not fit the table's pointer with a fixed mode
// argument; this wrapper has the matching type.
int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
}  // namespace

// The replaceable byte-level calls: the system's own until a test swaps one.
constexpr plat_io_calls plat_io_system = {::read, ::write, ::close, ::unlink, ::pwrite, system_open, ::rename};
plat_io_calls plat_io = plat_io_system;

namespace {

// Numbers the temporary files this process creates beside a path.
unsigned temporary_serial = 0;

void fill_status(const struct stat& s, file_status& st) {
  st.exists = true;
  st.is_directory = S_ISDIR(s.st_mode);
  st.is_regular = S_ISREG(s.st_mode);
  st.size = s.st_size;
  st.atime_sec = s.st_atim.tv_sec;
  st.atime_nsec = s.st_atim.tv_nsec;
  st.mtime_sec = s.st_mtim.tv_sec;
  st.mtime_nsec = s.st_mtim.tv_nsec;
  st.device = s.st_dev;
  st.inode = s.st_ino;
}
}  // namespace

int plat_stat(const char* path, file_status& st) {
  // Cleared before the call, so that a reused st keeps no values from an earlier file when the
  // call fails.
  st = file_status{};
  struct stat s;
  if (::stat(path, &s) != 0) return -1;
  fill_status(s, st);
  return 0;
}

int plat_fd_stat(int fd, file_status& st) {
  st = file_status{};
  struct stat s;
  if (::fstat(fd, &s) != 0) return -1;
  fill_status(s, st);
  return 0;
}

bool plat_exists(const char* path) {
  struct stat s;
  return ::stat(path, &s) == 0;
}

bool plat_is_directory(const char* path) {
  struct stat s;
  return ::stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

int plat_create_exclusive(const char* path) {
  int fd;
  do {
    // O_EXCL makes the test for an existing file and the creation one step; a taken name gives
    // EEXIST, on which plat_create_temporary_beside relies.
    fd = plat_io.open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Not retried on EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
int plat_close(int fd) { return plat_io.close(fd) == 0 ? 0 : -1; }

int plat_remove(const char* path) { return plat_io.unlink(path) == 0 ? 0 : -1; }

int plat_rename(const char* from, const char* to) { return plat_io.rename(from, to) == 0 ? 0 : -1; }

int plat_link(const char* from, const char* to) { return ::link(from, to) == 0 ? 0 : -1; }

int plat_make_directory(const char* path, bool private_dir) {
  return ::mkdir(path, private_dir ? 0700 : 0777) == 0 ? 0 : -1;
}

int plat_remove_directory(const char* path) { return ::rmdir(path) == 0 ? 0 : -1; }

int plat_make_temp_directory(std::string& path_template) {
  // mkdtemp edits its argument, so it gets a copy and the caller's template changes only on
  // success.
  std::string t = path_template;
  // The length is tested first because size() - 6 would wrap around for a shorter text.
  if (t.size() < 6 || t.compare(t.size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  if (!::mkdtemp(t.data())) return -1;  // mkdtemp creates with mode 0700
  path_template = t;
  return 0;
}

int plat_create_temporary_beside(const char* path, std::string& temporary) {
  const char* slash = std::strrchr(path, '/');
  // The slash is kept: "data/a.txt" gives "data/", and "a.txt" gives an empty prefix. Staying in
  // the same directory lets a later rename replace path without crossing file systems.
  std::string directory = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
  for (int attempt = 0; attempt < 1000; attempt++) {
    // The process id separates processes and the serial separates calls within one; it advances on
    // every attempt, so a taken name is not tried twice in a row.
    temporary = directory + ".kvt" + std::to_string(plat_process_id()) + "." + std::to_string(temporary_serial++) +
                ".tmp";
    int fd = plat_create_exclusive(temporary.c_str());
    if (fd >= 0) return fd;
    // Only a taken name is worth another attempt; a missing directory or a refusal would meet the
    // next name too.
    if (errno != EEXIST) break;
  }
  return -1;
}

int plat_write_temporary_beside(const char* path, const std::string& content, std::string& temporary) {
  int fd = plat_create_temporary_beside(path, temporary);
  if (fd < 0) return -1;
  bool ok = plat_write_all(fd, content.data(), content.size()) == 0;
  // The close stands first in the condition so that it also runs after a failed write.
  ok = plat_close(fd) == 0 && ok;
  if (!ok) {
    plat_remove(temporary.c_str());
    temporary.clear();
    return -1;
  }
  return 0;
}

int plat_set_times(const char* path, int64_t atime_sec, int64_t atime_nsec, int64_t mtime_sec,
                   int64_t mtime_nsec) {
  struct timespec t[2];
  t[0].tv_sec = atime_sec;
  t[0].tv_nsec = atime_nsec;
  t[1].tv_sec = mtime_sec;
  t[1].tv_nsec = mtime_nsec;
  return ::utimensat(AT_FDCWD, path, t, 0) == 0 ? 0 : -1;
}

int plat_list_directory(const char* path, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(path);
  if (!d) return -1;
  std::vector<std::string> others;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    others.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir promises no order. The two dot entries stay out of the sort because a name such as
  // "-x" would come before them in byte order.
  std::sort(others.begin(), others.end());
  names.reserve(others.size() + 2);
  names.emplace_back(".");
  names.emplace_back("..");
  for (auto& n : others) names.push_back(std::move(n));
  return 0;
}

int plat_current_directory(std::string& out) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) {
    out.clear();
    return -1;
  }
  out = buf;
  return 0;
}

int plat_change_directory(const char* path) { return ::chdir(path) == 0 ? 0 : -1; }

int plat_real_path(const char* path, std::string& out) {
  // With a null buffer realpath allocates the result, which is freed below once copied.
  char* r = ::realpath(path, nullptr);
  if (!r) {
    out.clear();
    return -1;
  }
  out = r;
  std::free(r);
  return 0;
}

int plat_lock_exclusive(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

int plat_unlock(int fd) { return ::flock(fd, LOCK_UN) == 0 ? 0 : -1; }

int plat_write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = plat_io.write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // After a short write the rest follows: of 10 bytes with 4 taken, p moves by 4 and 6 remain.
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int plat_open_read(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat s;
  // Linux lets a directory be opened for reading, and only the later read would fail.
  if (::fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int plat_open_write(const char* path, plat_write_how how) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == PLAT_WRITE_APPEND ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int64_t plat_read(int fd, void* buf, size_t n) {
  for (;;) {
    ssize_t r = plat_io.read(fd, buf, n);
    if (r >= 0) return static_cast<int64_t>(r);
    if (errno != EINTR) return -1;
  }
}

bool plat_error_may_pass(int error) {
  switch (error) {
    case EIO: case EINTR: case EAGAIN: case ESTALE: case ETIMEDOUT: case ENOTCONN: case ECONNRESET:
    case ECONNABORTED: case ENETDOWN: case ENETUNREACH: case EHOSTDOWN: case EHOSTUNREACH: case ENOLINK:
    case ECOMM:
      return true;
    default:
      return false;
  }
}

int plat_read_head(const char* path, size_t max, std::string& bytes, file_status* st) {
  bytes.clear();
  if (st) *st = file_status{};
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  bool ok = true;
  if (st) {
    ok = plat_fd_stat(fd, *st) == 0;
    if (ok && st->is_directory) {
      ok = false;
      errno = EISDIR;
    }
  }
  bytes.resize(max);
  size_t n = 0;
  while (ok && n < max) {
    const size_t want = max - n;
    ssize_t r = ::pread(fd, bytes.data() + n, want, static_cast<off_t>(n));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    n += static_cast<size_t>(r);
    // With max 4096 and a 100-byte file the first read returns 100 and ends the loop, saving a
    // second read that would return 0.
    if (static_cast<size_t>(r) < want) break;
  }
  // Cuts the buffer from max to the bytes read, or to nothing after an error.
  bytes.resize(ok ? n : 0);
  const int e = errno;
  plat_close(fd);
  errno = e;
  return ok ? 0 : -1;
}

int plat_read_whole_file(const char* path, std::string& bytes, file_status& st) {
  bytes.clear();
  int fd = plat_open_read(path);
  if (fd < 0) return -1;
  bool ok = plat_fd_stat(fd, st) == 0;
  // The size only reserves memory; the loop reads until the end, so a file that grows or reports
  // size 0 is still read whole.
  if (ok && st.size > 0) bytes.reserve(static_cast<size_t>(st.size));
  char buf[65536];
  while (ok) {
    int64_t r = plat_read(fd, buf, sizeof buf);
    if (r < 0) ok = false;
    if (r <= 0) break;
    bytes.append(buf, static_cast<size_t>(r));
  }
  plat_close(fd);
  if (!ok) bytes.clear();
  return ok ? 0 : -1;
}

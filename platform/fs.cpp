#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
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

int plat_open_read(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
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
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int plat_close(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int plat_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

int plat_rename(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : -1; }

int plat_make_directory(const char* path, bool private_dir) {
  return ::mkdir(path, private_dir ? 0700 : 0777) == 0 ? 0 : -1;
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
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

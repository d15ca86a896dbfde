// File system services: status, exclusive creation, deletion, renaming,
// directories and file times. Paths are Linux paths ('/' separates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct file_status {
  bool exists = false;
  bool is_directory = false;
  bool is_regular = false;
  int64_t size = 0;
  int64_t atime_sec = 0, atime_nsec = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  uint64_t device = 0, inode = 0;
};

// 0 and the status of path (links followed); -1 when it cannot be had
// (errno tells why; st.exists stays false).
int plat_stat(const char* path, file_status& st);
// The same for an open descriptor.
int plat_fd_stat(int fd, file_status& st);
bool plat_exists(const char* path);
bool plat_is_directory(const char* path);

// Creates path exclusively (it must not exist), read and write, mode 0666
// under the umask. The open descriptor, or -1 (errno kept).
int plat_create_exclusive(const char* path);
int plat_close(int fd);
// Opens path for reading only (not inherited by programs started later).
// The descriptor, or -1 (errno kept).
int plat_open_read(const char* path);

// 0 or -1 (errno kept).
int plat_remove(const char* path);
int plat_rename(const char* from, const char* to);
// mode 0777 under the umask; private directories use 0700.
int plat_make_directory(const char* path, bool private_dir = false);
// Sets both times of path at full precision.
int plat_set_times(const char* path, int64_t atime_sec, int64_t atime_nsec, int64_t mtime_sec,
                   int64_t mtime_nsec);

// The entries of a directory in a fixed order: "." and ".." first, then every
// other name in byte order. 0, or -1 when the directory cannot be listed.
int plat_list_directory(const char* path, std::vector<std::string>& names);

// The current working directory; 0 or -1.
int plat_current_directory(std::string& out);

// An exclusive advisory lock on an open descriptor (flock); blocks until it
// is had. 0 or -1.
int plat_lock_exclusive(int fd);
int plat_unlock(int fd);

// Writes all n bytes to fd (retrying short writes); 0, or -1 (errno kept).
int plat_write_all(int fd, const void* data, size_t n);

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
// Opens path for reading only (not inherited by programs started later);
// a directory is refused (EISDIR). The descriptor, or -1 (errno kept).
int plat_open_read(const char* path);

// 0 or -1 (errno kept).
int plat_remove(const char* path);
int plat_rename(const char* from, const char* to);
// A second name for an existing file (a hard link); to must not exist
// (EEXIST). 0 or -1 (errno kept).
int plat_link(const char* from, const char* to);
// mode 0777 under the umask; private directories use 0700.
int plat_make_directory(const char* path, bool private_dir = false);
// Removes an empty directory; 0 or -1.
int plat_remove_directory(const char* path);
// Makes a new private directory (mode 0700) atomically from a template
// whose last six characters are "XXXXXX", which are replaced in the
// template by the name chosen; 0, or -1 (errno kept).
int plat_make_temp_directory(std::string& path_template);
// Creates a new file with a unique name in the directory of path (the
// current directory when path has no '/'), exclusively, for writing. The
// descriptor, with the file's path in temporary, or -1 (errno kept; the
// last name tried in temporary).
int plat_create_temporary_beside(const char* path, std::string& temporary);
// Writes content into a new file created by plat_create_temporary_beside,
// every write and the close checked: 0 with the file's path in temporary
// (the caller renames it into place), or -1 with nothing left behind.
int plat_write_temporary_beside(const char* path, const std::string& content, std::string& temporary);
// Sets both times of path at full precision.
int plat_set_times(const char* path, int64_t atime_sec, int64_t atime_nsec, int64_t mtime_sec,
                   int64_t mtime_nsec);

// The entries of a directory in a fixed order: "." and ".." first, then every
// other name in byte order. 0, or -1 when the directory cannot be listed.
int plat_list_directory(const char* path, std::vector<std::string>& names);

// The current working directory; 0 or -1.
int plat_current_directory(std::string& out);
// Changes the current working directory; 0 or -1.
int plat_change_directory(const char* path);
// The absolute path of an existing file or directory, links and "." and
// ".." components resolved; 0 or -1.
int plat_real_path(const char* path, std::string& out);

// An exclusive advisory lock on an open descriptor (flock); blocks until it
// is had. 0 or -1.
int plat_lock_exclusive(int fd);
int plat_unlock(int fd);

// Writes all n bytes to fd (retrying short writes); 0, or -1 (errno kept).
int plat_write_all(int fd, const void* data, size_t n);

// Opens path for writing: a missing file is created (mode 0666 under the
// umask), an existing one truncated or appended to. The descriptor, or -1.
enum plat_write_how : int { PLAT_WRITE_TRUNCATE, PLAT_WRITE_APPEND };
int plat_open_write(const char* path, plat_write_how how);
// Up to n bytes from the descriptor's position: the count, 0 at the end of
// the file, -1 on error (retried on EINTR).
int64_t plat_read(int fd, void* buf, size_t n);
// Opens path for reading (never waiting, as on a FIFO) and reads up to max
// bytes from its start into bytes: one read that returns fewer bytes than
// asked ends it (as at the end of a small file). With st, the file's status
// is read through the same descriptor first. 0, or -1 (errno kept; EISDIR
// for a directory, with its status in st when given).
int plat_read_head(const char* path, size_t max, std::string& bytes, file_status* st);
// True for an error of a file call that may clear by itself: an I/O
// error, an interrupted call, or a network file system's lost, stale or
// timed-out connection (EIO, EINTR, EAGAIN, ESTALE, ETIMEDOUT, ENOTCONN,
// ECONNRESET, ECONNABORTED, ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH,
// ENOLINK, ECOMM). False for a refusal that stays: a missing file, a
// permission, a full file system, a file too large, a name too long.
bool plat_error_may_pass(int error);
// Opens path once, reads its status through that descriptor and then the
// whole file; 0, or -1 when it cannot be opened or read (also for a
// directory).
int plat_read_whole_file(const char* path, std::string& bytes, file_status& st);

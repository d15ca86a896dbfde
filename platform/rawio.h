// Raw file descriptors for buffered record I/O: open, positioned reads and
// writes, size, truncation. Every function retries on EINTR and keeps errno
// on failure. Positioned writes and closes go through the calls of
// platform/io_hooks.h, so that tests can make them fail.
#pragma once

#include <cstddef>
#include <cstdint>

enum plat_open_how : int {
  PLAT_OPEN_EXISTING,  // the file must exist
  PLAT_OPEN_CREATE,    // created when missing
  PLAT_OPEN_NEW,       // created; it must not exist
};

// Opens path for reading and writing (reading only when writing is not
// permitted: writable is then false). The descriptor, or -1.
int plat_fd_open(const char* path, plat_open_how how, bool& writable);
int plat_fd_close(int fd);
// Reads up to n bytes at offset; the count read (0 at end of file) or -1.
std::int64_t plat_fd_pread(int fd, void* buf, std::size_t n, std::int64_t offset);
// Writes all n bytes at offset; 0 or -1.
int plat_fd_pwrite_all(int fd, const void* buf, std::size_t n, std::int64_t offset);
// The file's size, or -1.
std::int64_t plat_fd_size(int fd);
// Cuts (or extends with zeros) the file to size; 0 or -1.
int plat_fd_truncate(int fd, std::int64_t size);

// The byte-level calls behind the platform's descriptor reads and writes
// (plain and positioned), closes, file removals, exclusive creations,
// renames, and the opens, reads, writes and closes of the byte streams
// (file_io.h, the record files) opened while any of the open, read, write
// or close calls is replaced. They start as the system calls; tests
// replace them to inject read errors, short writes, a file system that
// fills up, failed closes, a deletion that must never reach the file
// system, or an open, creation, write or rename that meets what a network
// file system answers.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct plat_io_calls {
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  // The open of plat_create_exclusive (flags hold O_CREAT | O_EXCL) and of
  // plat_stream_open.
  int (*open)(const char* path, int flags, mode_t mode);
  int (*rename)(const char* from, const char* to);
};

extern plat_io_calls plat_io;

// The system calls themselves, for a replacement that fails only sometimes.
extern const plat_io_calls plat_io_system;

// The byte-level calls behind the platform's descriptor reads and writes
// (plain and positioned), closes and file removals. They start as the
// system calls; tests replace them to inject read errors, short writes, a
// file system that fills up, failed closes or a deletion that must never
// reach the file system.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct plat_io_calls {
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
};

extern plat_io_calls plat_io;

// The system calls themselves, for a replacement that fails only sometimes.
extern const plat_io_calls plat_io_system;

/*
 * Does positioned I/O on plain descriptors. Reads and writes carry their own offset, so the
 * descriptor's file position is neither used nor moved, and callers need no seek between them.
 * Writes and closes go through plat_io, reads straight to the system.
 */
#include "platform/rawio.h"

#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io_hooks.h"

int plat_fd_open(const char* path, plat_open_how how, bool& writable) {
  int flags = O_CLOEXEC;
  if (how == PLAT_OPEN_CREATE) flags |= O_CREAT;
  if (how == PLAT_OPEN_NEW) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    fd = ::open(path, flags | O_RDWR, 0666);
  } while (fd < 0 && errno == EINTR);
  // Settled before the read-only attempt below, so a descriptor had that way is reported as not
  // writable.
  writable = fd >= 0;
  // A directory never opens for writing (EISDIR); the read-only open that
  // follows a refused write access refuses it too.
  if (fd < 0 && (errno == EACCES || errno == EROFS) && how == PLAT_OPEN_EXISTING) fd = plat_open_read(path);
  return fd;
}

int plat_fd_close(int fd) { return plat_io.close(fd) == 0 ? 0 : -1; }

std::int64_t plat_fd_pread(int fd, void* buf, std::size_t n, std::int64_t offset) {
  ssize_t r;
  do {
    r = ::pread(fd, buf, n, offset);
  } while (r < 0 && errno == EINTR);
  return r;
}

int plat_fd_pwrite_all(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = plat_io.pwrite(fd, p, n, offset);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    // Pointer, count and offset move together: after 3 of 10 bytes at offset 100, the next call
    // writes 7 bytes at 103.
    offset += r;
  }
  return 0;
}

std::int64_t plat_fd_size(int fd) {
  struct stat s;
  if (::fstat(fd, &s) != 0) return -1;
  return s.st_size;
}

int plat_fd_truncate(int fd, std::int64_t size) {
  int r;
  do {
    r = ::ftruncate(fd, size);
  } while (r < 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

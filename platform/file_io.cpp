#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/io_hooks.h"

// A stream is a C stream over a descriptor. While a test has replaced any
// of the byte calls of io_hooks.h, a stream opened then goes through them
// (a C stream over those calls), so that a record file's open, reads,
// writes and close fail as a full or failing file system makes them fail;
// otherwise it is the C library's own file stream, which keeps its buffer
// across seeks within it.
struct plat_stream {
  std::FILE* f;
  int fd;
};

namespace {

bool calls_replaced() {
  return plat_io.open != plat_io_system.open || plat_io.read != plat_io_system.read ||
         plat_io.write != plat_io_system.write || plat_io.close != plat_io_system.close;
}

int descriptor_of(void* cookie) { return static_cast<plat_stream*>(cookie)->fd; }

ssize_t stream_read(void* cookie, char* buf, size_t n) {
  ssize_t r;
  do {
    r = plat_io.read(descriptor_of(cookie), buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

// All of buf, or 0 with errno set: the C stream then marks its error.
ssize_t stream_write(void* cookie, const char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = plat_io.write(descriptor_of(cookie), buf + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(n);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  const off64_t r = ::lseek64(descriptor_of(cookie), *offset, whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}

int stream_close(void* cookie) { return plat_io.close(descriptor_of(cookie)) == 0 ? 0 : -1; }

// The open flags of a C stream mode ("rb", "r+b", "w+b", "w+bx"); -1 for
// another mode.
int open_flags(const char* mode) {
  int flags;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    default: return -1;
  }
  const bool update = std::strchr(mode, '+') != nullptr;
  flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  return flags;
}

}  // namespace

plat_stream* plat_stream_open(const char* path, const char* mode) {
  const bool seams = calls_replaced();
  std::FILE* f = nullptr;
  int fd = -1;
  if (!seams) {
    f = std::fopen(path, mode);
    if (!f) return nullptr;
    fd = fileno(f);
  } else {
    const int flags = open_flags(mode);
    if (flags < 0) {
      errno = EINVAL;
      return nullptr;
    }
    do {
      fd = plat_io.open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
  }
  // A directory opens for reading on Linux but is no file to read.
  struct stat st;
  int error = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : 0;
  plat_stream* s = error ? nullptr : new (std::nothrow) plat_stream{f, fd};
  if (!error && !s) error = ENOMEM;
  if (s && seams) {
    s->f = ::fopencookie(s, mode, cookie_io_functions_t{stream_read, stream_write, stream_seek, stream_close});
    if (!s->f) error = errno ? errno : ENOMEM;
  }
  if (error) {
    if (f)
      std::fclose(f);
    else
      plat_io.close(fd);
    delete s;
    errno = error;
    return nullptr;
  }
  return s;
}

int plat_stream_close(plat_stream* s) {
  if (!s) return -1;
  // The handle is gone even when the result is -1, so a failed close must not be repeated.
  int r = std::fclose(s->f);
  delete s;
  return r == 0 ? 0 : -1;
}

std::size_t plat_stream_read(plat_stream* s, void* into, std::size_t n) {
  if (n == 0) return 0;
  return std::fread(into, 1, n, s->f);
}

std::size_t plat_stream_write(plat_stream* s, const void* from, std::size_t n) {
  if (n == 0) return 0;
  return std::fwrite(from, 1, n, s->f);
}

int plat_stream_seek(plat_stream* s, int64_t offset) {
  if (offset < 0) return -1;
  return fseeko(s->f, static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}

int plat_stream_flush(plat_stream* s) { return std::fflush(s->f) == 0 ? 0 : -1; }

int64_t plat_stream_size(plat_stream* s) {
  if (std::fflush(s->f) != 0) return -1;
  struct stat st;
  if (::fstat(s->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

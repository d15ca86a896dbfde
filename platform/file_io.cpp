/*
 * Builds byte streams on C stdio, each handle owning one FILE from open to close. Data passes
 * through the stdio buffer, so the size is taken only after a flush, and a failed write may show
 * up as late as the flush or the close.
 */
#include "platform/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <new>

struct plat_stream {
  std::FILE* f;
};

plat_stream* plat_stream_open(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path, mode);
  if (!f) return nullptr;
  // A directory opens for reading on Linux but is no file to read.
  struct stat st;
  if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  // Without a handle nobody could close the FILE later, so it is closed here.
  plat_stream* s = new (std::nothrow) plat_stream{f};
  if (!s) std::fclose(f);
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
  if (::fstat(fileno(s->f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

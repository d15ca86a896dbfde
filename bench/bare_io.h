// What the two floor programs (bare_scanner, bare_writer) share: whole
// writes to a descriptor and the opening of their two files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

inline bool bare_write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// The input for reading and the output made anew; false (after a message)
// when either cannot be opened.
inline bool bare_open(const char* program, const char* input, const char* output, int& in, int& out) {
  in = ::open(input, O_RDONLY);
  out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in >= 0 && out >= 0) return true;
  std::fprintf(stderr, "%s: cannot open the files\n", program);
  return false;
}

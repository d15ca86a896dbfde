// bare_writer: the floor for step 3 of the VDA-FS import. Reads the 8-byte
// values of a file (data.vda) and writes each as %26.18E text
// (std::to_chars, scientific, 18 digits after the point, right-justified in
// 26 columns), three to a line, through one buffer of 1 MB.
//   bare_writer DATA OUTPUT
// Prints the number of values written.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bare_io.h"

constexpr std::size_t BUFFER = 1 << 20;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_writer DATA OUTPUT\n");
    return 2;
  }
  int in = -1, out = -1;
  if (!bare_open("bare_writer", argv[1], argv[2], in, out)) return 1;
  std::vector<char> ibuf(BUFFER), obuf(BUFFER);
  std::size_t filled = 0;
  long values = 0;
  int column = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, ibuf.data(), BUFFER);
    if (n < 0) return 1;
    if (n == 0) break;
    for (std::size_t k = 0; k + 8 <= static_cast<std::size_t>(n); k += 8) {
      double v;
      std::memcpy(&v, ibuf.data() + k, 8);
      if (filled + 64 > BUFFER) {
        ok = ok && bare_write_all(out, obuf.data(), filled);
        filled = 0;
      }
      char text[40];
      const char* e = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 18).ptr;
      const std::size_t len = static_cast<std::size_t>(e - text);
      char* o = obuf.data() + filled;
      if (len < 26) {
        std::memset(o, ' ', 26 - len);
        o += 26 - len;
      }
      std::memcpy(o, text, len);
      o += len;
      if (++column == 3) {
        *o++ = '\r';
        *o++ = '\n';
        column = 0;
      }
      filled = static_cast<std::size_t>(o - obuf.data());
      ++values;
    }
  }
  if (column) {
    obuf[filled++] = '\r';
    obuf[filled++] = '\n';
  }
  ok = ok && bare_write_all(out, obuf.data(), filled);
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) {
    std::fprintf(stderr, "bare_writer: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%ld values\n", values);
  return 0;
}

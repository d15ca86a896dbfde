// bare_scanner: the floor for step 2 of the VDA-FS import. Reads a file,
// cuts each line to 72 columns, splits it at commas, converts each piece
// that begins with a number (after blanks) with std::from_chars and writes
// each value as an 8-byte record, through buffers of 1 MB.
//   bare_scanner INPUT OUTPUT
// Prints the number of values written.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bare_io.h"

constexpr std::size_t BUFFER = 1 << 20;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_scanner INPUT OUTPUT\n");
    return 2;
  }
  int in = -1, out = -1;
  if (!bare_open("bare_scanner", argv[1], argv[2], in, out)) return 1;
  std::vector<char> buf(BUFFER + 1), obuf(BUFFER);
  std::size_t have = 0, filled = 0;
  long values = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf.data() + have, BUFFER - have);
    if (n < 0) return 1;
    have += static_cast<std::size_t>(n);
    const bool last = n == 0;
    const char* p = buf.data();
    const char* end = buf.data() + have;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!lf && !(last && p < end)) break;
      const char* line_end = lf ? lf : end;
      if (line_end > p && line_end[-1] == '\r') --line_end;
      if (line_end - p > 72) line_end = p + 72;
      for (const char* s = p; s < line_end;) {
        const char* c = static_cast<const char*>(std::memchr(s, ',', static_cast<std::size_t>(line_end - s)));
        const char* e = c ? c : line_end;
        const char* q = s;
        while (q < e && *q == ' ') ++q;
        double v;
        if (std::from_chars(q, e, v).ec == std::errc()) {
          std::memcpy(obuf.data() + filled, &v, 8);
          filled += 8;
          ++values;
          if (filled == BUFFER) {
            ok = ok && bare_write_all(out, obuf.data(), filled);
            filled = 0;
          }
        }
        s = c ? c + 1 : line_end;
      }
      p = lf ? lf + 1 : end;
    }
    have = static_cast<std::size_t>(end - p);
    std::memmove(buf.data(), p, have);
    if (last) break;
    if (have == BUFFER) have = 0;  // a line longer than the buffer: its start is dropped
  }
  ok = ok && bare_write_all(out, obuf.data(), filled);
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) {
    std::fprintf(stderr, "bare_scanner: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%ld values\n", values);
  return 0;
}

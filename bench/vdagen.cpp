// vdagen: writes a deterministic VDA-FS file of about the given size.
//   vdagen MEGABYTES OUTPUT [--crlf]
// Prints the numbers of SURF, CONS and FACE entities written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/vdagen.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vdagen MEGABYTES OUTPUT [--crlf]\n");
    return 2;
  }
  const double mb = std::atof(argv[1]);
  const bool crlf = argc > 3 && std::strcmp(argv[3], "--crlf") == 0;
  if (mb <= 0) {
    std::fprintf(stderr, "vdagen: bad size %s\n", argv[1]);
    return 2;
  }
  vdagen::counts c;
  const std::string text = vdagen::generate(static_cast<std::size_t>(mb * 1e6), crlf, 20261221, &c);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "vdagen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu bytes, %ld SURF, %ld CONS, %ld FACE\n", text.size(), c.surf, c.cons, c.face);
  return 0;
}

/*
 * Reads lines from descriptor 0 through plat_io and clears the terminal with escape codes.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/io_hooks.h"

int plat_read_input_line(std::string& line) {
  line.clear();
  std::fflush(stdout);
  std::fflush(stderr);
  bool any = false;
  for (;;) {
    char c;
    ssize_t r = plat_io.read(0, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  // At most one CR goes: "ab\r\r\n" gives "ab\r", and a bare CR LF gives an empty line with result
  // 0.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any ? 0 : -1;
}

void plat_clear_screen() {
  if (::isatty(1) != 1) return;
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

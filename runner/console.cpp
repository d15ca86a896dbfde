/*
 * Prompts on standard output and reduces the typed line to one character, which the optional pause
 * discards.
 */
#include "runner/console.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "runner/paths.h"

int ask_user(char& answer) {
  std::fputs("<...> ", stdout);
  std::string line;
  plat_read_input_line(line);
  // Only the end of the line counts: "yes" becomes 'S'.
  answer = line.empty() ? 'A' : line.back();
  if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - 'a' + 'A');
  return 0;
}

int pause_if_requested() {
  if (env_value("KVTPAUSE")) {
    char answer;
    ask_user(answer);
  }
  return 0;
}

// Helpers of the front-end tests: the texts of the shipped text file, the
// console as step 1 shows it, and runs of step 1 in a scratch installation.
#pragma once

#include <string>

#include "tests/support/scratch.h"

// Text n of the shipped textg.en at its trimmed length.
inline std::string textg(int n) { return shipped_text("textg.en", n); }

// Console bytes. Each record starts a new line except the first one of the
// program and one that follows a prompt (the answer's line end is the
// terminal's); the first character of a record is not shown.
// What the console shows up to and including the first prompt.
inline std::string console_start() {
  return " \n \n" + textg(157) + "\n" + textg(158) + "\n \n \n" + textg(159) + " ";
}
inline std::string prompt(int n) { return textg(n) + " "; }
inline std::string new_line_prompt(int n) { return "\n" + textg(n) + " "; }

// The stop message.
inline const std::string STOP_TEXT = "Stop - Program terminated.\n";

// Records of a text file written by the record I/O facility.
inline std::string crlf_records(std::initializer_list<std::string> records) {
  std::string s;
  for (const auto& r : records) s += r + "\r\n";
  return s;
}

// Runs step 1 with the answers on standard input.
inline run_result step1(const scratch_install& inst, const std::string& input) {
  return inst.run("kvtvdamn", input);
}

// Records a text file holds (line ends CR LF or LF).
inline int record_count(const std::string& s) {
  int n = 0;
  for (char c : s)
    if (c == '\n') ++n;
  if (!s.empty() && s.back() != '\n') ++n;
  return n;
}

// Arbitrary bytes as a timing file for the profile summary.
//
// The block appended to the profile file is the one shown: an empty line,
// the first line of the input whole, then one line per name in the fixed
// form, never a share or a time that is not a number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/env.h"
#include "platform/fs.h"
#include "runner/profile.h"

namespace {
const char* const PROFILE = "./kvtprof.clk";

std::string read_all(const char* path) {
  std::string bytes;
  file_status st;
  if (plat_read_whole_file(path, bytes, st) != 0) std::abort();
  return bytes;
}

// "***  %6.2f %%  %8.1f s %5d call%c <" and the name and ">"; a name holds
// no blank, so the first " <" ends the numbers.
bool profile_line(const std::string& line) {
  std::size_t name = line.find(" <");
  if (name == std::string::npos || line.compare(0, 5, "***  ") != 0 || line.back() != '>') return false;
  std::string numbers = line.substr(0, name);
  if (numbers.find(" %  ") == std::string::npos || numbers.find(" s ") == std::string::npos ||
      numbers.find(" call") == std::string::npos)
    return false;
  return numbers.find("nan") == std::string::npos && numbers.find("inf") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat_setenv("KVTZONE", ".");
  // The block is checked in the file; the console copy is not needed.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  plat_remove(PROFILE);
  prof_summary_of(text);
  std::string block = read_all(PROFILE);
  std::size_t eol = text.find('\n');
  std::string header = "\n" + text.substr(0, eol == std::string::npos ? text.size() : eol + 1);
  if (block.compare(0, header.size(), header) != 0) std::abort();
  std::size_t at = header.size();
  while (at < block.size()) {
    std::size_t end = block.find('\n', at);
    if (end == std::string::npos || !profile_line(block.substr(at, end - at))) std::abort();
    at = end + 1;
  }
  return 0;
}

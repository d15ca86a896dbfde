// Huge inputs for the memory tests of the import programs: files of hundreds
// of megabytes written in pieces (never held in memory), and runs of a
// program under an address-space limit. The limit cannot be used under
// AddressSanitizer, which reserves far more address space: those tests are
// skipped there.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/scratch.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_TEST_ASAN 1
#endif
#endif

namespace big_input {

inline constexpr bool address_sanitizer =
#ifdef KVT_TEST_ASAN
    true;
#else
    false;
#endif

// Writes head, then piece repeated until the file holds `bytes` bytes
// (whole pieces), then tail.
inline void write(const std::string& path, const std::string& head, const std::string& piece, std::size_t bytes,
                  const std::string& tail) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += piece;
  std::size_t left = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
  left -= left % piece.size();
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  while (ok && left > 0) {
    const std::size_t n = left < chunk.size() ? left : chunk.size();
    ok = std::fwrite(chunk.data(), 1, n, f) == n;
    left -= n;
  }
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  ok = std::fclose(f) == 0 && ok;
  ASSERT_TRUE(ok) << path;
}

// Runs the program in the installation with at most 1 GB of address space,
// standard input from the file (none when empty).
inline run_result run_limited(const scratch_install& s, const std::string& program, const std::string& input_file = "") {
  const std::string redirect = input_file.empty() ? "" : " < \"$1\"";
  return s.run("/bin/bash", "",
               {"-c", "ulimit -v 1048576 && exec \"$0\"" + redirect, program_path(program), input_file});
}

}  // namespace big_input

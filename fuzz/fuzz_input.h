// The fuzzer's input written to a scratch file, for targets that open it
// as a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the bytes to path; false when the file cannot be written.
inline bool write_fuzz_input(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

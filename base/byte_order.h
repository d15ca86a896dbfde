// Fixed-width little-endian numbers in byte buffers, whatever the byte order
// of the machine: the layout of native record files, of the VDA work file
// data.vda and of the record I/O facility's framed lengths. The buffers need
// no alignment. byte_swap turns a value read little-endian into the value of
// the same bytes read big-endian (a foreign record file).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint16_t byte_swap16(std::uint16_t v) { return static_cast<std::uint16_t>(v >> 8 | v << 8); }
inline std::uint32_t byte_swap32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t byte_swap64(std::uint64_t v) { return __builtin_bswap64(v); }

inline std::uint16_t le_load16(const void* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : byte_swap16(v);
}
inline std::uint32_t le_load32(const void* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : byte_swap32(v);
}
inline std::uint64_t le_load64(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : byte_swap64(v);
}

inline void le_store16(void* p, std::uint16_t v) {
  if constexpr (std::endian::native != std::endian::little) v = byte_swap16(v);
  std::memcpy(p, &v, sizeof v);
}
inline void le_store32(void* p, std::uint32_t v) {
  if constexpr (std::endian::native != std::endian::little) v = byte_swap32(v);
  std::memcpy(p, &v, sizeof v);
}
inline void le_store64(void* p, std::uint64_t v) {
  if constexpr (std::endian::native != std::endian::little) v = byte_swap64(v);
  std::memcpy(p, &v, sizeof v);
}

// IEEE doubles, 8 bytes little-endian.
inline double le_load_f64(const void* p) { return std::bit_cast<double>(le_load64(p)); }
inline void le_store_f64(void* p, double d) { le_store64(p, std::bit_cast<std::uint64_t>(d)); }

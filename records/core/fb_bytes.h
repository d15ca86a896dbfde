// Fixed-width numbers in a record file's byte order: little-endian for a
// native file, big-endian for a foreign one.
#pragma once

#include <bit>
#include <cstdint>

#include "base/byte_order.h"

// The bytes are taken as little-endian and then swapped for a foreign file: 01 02 reads as 513
// natively and as 258 when foreign.
inline uint16_t fb_load16(const unsigned char* p, bool foreign) {
  const uint16_t v = le_load16(p);
  return foreign ? byte_swap16(v) : v;
}
inline uint32_t fb_load32(const unsigned char* p, bool foreign) {
  const uint32_t v = le_load32(p);
  return foreign ? byte_swap32(v) : v;
}
inline uint64_t fb_load64(const unsigned char* p, bool foreign) {
  const uint64_t v = le_load64(p);
  return foreign ? byte_swap64(v) : v;
}
// The stores mirror the loads, so a value stored and loaded with the same flag comes back
// unchanged.
inline void fb_store16(unsigned char* p, uint16_t v, bool foreign) { le_store16(p, foreign ? byte_swap16(v) : v); }
inline void fb_store32(unsigned char* p, uint32_t v, bool foreign) { le_store32(p, foreign ? byte_swap32(v) : v); }
inline void fb_store64(unsigned char* p, uint64_t v, bool foreign) { le_store64(p, foreign ? byte_swap64(v) : v); }
// The cast restores the sign: 0xFFFE becomes -2. fb_begin_record relies on this to see a negative
// record length.
inline int16_t fb_i16(const unsigned char* p, bool foreign) { return static_cast<int16_t>(fb_load16(p, foreign)); }
inline int32_t fb_i32(const unsigned char* p, bool foreign) { return static_cast<int32_t>(fb_load32(p, foreign)); }
// Swapping is done on the integer pattern and the cast to a float comes last, so a reversed
// pattern is not handled as a float.
inline float fb_f32(const unsigned char* p, bool foreign) { return std::bit_cast<float>(fb_load32(p, foreign)); }
inline double fb_f64(const unsigned char* p, bool foreign) { return std::bit_cast<double>(fb_load64(p, foreign)); }
inline void fb_put_f32(unsigned char* p, float f, bool foreign) {
  fb_store32(p, std::bit_cast<uint32_t>(f), foreign);
}
inline void fb_put_f64(unsigned char* p, double d, bool foreign) {
  fb_store64(p, std::bit_cast<uint64_t>(d), foreign);
}

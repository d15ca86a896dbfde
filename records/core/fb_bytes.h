// Fixed-width numbers in a record file's byte order: little-endian for a
// native file, big-endian for a foreign one.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t fb_load16(const unsigned char* p, bool foreign) {
  return foreign ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t fb_load32(const unsigned char* p, bool foreign) {
  if (foreign) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint64_t fb_load64(const unsigned char* p, bool foreign) {
  uint64_t lo = fb_load32(foreign ? p + 4 : p, foreign), hi = fb_load32(foreign ? p : p + 4, foreign);
  return hi << 32 | lo;
}
inline void fb_store16(unsigned char* p, uint16_t v, bool foreign) {
  unsigned char a = static_cast<unsigned char>(v), b = static_cast<unsigned char>(v >> 8);
  p[0] = foreign ? b : a;
  p[1] = foreign ? a : b;
}
inline void fb_store32(unsigned char* p, uint32_t v, bool foreign) {
  for (int i = 0; i < 4; ++i) p[foreign ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void fb_store64(unsigned char* p, uint64_t v, bool foreign) {
  for (int i = 0; i < 8; ++i) p[foreign ? 7 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}
inline int16_t fb_i16(const unsigned char* p, bool foreign) { return static_cast<int16_t>(fb_load16(p, foreign)); }
inline int32_t fb_i32(const unsigned char* p, bool foreign) { return static_cast<int32_t>(fb_load32(p, foreign)); }
inline float fb_f32(const unsigned char* p, bool foreign) {
  uint32_t u = fb_load32(p, foreign);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double fb_f64(const unsigned char* p, bool foreign) {
  uint64_t u = fb_load64(p, foreign);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline void fb_put_f32(unsigned char* p, float f, bool foreign) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  fb_store32(p, u, foreign);
}
inline void fb_put_f64(unsigned char* p, double d, bool foreign) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  fb_store64(p, u, foreign);
}

// Builds record-file bytes field by field in either byte order, for tests
// that check or forge files independently of the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Appends numbers, raw bytes and NUL-terminated text to one growing string; each append returns
// the builder, so a file can be written as one chain. The functions below use it for a 160-byte
// header and for single records, which tests join with + into a whole file. The last four
// functions read numbers back from such a string at a byte offset, which must lie far enough
// before its end.
struct rec_bytes {
  bool big = false;  // foreign (big-endian) order
  std::string b;

  rec_bytes& i16(int v) {
    uint16_t u = static_cast<uint16_t>(v);
    char x[2] = {static_cast<char>(big ? u >> 8 : u & 0xff), static_cast<char>(big ? u & 0xff : u >> 8)};
    b.append(x, 2);
    return *this;
  }
  rec_bytes& i32(int64_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // 0x01020304 goes out as 04 03 02 01, or as 01 02 03 04 when big.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(u >> (8 * (big ? 3 - i : i))));
    return *this;
  }
  rec_bytes& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return i32(u);
  }
  rec_bytes& f64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>(u >> (8 * (big ? 7 - i : i))));
    return *this;
  }
  rec_bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  rec_bytes& byte(int v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  rec_bytes& text0(const std::string& s) {
    b += s;
    b.push_back('\0');
    return *this;
  }
};

// A sequential typed header: tag in the file's order, offsets, count.
inline std::string seq_header(bool big, int last, int count, int start = 160) {
  rec_bytes h{big, {}};
  // The tag's letters are reversed in a big-endian file. Tag 4, numbers 20, text 128 and the last
  // 8 bytes make 160, where the first record starts.
  h.raw(big ? "PLEZ" : "ZELP").i32(-1).i32(last).i32(start).i32(count).i32(0);
  h.b.append(128, '\0');
  h.byte(1).byte(1).byte(1).byte(1).byte(0);
  h.b.append(3, '\0');
  return h.b;
}

// One record: prefix (L, P) and body.
inline std::string seq_record(bool big, const std::string& body, int previous) {
  rec_bytes r{big, {}};
  // L counts the body without the 4 prefix bytes; P is the body length of the record before, 0 for
  // the first.
  r.i16(static_cast<int>(body.size())).i16(previous).raw(body);
  return r.b;
}

inline int32_t le32(const std::string& s, std::size_t at) {
  return static_cast<int32_t>(uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
                              uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24);
}
inline int32_t be32(const std::string& s, std::size_t at) {
  return static_cast<int32_t>(uint32_t(uint8_t(s[at + 3])) | uint32_t(uint8_t(s[at + 2])) << 8 |
                              uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at])) << 24);
}
inline int le16(const std::string& s, std::size_t at) {
  // The int16_t cast brings back the sign: FC FF gives -4.
  return static_cast<int16_t>(uint16_t(uint8_t(s[at])) | uint16_t(uint8_t(s[at + 1])) << 8);
}
inline int be16(const std::string& s, std::size_t at) {
  return static_cast<int16_t>(uint16_t(uint8_t(s[at + 1])) | uint16_t(uint8_t(s[at])) << 8);
}

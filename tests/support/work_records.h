// The work files of the VDA-FS surface steps as the tests expect or write
// them, built independently of the record I/O facility so that the
// programs' files can be compared byte for byte: data.vda blocks, and the
// records of surf.vda, cons.vda and face.vda.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/vdafs_text.h"

namespace vda_fixture {

// data.vda: 8-byte little-endian records from 1.
struct data_file {
  std::string bytes;

  std::size_t records() const { return bytes.size() / 8; }
  // An integer record: 4 bytes and 4 zero bytes.
  data_file& i(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(u >> (8 * k)));
    bytes.append(4, '\0');
    return *this;
  }
  // A real record: an IEEE double.
  data_file& r(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>(u >> (8 * k)));
    return *this;
  }
};

// Appends a SURF block; returns its first record.
inline int add_surface(data_file& d, const surface& s) {
  const int first = static_cast<int>(d.records()) + 1;
  d.i(s.nps * s.npt);
  for (double x : s.u) d.r(x);
  for (double x : s.v) d.r(x);
  for (const patch& p : s.patches) {
    d.i(p.iv).i(p.iu).i(4).i(0);
    for (double x : p.xyz) d.r(x);
  }
  return first;
}

// Appends a CONS block; returns its first record.
inline int add_cons(data_file& d, const std::vector<segment>& segs) {
  const int first = static_cast<int>(d.records()) + 1;
  d.i(static_cast<int>(segs.size()));
  for (const segment& s : segs) {
    d.i(static_cast<int>(s.u.size())).i(1).i(4).i(0);
    for (std::size_t k = 0; k < s.u.size(); ++k) d.r(s.u[k]).r(s.v[k]);
  }
  return first;
}

// An entity name in 8 columns: cut or blank-padded.
inline std::string name8(const std::string& n) {
  std::string s = n.substr(0, 8);
  s.resize(8, ' ');
  return s;
}

// An integer edited with Iw: right-justified, asterisks when it does not fit.
inline std::string int_field(long long v, int w) {
  char b[32];
  std::snprintf(b, sizeof b, "%*lld", w, v);
  std::string s = b;
  if (static_cast<int>(s.size()) > w) s.assign(static_cast<std::size_t>(w), '*');
  return s;
}

// Records of the text work files, CR LF ended.
inline std::string surf_record(const std::string& name, int first, int nps, int npt) {
  return name8(name) + int_field(first, 10) + int_field(0, 2) + int_field(nps, 5) + int_field(npt, 5) + "\r\n";
}
inline std::string cons_record(const std::string& name, int first, const std::string& surface) {
  return name8(name) + int_field(first, 10) + name8(surface) + "\r\n";
}
// face.vda: a name record "(a8)" and a list-directed count record.
inline std::string face_name(const std::string& name) { return name8(name) + "\r\n"; }
inline std::string face_count(int n) { return " " + int_field(n, 11) + "\r\n"; }
// A face.vda group: the surface name, then the loops of CONS names.
inline std::string face_group(const std::string& surface, const std::vector<std::vector<std::string>>& loops) {
  std::string s = face_name(surface) + face_count(static_cast<int>(loops.size()));
  for (const auto& loop : loops) {
    s += face_count(static_cast<int>(loop.size()));
    for (const auto& c : loop) s += face_name(c);
  }
  return s;
}

}  // namespace vda_fixture

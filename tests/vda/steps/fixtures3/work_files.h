// Work files of the VDA-FS surface steps written straight from tests, and
// the records that step 3 writes, built independently of the record I/O
// facility, so that the programs' files can be compared byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures3 {

// data.vda: 8-byte records from 1.
struct data_file {
  std::string bytes;

  int records() const { return static_cast<int>(bytes.size() / 8); }
  void add_int(int v) {
    char r[8] = {};
    std::int32_t x = v;
    std::memcpy(r, &x, 4);
    bytes.append(r, 8);
  }
  void add_real(double v) {
    char r[8];
    std::memcpy(r, &v, 8);
    bytes.append(r, 8);
  }
};

// One patch as step 2 stores it: orders and the coefficients (x, y, z) of
// (i, j) for i = 1..iu outer, j = 1..iv inner.
struct patch {
  int iu = 2, iv = 2;
  std::vector<double> xyz;  // 3 * iu * iv values
};

// A made-up patch whose coefficients tell where they come from.
inline patch numbered_patch(int iu, int iv, double base) {
  patch p;
  p.iu = iu;
  p.iv = iv;
  for (int i = 0; i < iu; ++i)
    for (int j = 0; j < iv; ++j)
      for (int c = 0; c < 3; ++c) p.xyz.push_back(base + i * 10 + j + c * 0.25);
  return p;
}

struct surface {
  int nps = 1, npt = 1;
  std::vector<double> u, v;        // nps + 1 and npt + 1 values
  std::vector<patch> patches;      // in storage order: u index fastest
};

struct segment {
  std::vector<double> u, v;  // order values each
};

// Appends a SURF block; returns its first record.
inline int add_surface(data_file& d, const surface& s) {
  const int first = d.records() + 1;
  d.add_int(s.nps * s.npt);
  for (double x : s.u) d.add_real(x);
  for (double x : s.v) d.add_real(x);
  for (const patch& p : s.patches) {
    d.add_int(p.iv);
    d.add_int(p.iu);
    d.add_int(4);
    d.add_int(0);
    for (double x : p.xyz) d.add_real(x);
  }
  return first;
}

// Appends a CONS block; returns its first record.
inline int add_cons(data_file& d, const std::vector<segment>& segs) {
  const int first = d.records() + 1;
  d.add_int(static_cast<int>(segs.size()));
  for (const segment& s : segs) {
    d.add_int(static_cast<int>(s.u.size()));
    d.add_int(1);
    d.add_int(4);
    d.add_int(0);
    for (std::size_t k = 0; k < s.u.size(); ++k) {
      d.add_real(s.u[k]);
      d.add_real(s.v[k]);
    }
  }
  return first;
}

inline std::string name8(const std::string& n) {
  std::string s = n.substr(0, 8);
  s.resize(8, ' ');
  return s;
}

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
inline std::string list_int_record(int v) { return " " + int_field(v, 11) + "\r\n"; }
// A face.vda group: the surface name, then the loops of CONS names.
inline std::string face_group(const std::string& surface, const std::vector<std::vector<std::string>>& loops) {
  std::string s = name8(surface) + "\r\n" + list_int_record(static_cast<int>(loops.size()));
  for (const auto& loop : loops) {
    s += list_int_record(static_cast<int>(loop.size()));
    for (const auto& c : loop) s += name8(c) + "\r\n";
  }
  return s;
}

// The 16 significant digits and the decimal exponent of x (x = 0.d1d2... * 10^e).
inline void digits16(double x, std::string& digits, int& exponent) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15e", x < 0 ? -x : x);
  digits = std::string(1, b[0]) + std::string(b + 2, 15);
  exponent = std::atoi(std::strchr(b, 'e') + 1) + 1;
}

// An 8-byte real with the edit descriptor E26.18.
inline std::string e26_18(double x) {
  std::string body;
  if (x == 0) {
    body = "." + std::string(18, '0') + "E+00";
  } else {
    std::string d;
    int e = 0;
    digits16(x, d, e);
    char ex[16];
    if (e > 99 || e < -99)
      std::snprintf(ex, sizeof ex, "%c%03d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    else
      std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    body = std::string(x < 0 ? "-" : "") + "." + d + "00" + ex;
  }
  return std::string(26 - body.size(), ' ') + body;
}

// An 8-byte real written list-directed (24 columns).
inline std::string list_real(double x) {
  std::string body;
  std::string d;
  int e = 0;
  if (x == 0) {
    body = "0." + std::string(15, '0') + "E+000";
  } else {
    digits16(x, d, e);
    const std::string sign = x < 0 ? "-" : "";
    if (e >= 1 && e <= 7) {
      std::string dec = d.substr(static_cast<std::size_t>(e));
      dec.resize(15, '0');
      body = sign + d.substr(0, static_cast<std::size_t>(e)) + "." + dec;
    } else {
      char ex[16];
      std::snprintf(ex, sizeof ex, "E%c%03d", e - 1 < 0 ? '-' : '+', e - 1 < 0 ? 1 - e : e - 1);
      body = sign + d.substr(0, 1) + "." + d.substr(1) + ex;
    }
  }
  return std::string(24 - body.size(), ' ') + body;
}

// The records step 3 writes for a surface (face: with its CONS blocks).
inline std::string surface_text(const surface& s, bool face, int number,
                                const std::vector<std::vector<segment>>& cons = {}) {
  std::string t = int_field(s.nps, 5) + int_field(s.npt, 6) + int_field(8, 4) + "      .000" + " * " +
                  (face ? "(TRIM FACE VDA  $" : "(FACE VDA  $") + int_field(number, 5) + ")\r\n";
  t += " " + int_field(s.nps + 1, 11) + "   (nombres de parametre globaux en u)\r\n";
  for (double x : s.u) t += " " + list_real(x) + "\r\n";
  t += " " + int_field(s.npt + 1, 11) + "   (nombres de parametre globaux en v)\r\n";
  for (double x : s.v) t += " " + list_real(x) + "\r\n";
  for (int iu = 0; iu < s.nps; ++iu)
    for (int jv = 0; jv < s.npt; ++jv) {
      const patch& p = s.patches[static_cast<std::size_t>(jv * s.nps + iu)];
      t += int_field(p.iv, 5) + int_field(p.iu, 6) + int_field(4, 4) + "      .000 *\r\n";
      for (std::size_t k = 0; k + 2 < p.xyz.size(); k += 3)
        t += e26_18(p.xyz[k]) + e26_18(p.xyz[k + 1]) + e26_18(p.xyz[k + 2]) + "\r\n";
    }
  for (const auto& segs : cons)
    for (const segment& g : segs) {
      t += int_field(static_cast<int>(g.u.size()), 5) + int_field(1, 6) + int_field(4, 4) + "      .000\r\n";
      for (std::size_t k = 0; k < g.u.size(); ++k) t += e26_18(g.u[k]) + e26_18(g.v[k]) + e26_18(0.0) + "\r\n";
    }
  return t;
}

}  // namespace fixtures3

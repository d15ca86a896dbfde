// Deterministic generator of VDA-FS files for the benchmarks: a HEADER
// block, then groups of one SURF (1 to 3 x 1 to 3 patches of orders 4 to 6),
// four CONS on it (2 to 4 segments of orders 4 to 6) and a FACE whose loops
// list those CONS, with a comment now and then. Records are 72 columns
// followed by an 8-digit sequence number in columns 73 to 80, written by the
// VDA-FS text writer of the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vdafs_text.h"

namespace vdagen {

class rng {
 public:
  explicit rng(std::uint64_t seed) : s_(seed ? seed : 1) {}
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  double real() { return (static_cast<double>(next() >> 11) / 9007199254740992.0 - 0.5) * 400.0; }

 private:
  std::uint64_t s_;
};

struct counts {
  long surf = 0, cons = 0, face = 0;
};

inline std::string name_of(const char* prefix, long n) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%04ld", prefix, n % 10000);
  return b;
}

// Appends one group (SURF, 4 CONS, FACE).
inline void group(vda_fixture::vdafs_text& w, rng& r, long n, counts& c) {
  const std::string surf = name_of("SF", n) + std::to_string(n / 10000 % 100);
  vda_fixture::surface s;
  s.nps = r.between(1, 3);
  s.npt = r.between(1, 3);
  for (int k = 0; k <= s.nps; ++k) s.u.push_back(k);
  for (int k = 0; k <= s.npt; ++k) s.v.push_back(k);
  for (int p = 0; p < s.nps * s.npt; ++p) {
    vda_fixture::patch pt;
    pt.iu = r.between(4, 6);
    pt.iv = r.between(4, 6);
    for (int k = 0; k < 3 * pt.iu * pt.iv; ++k) pt.xyz.push_back(r.real());
    s.patches.push_back(pt);
  }
  w.surf(surf, s);
  ++c.surf;
  std::string cons[4];
  for (int q = 0; q < 4; ++q) {
    cons[q] = name_of("CONS", 4 * n + q);
    std::vector<vda_fixture::segment> segs(static_cast<std::size_t>(r.between(2, 4)));
    for (vda_fixture::segment& g : segs) {
      const int iord = r.between(4, 6);
      for (int k = 0; k < iord; ++k) g.u.push_back(r.real());
      for (int k = 0; k < iord; ++k) g.v.push_back(r.real());
    }
    w.cons(cons[q], surf, segs);
    ++c.cons;
  }
  if (n % 7 == 0) w.line("$$ trimming face of " + surf);
  // One loop of four, or two loops of three and one.
  if (n % 2 != 0)
    w.face("FC" + std::to_string(n % 1000000), surf, {{cons[0], cons[1], cons[2]}, {cons[3]}});
  else
    w.face("FC" + std::to_string(n % 1000000), surf, {{cons[0], cons[1], cons[2], cons[3]}});
  ++c.face;
}

// A VDA-FS text of at least `bytes` bytes (whole groups), deterministic for
// a given seed.
inline std::string generate(std::size_t bytes, bool crlf = false, std::uint64_t seed = 20261221, counts* out = nullptr) {
  vda_fixture::vdafs_options options;
  options.sequence = true;
  options.crlf = crlf;
  options.real_digits = 10;
  vda_fixture::vdafs_text w(options);
  w.text.reserve(bytes + 65536);
  rng r(seed);
  counts c;
  std::vector<std::string> header;
  for (int k = 1; k <= 20; ++k)
    header.push_back(k == 3 ? "NOTE              :  NAME = SURF / 1, 2, 3"
                            : "HEADER LINE " + std::to_string(k) + "          :  GENERATED");
  w.header("VDAGEN", header);
  for (long n = 1; w.text.size() < bytes; ++n) group(w, r, n, c);
  w.line("VDAGEN   = END");
  if (out) *out = c;
  return std::move(w.text);
}

}  // namespace vdagen

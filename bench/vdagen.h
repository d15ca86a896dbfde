// Deterministic generator of VDA-FS files for the benchmarks: a HEADER
// block, then groups of one SURF (1 to 3 x 1 to 3 patches of orders 4 to 6),
// four CONS on it (2 to 4 segments of orders 4 to 6) and a FACE whose loops
// list those CONS, with a comment now and then. Records are 72 columns
// followed by an 8-digit sequence number in columns 73 to 80.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// Builds 80-column records: items separated by commas, a record ending after
// a comma when the next item would pass column 72.
class record_writer {
 public:
  explicit record_writer(std::string& out, bool crlf) : out_(out), crlf_(crlf) {}

  void line(const std::string& text) {
    cur_ = text;
    flush();
  }
  void start(const std::string& head) { cur_ = head; }
  void item(const std::string& v, bool last = false) {
    std::size_t need = v.size() + (last ? 0 : 1);
    if (!cur_.empty() && cur_.size() + need > 72) flush();
    cur_ += v;
    if (!last) cur_ += ',';
    if (last) flush();
  }
  void item(int v, bool last = false) { item(std::to_string(v), last); }
  void item(double v, bool last = false) {
    char b[32];
    std::snprintf(b, sizeof b, "%.10E", v);
    item(std::string(b), last);
  }

 private:
  void flush() {
    if (cur_.size() > 72) cur_.resize(72);
    cur_.resize(72, ' ');
    char seq[16];
    std::snprintf(seq, sizeof seq, "%08d", ++seq_ % 100000000);
    out_ += cur_;
    out_ += seq;
    out_ += crlf_ ? "\r\n" : "\n";
    cur_.clear();
  }
  std::string& out_;
  bool crlf_;
  std::string cur_;
  int seq_ = 0;
};

struct counts {
  long surf = 0, cons = 0, face = 0;
};

inline std::string name_of(const char* prefix, long n) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%04ld", prefix, n % 10000);
  return b;
}

// Appends one group (SURF, 4 CONS, FACE) to out.
inline void group(record_writer& w, rng& r, long n, counts& c) {
  const std::string surf = name_of("SF", n) + std::to_string(n / 10000 % 100);
  const int nps = r.between(1, 3), npt = r.between(1, 3);
  w.start(surf + " = SURF / ");
  w.item(nps);
  w.item(npt);
  for (int k = 0; k <= nps; ++k) w.item(static_cast<double>(k));
  for (int k = 0; k <= npt; ++k) w.item(static_cast<double>(k));
  const int patches = nps * npt;
  for (int p = 0; p < patches; ++p) {
    const int iu = r.between(4, 6), iv = r.between(4, 6);
    w.item(iu);
    w.item(iv);
    const int nc = 3 * iu * iv;
    for (int k = 0; k < nc; ++k) w.item(r.real(), p == patches - 1 && k == nc - 1);
  }
  ++c.surf;
  std::string cons[4];
  for (int q = 0; q < 4; ++q) {
    cons[q] = name_of("CONS", 4 * n + q);
    const int nseg = r.between(2, 4);
    w.start(cons[q] + " = CONS / " + surf + ", CV" + std::to_string(q) + ", ");
    w.item(0.0);
    w.item(static_cast<double>(nseg));
    w.item(nseg);
    for (int k = 0; k <= nseg; ++k) w.item(static_cast<double>(k));
    for (int s = 0; s < nseg; ++s) {
      const int iord = r.between(4, 6);
      w.item(iord);
      for (int k = 0; k < 2 * iord; ++k) w.item(r.real(), s == nseg - 1 && k == 2 * iord - 1);
    }
    ++c.cons;
  }
  if (n % 7 == 0) w.line("$$ trimming face of " + surf);
  // One loop of four, or two loops of three and one.
  const bool two = n % 2 != 0;
  w.start("FC" + std::to_string(n % 1000000) + " = FACE / " + surf + ", ");
  w.item(two ? 2 : 1);
  const int loops[2] = {two ? 3 : 4, 1};
  int k = 0;
  for (int l = 0; l < (two ? 2 : 1); ++l) {
    w.item(loops[l]);
    for (int m = 0; m < loops[l]; ++m, ++k) {
      const bool last = l == (two ? 1 : 0) && m == loops[l] - 1;
      w.item(cons[k]);
      w.item(0.0);
      w.item(1.0, last);
    }
  }
  ++c.face;
}

// A VDA-FS text of at least `bytes` bytes (whole groups), deterministic for
// a given seed.
inline std::string generate(std::size_t bytes, bool crlf = false, std::uint64_t seed = 20261221, counts* out = nullptr) {
  std::string text;
  text.reserve(bytes + 65536);
  record_writer w(text, crlf);
  rng r(seed);
  counts c;
  w.line("VDAGEN   = HEADER / 20");
  for (int k = 1; k <= 20; ++k) {
    if (k == 3)
      w.line("NOTE              :  NAME = SURF / 1, 2, 3");
    else
      w.line("HEADER LINE " + std::to_string(k) + "          :  GENERATED");
  }
  for (long n = 1; text.size() < bytes; ++n) group(w, r, n, c);
  w.line("VDAGEN   = END");
  if (out) *out = c;
  return text;
}

}  // namespace vdagen

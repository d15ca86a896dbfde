// VDA-FS texts for the tests and the benchmarks: the entities as the import
// reads them (SURF, CONS, FACE) and one writer of their records. Header-only,
// so that the benchmark generator uses it without the test libraries.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vda_fixture {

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
  std::vector<double> u, v;    // nps + 1 and npt + 1 values
  std::vector<patch> patches;  // in storage order: u index fastest
};

struct segment {
  std::vector<double> u, v;  // order values each
};

struct vdafs_options {
  // Columns 73 to 80 hold an 8-digit sequence number (the text is padded to
  // 72 columns); otherwise a record is its text only.
  bool sequence = false;
  bool crlf = false;
  // Digits after the point of a real (E form): 16 reads back exactly.
  int real_digits = 16;
};

// The records of a VDA-FS file, in `text`. An entity is a head ("NAME =
// SURF / ") and items separated by commas; a record ends after a comma when
// the next item and its comma would pass column 72.
class vdafs_text {
 public:
  std::string text;

  explicit vdafs_text(vdafs_options options = {}) : options_(options) {}

  void line(const std::string& l) {
    std::string r = l;
    if (options_.sequence) {
      r.resize(72, ' ');
      char seq[16];
      std::snprintf(seq, sizeof seq, "%08d", ++sequence_ % 100000000);
      r += seq;
    }
    text += r;
    text += options_.crlf ? "\r\n" : "\n";
  }
  // NAME = HEADER / n, then the n lines.
  void header(const std::string& name = "FIXTURE",
              const std::vector<std::string>& lines = {"SENDER            :  TESTS",
                                                       "DATE              :  TODAY"}) {
    std::string head = name;
    if (head.size() < 8) head.resize(8, ' ');
    line(head + " = HEADER / " + std::to_string(lines.size()));
    for (const std::string& l : lines) line(l);
  }

  void start(const std::string& head) {
    cur_ = head;
    items_ = 0;
  }
  void item(const std::string& v) {
    if (items_ > 0) {
      cur_ += ",";
      if (cur_.size() + v.size() + 1 > 72) {
        line(cur_);
        cur_.clear();
      }
    }
    cur_ += v;
    ++items_;
  }
  void item(int v) { item(std::to_string(v)); }
  void item(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*E", options_.real_digits, v);
    item(std::string(b));
  }
  void end() { line(cur_); }

  void surf(const std::string& name, const surface& s) {
    start(name + " = SURF / ");
    item(s.nps);
    item(s.npt);
    for (double x : s.u) item(x);
    for (double x : s.v) item(x);
    for (const patch& p : s.patches) {
      item(p.iu);
      item(p.iv);
      // x, then y, then z; i fastest inside j.
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < p.iv; ++j)
          for (int i = 0; i < p.iu; ++i) item(p.xyz[static_cast<std::size_t>((i * p.iv + j) * 3 + c)]);
    }
    end();
  }
  void cons(const std::string& name, const std::string& surface, const std::vector<segment>& segs) {
    start(name + " = CONS / " + surface + ", CV" + name + ", ");
    item(0.0);
    item(1.0);
    item(static_cast<int>(segs.size()));
    for (std::size_t k = 0; k <= segs.size(); ++k) item(static_cast<double>(k));
    for (const segment& g : segs) {
      item(static_cast<int>(g.u.size()));
      for (double x : g.u) item(x);
      for (double x : g.v) item(x);
    }
    end();
  }
  void face(const std::string& name, const std::string& surface, const std::vector<std::vector<std::string>>& loops) {
    start(name + " = FACE / " + surface + ", ");
    item(static_cast<int>(loops.size()));
    for (const auto& loop : loops) {
      item(static_cast<int>(loop.size()));
      for (const auto& c : loop) {
        item(c);
        item(0.0);
        item(1.0);
      }
    }
    end();
  }

 private:
  vdafs_options options_;
  std::string cur_;
  int items_ = 0;
  int sequence_ = 0;
};

}  // namespace vda_fixture

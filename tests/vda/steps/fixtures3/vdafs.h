// VDA-FS text for the entities of work_files.h, so that an end-to-end run
// through step 2 can be checked against the records step 3 must write.
// Reals are written with 17 significant digits: they read back exactly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/vda/steps/fixtures3/work_files.h"

namespace fixtures3 {

class vdafs_text {
 public:
  std::string text;

  void line(const std::string& l) { text += l + "\n"; }
  void header() {
    line("FIXTURE  = HEADER / 2");
    line("SENDER            :  TESTS");
    line("DATE              :  TODAY");
  }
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
  void start(const std::string& head) { cur_ = head; items_ = 0; }
  void item(const std::string& v) {
    // Items are separated by commas; a record ends after a comma, which
    // stays within column 72.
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
    char b[40];
    std::snprintf(b, sizeof b, "%.16E", v);
    item(std::string(b));
  }
  void end() { line(cur_); }

  std::string cur_;
  int items_ = 0;
};

}  // namespace fixtures3

// Helpers of the step-2 tests: running kvtvda01 on a VDA-FS text in a
// scratch installation and building the expected work files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/work_records.h"

namespace step2_test {

using namespace vda_fixture;

struct outcome {
  run_result r;
  std::string data, surf, cons, face, tmp_journal, journal;
};

// Writes $TMP/vda.nom naming the input file, then runs kvtvda01.
inline outcome run_on_file(scratch_install& s, const std::string& input_path) {
  write_file(s.tmp() + "/vda.nom", input_path + "\r\n" + s.work() + "/out.kvt\r\n");
  outcome o;
  o.r = s.run("kvtvda01");
  o.data = read_file(s.tmp() + "/data.vda");
  o.surf = read_file(s.tmp() + "/surf.vda");
  o.cons = read_file(s.tmp() + "/cons.vda");
  o.face = read_file(s.tmp() + "/face.vda");
  o.tmp_journal = read_file(s.tmp() + "/vda.jou");
  o.journal = read_file(s.zone() + "/vda.jou");
  return o;
}

inline outcome run_on(scratch_install& s, const std::string& vda_text) {
  const std::string input = s.work() + "/input.vda";
  write_file(input, vda_text);
  return run_on_file(s, input);
}

// A small pseudo-random generator (xorshift) for mutated and random inputs.
struct rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
};

// Numbered text n of the English step-2 text file, trailing blanks removed.
inline std::string text(int n) { return shipped_text("texte.en", n); }

// An integer right-justified in 11 columns (list-directed).
inline std::string i11(long v) { return int_field(v, 11); }

// A text-file record (CR LF).
inline std::string rec(const std::string& s) { return s + "\r\n"; }

// A VDA-FS record: the text in 72 columns and a sequence number.
inline std::string card(const std::string& s, int seq) {
  std::string r = s;
  r.resize(72, ' ');
  char b[16];
  std::snprintf(b, sizeof b, "%08d", seq);
  return r + b + "\n";
}

// The console and the import journal of a run with these counts.
inline std::string journal_block(int surfs, int conses, int faces) {
  const std::string stars = rec(" *************************");
  std::string counts = rec(" " + text(141) + i11(surfs)) + rec(" " + text(129) + i11(conses)) +
                       rec(" " + text(130) + i11(faces));
  return stars + rec(" ****** step 2 ***********") + stars + counts + stars + rec(" ****  end step 2 ********") +
         stars + counts;
}

inline std::string console_counts(int surfs, int conses, int faces) {
  return text(141) + i11(surfs) + "\n" + text(129) + i11(conses) + "\n" + text(130) + i11(faces) + "\n";
}

}  // namespace step2_test

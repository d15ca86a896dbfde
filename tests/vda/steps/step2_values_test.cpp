// The value store of step 2 past its memory bound: the values go to a
// scratch file and come back through a window, giving the readers exactly
// what the list held in memory gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/import/recio.h"
#include "tests/support/scratch.h"
#include "tests/vda/steps/step2_support.h"
#include "vda/steps/step2.h"

using namespace step2_test;
namespace fs = std::filesystem;

namespace {

// Files in $TMP that the value store could have left.
std::size_t scratch_files(const std::string& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("kvtvda01-values", 0) == 0) ++n;
  return n;
}

// Random reads of a random list checked against the list itself, with the
// store's limits small enough that every path is taken.
TEST(Step2Values, ReadsFromTheScratchFileMatchTheList) {
  scratch_install s;
  run_result r = run_in_child([&] {
    s.enter();
    const std::size_t limits[][2] = {{1, 1}, {3, 2}, {5, 7}, {64, 16}, {0, 0}};
    rng g{12345};
    for (const auto& l : limits) {
      vda_values::set_limits(l[0], l[1]);
      vda_values v;
      for (int round = 0; round < 20; ++round) {
        v.clear();
        std::vector<double> value;
        std::vector<bool> real;
        const std::size_t n = g.below(300);
        for (std::size_t k = 0; k < n; ++k) {
          // Long runs of reals with an integer now and then, as in a SURF.
          real.push_back(g.below(8) != 0);
          value.push_back(real.back() ? static_cast<double>(g.below(1000)) + 0.5 : static_cast<double>(g.below(50)));
          v.append(value.back(), real.back());
        }
        if (v.size() != n) std::exit(2);
        std::size_t at = 0;
        while (at < n) {
          const std::size_t left = n - at;
          switch (g.below(4)) {
            case 0: {
              int i = -1;
              double d = -1;
              const bool got = real[at] ? v.take_real(d) : v.take_int(i);
              if (!got || (real[at] ? d : i) != value[at]) std::exit(3);
              ++at;
              // The other type: taken only when the next value is of it.
              const bool other = at < n && real[at] != real[at - 1];
              if ((real[at - 1] ? v.take_int(i) : v.take_real(d)) != other) std::exit(4);
              if (other && (real[at] ? d : i) != value[at]) std::exit(4);
              if (other) ++at;
              break;
            }
            case 1: {
              const std::size_t m = g.below(left + 1);
              bool all = true;
              for (std::size_t k = at; k < at + m; ++k) all = all && real[k];
              if (v.reals_ahead(m) != all) std::exit(5);
              break;
            }
            case 2: {
              const std::size_t m = 1 + g.below(left);
              const double* p = v.ahead(m);
              for (std::size_t k = 0; k < m; ++k)
                if (p[k] != value[at + k]) std::exit(6);
              v.skip(m);
              at += m;
              break;
            }
            default:
              if (v.remaining() != left) std::exit(7);
              break;
          }
        }
        if (v.remaining() != 0) std::exit(8);
      }
      v.clear();
      if (scratch_files(s.tmp()) != 0) std::exit(9);
    }
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Step 2 with a tiny memory bound (values and FACE groups) writes the same
// work files, console and journals as with them in memory, and leaves no
// scratch file, also when an entity ends the program.
TEST(Step2Values, StepTwoGivesTheSameFilesPastTheMemoryBound) {
  data_file unused;
  std::vector<std::string> inputs = {
      read_file(source_path("tests/vda/steps/fixtures/mixed.vda")),
      "S1 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.\n"
      "S2 = SURF / 2, 1, 0., 1., 2., 0., 1., 3, 2, 1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.,\n"
      " 13.,14.,15.,16.,17.,18., 2, 1, 1., 2.\n"
      "S3 = SURF / 1, 1, 0., 1., 0, 1., 2, 2, 1.,2.,3.,4.\n"
      "C1 = CONS / S1, K1, 0., 1., 2, 0., .5, 1., 3, 1.,2.,3.,4.,5.,6., 2, 7.,8.,9.,10.\n"
      "C2 = CONS / S1, K2, 0., 1., 1, 0., 1., 2, 1., 2, 3., 4.\n"
      "F1 = FACE / S1, 2, 2, C1, 0., 1., C 2, 0., 1., 3, C3, 0., 1., C4, 0., 1., C5, 0., 1.\n"
      "F2 = FACE / S2, 2, 1, C1, 0., 1., -1, C2, 0., 1.\n"
      "F3 = FACE / S3, 1, 1, C9, 0., 1.\n",
      "S1 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.\n",
  };
  for (const std::string& vda : inputs) {
    scratch_install s;
    const outcome plain = run_on(s, vda);
    for (const auto& l : {std::pair<std::size_t, std::size_t>{1, 1}, {4, 3}, {10, 64}}) {
      scratch_install t;
      const std::string input = t.work() + "/input.vda";
      write_file(input, vda);
      write_file(t.tmp() + "/vda.nom", input + "\r\n" + t.work() + "/out.kvt\r\n");
      run_result r = run_in_child([&] {
        t.enter();
        io_init();
        vda_values::set_limits(l.first, l.second);
        std::exit(vda_step2_main());
      });
      EXPECT_EQ(r.exit_code, plain.r.exit_code) << l.first << " " << l.second << ": " << r.err;
      EXPECT_EQ(r.out, plain.r.out);
      EXPECT_EQ(read_file(t.tmp() + "/data.vda"), plain.data);
      EXPECT_EQ(read_file(t.tmp() + "/surf.vda"), plain.surf);
      EXPECT_EQ(read_file(t.tmp() + "/cons.vda"), plain.cons);
      EXPECT_EQ(read_file(t.tmp() + "/face.vda"), plain.face);
      EXPECT_EQ(read_file(t.tmp() + "/vda.jou"), plain.tmp_journal);
      EXPECT_EQ(scratch_files(t.tmp()), 0u);
    }
  }
}

}  // namespace

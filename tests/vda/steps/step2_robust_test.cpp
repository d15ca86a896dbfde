// Robustness of kvtvda01: a few hundred inputs mutated from the fixtures
// (cut, bytes inserted or flipped, lines repeated or dropped, huge counts)
// must each end with exit code 0 or 1, in bounded time, without a sanitizer
// report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vda/steps/step2_support.h"

using namespace step2_test;

namespace {

// Runs kvtvda01 on a known fixture, on huge counts and on randomly damaged inputs, and checks exit
// codes, work files and error output. The damaged texts come from mutate, which uses split_lines
// for its edits on whole lines. They are all made on the main thread from one generator before the
// workers start, so thread timing can't change them. Workers take inputs by a shared index and
// collect failures under a lock, and the main thread reports these after joining.
std::vector<std::string> split_lines(const std::string& t) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < t.size()) {
    std::size_t e = t.find('\n', p);
    // A last line without a line end runs to the end of the text, so the pieces joined together
    // give back the input exactly.
    if (e == std::string::npos) e = t.size() - 1;
    out.push_back(t.substr(p, e - p + 1));
    p = e + 1;
  }
  return out;
}

std::string mutate(const std::string& seed, rng& r) {
  std::string t = seed;
  static const char* numbers[] = {"2000000000", "-2000000000", "99999999999", "0", "-1", "1.E308", "46341"};
  static const char specials[] = {',', '/', '=', '$', '\0', '\r', '\n', ' ', '.', 'E', '*', '\xff'};
  const int steps = 1 + static_cast<int>(r.below(3));
  // A cut or a dropped line can leave nothing, and the edits below need at least one byte to
  // choose from.
  for (int k = 0; k < steps && !t.empty(); ++k) {
    switch (r.below(7)) {
      case 0:  // cut
        t.resize(r.below(t.size()));
        break;
      case 1:  // insert bytes
        for (std::size_t n = 1 + r.below(4); n; --n) t.insert(t.begin() + static_cast<long>(r.below(t.size() + 1)),
                                                              specials[r.below(sizeof specials)]);
        break;
      case 2:  // flip bytes
        for (std::size_t n = 1 + r.below(4); n; --n) t[r.below(t.size())] ^= static_cast<char>(1 << r.below(8));
        break;
      case 3: {  // repeat a line
        auto lines = split_lines(t);
        std::size_t i = r.below(lines.size());
        // The copies stand next to the original. Passing an element of the same vector is allowed
        // here, as insert must cope with a value that it moves.
        lines.insert(lines.begin() + static_cast<long>(i), 1 + r.below(3), lines[i]);
        t.clear();
        for (auto& l : lines) t += l;
        break;
      }
      case 4: {  // drop a line
        auto lines = split_lines(t);
        lines.erase(lines.begin() + static_cast<long>(r.below(lines.size())));
        t.clear();
        for (auto& l : lines) t += l;
        break;
      }
      case 5: {  // a huge or odd count in place of a number
        std::size_t p = r.below(t.size());
        while (p < t.size() && !(t[p] >= '0' && t[p] <= '9')) ++p;
        std::size_t e = p;
        while (e < t.size() && ((t[e] >= '0' && t[e] <= '9') || t[e] == '.')) ++e;
        // The search starts anywhere, so it may replace only the tail of a number: "12.5" entered
        // at the 2 becomes "10" when "0" is chosen. If no digit follows, p and e are both the
        // text's size and the number is appended.
        t.replace(p, e - p, numbers[r.below(sizeof numbers / sizeof *numbers)]);
        break;
      }
      default: {  // a very long line
        std::size_t p = r.below(t.size());
        t.insert(p, std::string(100 + r.below(400), "1,"[r.below(2)]));
        break;
      }
    }
  }
  return t;
}

TEST(Step2Robust, FixtureIsReadAsExpected) {
  scratch_install s;
  outcome o = run_on(s, read_file(source_path("tests/vda/steps/fixtures/mixed.vda")));
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.surf, surf_record("SURF0001", 1, 2, 1));
  // The surface takes one record for its count, 3 + 2 for its parameter values, then 16 and 22 for
  // its two patches. That is 44 records, so the first CONS starts at 45.
  EXPECT_EQ(o.cons, cons_record("CONS0001", 1 + 5 + 16 + 22 + 1, "SURF0001") +
                        cons_record("CONS0002", 64, "SURF0001"));
  EXPECT_EQ(o.face, face_name("SURF0001") + face_count(2) + face_count(1) + face_name("CONS0001") + face_count(1) +
                        face_name("CONS0002"));
  EXPECT_NE(o.tmp_journal.find("Degenerate surface"), std::string::npos);
  EXPECT_EQ(o.journal, journal_block(1, 2, 1));
}

// Counts of two thousand million allocate nothing for themselves: each input
// runs within 256 MB of address space (not under the sanitizers, which
// reserve far more) and ends as the counts imply.
TEST(Step2Robust, HugeCountsAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
#else
  struct row {
    const char* what;
    std::string vda;
    int code;
  };
  const std::vector<row> rows = {
      {"patch counts", "S = SURF / 2000000000, 2000000000, 0., 1., 0., 1.\n", 0},
      {"one huge patch count", "S = SURF / 2000000000, 1, 0., 1., 0., 1.\n", 0},
      {"patch orders", "S = SURF / 1, 1, 0., 1., 0., 1., 2000000000, 2000000000, 1., 2.\n", 1},
      {"segments", "C = CONS / S, CV, 0., 1., 2000000000, 0., 1.\n", 0},
      {"segment order", "C = CONS / S, CV, 0., 1., 1, 0., 1., 2000000000, 1., 2.\n", 1},
      {"loops", "F = FACE / S, 2000000000, 1, C, 0., 1.,\n", 1},
      {"names", "F = FACE / S, 1, 2000000000, C, 0., 1.,\n", 1},
      {"header", "P = HEADER / 2000000000\nS = SURF / 1\n", 0},
  };
  scratch_install s;
  for (const auto& r : rows) {
    const std::string input = s.work() + "/input.vda";
    write_file(input, r.vda);
    write_file(s.tmp() + "/vda.nom", input + "\r\nout.kvt\r\n");
    // The limit is in units of 1024 bytes and is set in the child shell, so the test process keeps
    // its own. With exec the program takes the shell's place, and the exit code is its own.
    run_result res = s.run("/bin/sh", "", {"-c", "ulimit -v 262144; exec " + program_path("kvtvda01")});
    EXPECT_EQ(res.exit_code, r.code) << r.what << "\n" << res.err;
    // The joined text is empty only if all three files are, whichever exit code the row expects.
    EXPECT_EQ(read_file(s.tmp() + "/surf.vda") + read_file(s.tmp() + "/cons.vda") + read_file(s.tmp() + "/face.vda"),
              "")
        << r.what;
  }
#endif
}

TEST(Step2Robust, MutatedInputsEndCleanly) {
  std::vector<std::string> seeds{read_file(source_path("tests/vda/steps/fixtures/mixed.vda"))};
  // Samples that can't be found are left out. The number of seeds decides which one input k comes
  // from, so a mutation number refers to the same input only with the same samples present.
  for (const char* f : {"SURF_FLAE0001.vda", "FC267.vda"}) {
    std::string p = sample_path(f);
    if (!p.empty()) seeds.push_back(read_file(p));
  }
  const int total = 300;
  std::vector<std::string> inputs;
  rng r{0x5eed2026u};
  for (int k = 0; k < total; ++k) inputs.push_back(mutate(seeds[static_cast<std::size_t>(k) % seeds.size()], r));

  const bool have_timeout = file_exists("/usr/bin/timeout");
  std::atomic<int> next{0};
  std::mutex m;
  std::vector<std::string> failures;
  auto worker = [&] {
    // The work files have fixed names, so each thread needs its own installation. vda.nom is
    // written once, since every input goes to the same path.
    scratch_install s;
    // Makes an allocation above 1024 MB end in a sanitizer report instead of a null pointer.
    s.set_env("ASAN_OPTIONS", "max_allocation_size_mb=1024:allocator_may_return_null=0");
    const std::string input = s.work() + "/input.vda";
    write_file(s.tmp() + "/vda.nom", input + "\r\nout.kvt\r\n");
    // The atomic increment gives each index to one worker. A worker stops at its first index past
    // the end.
    for (int k; (k = next++) < total;) {
      write_file(input, inputs[static_cast<std::size_t>(k)]);
      // When the 60 seconds run out, timeout exits with 124, which counts as a failure below.
      run_result res = have_timeout ? s.run("/usr/bin/timeout", "", {"60", program_path("kvtvda01")})
                                    : s.run("kvtvda01");
      // The error text is searched as well, because undefined-behaviour reports can leave the exit
      // code at 0.
      const bool report = res.err.find("Sanitizer") != std::string::npos ||
                          res.err.find("runtime error") != std::string::npos;
      if ((res.exit_code != 0 && res.exit_code != 1) || report) {
        std::lock_guard<std::mutex> g(m);
        failures.push_back("mutation " + std::to_string(k) + ": exit " + std::to_string(res.exit_code) + "\n" +
                           res.err.substr(0, 2000));
      }
    }
  };
  // hardware_concurrency may return 0; the bounds then still give two threads.
  const unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < n; ++k) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace

// kvtvdamn on inputs far larger than its memory, under a 1 GB address-space
// limit: a 600 MB record in the file the curve conversion reads, and a
// 600 MB answer on standard input, which is refused without being held.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch.h"
#include "tests/vda/big_input.h"
#include "tests/vda/frontend/frontend_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MB = 1000000;

const std::string CURVE = "C1 = CURVE / 1, 0., 1., 2, 1., 2., 3., 4., 5., 6.\n";

TEST(Step1Memory, CurveConversionOverARecordOf600Megabytes) {
  if (big_input::address_sanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  scratch_install s;
  big_input::write(s.work() + "/long.vda", CURVE, "0123456789 ,/=", 600 * MB, "\n" + CURVE);
  write_file(s.work() + "/answers", "long.vda\n2\nout.txt\n");
  run_result r = big_input::run_limited(s, "kvtvdamn", s.work() + "/answers");
  fs::remove(s.work() + "/long.vda");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(record_count(read_file(s.work() + "/out.txt")), 6);
}

TEST(Step1Memory, AnAnswerOf600MegabytesIsRefused) {
  if (big_input::address_sanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  scratch_install s;
  write_file(s.work() + "/part.vda", CURVE);
  big_input::write(s.work() + "/answers", "", "part.vda", 600 * MB, "\npart.vda\n2\nout.txt\n");
  run_result r = big_input::run_limited(s, "kvtvdamn", s.work() + "/answers");
  fs::remove(s.work() + "/answers");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, console_start().size() + textg(85).size()), console_start() + textg(85));
  EXPECT_EQ(record_count(read_file(s.work() + "/out.txt")), 3);
}

}  // namespace

// kvtvda01 on inputs far larger than its memory: one record of 600 MB
// without a line end, and one SURF whose value list takes 460 MB, each
// under a 1 GB address-space limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch.h"
#include "tests/vda/big_input.h"
#include "tests/vda/steps/step2_support.h"

using namespace step2_test;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MB = 1000000;

const std::string SMALL_SURF =
    "S1 = SURF / 1, 1, 0., 1., 0., 1.,\n 2, 2,\n 1., 2., 3., 4.,\n 5., 6., 7., 8.,\n 9., 10., 11., 12.\n";

TEST(Step2Memory, ARecordOf600MegabytesWithoutLineEnd) {
  if (big_input::address_sanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  scratch_install s;
  const std::string input = s.work() + "/long.vda";
  big_input::write(input, SMALL_SURF + "X = ", "0123456789 ,/=", 600 * MB, "");
  write_file(s.tmp() + "/vda.nom", input + "\r\n" + s.work() + "/out.kvt\r\n");
  run_result r = big_input::run_limited(s, "kvtvda01");
  fs::remove(input);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(s.tmp() + "/surf.vda"), "S1               1 0    1    1\r\n");
}

TEST(Step2Memory, ASurfWhoseValueListTakes460Megabytes) {
  if (big_input::address_sanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  scratch_install s;
  const std::string input = s.work() + "/wide.vda";
  // The patch's values, then many more that the surface does not use.
  std::string head = SMALL_SURF;
  head.replace(head.size() - 1, 1, ",\n");
  big_input::write(input, head, "1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 0.5, 1.5, 2.5, 3.5, 4.5,\n",
                   460 * MB, " 9.\n");
  write_file(s.tmp() + "/vda.nom", input + "\r\n" + s.work() + "/out.kvt\r\n");
  run_result r = big_input::run_limited(s, "kvtvda01");
  fs::remove(input);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(s.tmp() + "/surf.vda"), "S1               1 0    1    1\r\n");
  data_file data;
  data.i(1).r(0).r(1).r(0).r(1).i(2).i(2).i(4).i(0);
  for (double x : {1., 3., 2., 4.}) data.r(x).r(x + 4).r(x + 8);
  EXPECT_EQ(read_file(s.tmp() + "/data.vda"), data.bytes);
  // The scratch file of the values is gone.
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(s.tmp()))
    if (e.path().filename().string().find("values") != std::string::npos) ++left;
  EXPECT_EQ(left, 0u);
}

}  // namespace

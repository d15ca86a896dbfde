#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/support/scratch.h"

TEST(Platform, ListingHasDotsFirstThenByteOrder) {
  scratch_install s;
  for (const char* n : {"b", "B", "a.txt", "_x", "Z9"}) write_file(s.work() + "/" + n, "");
  std::vector<std::string> names;
  ASSERT_EQ(plat_list_directory(s.work().c_str(), names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B", "Z9", "_x", "a.txt", "b"}));
  EXPECT_EQ(plat_list_directory((s.work() + "/missing").c_str(), names), -1);
}

TEST(Platform, ExclusiveCreationRefusesAnExistingFile) {
  scratch_install s;
  std::string p = s.work() + "/lock";
  int fd = plat_create_exclusive(p.c_str());
  ASSERT_GE(fd, 0);
  plat_close(fd);
  EXPECT_EQ(plat_create_exclusive(p.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(plat_remove(p.c_str()), 0);
  EXPECT_EQ(plat_remove(p.c_str()), -1);
}

TEST(Platform, StatusAndTimesAtFullPrecision) {
  scratch_install s;
  std::string p = s.work() + "/f";
  write_file(p, "abc");
  ASSERT_EQ(plat_set_times(p.c_str(), 1000, 123456789, 2000, 987654321), 0);
  file_status st;
  ASSERT_EQ(plat_stat(p.c_str(), st), 0);
  EXPECT_TRUE(st.exists && st.is_regular && !st.is_directory);
  EXPECT_EQ(st.size, 3);
  EXPECT_EQ(st.atime_sec, 1000);
  EXPECT_EQ(st.atime_nsec, 123456789);
  EXPECT_EQ(st.mtime_sec, 2000);
  EXPECT_EQ(st.mtime_nsec, 987654321);
  EXPECT_TRUE(plat_is_directory(s.work().c_str()));
  EXPECT_EQ(plat_stat((s.work() + "/none").c_str(), st), -1);
  EXPECT_FALSE(st.exists);
}

TEST(Platform, ProgramStartReportsWhyItFailed) {
  int code = 0, error = 0;
  EXPECT_EQ(plat_run_program("/nonexistent/program", {}, code, error), -1);
  EXPECT_EQ(error, ENOENT);
  ASSERT_EQ(plat_run_program("/bin/sh", {"-c", "exit 7"}, code, error), 0);
  EXPECT_EQ(code, 7);
  ASSERT_EQ(plat_run_program("/bin/sh", {"-c", "kill -TERM $$"}, code, error), 0);
  EXPECT_EQ(code, 128 + 15);
}

TEST(Platform, CommandProcessorTranslatesBuiltins) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"copy a b", "cp a b"}, {"COPY a b", "cp a b"}, {"type x", "cat x"},
      {"dir", "ls"},          {"  cls", "clear"},     {"echo copy", "echo copy"},
      {"copyx a", "copyx a"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat_translate_command(c.in), c.out) << c.in;
  EXPECT_EQ(plat_run_command("exit 3"), 3);
}

TEST(Platform, EnvironmentIsCaseSensitive) {
  ASSERT_EQ(plat_setenv("KVT_PLAT_TEST", "v"), 0);
  EXPECT_STREQ(plat_getenv("KVT_PLAT_TEST"), "v");
  EXPECT_EQ(plat_getenv("kvt_plat_test"), nullptr);
  plat_unsetenv("KVT_PLAT_TEST");
  EXPECT_EQ(plat_getenv("KVT_PLAT_TEST"), nullptr);
}

TEST(Platform, ElapsedTimeIsMonotonic) {
  int64_t a = plat_elapsed_ms();
  plat_sleep_ms(200);
  int64_t b = plat_elapsed_ms();
  EXPECT_GE(b - a, 195);
  EXPECT_GT(plat_process_id(), 0);
}

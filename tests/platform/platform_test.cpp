#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/io_hooks.h"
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
  // The signal itself is handed back: an exit code of 128 + n is no signal.
  struct {
    const char* script;
    int code, signal;
  } ends[] = {{"exit 0", 0, 0}, {"exit 143", 143, 0}, {"kill -TERM $$", 143, 15}, {"kill -KILL $$", 137, 9}};
  for (const auto& e : ends) {
    int signal = -1;
    ASSERT_EQ(plat_run_program("/bin/sh", {"-c", e.script}, code, error, &signal), 0) << e.script;
    EXPECT_EQ(code, e.code) << e.script;
    EXPECT_EQ(signal, e.signal) << e.script;
  }
}

TEST(Platform, CommandProcessorTranslatesBuiltins) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"copy a b", "cp a b"}, {"COPY a b", "cp a b"}, {"type x", "cat x"},
      {"dir", "ls"},          {"echo copy", "echo copy"}, {"copyx a", "copyx a"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat_translate_command(c.in), c.out) << c.in;
  EXPECT_EQ(plat_run_command("exit 3"), 3);
}

TEST(Platform, ClsWithoutTerminalDoesNothingAndSucceeds) {
  run_result r = run_in_child([] { std::exit(plat_run_command("  CLS") == 0 ? 0 : 1); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Platform, PrivateTemporaryDirectoriesAreNewAndMode0700) {
  scratch_dir d;
  std::string a = d.path("run-XXXXXX"), b = a;
  ASSERT_EQ(plat_make_temp_directory(a), 0);
  ASSERT_EQ(plat_make_temp_directory(b), 0);
  EXPECT_NE(a, b);
  struct stat st;
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string bad = d.path("no-template");
  EXPECT_EQ(plat_make_temp_directory(bad), -1);
  std::string in_file = d.file("plain", "x") + "/XXXXXX";
  EXPECT_EQ(plat_make_temp_directory(in_file), -1);
}

TEST(Platform, TemporaryBesideAPathIsUniqueAndInItsDirectory) {
  scratch_dir d;
  std::string target = d.path("out.ppp"), t1, t2;
  int f1 = plat_create_temporary_beside(target.c_str(), t1);
  int f2 = plat_create_temporary_beside(target.c_str(), t2);
  ASSERT_GE(f1, 0);
  ASSERT_GE(f2, 0);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(t1.substr(0, d.root().size() + 1), d.root() + "/");
  plat_close(f1);
  plat_close(f2);
  EXPECT_EQ(plat_create_temporary_beside(d.path("missing/out").c_str(), t1), -1);
}

TEST(Platform, WholeFileIsReadThroughOneDescriptor) {
  scratch_dir d;
  std::string p = d.file("f", std::string(200000, 'x') + "end");
  std::string bytes;
  file_status st;
  ASSERT_EQ(plat_read_whole_file(p.c_str(), bytes, st), 0);
  EXPECT_EQ(bytes.size(), 200003u);
  EXPECT_EQ(st.size, 200003);
  EXPECT_EQ(plat_read_whole_file(d.root().c_str(), bytes, st), -1);
  EXPECT_EQ(plat_read_whole_file(d.path("none").c_str(), bytes, st), -1);
}

TEST(Platform, InjectedReadErrorsReachTheCaller) {
  scratch_dir d;
  std::string p = d.file("f", "abc");
  int fd = plat_open_read(p.c_str());
  ASSERT_GE(fd, 0);
  plat_io.read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  char buf[8];
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), -1);
  plat_io = plat_io_system;
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 3);
  plat_close(fd);
  EXPECT_EQ(plat_open_read(d.root().c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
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

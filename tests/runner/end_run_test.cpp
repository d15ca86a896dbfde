// The end of a run: when the temporary directory is removed (the settings
// TMPAUTO and KVTRMTMP, the end code, a private or a shared directory),
// what the removal may never touch, and the pause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/kvterr.h"
#include "platform/io_hooks.h"
#include "runner/end_run.h"
#include "runner/run_state.h"
#include "tests/runner/runner_install.h"

namespace {

// Gives bare names as a set, so a comparison does not depend on the order in which the directory
// is read.
std::set<std::string> entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.insert(e.path().filename());
  return names;
}

// Deletions asked for while the stub stands in for unlink; none reaches
// the file system.
std::vector<std::string> unlinked;
int record_unlink(const char* path) {
  unlinked.emplace_back(path);
  // Claims success, so the removal carries on to the next file as it would with the real call.
  return 0;
}

}  // namespace

// Runs each setting with both end codes and both kinds of directory. The procedure prints the
// directory it was given and leaves a file in it, so the check works on the directory really used
// and on one that is not empty.
TEST(EndOfRun, WhenTheTemporaryDirectoryIsRemoved) {
  struct {
    const char* rmtmp;  // null: KVTRMTMP unset
    // What should happen to a shared directory at end code 2, the normal end, and at 3, the failed
    // one. The value "other" is the one that tells them apart: removed at 2, kept at 3.
    bool shared_removed_at_2, shared_removed_at_3;
  } settings[] = {
      {nullptr, true, true}, {"0", true, true}, {"no", false, false}, {"yes", true, true}, {"other", true, false},
  };
  for (const auto& setting : settings) {
    for (int code : {2, 3}) {
      for (bool private_dir : {false, true}) {
        std::string what = std::string(setting.rmtmp ? setting.rmtmp : "unset") + ", code " + std::to_string(code) +
                           (private_dir ? ", private" : ", shared");
        runner_install s(false);
        s.set_env("KVTTMPDIR", s.tmp());
        if (setting.rmtmp) s.set_env("KVTRMTMP", setting.rmtmp);
        // "#ERRFILE" keeps the shared directory when KVTRMTMP is unset;
        // -tmpauto makes a private one whatever KVTRMTMP says.
        std::string header = private_dir ? "#" : "#ERRFILE zone.inf z";
        s.procedure("job", "#\n" + header + "\nkvtecho TMP=$TMP\nkvtcreate $TMP/left.txt x\n" +
                               (code == 3 ? "kvtstop\n" : ""));
        std::vector<std::string> args{"job"};
        if (private_dir) args.push_back("-tmpauto");
        run_result r = s.batch(args);
        // An end code of 2 shows to the caller as exit code 0, while 3 stays 3.
        ASSERT_EQ(r.exit_code, code == 2 ? 0 : 3) << what << "\n" << r.out << r.err;
        std::string tmp = tmp_of(r);
        // Makes sure the run used the kind of directory the case is about; otherwise the checks
        // below would prove nothing.
        ASSERT_EQ(tmp != s.tmp(), private_dir) << what << ": " << tmp;
        // A private directory goes in every case, so the table's columns count for a shared one
        // only: with "no" at code 2 the shared directory stays and the private one is removed.
        bool removed = private_dir || (code == 2 ? setting.shared_removed_at_2 : setting.shared_removed_at_3);
        EXPECT_EQ(file_exists(tmp), !removed) << what;
        if (!removed) {
          // A directory that is kept must keep its files too, not just its name.
          EXPECT_TRUE(file_exists(tmp + "/left.txt")) << what;
        }
        EXPECT_EQ(r.err, "") << what;
      }
    }
  }
}

// TMPAUTO defined with any value makes a private directory, and the end of
// the run removes it whatever KVTRMTMP says: the rule that a value
// beginning with "0" counts as undefined is KVTRMTMP's alone.
TEST(EndOfRun, TmpautoWithAnyValueRemovesThePrivateDirectory) {
  for (const char* tmpauto : {"0", "00", "0on", "no", "on"}) {
    for (int code : {2, 3}) {
      const std::string what = std::string("TMPAUTO=") + tmpauto + ", code " + std::to_string(code);
      runner_install s(false);
      s.set_env("TMPAUTO", tmpauto);
      // This value would keep a shared directory, so a removal here can only be due to the
      // directory being private.
      s.set_env("KVTRMTMP", "no");
      s.procedure("p", std::string("kvtecho TMP=$TMP\nkvtcreate $TMP/left.txt x\n") + (code == 3 ? "kvtstop\n" : ""));
      run_result r = s.batch({"p"});
      ASSERT_EQ(r.exit_code, code == 2 ? 0 : 3) << what << "\n" << r.out << r.err;
      const std::string tmp = tmp_of(r);
      EXPECT_TRUE(tmp.starts_with(s.root() + "/tmproot/")) << what << ": " << tmp;
      EXPECT_FALSE(file_exists(tmp)) << what;
      // The parent of the private directories stays, with nothing left in it.
      EXPECT_TRUE(std::filesystem::is_empty(s.root() + "/tmproot")) << what;
    }
  }
}

TEST(EndOfRun, TheRemovalDeletesFilesOnlyAndNeverOutsideTmp) {
  // A blank in the path: nothing beside the directory may go.
  runner_install s(false);
  // If the path were split at its blank, it would name "my" and "dir" instead. The sentinels below
  // stand at those names and at a neighbour that begins with the same characters.
  std::string tmp = s.path("my dir");
  s.set_env("KVTTMPDIR", tmp);
  s.set_env("KVTRMTMP", "yes");
  write_file(tmp + "/a.txt", "a");
  write_file(tmp + "/.hidden", "h");
  write_file(tmp + "/sub/inner.txt", "i");
  // The link points to a directory with a file in it, so a removal that followed links would be
  // caught by the loss of that file.
  std::filesystem::create_symlink(s.path("outside"), tmp + "/link");
  write_file(s.path("outside/target.txt"), "t");
  write_file(s.path("my"), "sentinel");
  write_file(s.path("my dir.txt"), "sentinel");
  // The second half of a split path would be looked up relative to the working directory, which is
  // why this one lies there.
  write_file(s.work() + "/dir/keep.txt", "sentinel");
  s.procedure("job", "kvtecho ran\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.out, "ran \n");
  EXPECT_EQ(r.exit_code, 0);
  // The hidden file is gone as well. The directory itself remains because the subdirectory in it
  // is not deleted.
  EXPECT_EQ(entries(tmp), (std::set<std::string>{"sub"})) << "files deleted, the subdirectory left";
  EXPECT_EQ(read_file(tmp + "/sub/inner.txt"), "i");
  EXPECT_EQ(read_file(s.path("outside/target.txt")), "t") << "a link goes, never what it names";
  EXPECT_EQ(read_file(s.path("my")), "sentinel");
  EXPECT_EQ(read_file(s.path("my dir.txt")), "sentinel");
  EXPECT_EQ(read_file(s.work() + "/dir/keep.txt"), "sentinel");
}

// The last case is the counterpart to the refusals: the same set-up with this run's own directory
// does delete, so the others are not quiet merely because nothing works.
TEST(EndOfRun, DirectoriesThatAreNeverEmptied) {
  runner_install s;
  write_file(s.path("plain"), "x");
  write_file(s.tmp() + "/file.txt", "x");
  struct {
    const char* what;
    std::string tmpdir;  // KVTTMPDIR
    // With this set, the directory is refused even though its path is the one accepted in the last
    // case.
    bool private_failed;
    bool refused;
  } cases[] = {
      {"the root", "/", false, true},
      {"the root by another name", "/tmp/..", false, true},
      {"a relative path", "tmp", false, true},
      {"the current directory", ".", false, true},
      {"the parent directory", "..", false, true},
      {"a missing directory", s.path("missing"), false, true},
      {"a file", s.path("plain"), false, true},
      {"a private directory that was not made", s.tmp(), true, true},
      {"this run's directory", s.tmp(), false, false},
  };
  for (const auto& c : cases) {
    // The environment, the quiet setting, the run's state and the replaced call all belong to the
    // process, so each case changes them in a child and the next one starts afresh.
    run_result r = run_in_child([&] {
      s.enter();
      set_quiet(1);
      ::setenv("KVTTMPDIR", c.tmpdir.c_str(), 1);
      ::setenv("KVTRMTMP", "yes", 1);
      the_run.private_dir_failed = c.private_failed;
      // Set before the end of the run, so that even a refusal that failed for the root would
      // delete nothing.
      plat_io.unlink = record_unlink;
      end_batch(2);
      // The record lives in the child's memory, so it is printed to reach the parent, which
      // compares it as the output.
      for (const auto& p : unlinked) std::printf("[%s]", p.c_str());
      // Pushes the buffered list out before the child ends, so that it does not depend on how the
      // child exits.
      std::fflush(stdout);
    });
    EXPECT_EQ(r.exit_code, 0) << c.what;
    if (c.refused) {
      EXPECT_EQ(r.out, "") << c.what;
      // A refusal must say so on standard error; deleting nothing in silence is not enough.
      EXPECT_NE(r.err.find("is not removed"), std::string::npos) << c.what << ": " << r.err;
    } else {
      EXPECT_EQ(r.out, "[" + s.tmp() + "/file.txt]") << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
  // The file outlives even the accepted case, since its deletion was only recorded.
  EXPECT_TRUE(file_exists(s.tmp() + "/file.txt"));
}

// No input is given, so each pause meets the end of standard input and must return instead of
// waiting. The failed run shows its prompt once and still ends with 3.
TEST(EndOfRun, PauseWithStandardInputAtItsEnd) {
  runner_install s;
  s.set_env("KVTPAUSE", "1");
  s.procedure("fail", "kvtstop\nkvtecho never\n");
  run_result r = s.batch({"fail"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "<...> ");
  EXPECT_EQ(r.exit_code, 3);
  s.procedure("ok", "kvtecho ran\n");
  r = s.batch({"ok"});
  EXPECT_EQ(r.out, "ran \n<...> ") << "a normal run waits once";
  EXPECT_EQ(r.exit_code, 0);
}

// An import program that ends with a failure leaves its report lines in
// $TMP/erreur.tmp, where the batch runner looks for a program's failures:
// a failed statement, the error exit, the fatal hook and the writes that
// fail at the exit. A stop and a normal end leave nothing; a failure file
// that cannot be written changes nothing of the failure.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/import/errfuns.h"
#include "base/import/recio.h"
#include "base/kvterr.h"
#include "tests/support/scratch.h"
#include "tests/support/write_fault.h"

namespace {

// Runs body in a child process whose $TMP is the directory tmp.
run_result run_with_tmp(const std::string& tmp, const std::function<void()>& body, const std::string& input = "") {
  return run_in_child(
      [&] {
        setenv("KVTTMPDIR", tmp.c_str(), 1);
        io_init();
        body();
      },
      input);
}

void buffered_records(const std::string& path) {
  static const io_format a("(a)");
  io_open(3, path, {});
  io_write(3, a, {"kept in the buffer"});
}

// Records lost at the exit: their report, "@" standing for the directory.
const char* const LOST = "I/O error in CLOSE on unit 3 (file \"@/out.txt\"): error 10, system error (No space left on device)\n";

std::string in_dir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

TEST(RecioFailureFile, EveryFailingEndLeavesItsReport) {
  struct row {
    const char* what;
    std::function<void(const std::string& dir)> body;
    int exit_code;
    std::string file;  // erreur.tmp afterwards ("@": the directory); none for exit code 0
  };
  const row rows[] = {
      {"the error exit", [](const std::string&) { io_error_exit("kvtvda01: a report\n"); }, 1,
       "kvtvda01: a report\n"},
      {"a failed statement",
       [](const std::string&) {
         int n = 0;
         io_read_list(77, {n});
       },
       1, "I/O error in READ on unit 77: error 1, unit not open\n"},
      {"the end of standard input",
       [](const std::string&) {
         static const io_format a("(a)");
         char answer[10];
         io_read(UNIT_STDIN, a, {padded_field(answer)});
       },
       1, "I/O error in READ on the console: error -1, end of file\n"},
      {"records that cannot be written at the exit",
       [](const std::string& dir) {
         plat_write_fault_after(0, ENOSPC);
         buffered_records(dir + "/out.txt");
       },
       1, LOST},
      {"a report, then records lost at the exit",
       [](const std::string& dir) {
         plat_write_fault_after(0, ENOSPC);
         buffered_records(dir + "/out.txt");
         io_error_exit("kvtvda31: first");
       },
       1, std::string("kvtvda31: first\n") + LOST},
      {"the fatal hook", [](const std::string&) { fatal_hook("KVTZONE is not defined\n"); }, 255,
       "KVTZONE is not defined\n"},
      {"the stop", [](const std::string&) { io_stop(); }, 0, ""},
      {"a normal end", [](const std::string& dir) { buffered_records(dir + "/out.txt"); }, 0, ""},
      // The fatal-error routines end with the stop, exit code 0.
      {"a fatal-error routine", [](const std::string&) { fatal_error1("opensq", "mode=%", 7); }, 0, ""},
  };
  for (const row& c : rows) {
    scratch_dir dir("failure-file");
    run_result r = run_with_tmp(dir.root(), [&] { c.body(dir.root()); });
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.err;
    const std::string file = dir.path("erreur.tmp");
    if (c.exit_code == 0) {
      EXPECT_FALSE(file_exists(file)) << c.what;
      continue;
    }
    // The lines are the report on standard error, without its empty lines.
    const std::string expected = in_dir(c.file, dir.root());
    EXPECT_EQ(read_file(file), expected) << c.what;
    EXPECT_NE(r.err.find(expected), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(RecioFailureFile, AFileThatCannotBeWrittenLeavesTheFailureAsItIs) {
  const auto fail = [] { io_error_exit("kvtvda01: the report"); };
  // An earlier report stays; the new one follows it.
  {
    scratch_dir dir("failure-file");
    write_file(dir.path("erreur.tmp"), "earlier\n");
    run_result r = run_with_tmp(dir.root(), fail);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(dir.path("erreur.tmp")), "earlier\nkvtvda01: the report\n");
  }
  // erreur.tmp cannot be opened: said on standard error, after the report.
  {
    scratch_dir dir("failure-file");
    write_file(dir.path("erreur.tmp/x"), "");
    run_result r = run_with_tmp(dir.root(), fail);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kvtvda01: the report\nI/O error in WRITE on file \"" + dir.path("erreur.tmp") +
                         "\": error 10, system error (Is a directory)\n");
  }
  // A file size limit: the write fails (the file is there, empty).
  {
    scratch_dir dir("failure-file");
    run_result r = run_with_tmp(dir.root(), [&] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(9);
      fail();
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(dir.path("erreur.tmp")), "");
  }
  // No $TMP: nothing more is said, and no fatal condition of its own.
  run_result r = run_in_child([&] {
    unsetenv("KVTTMPDIR");
    unsetenv("KVTZONE");
    io_init();
    fail();
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "kvtvda01: the report\n");
}

}  // namespace

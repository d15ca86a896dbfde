/*
 * Checks the routines that stop the program with a message. Fatal cases run in a child process
 * because the call does not return, and the parent compares the output. A fatal stop exits with
 * code 0, so the text is what tells it from a normal end.
 */
#include "base/import/errfuns.h"

#include <gtest/gtest.h>

#include <string>

#include "base/import/recio.h"
#include "tests/support/scratch.h"

namespace {
const std::string END = "Program terminated.\nStop - Program terminated.\n";
}

TEST(Errfuns, FatalErrorPutsInTheValues) {
  struct {
    const char* routine;
    const char* message;
    // Each % takes the next value in at most nine characters: -99999999 just fits, 1000000000 has
    // ten and turns into asterisks. Blanks ending the message give way to digits, so "n=%     "
    // keeps its 8 characters with 12.
    std::vector<int> values;
    std::string out;
  } cases[] = {
      {"    ", "n=% m=%", {7, -12}, "n=7 m=-12\n"},
      {"ROUT", "n=% m=%", {1000000000, -12}, "Fatal error in ROUT : \nn=********* m=-12\n"},
      {"R ", "n=%  ", {-99999999}, "Fatal error in R  : \nn=-99999999\n"},
      {"", "n=%     ", {12}, "n=12    \n"},
      {"", "a=% b=%", {5}, "a=5 b=%\n"},  // fewer values than marks
      {"", "none", {1, 2}, "none\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      fatal_error(c.routine, c.message, c.values.data(), static_cast<int>(c.values.size()));
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out + END) << c.message;
    EXPECT_EQ(r.err, "");
  }
  run_result r = run_in_child([] {
    static const io_format a("(a)");
    io_write(UNIT_STDOUT, a, {" earlier"});
    fatal_error1("opensq(x)", "mode=%", 7);
  });
  EXPECT_EQ(r.out, "earlier\nFatal error in opensq(x) : \nmode=7\n" + END);
}

TEST(Errfuns, LongMessageIsWrittenWhole) {
  std::string msg(250, 'm');
  // With marks at both ends the result has 6 + 248 + 2 = 256 characters.
  msg[0] = '%';
  msg[249] = '%';
  run_result r = run_in_child([&] {
    const int v[2] = {123456, -7};
    fatal_error("", msg, v, 2);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "123456" + std::string(248, 'm') + "-7\n" + END);
}

TEST(Errfuns, CheckTable) {
  run_result r = run_in_child([] {
    check_table("CT", "TOOLS", 10, 10);
    check_table("CT", "TOOLS", 10, -3);
    // Reaching this exit shows that an index equal to the maximum and a negative one both pass.
    std::exit(4);
  });
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "");
  r = run_in_child([] { check_table("CT", "TOOLS", 10, 11); });
  EXPECT_EQ(r.exit_code, 0);
  std::string line = "Table TOOLS overflow, index=11 > max=10";
  line.resize(80, ' ');
  EXPECT_EQ(r.out, "Fatal error in CT : \n" + line + "\n" + END);
  // A long table name is cut with the message at 80 characters.
  r = run_in_child([] { check_table("", std::string(90, 'T'), 1, 2); });
  EXPECT_EQ(r.out, "Table " + std::string(74, 'T') + "\n" + END);
}

// Step 1 at the terminal: the three questions, wrong answers, the answers
// that stop, and what a run that gets past the questions hands on.
#include <gtest/gtest.h>

#include <string>

#include "base/import/recio.h"
#include "tests/support/scratch.h"
#include "tests/vda/frontend/frontend_support.h"
#include "vda/frontend/step1.h"

namespace {

const std::string PART = "PART = HEADER / 0\n";

const std::string JOURNAL_OF_DEMO = crlf_records({" **** VDA INTERFACE ******", " DATA IN  <-  part.vda",
                                                  " DATA OUT ->  part.kvt", " *************************"});

TEST(Step1Dialogue, WrongAnswersAreAskedAgainAndAnEmptyTypeStops) {
  scratch_install inst;
  write_file(inst.work() + "/part.vda", PART);
  // A missing input, then the part; type S (not a number), 7, then nothing.
  run_result r = step1(inst, "missing.vda\npart.vda\nS\n7\n\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, console_start() + textg(85) + new_line_prompt(159) + prompt(160) + prompt(160) +
                       " \n 0, 1, 2 !!!!!!!!!!!\n " + new_line_prompt(160) + STOP_TEXT);
  // Nothing handed on.
  EXPECT_FALSE(file_exists(inst.tmp() + "/vda.nom"));
  EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou"));
}

TEST(Step1Dialogue, TheAnswerZeroStops) {
  struct stop_case {
    std::string input;
    std::string console;
  };
  const stop_case cases[] = {
      {"0\n", console_start() + STOP_TEXT},
      {"0   \n", console_start() + STOP_TEXT},
      {"part.vda\n0\n", console_start() + prompt(160) + STOP_TEXT},
      {"part.vda\n1\n0\n", console_start() + prompt(160) + prompt(161) + STOP_TEXT},
      // The type is read from the answer's first 20 characters: blank there
      // reads as 0.
      {"part.vda\n" + std::string(20, ' ') + "1\n", console_start() + prompt(160) + STOP_TEXT},
      // Two zeros or a blank before the zero name a file: the question again.
      {"00\n 0\n0\n", console_start() + textg(85) + new_line_prompt(159) + textg(85) + new_line_prompt(159) +
                          STOP_TEXT},
  };
  for (const auto& c : cases) {
    scratch_install inst;
    write_file(inst.work() + "/part.vda", PART);
    run_result r = step1(inst, c.input);
    EXPECT_EQ(r.exit_code, 0) << c.input << r.err;
    EXPECT_EQ(r.out, c.console) << c.input;
    EXPECT_FALSE(file_exists(inst.tmp() + "/vda.nom")) << c.input;
    EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou")) << c.input;
  }
}

TEST(Step1Dialogue, EndOfInputWhileAskingEndsWithCodeOne) {
  for (const char* input : {"", "part.vda\n", "part.vda\n1\n"}) {
    scratch_install inst;
    write_file(inst.work() + "/part.vda", PART);
    run_result r = step1(inst, input);
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_NE(r.err, "") << input;
    EXPECT_EQ(r.out.find("Stop"), std::string::npos) << input;
    EXPECT_FALSE(file_exists(inst.tmp() + "/vda.nom")) << input;
  }
}

TEST(Step1Dialogue, SurfacesHandTheNamesOnAndJournalTheInterfaceHeader) {
  scratch_install inst;
  write_file(inst.work() + "/part.vda", PART);
  write_file(inst.work() + "/part.kvt", "old contents\n");
  write_file(inst.zone() + "/vda.jou", " earlier run\r\n");
  run_result r = step1(inst, "part.vda\n1\npart.kvt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, console_start() + prompt(160) + prompt(161));
  // The input path as resolved, the output name as answered.
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), crlf_records({"part.vda", "part.kvt"}));
  EXPECT_EQ(read_file(inst.work() + "/part.kvt"), "");
  EXPECT_EQ(read_file(inst.zone() + "/vda.jou"), " earlier run\r\n" + JOURNAL_OF_DEMO);
  EXPECT_EQ(read_file(inst.work() + "/part.vda"), PART);
}

TEST(Step1Dialogue, InputFoundThroughItsVariablesIsHandedOnResolved) {
  scratch_install inst;
  write_file(inst.work() + "/parts/part.vda", PART);
  inst.set_env("PARTS", inst.work() + "/parts");
  run_result r = step1(inst, "$PARTS/part.vda\n1\nout.kvt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), crlf_records({inst.work() + "/parts/part.vda", "out.kvt"}));
}

TEST(Step1Dialogue, CurvesLeaveAnOlderHandOverFileAlone) {
  scratch_install inst;
  write_file(inst.work() + "/part.vda", PART);
  write_file(inst.tmp() + "/vda.nom", "earlier\r\nrun\r\n");
  run_result r = step1(inst, "part.vda\n2\ncurves.txt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), "earlier\r\nrun\r\n");
  EXPECT_EQ(read_file(inst.work() + "/curves.txt"), "");
  EXPECT_EQ(read_file(inst.zone() + "/vda.jou"),
            crlf_records({" **** VDA INTERFACE ******", " DATA IN  <-  part.vda", " DATA OUT ->  curves.txt",
                          " *************************", textg(165) + "     0"}));
}

// An answer longer than its field is refused like a file that does not
// open: it is never cut to another name that would be opened or emptied.
TEST(Step1Dialogue, AnswersThatDoNotFitTheirFieldAreRefused) {
  scratch_install inst;
  const std::string long_input(200, 'i');  // 200 characters, then one more
  write_file(inst.work() + "/" + long_input, PART);
  write_file(inst.work() + "/part.vda", PART);
  const std::string long_output(121, 'o');
  const std::string cut_output(120, 'o');
  write_file(inst.work() + "/" + cut_output, "must stay\n");
  run_result r = step1(inst, long_input + "x\n" + "part.vda\n1\n" + long_output + "\n0\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, console_start() + textg(85) + new_line_prompt(159) + prompt(160) + prompt(161) + textg(84) +
                       new_line_prompt(161) + STOP_TEXT);
  EXPECT_EQ(read_file(inst.work() + "/" + cut_output), "must stay\n");
  EXPECT_FALSE(file_exists(inst.work() + "/" + long_output));

  // At the limits both are taken. The resolved input path is held in 120
  // characters: a longer one is refused too.
  scratch_install at_limit;
  const std::string dir = at_limit.work() + "/";
  const std::string input120 = std::string(120 - dir.size(), 'p');
  write_file(dir + input120, PART);
  write_file(dir + input120 + "q", PART);
  const std::string output120(120, 'k');
  r = step1(at_limit, dir + input120 + "q\n" + dir + input120 + "\n1\n" + output120 + "\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, console_start() + textg(85) + new_line_prompt(159) + prompt(160) + prompt(161));
  EXPECT_EQ(read_file(at_limit.tmp() + "/vda.nom"), crlf_records({dir + input120, output120}));
}

// An output name that names the input file, however written, would empty
// the input: it is refused.
TEST(Step1Dialogue, OutputNamingTheInputIsRefused) {
  scratch_install inst;
  write_file(inst.work() + "/part.vda", PART);
  inst.set_env("HERE", inst.work());
  run_result r = step1(inst, "part.vda\n1\npart.vda\n./part.vda\n$HERE/part.vda\n" + inst.work() +
                                 "/../work/part.vda\nout.kvt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string refused;
  for (int k = 0; k < 4; ++k) refused += textg(84) + new_line_prompt(161);
  EXPECT_EQ(r.out, console_start() + prompt(160) + prompt(161) + refused);
  EXPECT_EQ(read_file(inst.work() + "/part.vda"), PART);
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), crlf_records({"part.vda", "out.kvt"}));
}

TEST(Step1Dialogue, OutputThatCannotBeCreatedIsAskedAgain) {
  scratch_install inst;
  write_file(inst.work() + "/part.vda", PART);
  run_result r = step1(inst, "part.vda\n1\nno/such/dir/out.kvt\nout.kvt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, console_start() + prompt(160) + prompt(161) + textg(84) + new_line_prompt(161));
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), crlf_records({"part.vda", "out.kvt"}));
}

// The hand-over files are checked: when one cannot be written, step 1 says
// so and ends with exit code 1.
TEST(Step1Dialogue, HandOverThatCannotBeWrittenEndsWithCodeOne) {
  {
    scratch_install inst;
    write_file(inst.work() + "/part.vda", PART);
    write_file(inst.tmp() + "/vda.nom/x", "");  // a directory in its place
    run_result r = step1(inst, "part.vda\n1\nout.kvt\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("vda.nom"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou"));
  }
  for (const char* type : {"1", "2"}) {
    scratch_install inst;
    write_file(inst.work() + "/part.vda", PART);
    write_file(inst.zone() + "/vda.jou/x", "");
    run_result r = step1(inst, std::string("part.vda\n") + type + "\nout.kvt\n");
    EXPECT_EQ(r.exit_code, 1) << type;
    EXPECT_NE(r.err.find("vda.jou"), std::string::npos) << r.err;
  }
}

// A prompt shows at most 80 characters of its text, without trailing
// blanks, and one blank; the answer is read on its line.
TEST(Step1Dialogue, PromptKeepsTheCursorOnItsLine) {
  run_result r = run_in_child([] {
    io_init();
    write_prompt("first  ");
    write_prompt(std::string(79, 'a') + "bc");
    char answer[10];
    io_read(UNIT_STDIN, io_format("(a)"), {padded_field(answer)});
    write_prompt(std::string(20, ' '));
  }, "x\n");
  EXPECT_EQ(r.exit_code, 0);
  // Prompts follow one another on the line: the answer's line end is the
  // terminal's.
  EXPECT_EQ(r.out, "first " + std::string(79, 'a') + "b" + " " + " ");
}

}  // namespace

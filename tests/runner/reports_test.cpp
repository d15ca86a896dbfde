/*
 * Checks the texts of error reports and where they go: the console, info.err or standard error.
 * Calls that may end the process run in a child, whose output and exit code are then compared.
 * Message texts come from the installation's message file, which some tests overwrite or remove
 * first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/kvterr.h"
#include "runner/info_err.h"
#include "runner/reports.h"
#include "tests/runner/runner_install.h"

namespace {

// The text get_message_line gives for n with the given message file.
std::string text_of(const runner_install& s, int n) {
  run_result r = run_in_child([&] {
    s.enter();
    char text[MESSAGE_TEXT_SIZE];
    get_message_line(MESSAGE_FILE, n, text);
    std::printf("<%s>", text);
    std::fflush(stdout);
  });
  // The last '<' skips anything printed earlier, and the length leaves out both brackets: "<one>"
  // has 5 characters, so 5 - 0 - 2 = 3 are kept. Without a '<' the whole output is returned, so a
  // failed comparison shows it.
  std::size_t b = r.out.rfind('<');
  return b == std::string::npos ? r.out : r.out.substr(b + 1, r.out.size() - b - 2);
}

}  // namespace

TEST(Reports, MessageTextsByLine) {
  runner_install s;
  EXPECT_EQ(text_of(s, 1), batch_text(1));
  EXPECT_EQ(text_of(s, 21), batch_text(21));
  EXPECT_EQ(text_of(s, 200), batch_text(33)) << "beyond the last line: the last line";
  EXPECT_EQ(text_of(s, 0), "message 0");
  EXPECT_EQ(text_of(s, -1), "message -1");
  // Lines may end in CR LF, LF or CR alone, and the 300-character line comes back cut to 127.
  write_file(s.home() + "/txt/kvtbatch.en", "one\r\n" + std::string(300, 'x') + "\ntwo\rrest");
  EXPECT_EQ(text_of(s, 1), "one");
  EXPECT_EQ(text_of(s, 2), std::string(127, 'x'));
  EXPECT_EQ(text_of(s, 3), "two");
  // With no line at all there is no last line to fall back on, so the number is given as for 0 and
  // -1.
  write_file(s.home() + "/txt/kvtbatch.en", "");
  EXPECT_EQ(text_of(s, 5), "message 5");
}

TEST(Reports, AMissingMessageFileEndsTheRunAfterRemovingTheCommandFile) {
  runner_install s;
  std::remove((s.home() + "/txt/kvtbatch.en").c_str());
  std::string ppp = s.tmp() + "/job.ppp";
  write_file(ppp, "half");
  run_result r = run_in_child([&] {
    s.enter();
    proc_error("kvtfoo\n", 4, ppp, 3, 1);
    // Reached only if proc_error returns; the exit code 3 below shows that it does not.
    std::exit(0);
  });
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out.substr(0, 26), "\n error message not found\n");
  EXPECT_NE(r.out.find(" can't open "), std::string::npos);
  EXPECT_NE(r.err.find("error message not found\ncan't open  "), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(ppp));
}

TEST(Reports, InfoErrLinesAreCutWhileTheConsoleKeepsThem) {
  runner_install s;
  std::string info = s.tmp() + "/info.err";
  std::string line = "echo " + std::string(300, 'y') + " ";
  run_result r = run_in_child([&] {
    s.enter();
    set_quiet(1);
    // Creates info.err with its first three lines; the report is then appended there and standard
    // error stays empty.
    write_info_err(0, "/zone/zone.inf", 'z');
    proc_error(line, 7, "/x/job.ppp", 9, 0);
  });
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, failure_report("/x/job.ppp", 7, line, 9));
  EXPECT_EQ(r.err, "");
  std::string second = batch_text(2) + " 7 " + line;
  // The cut counts the whole line, with the message text and " 7 " ahead of the command.
  EXPECT_EQ(read_file(info), "0\n/zone/zone.inf\nz\n" + batch_text(7) + " : /x/job.ppp\n" + second.substr(0, 127) +
                                 "\n" + batch_text(9) + "\n###\n3\n");
}

TEST(Reports, WithoutInfoErrTheLinesGoToStandardError) {
  runner_install s;
  run_result r = run_in_child([&] {
    s.enter();
    log_info_err(std::string(200, 'e').c_str());
    std::exit(0);
  });
  EXPECT_EQ(r.err, std::string(127, 'e') + "\n");
  EXPECT_FALSE(file_exists(s.tmp() + "/info.err"));
}

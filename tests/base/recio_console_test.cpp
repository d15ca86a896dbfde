// The console units: carriage control, prompts, reads, the stop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/import/recio.h"
#include "base/kvterr.h"
#include "tests/support/scratch.h"

// The first character of a record is carriage control and isn't printed. The line end of a record
// is held back until the next output, which lets '0' add a blank line, '+' return to the line
// start with a CR, and '1' put a form feed after the line end.
TEST(RecioConsole, CarriageControlPromptsAndStop) {
  run_result r = run_in_child(
      [] {
        static const io_format a("(a)");
        static const io_format prompt("(' ',A,$)");
        static const io_format ai6("(A,I6)");
        io_write(UNIT_STDOUT, a, {" first"});
        io_write(UNIT_STDOUT, prompt, {"Name? "});
        std::string answer(10, ' ');
        io_read(UNIT_STDIN, a, {padded_field(answer)});
        io_write_list(UNIT_STDOUT, {"got ", answer.substr(0, 3)});
        io_write(UNIT_STDOUT, a, {"0double"});
        io_write(UNIT_STDOUT, a, {"+over"});
        io_write(UNIT_STDOUT, a, {"1page"});
        io_write(UNIT_STDOUT, ai6, {" count", 12});
        io_console_raw("\r");
        std::int32_t n = 0;
        io_read_list(UNIT_STDIN, {n});
        io_write_list(UNIT_STDOUT, {n});
        // An empty record still counts as a line, which gives the blank line between 41 and the
        // stop message.
        io_write(UNIT_STDOUT, a, {""});
        io_stop();
      },
      "bob\r\n 41 \n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "first\nName? got bob\n\ndouble\rover\n\fpage\ncount    12\r\n"
            "         41\n\nStop - Program terminated.\n");
  EXPECT_EQ(r.err, "");
}

TEST(RecioConsole, EndOfInputAndProgramEnd) {
  run_result r = run_in_child([] {
    static const io_format a("(a)");
    io_write(UNIT_STDOUT, a, {" pending"});
    std::string answer(4, ' ');
    // With IO_EOF the end of input comes back as IO_END and the program goes on. The line end
    // still owed to the last record is written when the program ends.
    if (io_read(UNIT_STDIN, a, {padded_field(answer)}, IO_EOF) != IO_END) std::exit(3);
    io_write(UNIT_STDOUT, a, {" last"});
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "pending\nlast\n");
  r = run_in_child([] {
    static const io_format a("(a)");
    std::string answer(4, ' ');
    // Without IO_EOF the same condition ends the program with code 1 and a message on stderr.
    io_read(UNIT_STDIN, a, {padded_field(answer)});
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("end of file"), std::string::npos);
}

TEST(RecioConsole, LibraryMessagesKeepTheirOrder) {
  run_result r = run_in_child([] {
    set_verbose(1);
    io_write_list(UNIT_STDOUT, {"before"});
    // The trace text must first finish the line "before" left open, or the two would run together.
    trace_hook("trace");
    io_write_list(UNIT_STDOUT, {"after"});
  });
  EXPECT_EQ(r.out, "before\ntrace\nafter\n");
}

TEST(RecioConsole, CarriageControlAfterAPrompt) {
  // After a "$" no line end is pending: '0' gives one line end, '+' none.
  run_result r = run_in_child([] {
    static const io_format a("(a)");
    static const io_format prompt("(' ',A,$)");
    io_write(UNIT_STDOUT, prompt, {"p1"});
    io_write(UNIT_STDOUT, a, {"0x"});
    io_write(UNIT_STDOUT, prompt, {"p2"});
    io_write(UNIT_STDOUT, a, {"+y"});
    io_write(UNIT_STDOUT, prompt, {"p3"});
    // '1' after a prompt writes the form feed alone, with no line end before it.
    io_write(UNIT_STDOUT, a, {"1z"});
  });
  EXPECT_EQ(r.out, "p1\nx\np2y\np3\fz\n");
}

// A console record longer than the statement takes is read in pieces and
// passed over, never held whole.
TEST(RecioConsole, LongInputLinesKeepWhatTheItemsTake) {
  run_result r = run_in_child(
      [] {
        static const io_format a("(a)");
        std::string answer(10, ' '), next(4, ' ');
        // Takes "ans" and seven 'z's; the rest of the record is skipped, so the next read starts
        // at "ok".
        io_read(UNIT_STDIN, a, {padded_field(answer)});
        io_read(UNIT_STDIN, a, {padded_field(next)});
        io_write_list(UNIT_STDOUT, {answer, "|", next});
      },
      "ans" + std::string(3000000, 'z') + "\r\nok\r\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The two blanks after "ok" show that the CR was removed before the field was padded.
  EXPECT_EQ(r.out, "anszzzzzzz|ok  \n");
}

// Console records are held and written in pieces: those written close
// together come out at once, held output goes out about 0.2 s after its
// oldest byte while the program runs statements, and the rest at the end.
TEST(RecioConsole, OutputIsHeldAndWrittenInPieces) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const auto ms = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  scratch_dir dir("console-held");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    io_init();
    static const io_format a("(a)");
    io_write(UNIT_STDOUT, a, {" A"});
    ::usleep(50000);
    io_write(UNIT_STDOUT, a, {" B"});
    ::usleep(400000);
    io_write(UNIT_STDOUT, a, {" C"});  // A is 0.45 s old: A, B and C go out
    io_write(UNIT_STDOUT, a, {" D"});
    io_open(3, dir.path("statements.txt"), {});
    for (const std::int64_t until = ms() + 600; ms() < until; ::usleep(100)) io_write(3, a, {"x"});
    io_write(UNIT_STDOUT, a, {" E"});
    ::usleep(500000);
    std::exit(0);
  }
  ::close(fds[1]);
  std::vector<std::pair<std::int64_t, std::string>> pieces;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) pieces.emplace_back(ms(), std::string(buf, n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string all;
  for (const auto& p : pieces) all += p.second;
  EXPECT_EQ(all, "A\nB\nC\nD\nE\n");
  std::string shown;
  for (const auto& p : pieces) shown += std::to_string(p.first - pieces[0].first) + ": [" + p.second + "] ";
  ASSERT_EQ(pieces.size(), 3u) << shown;
  EXPECT_EQ(pieces[0].second, "A\nB\nC");
  EXPECT_EQ(pieces[1].second, "\nD");
  EXPECT_EQ(pieces[2].second, "\nE\n");
  // D went out while the statements ran, well before E and the end.
  EXPECT_GE(pieces[2].first - pieces[1].first, 300) << "D came out at the end";
}

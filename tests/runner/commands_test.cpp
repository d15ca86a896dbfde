/*
 * Two routes lead to the commands here. Most tests write a procedure into a fresh installation,
 * run it as a batch and compare output, exit code and files, often through tables of cases given
 * to check_job. The others pass a single line to run_command inside the test process, where run_on
 * builds the context, so that they can swap the system calls in plat_io or the shell path in
 * plat_shell for ones that fail or only record. Those swaps are process-wide, so the real values
 * go back before the results are checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/io_hooks.h"
#include "platform/process.h"
#include "runner/commands.h"
#include "tests/runner/runner_install.h"

namespace {

// Runs a procedure of the given body in a fresh installation whose work
// directory holds the files given; checks the output and exit code.
struct job_case {
  // Shown with each failed check, as it is what tells the cases of a table apart.
  const char* name;
  // Pairs of a path relative to the work directory and the content to write there before the run.
  std::vector<std::pair<std::string, std::string>> files{};
  std::string body{};
  // The whole expected output, compared exactly; @TMP@ may stand in it because the real path is
  // known only once the installation exists.
  std::string out{};
  int exit_code = 0;
  std::vector<std::pair<std::string, std::string>> after{};  // files and contents afterwards
  // Names that must not exist in the work directory after the run.
  std::vector<std::string> gone{};
};

// Each call builds its own installation, so no case sees files or variables left by another.
void check_job(const job_case& c) {
  runner_install s;
  for (const auto& [name, content] : c.files) write_file(s.work() + "/" + name, content);
  s.procedure("job", c.body);
  run_result r = s.batch({"job"});
  std::string expected = c.out;
  // 5 is the length of the marker. The search starts again from the front after each replacement,
  // so it ends only as long as the path put in does not itself contain the marker.
  for (std::size_t at; (at = expected.find("@TMP@")) != std::string::npos;) expected.replace(at, 5, s.tmp());
  EXPECT_EQ(r.out, expected) << c.name;
  EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.err;
  for (const auto& [name, content] : c.after) {
    EXPECT_TRUE(file_exists(s.work() + "/" + name)) << c.name << ": " << name;
    EXPECT_EQ(read_file(s.work() + "/" + name), content) << c.name << ": " << name;
  }
  for (const auto& name : c.gone) EXPECT_FALSE(file_exists(s.work() + "/" + name)) << c.name << ": " << name;
}

// The failure report of a line of job.ppp; @TMP@ stands for $TMP.
std::string report(int number, const std::string& line, int status) {
  // The number runs one ahead of the line's place in the body: a failure in the first line is
  // reported as 2, in the third as 4. The line is given as the runner holds it, so "kvtmv none b"
  // appears as "move none b " with a blank after the last word.
  return failure_report("@TMP@/job.ppp", number, line, status);
}

}  // namespace

// Exit code 3 is the runner's answer to a failed line, whatever its status; the status itself, 1
// or 13 here, shows only in the report. The delete case also fixes that patterns ignore case,
// since *.tmp takes B.TMP, and that a pattern matching nothing is no failure.
TEST(Commands, FileCommands) {
  job_case cases[] = {
      {"create writes each word on a line; alone it leaves an empty file",
       {{"e.txt", "old"}}, "kvtcreate a.txt l1 l2\nkvtcreate e.txt\n", "", 0, {{"a.txt", "l1\nl2\n"}, {"e.txt", ""}}},
      {"createa appends", {{"a.txt", "l1\n"}}, "kvtcreatea a.txt l2 l3\nkvtcreatea new.txt x\n", "", 0,
       {{"a.txt", "l1\nl2\nl3\n"}, {"new.txt", "x\n"}}},
      {"kvttouch writes 1 into the file, replacing what it held", {{"t.txt", "keep?"}}, "kvttouch t.txt\n", "", 0,
       {{"t.txt", "1\n"}}},
      {"concat passes over a missing source and a directory", {{"s1", "A"}, {"s3", "C"}, {"d", "D"}},
       "kvtconcat s1 missing sub s3 d\n", "", 0, {{"d", "DAC"}}},
      {"concat of a file onto itself doubles it", {{"a", "xy\n"}}, "kvtconcat a a\n", "", 0, {{"a", "xy\nxy\n"}}},
      {"concat with one word does nothing", {{"a", "x"}}, "kvtconcat a\n", "", 0, {{"a", "x"}}},
      {"delete takes files of a pattern and leaves directories", {{"a.tmp", ""}, {"B.TMP", ""}, {"c.txt", ""}},
       "kvtdel *.tmp nothing*.x\n", "", 0, {{"c.txt", ""}}, {"a.tmp", "B.TMP"}},
      {"move onto an existing destination replaces it", {{"a", "new"}, {"b", "old"}}, "kvtmv a b\n", "", 0,
       {{"b", "new"}}, {"a"}},
      {"move of one file onto itself under another name keeps it", {{"a", "data"}}, "kvtmv a ./a\n", "", 0,
       {{"a", "data"}}},
      {"move of a missing source fails with 1", {}, "kvtmv none b\n", report(2, "move none b ", 1), 3},
      {"move into a missing directory fails with 13 and keeps the source", {{"a", "data"}}, "kvtmv a no/b\n",
       report(2, "move a no/b ", 13), 3, {{"a", "data"}}},
      {"create that cannot open its file fails with 13", {}, "kvtcreate no/a.txt x\n",
       report(2, "create no/a.txt x ", 13), 3},
      {"concat into a destination that cannot be opened fails with 13", {{"a", "x"}}, "kvtconcat a sub\n",
       report(2, "concat a sub ", 13), 3},
  };
  for (const auto& c : cases) {
    // The table's entries are const, so the extra file goes into a copy.
    job_case k = c;
    // A directory named "sub" in every work directory.
    k.files.push_back({"sub/.keep", ""});
    // The concat cases need that directory: as a source "sub" is passed over, as a destination it
    // cannot be opened and gives 13.
    check_job(k);
  }
}

// An addition reads the leading digits of a value and takes an unset variable as 0: M holds 12ab
// and becomes 13, U becomes 1. An increment that is no number still leaves P at 1. In the echo
// case, -n alone prints an empty line, while -n with a word holds back the line end, so "x " and
// "o k " share a line.
TEST(Commands, VariablesEchoAndTheCommandProcessor) {
  job_case cases[] = {
      {"set with a name alone removes it; further words are ignored", {},
       "kvtset A x y\nkvtecho [%A%]\nkvtset A\nkvtecho [%A%]\n", "[x] \n[] \n"},
      {"add", {},
       "kvtadd U\nkvtset N 12\nkvtadd N 5\nkvtset M 12ab\nkvtadd M\nkvtadd P x\nkvtecho %U% %N% %M% %P%\n",
       "1 17 13 1 \n"},
      {"add wraps around at the 32-bit limit", {}, "kvtset N 2147483647\nkvtadd N\nkvtecho %N%\n",
       "-2147483648 \n"},
      {"echo", {}, "kvtecho\nkvtecho -n\nkvtecho -n x\nkvtecho o  k\n", "\n\nx o k \n"},
      {"system with a failing status is reported with that status's text", {},
       "kvtsystem exit 3\nkvtecho not here\n", report(2, "system exit 3 ", 3), 3},
      {"no_error_system keeps the status in KVTEXIT and goes on", {},
       "kvtnoerrsystem exit 3\nkvtecho %KVTEXIT%\n", "3 \n"},
      {"the command processor's words run the whole line", {{"a", "x"}},
       "kvtcopy a b\nkvttype b\nkvtdir nothing-here\n", "x" + report(4, "dir nothing-here ", 9), 3,
       {{"b", "x"}}},
      {"cls does nothing without a terminal and succeeds", {}, "kvtclear\nkvtecho done\n", "done \n"},
      {"cd changes the directory of later commands and programs", {{"sub/x", "in sub"}},
       "kvtcd sub\nkvttype x\nkvtcd /nonexistent\n",
       "in sub\n repertoire n'existe pas \n" + report(4, "cd /nonexistent ", 13), 3},
  };
  for (const auto& c : cases) check_job(c);
}

// The tests that must be false print nothing, so the gaps in the numbers matter: 2 is absent
// because exist rejects a directory, 4 because existdir rejects a file, 6 because e is empty. In
// the loops the variable's name is replaced in the body, so "[f]" shows as "[A.DAT]", and the
// listing puts A.DAT before b.dat.
TEST(Commands, TestsJumpsAndLoops) {
  job_case cases[] = {
      {"exist, existdir and exist_nonvide",
       {{"f", "x"}, {"e", ""}, {"d/.keep", ""}},
       "if exist f kvtecho 1\nif exist d kvtecho 2\nif existdir d kvtecho 3\nif existdir f kvtecho 4\n"
       "if exist_nonvide f kvtecho 5\nif exist_nonvide e kvtecho 6\nif not exist none kvtecho 7\n",
       "1 \n3 \n5 \n7 \n"},
      {"compare is exact and case-sensitive", {},
       "if a = a kvtecho 1\nif a = A kvtecho 2\nif not a = b kvtecho 3\n", "1 \n3 \n"},
      {"a loop over names in listing order, and over nothing",
       {{"b.dat", ""}, {"A.DAT", ""}, {"c.txt", ""}},
       "do f x *.dat\n  kvtecho [f]\nenddo\ndo g x *.none\n  kvtecho never\nenddo\nkvtecho end\n",
       "[A.DAT] \n[b.dat] \nend \n"},
      {"a loop over a directory's names carries the directory", {{"d/x1", ""}, {"d/x2", ""}},
       "do f x d/x*\n  kvtecho f\nenddo\n", "d/x1 \nd/x2 \n"},
      {"goto to a missing label fails with 8 and the line's own number", {},
       "kvtecho a\nkvtgoto nowhere\n", "a \n" + report(3, "goto nowhere ", 8), 3},
      {"a label followed by blanks is found", {}, "kvtgoto here\nkvtecho skipped\n:here   \nkvtecho landed\n",
       "landed \n"},
  };
  for (const auto& c : cases) check_job(c);
}

TEST(Commands, StatusesOfMalformedCommandLines) {
  // Lines that the preprocessor never writes, planted in a command file.
  struct {
    std::string line;
    // Also the number of the text that must end the output. 21 answers missing or unusable words,
    // 3 a line with no known command: "Copy" differs from the known word by its capital, and the
    // undefined variable ends like the empty line.
    int status;
  } cases[] = {
      {"compare a b is", 21},   {"exist f is", 21},    {"existdir", 21},    {"exist_nonvide f", 21},
      {"goto", 21},             {"poi_init *", 21},    {"poi_init * x", 21}, {"poi_init * 12", 21},
      {"poi_suiv", 21},         {"poi_free a", 21},    {"move a", 21},      {"create", 21},
      {"createa", 21},          {"add", 21},           {"cd", 21},          {"set", 21},
      {"set A=B x", 21},        {"read", 21},          {"read \"\" X", 21}, {"read \"p\"", 21},
      {"execut", 21},           {"Copy a b", 3},       {"", 3},             {"%UNDEFINED%", 3},
      {"call nothing-such", 13},
  };
  for (const auto& c : cases) {
    runner_install s;
    // The line stands between two echoes: the first shows that the run got as far as the line, the
    // second that it did not go past it.
    s.plant_command_file("job", "echo first\n" + c.line + "\necho never\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.line;
    EXPECT_NE(r.out.find(batch_text(2) + " 3 "), std::string::npos) << c.line << "\n" << r.out;
    // The text of the status has to be the very last line, so output of any kind after the failure
    // breaks this check.
    EXPECT_TRUE(r.out.ends_with("\n" + batch_text(c.status) + "\n")) << c.line << "\n" << r.out;
    EXPECT_EQ(r.out.find("never"), std::string::npos) << c.line;
  }
}

// Tells three endings apart: exit leaves only the procedure it stands in, stop ends the whole run
// from within a called procedure, and a call that finds no procedure is a failed line.
TEST(Commands, CallsExitAndStop) {
  runner_install s;
  // Ten words are passed, more than the single-digit parameters can name: %8 and %9 give h and i,
  // and %* gives all ten, each followed by a blank.
  s.procedure("sub", "kvtecho sub %1 %8 %9 [%*]\nkvtexit 7\nkvtecho not here\n");
  s.procedure("stopper", "kvtstop 5\nkvtecho not here\n");
  s.procedure("job",
              "kvtcall sub a b c d e f g h i j\nkvtecho back %KVTEXIT%\n:fin_proc_kvt\nkvtexit\n"
              "kvtecho after exit\n");
  run_result r = s.batch({"job"});
  EXPECT_EQ(r.out, "sub a h i [a b c d e f g h i j ] \nback 7 \n");
  // The 7 of the called procedure reaches the caller in KVTEXIT only; the run itself ends
  // normally.
  EXPECT_EQ(r.exit_code, 0);

  s.procedure("job2", "kvtcall stopper\nkvtecho not here\n");
  r = s.batch({"job2"});
  EXPECT_EQ(r.out, "");
  // The word given to stop does not become the exit code: the run ends with 3, not 5.
  EXPECT_EQ(r.exit_code, 3);

  s.procedure("job3", "kvtecho before\nkvtcall missing x\n");
  r = s.batch({"job3"});
  EXPECT_EQ(r.out, "before \n" + failure_report(s.tmp() + "/job3.ppp", 3, "call missing x ", 13));
  EXPECT_EQ(r.exit_code, 3);
}

// The procedure has no condition that would end it, so only the runner's own limit can. Text 29
// must appear in the output, which tells this ending from a crash or another failed line.
TEST(Commands, SelfRecursiveCallsStopAtTheNestingLimit) {
  runner_install s;
  s.procedure("loop", "kvtadd DEPTH\nkvtcall loop\n");
  run_result r = s.batch({"loop"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find(batch_text(29)), std::string::npos) << r.out;
}

TEST(Commands, ReadAndPauseTakeStandardInput) {
  runner_install s;
  s.procedure("job",
              "kvtread \"Name  please: \" WHO\nkvtecho [%WHO%]\nkvtpause\nkvtread \"again\" WHO\n"
              "kvtecho [%WHO%]\nkvtpause\nkvtecho end\n");
  // The input is used up in order: the first read takes "Ann Lee" without its carriage return, and
  // the first pause takes the empty line. The second read and the last pause then meet the end of
  // input, which gives an empty value and no wait.
  run_result r = s.batch({"job"}, "Ann Lee\r\n\n");
  // The two blanks inside the quoted prompt come out as one, and no line end follows a prompt.
  EXPECT_EQ(r.out, "Name please: [Ann Lee] \n<...> again[] \n<...> end \n");
  EXPECT_EQ(r.exit_code, 0);
}

// ---- the copy loop, move across file systems, refused deletions

namespace {

// Counts across calls, so it has to be set to 0 before each copy that uses the stub below.
int read_calls = 0;
ssize_t failing_second_read(int fd, void* buf, std::size_t n) {
  // The first read goes through, so the failure comes after data has been taken. Even if that read
  // got the whole file, the copy needs a second one to learn that the file has ended.
  if (++read_calls == 2) {
    errno = EIO;
    return -1;
  }
  return plat_io_system.read(fd, buf, n);
}
ssize_t disk_full(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
int failing_close(int fd) {
  // The descriptor is really closed, so none leaks, and errno is set afterwards because the real
  // call may change it.
  plat_io_system.close(fd);
  errno = EIO;
  return -1;
}

// The system's calls with one of them replaced.
template <typename F>
plat_io_calls system_calls_with(F plat_io_calls::*call, F replacement) {
  // Starts from the full set of real calls, so everything but the chosen member still works. F is
  // deduced from both the member and the replacement, so a stub with another signature does not
  // compile.
  plat_io_calls calls = plat_io_system;
  calls.*call = replacement;
  return calls;
}

}  // namespace

TEST(Commands, CopyLoopReportsReadWriteAndCloseErrors) {
  scratch_dir d;
  std::string src = d.file("src", std::string(5000, 'x'));
  std::string dst = d.path("dst");
  // A copy that works comes first, so the failures below can be put down to the replaced calls and
  // not to the paths.
  EXPECT_EQ(copy_file_data(src.c_str(), dst.c_str(), COPY_TRUNCATE), 0);
  EXPECT_EQ(read_file(dst), std::string(5000, 'x'));
  struct {
    const char* name;
    plat_io_calls calls;
  } faults[] = {
      {"read error", system_calls_with(&plat_io_calls::read, failing_second_read)},
      {"write error", system_calls_with(&plat_io_calls::write, disk_full)},
      {"failed close", system_calls_with(&plat_io_calls::close, failing_close)},
  };
  for (const auto& f : faults) {
    // Without the reset, a count left by an earlier copy would move the failing read or make it
    // never come.
    read_calls = 0;
    plat_io = f.calls;
    int st = copy_file_data(src.c_str(), dst.c_str(), COPY_APPEND);
    // Restored before the check, so that neither the check nor later file access runs on the
    // failing calls.
    plat_io = plat_io_system;
    EXPECT_EQ(st, -1) << f.name;
  }
  EXPECT_EQ(copy_file_data(d.path("none").c_str(), dst.c_str(), COPY_APPEND), -1);
  // A directory as the source is an error too, not an empty file.
  EXPECT_EQ(copy_file_data(d.root().c_str(), dst.c_str(), COPY_APPEND), -1);
}

namespace {

// A directory on another file system than the scratch directories, or "".
std::string other_device_directory(const scratch_dir& d) {
  file_status a, b;
  if (plat_stat(d.root().c_str(), a) != 0) return "";
  for (const char* candidate : {"/dev/shm", "/run/shm", "/var/tmp"})
    if (plat_stat(candidate, b) == 0 && b.is_directory && b.device != a.device && ::access(candidate, W_OK) == 0)
      return candidate;
  return "";
}

// Runs one line in the test process with new text and loop slots, so nothing carries over from an
// earlier call. The code must fit the first word of the line, and the line ends with a blank like
// those of a command file. The result is the bare status, such as 13, not the runner's exit code
// 3.
int run_on(const std::string& line, int code) {
  proc_text text;
  loop_slot slots[LOOP_SLOTS];
  int index = 0;
  std::string ppp = "job.ppp";
  command_context ctx{text, slots, index, ppp, 0, 0, 'S'};
  return run_command(code, line, ctx);
}

}  // namespace

// A rename cannot cross file systems, so the move has to copy the data and then delete the source.
// A write that fails halfway must leave the source and the old destination as they were.
TEST(Commands, MoveAcrossFileSystemsKeepsBothFilesOnFailure) {
  scratch_dir d;
  std::string other = other_device_directory(d);
  if (other.empty()) GTEST_SKIP() << "no second file system at hand";
  scratch_dir far_dir("move", other);
  const std::string& far = far_dir.root();
  std::string src = d.file("src", "payload");
  std::string dst = far + "/dst";
  write_file(dst, "old");

  plat_io = system_calls_with(&plat_io_calls::write, disk_full);
  int st = run_on("move " + src + " " + dst + " ", CMD_MOVE);
  plat_io = plat_io_system;
  EXPECT_EQ(st, 13);
  EXPECT_EQ(read_file(src), "payload");
  EXPECT_EQ(read_file(dst), "old");

  // The same move with the real calls now succeeds, which shows that the failed one left nothing
  // in its way.
  EXPECT_EQ(run_on("move " + src + " " + dst + " ", CMD_MOVE), 0);
  EXPECT_FALSE(file_exists(src));
  EXPECT_EQ(read_file(dst), "payload");
  std::vector<std::string> left;
  plat_list_directory(far.c_str(), left);
  EXPECT_EQ(left.size(), 3u);  // ".", ".." and dst: no temporary left behind
}

namespace {
// Grows over the whole table below, in the order of the cases; it is not cleared between them.
std::vector<std::string> unlinked;
int recording_unlink(const char* path) {
  unlinked.push_back(path);
  // Reports success, so the delete command goes on as if the file were gone.
  return 0;
}
}  // namespace

TEST(Commands, DeletionInTheRootIsRefused) {
  // The deletions never reach the file system: they are only recorded.
  scratch_dir d;
  d.file("a.tmp", "");
  d.file("sub/b.tmp", "");
  // A link to the root lets the table reach it under a path that does not look like the root at
  // all.
  std::filesystem::create_symlink("/", d.path("root"));
  std::string cwd;
  // The table changes the working directory of the whole test process, so the present one is kept
  // and set again after the loop.
  ASSERT_EQ(plat_current_directory(cwd), 0);
  // The directory the pattern lists, however it is written, seen from the
  // working directory of the line.
  struct {
    std::string cwd;
    std::string pattern;
    // 30 is the refusal; 0 means the deletion was let through, also when the pattern matches
    // nothing or its directory is missing.
    int status;
  } cases[] = {
      {cwd, "/*", 30},
      {cwd, "/*.tmp", 30},
      {cwd, "/../*", 30},
      {cwd, "/tmp/../*", 30},
      {cwd, "//*.tmp", 30},
      {cwd, "/./*.tmp", 30},
      {cwd, "//tmp/..//*", 30},
      {cwd, d.path("root") + "/*.tmp", 30},
      {cwd, d.path("root/./*"), 30},
      {"/", "*.tmp", 30},
      {"/", "./*.tmp", 30},
      {"/", "a.tmp", 30},
      {"/tmp", "../*.tmp", 30},
      {d.path("root"), "*.tmp", 30},
      {d.path("sub"), "../root/*", 30},
      {d.path("sub"), "../*.tmp", 0},
      {d.root(), "*.tmp", 0},
      {d.root(), "sub/*.tmp", 0},
      {d.root(), "nowhere/*.tmp", 0},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    ASSERT_EQ(plat_change_directory(c.cwd.c_str()), 0) << c.cwd;
    // A refusal has to come before the first deletion, so the record must not have grown when a
    // refused case is done.
    const std::size_t before = unlinked.size();
    plat_io = system_calls_with(&plat_io_calls::unlink, recording_unlink);
    int st = run_on("delete " + c.pattern + " ", CMD_DELETE);
    plat_io = plat_io_system;
    EXPECT_EQ(st, c.status) << c.cwd << ": " << c.pattern;
    if (c.status != 0) {
      EXPECT_EQ(unlinked.size(), before) << c.cwd << ": " << c.pattern;
    }
  }
  ASSERT_EQ(plat_change_directory(cwd.c_str()), 0);
  EXPECT_EQ(unlinked, (std::vector<std::string>{"../a.tmp", "a.tmp", "sub/b.tmp"}));
  EXPECT_TRUE(file_exists(d.path("a.tmp")));
}

TEST(Commands, DeletionInTheRootThroughTheRunnerIsRefused) {
  // A pattern that matches nothing in the root: even a regression deletes
  // nothing there.
  runner_install s;
  // The process number makes the name one that no file in the root is expected to have.
  const std::string none = "kvt-no-such-name-" + std::to_string(::getpid()) + ".*";
  struct {
    std::string pattern, resolved;  // as written, as the line holds it
  } cases[] = {{none, none}, {"./" + none, "./" + none}, {".//" + none, "./" + none}};
  for (const auto& c : cases) {
    // The pattern names no root directory; it is the cd of the line before that makes it one.
    // Elsewhere a pattern without a match succeeds, so the failure can only come from the refusal.
    s.procedure("job", "kvtcd /\nkvtdel " + c.pattern + "\nkvtecho never\n");
    run_result r = s.batch({"job"});
    EXPECT_EQ(r.exit_code, 3) << c.pattern;
    EXPECT_EQ(r.out, failure_report(s.tmp() + "/job.ppp", 3, "delete " + c.resolved + " ", 30)) << c.pattern;
  }
}

// The same failed start gives three results: 9 for a command processor's word, 13 for system, and
// 0 for no_error_system, which leaves -1 in KVTEXIT instead.
TEST(Commands, ACommandProcessorThatCannotStart) {
  const char* shell = plat_shell;
  plat_shell = "/nonexistent/sh";
  int shell_word = run_on("ls ", CMD_SHELL);
  int system = run_on("system true ", CMD_SYSTEM);
  int no_error = run_on("no_error_system true ", CMD_NO_ERROR_SYSTEM);
  // Put back before the checks, since the path is shared by the whole process.
  plat_shell = shell;
  EXPECT_EQ(shell_word, 9);
  EXPECT_EQ(system, 13);
  EXPECT_EQ(no_error, 0);
  // The command sets the variable in the test process's own environment, so it is removed
  // afterwards to keep it from later tests.
  EXPECT_STREQ(std::getenv("KVTEXIT"), "-1");
  ::unsetenv("KVTEXIT");
}

TEST(Commands, ListingsCutAtTheirCapacity) {
  // More names than a listing holds: delete lists again until every file
  // is gone; a loop over such a listing is refused.
  runner_install s;
  const int files = NAME_LIST_MAX + 100;
  for (int i = 0; i < files; i++) {
    int fd = ::open((s.work() + "/f" + std::to_string(i) + ".tmp").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // The loop runs before the deletion because it needs the full directory.
  s.procedure("loop", "do f x *.tmp\n  kvtecho f\nenddo\n");
  run_result r = s.batch({"loop"});
  EXPECT_EQ(r.exit_code, 3);
  // Only the start of the output goes into the message, as a loop that did run would print
  // thousands of names.
  EXPECT_TRUE(r.out.ends_with(batch_text(31) + "\n")) << r.out.substr(0, 300);
  s.procedure("del", "kvtdel *.tmp\n");
  r = s.batch({"del"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(s.work()));
}

TEST(Commands, AMillionAssignmentsTakeTheMemoryOfTenThousand) {
#if defined(__SANITIZE_ADDRESS__)
  // Memory held back after being freed would make the peak grow with the number of assignments,
  // even with no leak.
  GTEST_SKIP() << "the sanitizer keeps freed memory aside";
#else
  runner_install s;
  // The runner's peak resident size, read by a program it starts at the
  // end of the loop.
  s.program("peak", "awk '/^VmHWM:/ { print $2 }' /proc/$PPID/status\n");
  // %1 is the number of turns. A gets a new value each turn, v1, v2 and so on, so values that were
  // kept instead of replaced would pile up.
  s.procedure("job",
              "kvtset I 0\n:turn\nkvtadd I\nkvtset A v%I%\nif %I% = %1 kvtgoto fin\nkvtgoto turn\n:fin\n"
              "kvtexecut peak\n");
  auto peak_kb = [&](int turns) {
    run_result r = s.batch({"job", std::to_string(turns)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::atol(r.out.c_str());
  };
  // Two assignments a turn.
  long few = peak_kb(5000), many = peak_kb(500000);
  // If the program printed nothing, atol would give 0 for both runs and the comparison below would
  // pass without having measured anything.
  ASSERT_GT(few, 0);
  // Half as much again is allowed for noise: 4000 kB after the short run would permit 6000 after
  // the one a hundred times longer.
  EXPECT_LE(many, few * 3 / 2) << few << " kB after 10,000 assignments, " << many << " kB after 1,000,000";
#endif
}

/*
 * Exercises the plat_ calls on real files, real child processes and the real environment, and
 * compares what they report with POSIX calls, /proc or the C library. Tests that would disturb
 * process-wide state, such as signal dispositions, the working directory or a cleared environment,
 * do so inside run_in_child and hand their findings back as captured output or an exit code. A few
 * change globals of the test process itself (plat_shell, plat_io, one variable) and put them back
 * before they end, because later tests share that process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
  // By byte value B is 66, Z 90, _ 95, a 97 and b 98, so a locale's collation, which would put
  // a.txt before B, fails here.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B", "Z9", "_x", "a.txt", "b"}));
  EXPECT_EQ(plat_list_directory((s.work() + "/missing").c_str(), names), -1);
}

TEST(Platform, ExclusiveCreationRefusesAnExistingFile) {
  scratch_install s;
  std::string p = s.work() + "/lock";
  int fd = plat_create_exclusive(p.c_str());
  ASSERT_GE(fd, 0);
  plat_close(fd);
  // The descriptor is already closed, so it is the file's existence alone that refuses the second
  // creation.
  EXPECT_EQ(plat_create_exclusive(p.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(plat_remove(p.c_str()), 0);
  EXPECT_EQ(plat_remove(p.c_str()), -1);
}

TEST(Platform, StatusAndTimesAtFullPrecision) {
  scratch_install s;
  std::string p = s.work() + "/f";
  write_file(p, "abc");
  // The arguments are access time, then modification time, each as seconds and nanoseconds. Four
  // different values make a swapped pair or a lost fraction show up below.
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
  // st still held a successful result from the earlier call, so a failed plat_stat has to clear
  // exists itself.
  EXPECT_FALSE(st.exists);
}

TEST(Platform, ProgramStartReportsWhyItFailed) {
  int code = 0, error = 0;
  EXPECT_EQ(plat_run_program("/nonexistent/program", {}, code, error), -1);
  EXPECT_EQ(error, ENOENT);
  ASSERT_EQ(plat_run_program("/bin/sh", {"-c", "exit 7"}, code, error), 0);
  EXPECT_EQ(code, 7);
  ASSERT_EQ(plat_run_program("/bin/sh", {"-c", "kill -TERM $$"}, code, error), 0);
  // A program ended by signal n gives 128 + n, as a shell reports it; SIGTERM is 15, hence 143.
  EXPECT_EQ(code, 128 + 15);
  // The signal itself is handed back: an exit code of 128 + n is no signal.
  struct {
    const char* script;
    int code, signal;
  } ends[] = {{"exit 0", 0, 0}, {"exit 143", 143, 0}, {"kill -TERM $$", 143, 15}, {"kill -KILL $$", 137, 9}};
  for (const auto& e : ends) {
    // Starts at -1 so that the 0 expected after a normal exit must have been written by the call.
    // "exit 143" and "kill -TERM $$" both give code 143, and only this value tells them apart.
    int signal = -1;
    ASSERT_EQ(plat_run_program("/bin/sh", {"-c", e.script}, code, error, &signal), 0) << e.script;
    EXPECT_EQ(code, e.code) << e.script;
    EXPECT_EQ(signal, e.signal) << e.script;
  }
}

TEST(Platform, FailedStartsGiveTheirReasonAndLeaveNoChild) {
  scratch_dir d;
  // bare is made executable but has no "#!" line, so the kernel refuses it with ENOEXEC; a
  // fallback to the shell, as execvp does, would run it and fail the test. plain has no execute
  // bit for anyone, which gives EACCES even to root.
  std::string plain = d.file("plain", "exit 0\n"), bare = d.file("bare", "echo never\n");
  ::chmod(plain.c_str(), 0644);
  ::chmod(bare.c_str(), 0755);
  struct {
    std::string program;
    int error;
  } cases[] = {
      {d.path("missing"), ENOENT}, {plain, EACCES}, {bare, ENOEXEC}, {d.root(), EACCES},
      {d.path("missing/x"), ENOENT}, {plain + "/x", ENOTDIR},
  };
  for (const auto& c : cases) {
    int code = 0, error = 0;
    EXPECT_EQ(plat_run_program(c.program, {}, code, error), -1) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
    // The child that could not run its program was reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.program;
    // ECHILD means that this process has no child at all: a running one would make waitpid return
    // 0, an unreaped one its process id. A child left behind by an earlier test in this process
    // would therefore fail here too.
    EXPECT_EQ(errno, ECHILD) << c.program;
  }
  // A global that plat_run_command uses to find its shell. It is restored below, or later commands
  // in this process would fail to start as well.
  plat_shell = "/nonexistent/sh";
  EXPECT_EQ(plat_run_command("true"), -1);
  plat_shell = "/bin/sh";
}

// The signal lines of a process's status ("SigBlk", "SigIgn", "SigCgt")
// as numbers.
std::map<std::string, unsigned long long> signal_masks(const std::string& status) {
  std::map<std::string, unsigned long long> masks;
  for (const char* key : {"SigBlk", "SigIgn", "SigCgt"}) {
    std::size_t at = status.find(std::string(key) + ":");
    // The key's six letters and the colon make 7; stoull skips the tab after them and stops at the
    // line's end. A key not found stays out of the map and reads as 0 through operator[].
    if (at != std::string::npos) masks[key] = std::stoull(status.substr(at + 7), nullptr, 16);
  }
  return masks;
}

// Does nothing, but being a real function it makes the signal count as caught in SigCgt, which
// SIG_IGN or SIG_DFL would not.
void note_signal(int) {}

TEST(Platform, AStartedProgramKeepsMaskIgnoredSignalsDescriptorsAndDirectory) {
  scratch_dir d;
  run_result r = run_in_child([&] {
    // A handler of the starter's (which must not run in the child before
    // its program starts), an ignored signal, a blocked one, a descriptor
    // without close-on-exec and a working directory.
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigaction(SIGUSR1, &sa, nullptr);
    signal(SIGUSR2, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGHUP);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    int fd = ::open(d.file("kept", "inherited").c_str(), O_RDONLY);
    // Number 9 gives the descriptor a fixed name, /dev/fd/9, for the started cat. dup2 leaves
    // close-on-exec off on the copy, so it may survive the exec.
    if (::dup2(fd, 9) != 9 || ::chdir(d.root().c_str()) != 0) std::exit(2);
    // /proc files tell no size: read to their end.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char buffer[4096];
    std::size_t n = f ? std::fread(buffer, 1, sizeof buffer, f) : 0;
    std::fwrite(buffer, 1, n, stdout);
    std::printf("----\n");
    // The started programs write straight to the shared descriptor, so text still in this
    // process's buffer would come out after theirs and spoil the order the parent checks.
    std::fflush(stdout);
    int code = 0, error = 0;
    for (const char* program : {"/bin/pwd", "/bin/cat"})
      if (plat_run_program(program, {std::string(program) == "/bin/cat" ? "/dev/fd/9" : "-P"}, code, error) != 0)
        std::exit(3);
    std::printf("\n");
    std::fflush(stdout);
    // /proc/self is resolved by cat, so this prints the started program's status, not the
    // starter's.
    if (plat_run_program("/bin/cat", {"/proc/self/status"}, code, error) != 0) std::exit(3);
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::size_t cut = r.out.find("----\n");
  ASSERT_NE(cut, std::string::npos);
  auto starter = signal_masks(r.out.substr(0, cut)), program = signal_masks(r.out.substr(cut));
  // Signal n is bit n - 1 of a mask, so SIGHUP, number 1, is bit 0. This check proves that the
  // starter really had a handler, without which the empty SigCgt expected of the program would
  // show nothing.
  EXPECT_TRUE(starter["SigCgt"] & (1ull << (SIGUSR1 - 1)));
  EXPECT_EQ(program["SigBlk"], starter["SigBlk"]);
  EXPECT_TRUE(program["SigBlk"] & (1ull << (SIGHUP - 1)));
  EXPECT_EQ(program["SigIgn"], starter["SigIgn"]);
  EXPECT_TRUE(program["SigIgn"] & (1ull << (SIGUSR2 - 1)));
  // An exec resets caught signals to their default but keeps ignored and blocked ones, which is
  // why only this mask differs from the starter's.
  EXPECT_EQ(program["SigCgt"], 0u);
  EXPECT_TRUE(r.out.substr(cut).starts_with("----\n" + d.root() + "\ninherited\n")) << r.out.substr(cut);
}

TEST(Platform, CommandProcessorTranslatesBuiltins) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"copy a b", "cp a b"}, {"COPY a b", "cp a b"}, {"type x", "cat x"},
      {"dir", "ls"},          {"echo copy", "echo copy"}, {"copyx a", "copyx a"},
  };
  // Only a whole first word is translated, in either case: COPY becomes cp, while copyx and the
  // copy after echo stay as they are.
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
  // Both strings start as the same template; each call writes the name it made over the X's in its
  // own string.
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
  // The target itself is never created, so the names must differ because of the files made, not
  // because of the target.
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
  // Replaces the read hook for the whole process; it must be restored before anything else reads
  // through plat_read.
  plat_io.read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  char buf[8];
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), -1);
  plat_io = plat_io_system;
  // The injected failure never touched the descriptor, so its position is still 0 and all 3 bytes
  // arrive.
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 3);
  plat_close(fd);
  // The system's own open for reading succeeds on a directory, so this refusal needs a check by
  // plat_open_read.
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

namespace {

// A change of the environment: through the platform ('S' set, 'U' remove)
// or past it, by the C library itself ('s' setenv, 'u' unsetenv, 'c'
// clearenv, 'p' putenv of a text of its own).
struct env_change {
  char how;
  // For 'p' this is the whole "NAME=VALUE" text and value is unused; for 'c' both are null.
  const char* name;
  const char* value;
};

// environ after the changes, from A=1 B=2 C=3, one "NAME=VALUE" a line; the
// platform's changes made by the C library instead when by_library is set.
std::string environment_after(const std::vector<env_change>& changes, bool by_library) {
  return run_in_child([&] {
    ::clearenv();
    // putenv places the given pointer itself in environ, so these entries are string literals: a
    // platform call that changes one must replace the pointer, not write through it.
    for (const char* v : {"A=1", "B=2", "C=3"}) ::putenv(const_cast<char*>(v));
    for (const env_change& c : changes) {
      // Only 'S' and 'U' are swapped for the library's calls; the other changes happen alike in
      // both runs.
      char how = by_library && c.how == 'S' ? 's' : by_library && c.how == 'U' ? 'u' : c.how;
      switch (how) {
        case 'S': plat_setenv(c.name, c.value); break;
        case 'U': plat_unsetenv(c.name); break;
        case 's': ::setenv(c.name, c.value, 1); break;
        case 'u': ::unsetenv(c.name); break;
        case 'c': ::clearenv(); break;
        case 'p': ::putenv(const_cast<char*>(c.name)); break;
      }
    }
    // environ itself may be null after clearenv, hence the first test.
    for (char** e = environ; e && *e; ++e) std::printf("%s\n", *e);
  }).out;
}

}  // namespace

TEST(Platform, EnvironmentChangesLeaveWhatTheCLibraryLeaves) {
  const std::string longer(100, 'x');
  struct {
    const char* name;
    std::vector<env_change> changes;
  } cases[] = {
      {"changed in place, new at the end, removed closes up",
       {{'S', "B", "22"}, {'S', "D", "4"}, {'U', "A", nullptr}, {'S', "A", "5"}, {'S', "B", longer.c_str()},
        {'S', "B", "2"}, {'S', "E", ""}}},
      {"a counter set a thousand times", [] {
         std::vector<env_change> v;
         static std::vector<std::string> values;
         for (int i = 0; i < 1000; i++) values.push_back(std::to_string(i * 7919));
         // The changes keep pointers into values, so it is static to outlive this lambda and is
         // filled completely first: growing the vector moves its strings, and short ones such as
         // "7919" hold their characters inside the object.
         for (const std::string& x : values) v.push_back({'S', "N", x.c_str()});
         return v;
       }()},
      {"the library's setenv between", {{'S', "A", "a"}, {'s', "B", "b"}, {'S', "B", "bb"}, {'s', "F", "f"}, {'S', "G", "g"}}},
      {"the library's unsetenv closes up the platform's array", {{'S', "D", "d"}, {'u', "A", nullptr}, {'S', "D", "dd"}, {'S', "A", "a"}}},
      {"cleared and put", {{'S', "D", "d"}, {'c', nullptr, nullptr}, {'p', "P=1", nullptr}, {'S', "Q", "q"}, {'U', "P", nullptr}}},
      {"refused names change nothing", {{'S', "", "x"}, {'S', "X=Y", "z"}, {'U', "", nullptr}, {'U', "B=2", nullptr}}},
  };
  // The output follows environ's order, so position counts as well as content. The first case ends
  // as B=2, C=3, D=4, A=5, E= because A was removed and then added again at the end.
  for (const auto& c : cases)
    EXPECT_EQ(environment_after(c.changes, false), environment_after(c.changes, true)) << c.name;
  EXPECT_EQ(plat_setenv("", "x"), -1);
  EXPECT_EQ(plat_setenv("X=Y", "x"), -1);
  EXPECT_EQ(plat_unsetenv("X=Y"), -1);
}

TEST(Platform, ASetValueMayComeFromTheEnvironmentItself) {
  run_result r = run_in_child([] {
    plat_setenv("KVT_SELF", "abcdef");
    // The new value lies inside the storage being rewritten: "abcdef" from offset 2 is "cdef", so
    // source and destination overlap.
    plat_setenv("KVT_SELF", plat_getenv("KVT_SELF") + 2);  // rewritten in place over itself
    std::printf("%s ", plat_getenv("KVT_SELF"));
    plat_setenv("KVT_OTHER", std::string(200, 'y').c_str());
    plat_setenv("KVT_SELF", plat_getenv("KVT_OTHER"));  // a new text, read before the old one goes
    // 200 characters from offset 190 leave the 10 y's expected below.
    plat_setenv("KVT_OTHER", plat_getenv("KVT_SELF") + 190);
    std::printf("%zu %s\n", std::strlen(plat_getenv("KVT_SELF")), plat_getenv("KVT_OTHER"));
  });
  EXPECT_EQ(r.out, "cdef 200 yyyyyyyyyy\n");
}

TEST(Platform, ElapsedTimeIsMonotonic) {
  int64_t a = plat_elapsed_ms();
  plat_sleep_ms(200);
  int64_t b = plat_elapsed_ms();
  // Allows 5 ms for rounding to whole milliseconds; there is no upper limit, since a busy machine
  // may sleep longer.
  EXPECT_GE(b - a, 195);
  EXPECT_GT(plat_process_id(), 0);
}

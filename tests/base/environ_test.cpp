/*
 * Tests how variables, paths, the temporary directory, parameters and messages are found, using
 * files written into a scratch installation. A test prepares files and environment in the parent,
 * then a child process enters that environment, where the first lookup loads the configuration;
 * the child prints values and the parent compares the text. No lookup runs in the parent, so each
 * child starts with nothing loaded, and two children in a row stand for two programs that share
 * only files. Fatal errors end just the child, with exit code 255.
 */
#include "base/environ.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/expand.h"
#include "base/kvterr.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

void print_warning_line(const char* text) { std::printf("W:%s\n", text); }
void print_trace_line(const char* text) { std::printf("T:%s\n", text); }

// fn in a child with exactly the scratch environment; with show_messages
// the warnings and traces are printed as "W:" and "T:" lines.
run_result in_child(const scratch_install& s, const std::function<void()>& fn, bool show_messages = false) {
  return run_in_child([&] {
    s.enter();
    // The hooks are set in the child alone. They print to standard output, so messages and values
    // keep their order in one text.
    if (show_messages) {
      warning_hook = print_warning_line;
      trace_hook = print_trace_line;
    }
    fn();
  });
}

void print_variable(const char* name) {
  // A name without a value gives null, which printf must not be handed for %s.
  const char* value = get_variable(name);
  std::printf("%s=%s\n", name, value ? value : "(null)");
}

const char* chain_cfg =
    "[var]\n"
    "KVTLANG = en\n"
    "A = home\n"
    "B = home   \n"
    "C = home\n"
    "/if NOT_SET_ANYWHERE == 1\n"
    "C = never\n"
    "/endif\n"
    "[path]\n"
    "ENV = $KVTHOME/../s1, $KVTHOME/config/ ;$KVTHOME/../s2\n"
    "TXT = $KVTHOME/txt\n";

// The conditions in s2 use names known before it is read: WINDOWS and PC are preset, and KVTLANG
// comes from the home file. In s1 the + stands for the value D had so far, so pc becomes pc,s1.
void write_sites(const scratch_install& s) {
  write_file(s.path("s2/environ.cfg"),
             "[var]\n"
             "/if WINDOWS\n"
             "B = s2\n"
             "C = s2\n"
             "/endif\n"
             "/if PC == 1\n"
             "D = pc\n"
             "/endif\n"
             "/if KVTLANG == en\n"
             "E = seen\n"
             "/endif\n");
  write_file(s.path("s1/environ.cfg"), "[var]\nC = s1\nD = +,s1\n");
}

}  // namespace

TEST(Environment, ChainOfConfigurationFiles) {
  scratch_install s(chain_cfg);
  write_sites(s);
  // The process environment goes before the configuration, so A prints proc and not home.
  s.set_env("A", "proc");
  run_result r = in_child(
      s,
      [] {
        // B prints s2 although the home directory stands before s2 in ENV, so the home file's
        // values are not applied a second time over those of s2. C passes from home through s2 to
        // s1.
        for (const char* name : {"B", "C", "D", "E", "WINDOWS", "PC", "A", "KVTLANG", "NONE"}) print_variable(name);
        const char* txt = get_path("TXT");
        std::printf("TXT=%s\n", txt ? txt : "(null)");
      },
      true);
  std::string home_cfg = s.home() + "/config/environ.cfg";
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // D of the first element refers to the version of the file merged before.
  std::size_t ref = r.out.find("+(");
  ASSERT_NE(ref, std::string::npos);
  std::string offset = r.out.substr(ref + 2, 8);
  // The home file is loaded first, the last element of ENV next, then the
  // rest of the list by load_config_list (no trace); the first element wins.
  EXPECT_EQ(r.out,
            "T:LOADING ENVIRONNMENT FILES ....\n"
            "T:loading configuration file '" + home_cfg + "'\n"
            "W:load_messages: file '" + home_cfg + "' line 6, unknown variable : /if NOT_SET_ANYWHERE == 1\n\n"
            "T:  - ENV = '$KVTHOME/../s1, $KVTHOME/config/ ;$KVTHOME/../s2' from '" + home_cfg + "' line 10\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:loading configuration file '" + s.home() + "/../s2/environ.cfg'\n"
            "T:  - ENV = '$KVTHOME/../s1, $KVTHOME/config/ ;$KVTHOME/../s2' from '" + home_cfg + "' line 10\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:  - KVTHOME = '" + s.home() + "' from environment\n"
            "T:LOADING ENVIRONNMENT FILES ....done.\n"
            "B=s2\n"
            "C=s1\n"
            "T:   - D = +(" + offset + "),s1 from '" + s.home() + "/../s1/environ.cfg' line 3\n"
            "T:   " + offset + " -> D = pc from '" + s.home() + "/../s2/environ.cfg' line 7\n"
            "D=pc,s1\n"
            "E=seen\n"
            "WINDOWS=1\n"
            "PC=1\n"
            "A=proc\n"
            "KVTLANG=en\n"
            "NONE=(null)\n"
            "TXT=$KVTHOME/txt\n");
}

TEST(Environment, EnvpathAndProvenance) {
  scratch_install s(chain_cfg);
  write_sites(s);
  write_file(s.path("s3/environ.cfg"), "[var]\nC = s3\n[path]\nENV = ignored\nLIB = /lib1 ; /lib2  \n");
  // ENVPATH takes the place of the ENV list: s1 and s2 are not read, so B keeps its value from the
  // home file. The ENV line inside s3 changes nothing.
  s.set_env("ENVPATH", s.path("s3"));
  // The process variable for a path is its name with PATH added, and it goes before the configured
  // TXT.
  s.set_env("TXTPATH", "/from/env");
  run_result r = in_child(s, [] {
    print_variable("C");
    print_variable("B");
    std::printf("LIB=[%s] TXT=%s\n", get_path("LIB"), get_path("TXT"));
    char origin[ORIGIN_SIZE];
    const char* c = get_variable("C");
    // The arguments may be evaluated in any order, but origin is passed as an address and is read
    // only once variable_origin has filled it.
    std::printf("%d %s\n", variable_origin(origin, "C", c), origin);
    const char* b = get_variable("B");
    std::printf("%d %s\n", variable_origin(origin, "B", b), origin);
    const char* lib = get_path("LIB");
    std::printf("%d %s\n", path_origin(origin, "LIB", lib), origin);
    std::printf("%d %s\n", path_origin(origin, "TXT", get_path("TXT")), origin);
    std::printf("%d %s\n", variable_origin(origin, "KVTHOME", get_variable("KVTHOME")), origin);
    // The scratch environment supplies KVTTMPDIR, so TMP is traced to that variable and not to a
    // zone number. Tests of the zone number unset it first.
    std::printf("%d %s\n", variable_origin(origin, "TMP", get_variable("TMP")), origin);
    std::printf("%d [%s]\n", variable_origin(origin, "WINDOWS", get_variable("WINDOWS")), origin);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "C=s3\n"
            "B=home\n"  // trailing blanks of a configured value are dropped
            "LIB=[/lib1 ; /lib2] TXT=/from/env\n"
            "0 from '" + s.path("s3") + "/environ.cfg' line 2\n"
            "0 from '" + s.home() + "/config/environ.cfg' line 4\n"
            "0 from '" + s.path("s3") + "/environ.cfg' line 5\n"
            "0 from environment 'TXTPATH'\n"
            "0 from environment\n"
            "0 from environment variable KVTTMPDIR\n"
            "0 [set by program]\n");
}

// The configuration is loaded on the first lookup, so asking for any name is enough to meet the
// error. The child ends inside that lookup, which is why its output stays empty.
TEST(Environment, FatalConditions) {
  struct {
    const char* cfg;
    const char* unset;
    std::string err;
  } cases[] = {
      {"[var]\nKVTLANG = en\n", nullptr, "Undefined path : '?ENV'\nError loading 'environ.cfg' files\n\n"},
      {nullptr, "KVTHOME", "The environment variable 'KVTHOME' is not defined\n\n"},
  };
  for (const auto& c : cases) {
    scratch_install s(c.cfg ? c.cfg : scratch_install::default_environ_cfg().c_str());
    if (c.unset) s.unset_env(c.unset);
    run_result r = in_child(s, [] { print_variable("UNSET"); });
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  scratch_install s;
  // With the home file gone, the error quotes the path that was tried, which also shows that the
  // separator added to KVTHOME below is not doubled.
  fs::remove(s.home() + "/config/environ.cfg");
  s.set_env("KVTHOME", s.home() + "/");  // one trailing separator is dropped
  run_result r = in_child(s, [] { print_variable("UNSET"); });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Error loading '" + s.home() + "/config/environ.cfg'\n\n");
}

TEST(TemporaryDirectory, FromKvttmpdirAndFromAZoneNumber) {
  scratch_install s;
  // KVTTMPDIR: returned unchanged, nothing read or created.
  s.set_env("KVTTMPDIR", "/no/such/dir");
  run_result r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.out, "TMP=/no/such/dir\n");
  EXPECT_FALSE(file_exists(s.zone() + "/workzone.num"));

  s.unset_env("KVTTMPDIR");
  // The blanks and the line end after the name are dropped, so the directory is tmproot/myzone. It
  // does not exist yet and is made by the lookup.
  write_file(s.zone() + "/workzone.num", "myzone  \r\n");
  r = in_child(s, [] {
    print_variable("TMP");
    print_variable("TMP");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string tmp = s.root() + "/tmproot/myzone";
  EXPECT_EQ(r.out, "TMP=" + tmp + "\nTMP=" + tmp + "\n");
  EXPECT_TRUE(fs::is_directory(tmp));

  // An empty KVTTMPDIR counts as not set: never "" (nor "/" for $TMP/...).
  s.set_env("KVTTMPDIR", "");
  r = in_child(s, [] {
    char origin[ORIGIN_SIZE];
    print_variable("TMP");
    std::printf("%d %s\n", variable_origin(origin, "TMP", get_variable("TMP")), origin);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Only the first line is compared exactly. The origin line after it just must not name
  // KVTTMPDIR, since the value no longer comes from there.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "TMP=" + tmp + "\n");
  EXPECT_EQ(r.out.find("KVTTMPDIR"), std::string::npos) << r.out;
  s.unset_env("KVTTMPDIR");

  // A directory removed meanwhile is made again on the next reference.
  r = in_child(s, [&] {
    get_variable("TMP");
    // The first lookup has made the directory, and fs::remove can delete it because it is still
    // empty.
    fs::remove(tmp);
    print_variable("TMP");
    std::exit(fs::is_directory(tmp) ? 0 : 1);
  });
  EXPECT_EQ(r.exit_code, 0);

  // A zone number must be one plain name.
  for (const char* bad : {"../x\n", "a/b\n", "..\n", "$HOME\n", "\n"}) {
    // The name is joined to the temporary root, so one with a separator or ".." would not give a
    // directory directly below that root. Such a file is fatal; it is not replaced by a new
    // number.
    write_file(s.zone() + "/workzone.num", bad);
    r = in_child(s, [] { print_variable("TMP"); });
    EXPECT_EQ(r.exit_code, 255) << bad;
    EXPECT_EQ(r.err, "Error reading '" + s.zone() + "/workzone.num' file\n\n") << bad;
  }

  // Without a zone there is no place to read the number from or keep it in, so the lookup ends the
  // program.
  s.unset_env("KVTZONE");
  r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Undefined variable : '$KVTZONE'\nKVTZONE is not defined\n\n");
}

// A zone without a number draws one from the shared counter: hexadecimal 2a plus one gives 2b,
// written with eight digits to both the counter and the zone's file. The counter therefore holds
// the last number given out, not the next free one.
TEST(TemporaryDirectory, NewZoneNumberFromTheCounter) {
  scratch_install s;
  s.unset_env("KVTTMPDIR");
  s.set_env("KVTCONF", s.path("conf"));
  write_file(s.path("conf/workzone.num"), "0000002a\n");
  run_result r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string tmp = s.root() + "/tmproot/0000002b";
  EXPECT_EQ(r.out, "TMP=" + tmp + "\n");
  EXPECT_EQ(read_file(s.path("conf/workzone.num")), "0000002b\n");
  EXPECT_EQ(read_file(s.zone() + "/workzone.num"), "0000002b\n");
  EXPECT_TRUE(fs::is_directory(tmp));

  // A second program of the zone reads its number and draws none.
  r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.out, "TMP=" + tmp + "\n");
  EXPECT_EQ(read_file(s.path("conf/workzone.num")), "0000002b\n");

  // A counter that is not hexadecimal counts as 0; without KVTCONF the
  // counter under KVTHOME is used, after a trace.
  fs::remove(s.zone() + "/workzone.num");
  s.unset_env("KVTCONF");
  write_file(s.home() + "/client/kvtconf/workzone.num", "zz\n");
  r = in_child(
      s,
      [] {
        // This lookup loads the configuration, so its traces come out before the messages about
        // $KVTCONF that are searched for below.
        get_variable("KVTLANG");
        print_variable("TMP");
      },
      true);
  EXPECT_NE(r.out.find("W:Undefined variable : '$KVTCONF'\nT:$KVTCONF/workzone.num expansion error : -43\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("TMP=" + s.root() + "/tmproot/00000001\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(s.home() + "/client/kvtconf/workzone.num"), "00000001\n");

  // The counter must exist.
  fs::remove(s.zone() + "/workzone.num");
  // KVTCONF is still unset, so the counter under KVTHOME is the one needed. An unusable value such
  // as zz restarts the count at 0, but a missing file ends the program.
  fs::remove(s.home() + "/client/kvtconf/workzone.num");
  r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Error reading '" + s.home() + "/client/kvtconf/workzone.num' file\n\n"), std::string::npos)
      << r.err;

  // Without KVTTMP there is no $TMP.
  s.set_env("KVTCONF", s.path("conf"));
  // A missing KVTTMP gives null, while the missing KVTZONE in the test before was fatal.
  s.unset_env("KVTTMP");
  r = in_child(s, [] { print_variable("TMP"); });
  EXPECT_EQ(r.out, "TMP=(null)\n");
}

// All children are started before the first wait, so their draws can overlap. Two equal numbers
// would make the set smaller than 12, and a lost increment would leave the counter below 0000000c,
// which is 12.
TEST(TemporaryDirectory, ConcurrentNewZonesDrawDifferentNumbers) {
  scratch_install s;
  s.unset_env("KVTTMPDIR");
  s.set_env("KVTCONF", s.path("conf"));
  write_file(s.path("conf/workzone.num"), "00000000\n");
  constexpr int N = 12;
  std::vector<pid_t> children;
  for (int i = 0; i < N; ++i) {
    std::string zone = s.path("zone" + std::to_string(i));
    fs::create_directories(zone);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // enter() installs the scratch environment, so the child's own KVTZONE has to be set after
      // it. Otherwise the children would share one zone and one number.
      s.enter();
      ::setenv("KVTZONE", zone.c_str(), 1);
      // _Exit skips exit handlers and does not write out stdio buffers copied from the parent. The
      // code tells the parent whether TMP got a value.
      std::_Exit(get_variable("TMP") ? 0 : 1);
    }
    children.push_back(pid);
  }
  // The zone files and the counter may be read only after each child has ended.
  for (pid_t pid : children) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  std::set<std::string> numbers;
  for (int i = 0; i < N; ++i) numbers.insert(read_file(s.path("zone" + std::to_string(i) + "/workzone.num")));
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(N));
  EXPECT_EQ(read_file(s.path("conf/workzone.num")), "0000000c\n");
}

// Names are case-sensitive: only the upper case TMP is tied to KVTTMPDIR and the zone number. The
// lower case name follows the usual order, process environment first, then configuration.
TEST(Environment, LowerCaseTmpIsAnOrdinaryVariable) {
  scratch_install s("[var]\ntmp = configured\n[path]\nENV = $KVTHOME/config\n");
  run_result r = in_child(s, [] { print_variable("tmp"); });
  EXPECT_EQ(r.out, "tmp=configured\n");
  s.set_env("tmp", "/proc/tmp");
  r = in_child(s, [] { print_variable("tmp"); });
  EXPECT_EQ(r.out, "tmp=/proc/tmp\n");
}

TEST(Environment, ParameterAndMessageBases) {
  scratch_install s;
  write_file(s.path("p1/kvt.par"), "[main]\nX = 1\nY = 1\n");
  write_file(s.path("p2/kvt.par"), "[main]\nX = 2\n");
  write_file(s.path("msg/kvt.msg"), "[texts]\nfirst line\nsecond line\n");
  s.set_env("P1", s.path("p1"));
  s.set_env("MSG", s.path("msg"));
  run_result r = in_child(s, [&] {
    std::printf("%d|", load_parameter_files("", "x"));
    // X stands in both files and the first directory of the list wins, so it reads 1 and not 2.
    // The list may mix references and plain paths.
    std::printf("%d|", load_parameter_files("kvt.par", ("$P1;" + s.path("p2")).c_str()));
    std::printf("%s %s %s|", get_parameter("main", "X"), get_parameter("main", "Y"),
                get_parameter("other", "X") ? "?" : "null");
    // The unclosed bracket cannot be expanded, so the call gives -1, as a message file that is not
    // found does further down.
    std::printf("%d|", load_parameter_files("$(bad", "x"));
    std::printf("%d|", load_message_file("kvt.msg", "$MSG"));
    // Messages are numbered from 0 by their line in the section. Index 2 lies past the two lines
    // and gives null.
    std::printf("%s / %s / %s|", get_message("texts", 0), get_message("texts", 1),
                get_message("texts", 2) ? "?" : "null");
    std::printf("%d|", load_message_file("none.msg", "$MSG"));
    std::printf("%d %d %d|", free_parameters(), free_messages(), free_environment());
    // This needs a printf of its own: the arguments of one call may be evaluated in any order, and
    // the lookup must come after the freeing.
    std::printf("%s", get_parameter("main", "X") ? "?" : "null");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "0|0|1 1 null|-1|0|first line / second line / null|-1|0 0 0|null");
}

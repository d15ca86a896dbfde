// Test helpers shared by every test program.
//
// scratch_dir: a fresh, empty temporary directory, removed with all it holds
// at destruction.
//
// scratch_install: a scratch installation in a fresh temporary directory:
//   <root>/home/config/environ.cfg   the home configuration (KVTHOME = home)
//   <root>/home/txt/                 the language text files of the default
//                                    installation, copied
//   <root>/home/proc/                procedures (PROCDATA)
//   <root>/home/exe/                 programs procedures start (EXE)
//   <root>/zone/                     the work zone (KVTZONE)
//   <root>/tmp/                      the temporary directory (KVTTMPDIR)
//   <root>/work/                     the current directory of programs run
// and runs programs in it with a controlled environment, standard input and
// captured output and exit code. The directory is removed at destruction.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct run_result {
  int exit_code = -1;   // as the shell sees it: 255 for exit(-1)
  std::string out;      // standard output
  std::string err;      // standard error
  bool timed_out = false;  // killed at the time limit (reported as a failure)
};

// Runs fn in a child process (fork), with stdin fed from input and both
// output streams captured; the child's exit code is fn's exit or 0 when fn
// returns. For code that must end the process.
run_result run_in_child(const std::function<void()>& fn, const std::string& input = "");

// Starts fn in a child process (fork) that ends with fn's result as its
// exit code, without running the exit hooks of the parent's copy of the
// program (_exit). For tests of files shared between processes.
pid_t start_child(const std::function<int()>& fn);
// Waits for a child: its exit code, 128 + the signal that ended it, or -1.
int wait_child(pid_t pid);

// Path of a program built by this project (bin/<name>).
std::string program_path(const std::string& name);
// A file of ../shared/vdafs-samples, or "" when that folder is absent.
std::string sample_path(const std::string& name);
// A file of the source tree.
std::string source_path(const std::string& relative);
// Line n (from 1) of the shipped text file default/home/txt/<file>, its
// trailing blanks and carriage return removed; "" past the end.
std::string shipped_text(const std::string& file, int n);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
// The text without its carriage returns.
std::string without_cr(const std::string& text);

// A fresh temporary directory <tmp>/kvt-<tag>-XXXXXX. It is removed at
// destruction unless KVT_KEEP_SCRATCH is set (to look at it after a run).
class scratch_dir {
 public:
  explicit scratch_dir(const std::string& tag = "test");
  // The same in another parent directory (another file system, say).
  scratch_dir(const std::string& tag, const std::string& parent);
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes the file (its directories made as needed); returns its path.
  std::string file(const std::string& relative, const std::string& content) const;

 private:
  std::string root_;
};

class scratch_install {
 public:
  // The home environ.cfg written by default: TXT on home/txt, ENV on the
  // home config directory, PROCDATA on home/proc, EXE on home/exe, KVTLANG
  // en.
  static std::string default_environ_cfg();

  explicit scratch_install(const std::string& environ_cfg = default_environ_cfg());

  const std::string& root() const { return dir_.root(); }
  std::string home() const { return dir_.path("home"); }
  std::string zone() const { return dir_.path("zone"); }
  std::string tmp() const { return dir_.path("tmp"); }
  std::string work() const { return dir_.path("work"); }
  std::string procdata() const { return dir_.path("home/proc"); }
  std::string exe() const { return dir_.path("home/exe"); }
  std::string path(const std::string& relative) const { return dir_.path(relative); }

  // The environment of programs run here: PATH, KVTHOME, KVTZONE,
  // KVTTMPDIR and LANG-free basics. set_env adds or replaces a variable,
  // unset_env removes one (KVTTMPDIR, for instance, to test $TMP numbering).
  void set_env(const std::string& name, const std::string& value);
  void unset_env(const std::string& name);
  const std::map<std::string, std::string>& env() const { return env_; }

  // Runs a program (a path, or a name built by this project) with the
  // arguments, in work(), with exactly env() as its environment and input
  // as its standard input.
  run_result run(const std::string& program, const std::string& input = "",
                 const std::vector<std::string>& args = {}) const;

  // Every later run() is killed after seconds (0: no limit, the default);
  // a run killed so is reported as a test failure.
  void set_time_limit(int seconds) { time_limit_ = seconds; }

  // Writes procdata()/<name>.prc; its path.
  std::string procedure(const std::string& name, const std::string& text) const;
  // Writes exe()/<name>, a shell script ("#!/bin/sh" and the text) of mode
  // 0755; its path.
  std::string program(const std::string& name, const std::string& script) const;

  // Sets the current process's environment to env() and its current
  // directory to work(), for tests that call library functions directly
  // in a child process (run_in_child).
  void enter() const;

 private:
  scratch_dir dir_;
  std::map<std::string, std::string> env_;
  int time_limit_ = 0;
};

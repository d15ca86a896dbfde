// The entry of kvtbatch: the command line, the run settings put into the
// process environment for everything the run starts, the timing file, the
// run's private temporary directory, the start directory, and the mode the
// run goes on in (one procedure by name, or a batch mode).
#pragma once

#include <string>
#include <vector>

// The program entry; the process exit code.
int runner_main(int argc, char** argv);

// Milliseconds since the process started, on the monotonic clock.
long long elapsed_ms();

// The joined command line: every argument after the program name, each
// followed by one blank.
std::string join_arguments(const std::vector<std::string>& args);

// Debug level, KVTEXIT, MC_HOST and OS_HOST, the library's message
// switches at level 3, and the timing file: the run settings of the
// process. Returns the debug level.
int setup_environment(const std::string& joined_line);

// The private temporary directory of a run, when one is asked for ("-tmpauto"
// among args, TMPAUTO, or the procedure's header line): made atomically
// under $KVTZONE/lock.rep and exported as KVTTMPDIR (an absolute path).
// 0 when it was made or none was asked for, -1 when making it failed.
int make_tmp_directory(const std::vector<std::string>& args, int level);

// 1 when the second line of the procedure of the first argument that is
// not an option begins with "#ERRFILE", 2 when with "#TMPAUTO", else 0.
int procedure_header_kind(const std::vector<std::string>& args);

// Writes the current directory into $TMP/zone.pwd, without a line end.
void save_start_directory();

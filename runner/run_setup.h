// The start-up steps of a run, made once by runner_main for the command
// line and once for every entry that a serving runner runs: the run
// settings put into the process environment for everything the run
// starts, the timing file, the run's private temporary directory, the
// start directory, and the error-collection file of an "#ERRFILE"
// procedure.
#pragma once

#include <string>
#include <vector>

// The options that may stand anywhere on the command line.
constexpr const char* OPTION_TMPAUTO = "-tmpauto";
constexpr const char* OPTION_PAUSE = "-kvtpause";

// True for either option.
bool is_option(const std::string& arg);
// True when one of the arguments after the program name is the option.
bool has_option(const std::vector<std::string>& args, const char* option);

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

// Writes the current directory into $TMP/zone.pwd, without a line end.
void save_start_directory();

// At the start of a run, before the procedure's first line: the
// error-collection file of an "#ERRFILE" procedure, and the outside
// utility started with "ini". A refused "#ERRFILE" line ends the run with
// exit code 3. 0.
int prepare_error_file(const std::vector<std::string>& argv);

// The procedure interpreter: finds a procedure on the PROCDATA path, reuses
// its command file while that is current (or has the preprocessor write
// it), and executes it line by line. Before a line runs, %1 to %9 and %*
// become the procedure's arguments, %NAME% the value of a configuration
// variable, @0 to @9 the current names of the file loops, and every word
// after the first goes through file-name resolution; the first word selects
// the command. A command that fails ends the run through proc_error.
#pragma once

#include <string>
#include <vector>

#include "runner/procedure.h"

// Runs the procedure argv[1] with the arguments argv[2...] (argv[0] is the
// caller's own word). 0 after it ran; 13 when it was not found.
int run_procedure(const std::vector<std::string>& argv, int level, char answer);

// The paths of a procedure and of its command file. 1 when the command file
// is current (its bytes then in *current, read through the descriptor that
// was checked: host line, modification time, last line ":fin_proc_kvt"), 0
// when it must be written (status 0), when the procedure is missing or
// unreadable (status -21) or when the command file's path names no usable
// place (status -43).
int locate_procedure(const char* name, std::string& prc_path, std::string& ppp_path, int& status,
                     std::string* current);

// Executes a loaded command file to its end.
void execute_procedure(const std::string& ppp_path, proc_text& text, const std::vector<std::string>& argv,
                       int level, int depth);

// The substitutions, in the order a line gets them. Each is false when the
// line grows past 511 characters.
bool subst_arguments(std::string& line, const std::vector<std::string>& argv);
bool subst_env_vars(std::string& line);
bool subst_loop_vars(std::string& line, const loop_slot* slots);
// Every word after the first through file-name resolution; the words are
// then each followed by one blank.
bool expand_words(std::string& line);

// The start of the programs a procedure names (commands execut and
// execut_exe), and the error-collection file of a run.
#pragma once

#include <string>
#include <vector>

// Starts ?EXE/<program> (word 2 of the line) with the words after it and
// waits for it; its exit status is not looked at. 0 after it ran (with the
// number of the signal that ended it in *signal, 0 when it exited, when
// signal is given); 21 with no program word; 17 when the program is not
// found on the EXE path; 10 to 15 when it cannot be started.
int execut_program(const std::string& line, int level, int indent, int* signal = nullptr);

// After a program that ran: a program ended by a signal (signal not 0), or
// one that left the failure file, failed. Then the report goes to the
// console and info.err (standard error without it), the detail files to
// the zone's log, and the run ends with exit code 3, its entry failed.
void check_program_errors(const std::string& line, int signal);

// At the start of a run, before the procedure's first line: the
// error-collection file of an "#ERRFILE" procedure. 0.
int prepare_error_file(const std::vector<std::string>& argv);

// The start of the programs a procedure names (commands execut and
// execut_exe), and the error-collection file of a run.
#pragma once

#include <string>
#include <vector>

// Starts ?EXE/<program> (word 2 of the line) with the words after it and
// waits for it; its exit status is not looked at. 0 after it ran; 21 with
// no program word; 17 when the program is not found on the EXE path; 10 to
// 15 when it cannot be started.
int execut_program(const std::string& line, int level, int indent);

// After a program that ran: looks for the failure file it may have left.
void check_program_errors(const std::string& line);

// At the start of a run, before the procedure's first line: the
// error-collection file of an "#ERRFILE" procedure. 0.
int prepare_error_file(const std::vector<std::string>& argv);

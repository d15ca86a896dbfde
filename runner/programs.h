// The start of the programs a procedure names (commands execut and
// execut_exe, and the outside utility at the start and end of a run).
#pragma once

#include <string>

// Starts ?EXE/<program> (word 2 of the line) with the words after it and
// waits for it; its exit status is not looked at. With timing on, the
// program's seconds go into the run's timing lines and CPU total; the
// running batch entry's heartbeat is renewed. 0 after it ran (with the
// number of the signal that ended it in *signal, 0 when it exited, when
// signal is given); 21 with no program word; 17 when the program is not
// found on the EXE path; 10 to 15 when it cannot be started.
int execut_program(const std::string& line, int level, int indent, int* signal = nullptr);

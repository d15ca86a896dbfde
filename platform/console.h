// The console: lines from standard input and the screen of standard output.
#pragma once

#include <string>

// Reads one line from standard input, without its line end (LF, or CR LF).
// Standard output and standard error are flushed first. Input is read byte
// by byte, so that nothing beyond the line is taken from what the programs
// started later read. 0, or -1 at the end of input (or on an error) with
// nothing read; a last line without line end is a line.
int plat_read_input_line(std::string& line);

// Clears the screen when standard output is a terminal; does nothing
// otherwise.
void plat_clear_screen();

// Fatal-error routines of the import programs: a message with values put in
// for its '%' marks, written to the console, then the stop.
#pragma once

#include "base/padded.h"

// Writes "Fatal error in <routine> : " (when the routine is not blank), the
// message with the '%' marks replaced from the left by values[0..count-1]
// (a value of more than nine characters as nine '*'; marks without a value
// stay; the values take the place of trailing blanks, so the line keeps the
// field's length unless its text grew longer, and it is written whole),
// and "Program terminated.", then stops (exit code 0).
[[noreturn]] void fatal_error(padded_view routine, padded_view message, const int* values, const int& count);
[[noreturn]] void fatal_error1(padded_view routine, padded_view message, const int& value);
// Returns when index <= max; otherwise a fatal error
// "Table <name> overflow, index=<index> > max=<max>".
void check_table(padded_view routine, padded_view table, const int& max, const int& index);

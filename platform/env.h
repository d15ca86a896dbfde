// The process environment. Names are case-sensitive. Once a variable is set
// or removed here, environ points at this module's own array: getenv and
// every program started afterwards see exactly what the C library's setenv
// and unsetenv would have left (same variables, values and order), but a
// value that changes is rewritten in place and one that goes is freed, so
// that the memory stays flat however often variables are assigned.
#pragma once

// The value, or null when the name is not set. Valid until the environment
// next changes: a caller that keeps a value across a change copies it.
const char* plat_getenv(const char* name);
// Sets name to value (an empty value is kept as empty); 0, or -1 for an
// empty name, a name holding '=', or no memory.
int plat_setenv(const char* name, const char* value);
// Removes every entry of name; 0, or -1 for an empty name or one holding
// '='.
int plat_unsetenv(const char* name);

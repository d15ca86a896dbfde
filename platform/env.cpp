/*
 * Wraps the C library's environment calls; plat_setenv replaces a value that is already set.
 */
#include "platform/env.h"

#include <cstdlib>

const char* plat_getenv(const char* name) { return std::getenv(name); }

int plat_setenv(const char* name, const char* value) { return ::setenv(name, value, 1) == 0 ? 0 : -1; }

int plat_unsetenv(const char* name) { return ::unsetenv(name) == 0 ? 0 : -1; }

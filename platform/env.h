// The process environment. Names are case-sensitive.
#pragma once

// The value, or null when the name is not set. Valid until the environment
// next changes.
const char* plat_getenv(const char* name);
// Sets name to value (an empty value is kept as empty); 0 or -1.
int plat_setenv(const char* name, const char* value);
int plat_unsetenv(const char* name);

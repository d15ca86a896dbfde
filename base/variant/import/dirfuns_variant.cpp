/*
 * Matches names with match_name, whose result is returned unchanged.
 */
#include "base/dirfuns.h"

int dir_list_match(const char* pattern, const char* name) { return match_name(pattern, name); }

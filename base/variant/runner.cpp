// The runner's build of the functions that differ between builds.
#include "base/variant.h"

#include <cstdio>

#include "base/dirfuns.h"
#include "base/kvterr.h"

int dir_list_match(const char* pattern, const char* name) { return match_wild(pattern, name, 0); }

const char* environment_loading_text() { return "LOADING ENVIRONMENT FILES ...."; }
const char* environment_loaded_text() { return "LOADING ENVIRONMENT FILES ....done."; }

void wmalloc_no_memory_warning(unsigned size) {
  char text[64];
  std::snprintf(text, sizeof text, "Wmalloc(%d) : No more memory !", static_cast<int>(size));
  warning_hook(text);
}

// The text being resolved is traced before each reference; lines of at most
// 511 characters.
const value_trace_rule value_trace_of_build = {VALUE_TRACE_NEXT, 512};

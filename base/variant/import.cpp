// The import programs' build of the functions that differ between builds.
#include "base/variant.h"

#include "base/dirfuns.h"
#include "base/kvterr.h"

int dir_list_match(const char* pattern, const char* name) { return match_name(pattern, name); }

const char* environment_loading_text() { return "LOADING ENVIRONNMENT FILES ...."; }
const char* environment_loaded_text() { return "LOADING ENVIRONNMENT FILES ....done."; }

void wmalloc_no_memory_warning(unsigned) { warning_hook("Wmalloc: No more memory !"); }

// The entry is traced before its references are resolved; lines of at most
// 255 characters.
const value_trace_rule value_trace_of_build = {VALUE_TRACE_START, 256};

// What differs between the two builds of the base library: the import
// programs' and the runner's. Each function is written once per build, in
// base/variant/import.cpp and base/variant/runner.cpp; a program chooses its
// build when it is linked (kvt_import_base or kvt_runner_base), and the
// modules below call these without knowing which one they got.
#pragma once

// dirfuns: the matcher dir_list uses (match_name in the import programs,
// match_wild without case in the runner).
int dir_list_match(const char* pattern, const char* name);

// environ: the progress traces around the environment load.
const char* environment_loading_text();
const char* environment_loaded_text();

// malloc: the warning given when the heap refuses a temporary block.
void wmalloc_no_memory_warning(unsigned size);

// messages: the traces of get_value while it resolves references. Each
// reference followed is traced; which texts are traced besides, and how
// long a trace line may be, depend on the build.
enum value_trace_event {
  VALUE_TRACE_START,      // before the resolution: the entry's text
  VALUE_TRACE_NEXT,       // before each reference: the text being resolved
  VALUE_TRACE_REFERENCE,  // a reference followed: its offset and text
};
struct value_trace_rule {
  value_trace_event text_event;  // VALUE_TRACE_START or VALUE_TRACE_NEXT
  int line_size;                 // buffer of a trace line, terminator included
};
extern const value_trace_rule value_trace_of_build;

#include "base/messages.h"

// The text being resolved is traced before each reference; lines of at most
// 511 characters.
const value_trace_rule value_trace_of_build = {VALUE_TRACE_NEXT, 512};

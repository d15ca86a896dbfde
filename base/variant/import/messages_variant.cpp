#include "base/messages.h"

// The entry is traced before its references are resolved; lines of at most
// 255 characters.
const value_trace_rule value_trace_of_build = {VALUE_TRACE_START, 256};

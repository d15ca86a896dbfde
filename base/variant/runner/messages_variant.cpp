#include <cstdio>

#include "base/kvterr.h"
#include "base/messages.h"

// Traces the text being resolved before each reference, then the reference
// followed; lines of at most 511 characters.
void trace_value_resolution(value_trace_event event, int offset, const char* text, const char* origin) {
  char line[512];
  if (event == VALUE_TRACE_NEXT)
    std::snprintf(line, sizeof line, "   - %s %s", text, origin);
  else if (event == VALUE_TRACE_REFERENCE)
    std::snprintf(line, sizeof line, "   %08X -> %s %s", static_cast<unsigned>(offset), text, origin);
  else
    return;
  trace_hook(line);
}

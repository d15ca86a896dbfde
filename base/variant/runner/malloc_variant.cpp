/*
 * Formats the refused size on the stack and passes the text to warning_hook.
 */
#include <cstdio>

#include "base/kvterr.h"
#include "base/malloc.h"

void wmalloc_no_memory_warning(unsigned size) {
  char text[64];
  std::snprintf(text, sizeof text, "Wmalloc(%d) : No more memory !", static_cast<int>(size));
  warning_hook(text);
}

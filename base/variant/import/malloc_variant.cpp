/*
 * Passes a fixed text to warning_hook; the size is ignored.
 */
#include "base/kvterr.h"
#include "base/malloc.h"

void wmalloc_no_memory_warning(unsigned) { warning_hook("Wmalloc: No more memory !"); }

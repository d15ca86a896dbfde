// Deletion of a file given by a name that may hold references.
#pragma once

#include "base/padded.h"

// Deletes the file the name expands (or, for a list of several directories,
// resolves) to. status: 0; -21 deletion failed or no such file; -32; or the
// status of the expansion or resolution, in which case nothing is deleted
// (also for -43: a placeholder never names the file meant).
void remove_file(padded_view name, int& status);

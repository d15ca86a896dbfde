// Opening a direct record file by a name that may hold $NAME and ?NAME
// references.
#pragma once

#include "base/padded.h"

// The name is expanded (at most 383 characters, else -32 and nothing is
// opened); a name that referred to a path list is resolved along it. Then
// fb_open_direct (fbopend.h) opens the result with number, mode and layout.
// status receives the expansion's status first, and any later failure
// after it: a name holding an undefined variable is opened under its
// placeholder and status reads -43 when that open succeeds. An expansion
// or resolution that fails otherwise opens nothing.
void fb_open_direct_path(int& number, padded_view name, const int& mode, padded_view layout, int& status);

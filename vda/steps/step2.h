// Step 2 of the VDA-FS surface import (kvtvda01): the line loop over the
// VDA-FS file and the SURF, CONS and FACE readers. The results go to the
// work files of vda/steps/workfiles.h.
//
// Units: 11 the input (vda.nom, then the VDA-FS file), 12 data.vda,
// 13 surf.vda, 14 cons.vda, 15 face.vda; the journals take a free unit.
#pragma once

#include "base/padded.h"
#include "vda/steps/step2_values.h"

// The program: exit code 0 (the record I/O facility ends it with 1 on a
// failure of a fatal-mode statement).
int vda_step2_main();

// Reads the value text as the scanner types it (integer or real) and
// appends it to the values; a text that does not read as a number of its
// type ends the program (exit code 1).
void vda_scan_value(padded_view text, vda_values& values);

// Step 3 of the VDA-FS surface import (kvtvda31): writes the surface file
// from the work files in $TMP. First one trimmed surface per face of
// face.vda with the face's trimming curves, then every surface of surf.vda
// that no face used.
#pragma once

#include "base/padded.h"

// The program; returns the exit code (0). Record I/O failures end the
// program through the record I/O facility with exit code 1.
int vda_step3_main();

// Reports a full table of step 3: " erreur tab", then " Table : ", the
// first length characters of name, " maxi :", limit, " , ", value as two
// list-directed records on unit; the second record also on the console;
// then the stop (exit code 0).
[[noreturn]] void table_overflow(padded_view name, const int& length, const int& limit, const int& value,
                                 const int& unit);

// Step 3 of the VDA-FS surface import (kvtvda31): writes the surface file
// from the work files in $TMP. First one trimmed surface per face of
// face.vda with the face's trimming curves, then every surface of surf.vda
// that no face used.
//
// Units: 11 data.vda, 12 face.vda, 13 surf.vda, 14 cons.vda, 15 vda.nom and
// then the surface file; the journal takes a free unit.
#pragma once

// The program; returns the exit code (0). Record I/O failures end the
// program through the record I/O facility with exit code 1.
int vda_step3_main();

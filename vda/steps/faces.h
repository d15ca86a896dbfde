// The face association of the VDA-FS surface import (kvtvdas), run between
// step 2 and step 3: rebuilds face.vda with one face per surface of
// surf.vda that CONS entities of cons.vda lie on, its single loop holding
// those CONS in cons.vda order.
//
// Units: 1 cons.vda, 2 surf.vda, 3 face.vda.
#pragma once

// The program; returns the exit code (0). Record I/O failures end the
// program through the record I/O facility with exit code 1.
int vda_faces_main();

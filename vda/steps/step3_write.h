// Writing of one surface and of one trimming curve of step 3, read from
// data.vda (direct, 8-byte records) and written to the surface file.
#pragma once

#include <vector>

#include "base/padded.h"

// Working storage of the writers, reused from surface to surface.
struct step3_buffers {
  std::vector<int> patches;          // first record of each patch, in storage order
  std::vector<unsigned char> block;  // data.vda records read in one run
  std::vector<double> reals;         // coefficients of one piece, in output order
  std::vector<double> block_reals;   // a run's records as reals
};

// Writes the surface whose block starts at record (the record holding
// NPS x NPT, not read): its header with kind ("(TRIM FACE VDA  $" or
// "(FACE VDA  $") and number, the global parameters, then the patches in
// the order u outer, v inner.
void step3_write_surface(int data_unit, int out_unit, int record, int nps, int npt, padded_view kind, int number,
                         step3_buffers& work);

// Writes the segments of the CONS block that starts at record.
void step3_write_cons(int data_unit, int out_unit, int record, step3_buffers& work);

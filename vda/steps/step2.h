// Step 2 of the VDA-FS surface import (kvtvda01): the line loop over the
// VDA-FS file and the SURF, CONS and FACE readers. The results go to the
// work files of vda/steps/workfiles.h.
//
// Units: 11 the input (vda.nom, then the VDA-FS file), 12 data.vda,
// 13 surf.vda, 14 cons.vda, 15 face.vda; the journals take a free unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/padded.h"

// The program: exit code 0 (the record I/O facility ends it with 1 on a
// failure of a fatal-mode statement).
int vda_step2_main();

// The values of one entity's parameter list, in list order, as the value
// scanner typed them (a text holding "." or "E" is a real, any other an
// integer). Held in memory, private to the process; the readers take them
// in order from `next`.
struct vda_values {
  std::vector<double> value;     // integers are held exactly
  std::vector<std::uint8_t> real;
  std::size_t next = 0;

  void clear() {
    value.clear();
    real.clear();
    next = 0;
  }
  std::size_t remaining() const { return value.size() - next; }
  // Status-mode reads: false when the list is exhausted or the value is of
  // the other type (a real never reads as an integer, nor an integer as a
  // real); nothing is taken then.
  bool take_int(int& v) {
    if (next >= value.size() || real[next]) return false;
    v = static_cast<int>(value[next++]);
    return true;
  }
  bool take_real(double& v) {
    if (next >= value.size() || !real[next]) return false;
    v = value[next++];
    return true;
  }
  // True when the next n values are all reals (n no more than remaining()).
  bool reals_ahead(std::size_t n) const {
    const std::uint8_t* k = real.data() + next;
    for (std::size_t i = 0; i < n; ++i)
      if (!k[i]) return false;
    return true;
  }
};

// Reads the value text as the scanner types it (integer or real) and
// appends it to the values; a text that does not read as a number of its
// type ends the program (exit code 1).
void vda_scan_value(padded_view text, vda_values& values);

// Step 2 of the VDA-FS surface import (kvtvda01): the line loop over the
// VDA-FS file, the value scanner and the SURF, CONS and FACE readers. The
// results go to the work files of vda/steps/workfiles.h.
//
// Units: 11 the input (vda.nom, then the VDA-FS file), 12 data.vda,
// 13 surf.vda, 14 cons.vda, 15 face.vda; the journals take a free unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/padded.h"

inline constexpr int VDA_LINE_LENGTH = 72;  // columns 1 to 72 of a record
inline constexpr int STEP2_UNIT_INPUT = 11;
inline constexpr int STEP2_UNIT_DATA = 12;
inline constexpr int STEP2_UNIT_SURF = 13;
inline constexpr int STEP2_UNIT_CONS = 14;
inline constexpr int STEP2_UNIT_FACE = 15;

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
  bool reals_ahead(std::size_t n) const;
};

// The scratch values of the current entity (one per process).
vda_values& vda_scratch();

// The program: exit code 0 (the record I/O facility ends it with 1 on a
// failure of a fatal-mode statement).
int vda_step2_main();

// Reads the value list that starts in `line` (and continues on the following
// records of the unit) into vda_scratch(), from its first value.
void vda_scan_values(const int& unit, padded_field line);
// Reads the value text as the scanner types it (integer or real) and
// appends it to the values; a text that does not read as a number of its
// type ends the program (exit code 1).
void vda_scan_value(padded_view text, vda_values& values);

// The non-blank characters moved to the left in order; the positions after
// them up to 8 blanked. The first 8 characters are the entity name.
void squeeze_name(padded_field name);

// to := the column of the next delimiter after column `from`; when the rest
// of the line has none, the next record of the unit is read into the line
// (fatal mode), to := the column of its first delimiter (0 when none) and
// from := 0.
void next_delimiter(int& from, int& to, padded_field line, const int& unit, const char& delimiter);

// A bare carriage return on the console, flushed.
void gcompt_cr();

// The entity keyword of a record: the first word after its first "=",
// leading blanks skipped, up to the first blank, "/" or column 72. Returns
// false when the record holds no "="; column (from 1) and length of the word
// otherwise (length 0 for an empty word).
bool vda_keyword(padded_view line, int& column, int& length);

// The readers. keypos: in the keyword's column; out 1 (SURF, CONS) or
// unchanged (FACE) when the entity was treated, 0 when not. counter: the
// number of the last data.vda record written.
void vda_read_surf(const int& in, const int& surf_unit, const int& data_unit, padded_field line, int& keypos,
                   const int& zero, int& counter);
void vda_read_cons(const int& in, const int& cons_unit, const int& data_unit, padded_field line, int& keypos,
                   int& counter);
void vda_read_face(const int& in, const int& face_unit, padded_field line, int& keypos);

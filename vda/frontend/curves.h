// The VDA-FS curve conversion of step 1: every CURVE entity of the input
// becomes a run of segment blocks in the curve file:
//   per segment "(3I4,F10.3,' *')"  IORD, 1, 4, 0.0
//   IORD times  "(3D25.12)"        x, y, z of coefficient k
// The values of one entity pass through $TMP/kvttmp.vda, one per record.
#pragma once

#include "base/padded.h"

// Units: 1 the VDA-FS file, 2 the curve file (both open on entry), 62 the
// scratch file.
inline constexpr int CURVE_INPUT_UNIT = 1;
inline constexpr int CURVE_OUTPUT_UNIT = 2;
inline constexpr int CURVE_SCRATCH_UNIT = 62;
inline constexpr const char* CURVE_SCRATCH_FILE = "$TMP/kvttmp.vda";
// The record the conversion examines: columns 1 to 72 of an 80-character
// line.
inline constexpr int CURVE_LINE = 80;
inline constexpr int CURVE_COLUMNS = 72;

// Converts the whole file, shows and journals the count of CURVE entities,
// closes units 1 and 2.
void vda_convert_curves();
// Converts the line's entity when its keyword is CURVE, counts it and shows
// the count in place.
void vda_curve_entity(padded_field line, const int& unit, int& count);
// Converts one CURVE entity whose first record is in line; further records
// of its value list are read from the unit into line.
void vda_convert_curve(const int& unit, const float& zero, padded_field line);
// ESC [ 2 A as one list-directed console record: the cursor goes two lines
// up, so that the next count record overwrites this one.
void cursor_up2();

// 1 when the entity keyword of the line (the first word after its first
// "=": leading blanks skipped, up to a blank, a "/" or column 72) is word.
int curve_keyword_is(padded_view line, padded_view word);

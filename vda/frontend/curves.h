// The VDA-FS curve conversion of step 1: every CURVE entity of the input
// becomes a run of segment blocks in the curve file:
//   per segment "(3I4,F10.3,' *')"  IORD, 1, 4, 0.0
//   IORD times  "(3D25.12)"        x, y, z of coefficient k
// The values of one entity pass through $TMP/kvttmp.vda (unit 62), one per
// record; the count of converted entities is shown on the console and
// appended to the import journal.
#pragma once

// Units: 1 the VDA-FS file, 2 the curve file; both open on entry.
inline constexpr int CURVE_INPUT_UNIT = 1;
inline constexpr int CURVE_OUTPUT_UNIT = 2;

// Converts the whole file, shows and journals the count of CURVE entities,
// closes units 1 and 2.
void vda_convert_curves();

// Step 1 of the VDA-FS import (kvtvdamn): establishes the input file, the
// entity type and the output file, from the zone's interface request or by
// asking at the terminal, and hands them on: vda.nom for surfaces, the curve
// conversion for curves, and the interface header in the import journal.
#pragma once

#include "base/padded.h"

// The program; returns its exit code (0). Stops (exit code 0) on the answer
// that stops and when the zone holds no request left; ends with exit code 1
// when the zone's requests cannot be read or a hand-over file cannot be
// written.
int vda_step1_main();

// The text (at most its first 80 characters) without its trailing blanks and
// followed by one blank, as a console record that starts a new line and
// keeps the cursor after it.
void write_prompt(padded_view text);

// Longest answers step 1 takes: the input answer, the input path as
// resolved, the output name.
inline constexpr int INPUT_ANSWER_MAX = 200;
inline constexpr int INPUT_PATH_MAX = 120;
inline constexpr int OUTPUT_NAME_MAX = 120;

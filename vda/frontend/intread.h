// The interface request file: step 1 can run without anybody at the terminal.
// The trigger $TMP/int.tmp asks for it; the first pending SU request of the
// zone whose interface code is step 1's gives the answers, which go to
// $TMP/intread.tmp (lines "SURFIN  <input>", "SURFOUT <output>",
// "TYPE S" or "TYPE C", "SELECT", each ended by CR LF).
//
// A request is the text of an SU record, words separated by characters of
// code 32 or less: 1 type (1 or 3 surfaces, else curves), 2 output file,
// 5 interface code, 7 input file, 8 state (1 pending, 2 done); words 3, 4,
// 6, 9 and 10 are kept when the request is rewritten. A request has at
// least 8 words.
#pragma once

#include <string>

#include "base/padded.h"

// The interface code of the VDA-FS import.
inline constexpr int VDA_INTERFACE_CODE = 3;
// Request states.
inline constexpr int REQUEST_PENDING = 1;
inline constexpr int REQUEST_DONE = 2;

// request (0 on entry): 0 for a terminal run (no trigger; intread.tmp is
// deleted); the record number of the request taken (intread.tmp written);
// or a negative status when the trigger exists and no pending request with
// the code is left: ST_NOT_FOUND when the zone store holds none, any other
// when the store refused to be read (its file is damaged or cannot be
// opened). The trigger is looked for (and deleted) at the first call of
// the process only.
void intread_init(const int& code, int& request);

// The zone information file that requests are read from, for reports.
std::string intread_zone_file();

// value := the value of the first line of intread.tmp whose key is key (the
// rest of the line after the key and one separating character,
// left-adjusted), blank when there is none; status is not 0 when
// intread.tmp cannot be resolved or opened (the caller then asks at the
// terminal), else the close's status.
void intread_get(padded_view key, padded_field value, int& status);

// Writes the state into word 8 of the request intread_init took and
// rewrites it, its words separated by single blanks. When that record is no
// longer the request taken, or the rewrite fails, nothing is changed in the
// zone and a warning says so; request then holds a negative status.
void intread_done(int& request, const int& state);

// Direct record files: records of one fixed length R addressed by number,
// all of one item layout, behind the 160-byte record-file header. With H
// the header's field 12 and L the length of the normalised layout:
//
//   offset                 bytes   content
//   0                      160     header: "ZELP", -1, end of data
//                                  (H + 128 + count x R), H, record count,
//                                  0, text[128], 1, 1, 0 (direct),
//                                  1 (typed) or 0, exit mark
//   160                    L + 1   typed file: the normalised layout, NUL
//   H                      128     block 0 (record 0); zeros when created
//   H + 128 + (k - 1) x R  R       record k, 1 <= k <= count
//
// A typed file has H = 160 + L + 1, an untyped one (made elsewhere) holds
// no layout and has H >= 160. Item bytes: L 1, C 1, W 2, I 4, R 4, D 8; W,
// I, R and D in the file's byte order (a file whose tag reads "PLEZ" was
// made on a big-endian machine and keeps its order). Records never written
// read as the template record: every item at its missing value (C '*',
// L 1, W 32767, I 2147483647, R and D their largest finite values).
//
// Files come from outside: every header number is checked against the file
// before it is used, so that no record ever lands on the header or the
// stored layout, and a file that is refused is left as it was.
#pragma once

#include "base/padded.h"
#include "records/core/fbcommon.h"

// Normalises a free-form item layout for a direct file: groups of an
// optional count of up to 3 digits (none: 1) and a letter of "LCWIRD";
// blanks, control characters and commas separate. Neighbouring groups of
// one letter merge; a group of count 0 is dropped unless it is the last.
// out receives "%03d%c " per group, record_length the record's bytes.
// 0, or -31: a count of 4 digits or more, a missing or other letter, a
// merged count over 999, more than 12 groups, no group at all, a record
// of 0 bytes or of more than 32767.
int fb_direct_layout(padded_view text, char out[FB_LAYOUT_ROOM], int& record_length);

// Opens a direct record file under number (0: a free number, written back
// at once). Mode 1 read; 2 new (any old file is deleted first); 3 update,
// positioned after the last record, or create when there is no file (an
// empty file of 0 bytes is set up like a new one). A file is created only
// when none exists (exclusive creation), and a file this call created but
// could not set up is removed again. status is written on failure only:
//   -11 number not positive or without control block; -13 name over 127
//   characters, a sequential file, mode not 1 to 3; -14 number already open;
//   -21 cannot be opened (mode 1), an existing file cannot be opened or
//   deleted, or the file cannot be created; -25 shorter than its header,
//   layout or records say; -26 a new file's header, layout or block 0 not
//   written; -27 not a record file, or header numbers that do not fit the
//   file; -31 the layout (above); -33 the stored layout differs; -41 no
//   memory. A failed open leaves the number free and the file as it was.
void fb_open_direct(int& number, padded_view name, const int& mode, padded_view layout, int& status);

// Writes the header, the layout (typed) and block 0 of a file just created
// for the control block f (its layout and data length set): 0 or -26.
int fb_new_header_direct(fb_file* f);

// Tool numbers and the names of the tool information files. A tool number
// is major + 10000 x minor (tool 3.2 is 20003); its text is the major alone
// when the minor is 0, else major.minor, with major = n % 10000 and
// minor = n / 10000 (truncated toward zero). A major of 10000 or more
// therefore collides with a minor (outil12345 and outil2345.1 are both
// 12345): files are named by the number alone.
//
// The texts come back in buffers of this module that the next call of the
// same function overwrites.
#pragma once

// The tool number of a name: read after the first "outil" in it (else from
// its start) as major, then '.' and minor, the way "%d.%d" reads them
// (either may be missing: 0). 0 for a null or empty name; -1 when a part
// or the number does not fit 32 bits.
int outil_number(const char* name);
// "" for 0, else "%d" of the major or "%d.%d" of major and minor.
const char* outil_number_text(int number);
// "outil<number text><suffix>"; a null suffix is empty. Any length.
const char* outil_name(int number, const char* suffix);
// "$KVTZONE/<outil_name>" (any number but 0) or "$TMP/<outil_name>" (0),
// expanded in a 1024-byte buffer; the expansion's status is not looked at.
// A text that does not fit the buffer is cut and left unexpanded.
const char* outil_path(int number, const char* suffix);

// Opening sequential text files on units of the record I/O facility, free
// units, name tests, framed binary files and the version number.
#pragma once

#include "base/padded.h"

// opensq errors.
constexpr int OPENSQ_OK = 0;
constexpr int OPENSQ_OPEN_FAILED = 1;    // also a blank name in modes 2 and 3
constexpr int OPENSQ_NOT_DELETED = 2;    // mode 2: the existing file cannot be deleted
constexpr int OPENSQ_NO_FILE = 3;        // mode 1: no such file (also a blank name)
constexpr int OPENSQ_NO_END = 4;         // mode 3: the end of the file cannot be reached
constexpr int OPENSQ_NO_REWIND = 5;      // modes 1 and 2: rewinding failed

// Opens the unit on the resolved name: mode 1 read an existing file, 2 write
// a new file (an existing one is deleted first), 3 append (created when
// missing). A positive mode returns the error (the unit is then closed); a
// negative mode stops the program on any error; any other mode stops it too.
// A name whose resolved text does not fit 200 characters is refused like a
// blank name.
void opensq(const int& unit, padded_view name, const int& mode, int& error);
// The same as opensq.
void openfile(const int& unit, padded_view name, const int& mode, int& error);
// The first unit from 3 upward that is not open; -1 when an inquiry fails.
int free_unit();
// ok := 1 when the name resolves to an existing file whose name fits 200
// characters, else 0.
void name_resolves(padded_view name, int& ok);
// Opens a framed binary file: mode 2 a new file (an existing one is deleted
// first), any other mode an existing file, rewound, only when its name
// resolved. status is the resolution's status (-32 when the resolved name
// does not fit 200 characters: nothing is done then).
void open_unformatted(const int& unit, padded_view name, const int& mode, int& status);
// The system's version number (960).
void version_number(int& version);

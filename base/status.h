// Status codes shared by the base library, the record files and the runner's
// support library. 0 is success; failures are negative.
#pragma once

constexpr int ST_OK = 0;
constexpr int ST_NO_FILE_NUMBER = -11;   // record-file number <= 0 or without control block
constexpr int ST_NOT_OPEN = -12;         // file not open; line file or name list unusable
constexpr int ST_WRONG_MODE = -13;       // mode not allowed; record-file name too long
constexpr int ST_ALREADY_OPEN = -14;     // the file number is already open
constexpr int ST_NO_SUCH_FILE = -21;     // cannot be opened; resolves to nothing; deletion failed
constexpr int ST_CANNOT_CREATE = -22;    // a line file cannot be created
constexpr int ST_NOT_FOUND = -23;        // no such record, end of file
constexpr int ST_SHORT_READ = -25;       // fewer bytes than needed
constexpr int ST_SHORT_WRITE = -26;      // short write
constexpr int ST_NOT_RECORD_FILE = -27;  // neither the tag nor the tag reversed
constexpr int ST_BAD_SYNTAX = -31;       // bad layout or syntax
constexpr int ST_TOO_BIG = -32;          // does not fit
constexpr int ST_WRONG_TYPE = -33;       // wrong item type or record kind
constexpr int ST_BEYOND_END = -34;       // get or put beyond the record's data
constexpr int ST_NO_MEMORY = -41;        // no memory
constexpr int WF_TOOLONG = -42;          // a text longer than its buffer, slot or line
constexpr int ST_UNDEFINED = -43;        // undefined $NAME or ?NAME (placeholder put in)
constexpr int ST_NO_FILE_PART = -44;     // ?NAME reference with no file name after it

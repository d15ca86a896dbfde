// Line files: text files read and written line by line with an explicit
// CR LF line end, held in a table of 100 streams and addressed by the slot
// index (the handle; -1 means no file). Files are opened in binary mode.
//
// Modes (the sign is ignored): 0 read and write an existing file, 1 read,
// 2 create or empty and write, 3 append.
//
// Statuses: 0; -12 cannot open or close, or a handle that names no open
// line file (nothing is touched then); -13 bad mode; -22 cannot create
// (mode 2); -23 end of file; -25 last line without line end or a failed
// read (the text is valid); -26 short write; -42 line longer than the
// buffer (the rest stays for the next read).
#pragma once

#include "base/padded.h"

constexpr int LINEFILE_SLOTS = 100;

void linefile_open(int& handle, const char* name, const int& mode, int& status);
// The next line, without its line end, NUL-terminated in the buffer of size
// bytes (at most size - 1 characters).
void linefile_read(const int& handle, char* buffer, const int& size, int& status);
// Writes the text, then CR LF.
void linefile_write(const int& handle, const char* text, int& status);
// Closes the stream and frees its slot.
void linefile_close(const int& handle, int& status);

// Padded forms. Names and written texts: the field's first 1024 characters
// without trailing blanks (a blank field gives one blank). Reads use a
// 1024-byte buffer; the text is cut or blank-padded into the field.
void linefile_open_n(int& handle, padded_view name, const int& mode, int& status);
void linefile_read_n(const int& handle, padded_field text, int& status);
void linefile_write_n(const int& handle, padded_view text, int& status);
void linefile_close_n(const int& handle, int& status);

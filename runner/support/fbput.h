// Typed item putters: the writing counterpart of the record-file getters.
// Each puts items into the record being built in the current file's record
// buffer and advances its cursor:
//   - block 0 of a direct file (record number 0): any items within its 128
//     bytes (more: -34);
//   - a record of a sequential file: any items; in a typed file the
//     record's own layout is built as they arrive (a 13th group, or a group
//     of more than 999 items: -31; a record body over 32767 bytes: -32);
//   - a record of a typed direct file: the items must follow the file's
//     layout (no group left: -34; another letter: -33; fewer items left in
//     the group than put: -32);
//   - a record of an untyped direct file: any items within its length
//     (more: -34).
// W, I, R and D items are stored in the file's byte order; an L item as one
// byte, 1 when the value's lowest bit is set, else 0. A refused put stores
// nothing and leaves the cursor where it was.
//
// Failures: every putter returns its status (0, or the code) and records a
// failure in the file's last_error and in the status variable registered on
// the file at the time. The record-file entry points register a caller's
// variable only for the length of their own call, so a caller that wants
// the putters' failures in its own variable either checks each result or
// holds an fb_status_scope (records/core/fbcommon.h) on the file around its
// puts. With no current file the result is -11 and nothing is recorded.
#pragma once

#include <cstdint>

#include "base/padded.h"

int fb_put_logical(const int32_t& value);
int fb_put_real(const float& value);
int fb_put_double(const double& value);
int fb_put_int(const int32_t& value);
int fb_put_word(const int16_t& value);
// One C item: the field's first character (its length is not used).
int fb_put_char(padded_view field);
// n items each; n of 0 or less puts nothing.
int fb_put_logicals(const int& n, const int32_t* values);
int fb_put_reals(const int& n, const float* values);
int fb_put_doubles(const int& n, const double* values);
int fb_put_ints(const int& n, const int32_t* values);
int fb_put_words(const int& n, const int16_t* values);
// The field's characters as they stand, blanks included: one C item each.
int fb_put_chars(padded_view field);
// One S item: a length byte t and the t characters of the field without its
// trailing characters of code 32 or less. A field of 256 characters or more:
// -32, before anything else.
int fb_put_string(padded_view field);

// count items of letter at p at their missing values, in the file's byte
// order: C '*', L 1, W 32767, I 2147483647, R and D their largest finite
// values (the template record of a direct file).
void fb_encode_missing(unsigned char* p, char letter, int count, bool foreign);

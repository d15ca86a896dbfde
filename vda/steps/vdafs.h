// Reading VDA-FS records: what step 2 and the curve conversion of step 1
// share. A record is examined in its columns 1 to 72 (VDA_LINE_LENGTH);
// columns are counted from 1, and 0 stands for "none".
#pragma once

#include <cstddef>
#include <string_view>

#include "base/padded.h"

inline constexpr int VDA_LINE_LENGTH = 72;

// The most values of one patch or segment that a reader holds at once: a
// SURF patch of 3 * IU * IV, a CONS segment of 2 * IORD or a CURVE segment
// of 3 * IORD coefficient values beyond it is refused (exit code 1).
inline constexpr std::size_t VDA_PIECE_VALUES = std::size_t{1} << 20;

// The column of the first c in the line after column `from` (from 0: the
// whole line); 0 when there is none.
int vda_column_of(padded_view line, int from, char c);

// The entity keyword of a record: the first word after its first "=",
// leading blanks skipped, up to the first blank, "/" or column 72. Returns
// false when the record holds no "="; column and length of the word
// otherwise (length 0 for an empty word).
bool vda_keyword(padded_view line, int& column, int& length);
// True when the record's entity keyword is word; column is then the
// column where it starts.
bool vda_keyword_is(padded_view line, std::string_view word, int& column);

// A header record: its keyword is HEADER and it holds a "/".
bool vda_is_header(padded_view line);
// Skips the header block whose header record is in line: the line is
// blanked up to and including its first "/", the rest read as the count n
// with "(bn, i72)" (fatal mode), and the next n records of the unit are
// passed over. False when the end of the file came first.
bool vda_skip_header(const int& unit, padded_field line);

// The non-blank characters (blank: code 32) moved to the left in order; the
// rest of the field blanked. The first 8 characters are the entity name.
void squeeze_name(padded_field name);

// to := the column of the next delimiter after column `from`; when the rest
// of the line has none, the next record of the unit is read into the line
// as text (io_read_line, fatal mode), to := the column of its first delimiter (0 when
// none) and from := 0.
void next_delimiter(int& from, int& to, padded_field line, const int& unit, const char& delimiter);

// Walks the comma-separated value list that starts at column start + 1 of
// the line and goes on over the following records of the unit, giving each
// value's text (between two commas, blanks kept) to sink in order. A comma
// in column 72, or a rest without a comma that is blank, continues the list
// on the next record, read into the line as text (fatal mode); a rest
// without a comma that is not blank is the last value. Every record read is
// taken as a continuation: the walk knows no comments nor keywords.
using vda_value_sink = void (*)(padded_view value, void* context);
void vda_value_list(const int& unit, padded_field line, int start, vda_value_sink sink, void* context);

// Reading VDA-FS records: what step 2 and the curve conversion of step 1
// share. A record is examined in its columns 1 to 72 (VDA_LINE_LENGTH);
// columns are counted from 1, and 0 stands for "none".
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/import/recio.h"
#include "base/padded.h"

inline constexpr int VDA_LINE_LENGTH = 72;

// The most values of one patch or segment that a reader holds at once: a
// SURF patch of 3 * IU * IV, a CONS segment of 2 * IORD or a CURVE segment
// of 3 * IORD coefficient values beyond it is refused (exit code 1).
inline constexpr std::size_t VDA_PIECE_VALUES = std::size_t{1} << 20;

// The column of the first c in the line after column `from` (from 0: the
// whole line); 0 when there is none.
int vda_column_of(padded_view line, int from, char c);

// The characters of the next record of the unit that a line of `length`
// takes, where the facility holds them (io_read_record, fatal mode).
void vda_next_record(const int& unit, int length, std::string_view& record);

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

// The records that follow on a unit, taken where the facility holds them
// (io_hold_records) and read with vda_next_record when those run out: next
// gives what vda_next_record would. The hold is released when the run
// ends, so that nothing else may be done on the unit while it lasts.
class vda_record_run {
 public:
  vda_record_run(const int& unit, int length) : unit_(unit), keep_(static_cast<std::size_t>(length < 0 ? 0 : length)) {}
  ~vda_record_run() { io_release_records(unit_, from_); }
  vda_record_run(const vda_record_run&) = delete;
  vda_record_run& operator=(const vda_record_run&) = delete;
  void next(std::string_view& record) {
    bool cut = false;
    if (!held_) {
      io_hold_records(unit_, from_, end_);
      held_ = true;
    }
    if (io_take_held_record(from_, end_, keep_, record, cut)) return;
    // Released before the read, which moves the buffer (or ends the
    // program, with nothing held then).
    io_release_records(unit_, from_);
    from_ = end_ = nullptr;
    vda_next_record(unit_, static_cast<int>(keep_), record);
    io_hold_records(unit_, from_, end_);
  }

 private:
  const int& unit_;
  std::size_t keep_;
  const char* from_ = nullptr;
  const char* end_ = nullptr;
  bool held_ = false;
};

// The same walk with the sink inlined. Sink::value(padded_view) takes a
// value's text; Sink::quick(from, end) may take the value that starts at
// from (the rest of the record's characters up to end, blanks after them up
// to the line's width) by itself when it sees where that value ends: it
// returns the comma that follows it, or end when only blanks follow (the
// value was the last), or nullptr when it took nothing (value() then gets
// the text up to the next comma, as in the walk above). quick() scans the
// records that the walk reads where the facility holds them, not their copy
// in the line.
template <class Sink>
void vda_value_list_of(const int& unit, padded_field line, int start, Sink& sink) {
  const int width = line.length < VDA_LINE_LENGTH ? line.length : VDA_LINE_LENGTH;
  // The record walked: at first the line; the records read after it are
  // walked where the facility holds them and copied into the line only when
  // the line is looked at (the slow road below) and at the end.
  std::string_view record(line.text, static_cast<std::size_t>(line.length));
  bool in_line = true;
  const char* text = line.text;  // the characters walked
  int length = width;            // how many of them there are
  const auto to_line = [&] {
    if (!in_line) padded_assign(line, record);
    in_line = true;
  };
  vda_record_run records(unit, line.length);
  for (;;) {
    // A blank rest (the line is blank after the record's characters): the
    // list goes on in the next record.
    const char* from = text + start;
    const char* const stop = text + length;
    while (from < stop && *from == ' ') ++from;
    if (from == stop) {
      records.next(record);
      in_line = false;
      text = record.data();
      length = static_cast<int>(record.size()) < width ? static_cast<int>(record.size()) : width;
      start = 0;
      continue;
    }
    const char* comma = sink.quick(from, stop);
    if (comma == stop) return to_line();
    int p = 0;
    if (comma) {
      p = static_cast<int>(comma - text);
    } else {
      to_line();
      text = line.text;
      const char* const value = line.text + start;
      const char* const end = line.text + width;
      comma = static_cast<const char*>(std::memchr(value, ',', static_cast<std::size_t>(end - value)));
      if (!comma) {
        sink.value(padded_view(value, static_cast<int>(end - value)));
        return;
      }
      sink.value(padded_view(value, static_cast<int>(comma - value)));
      p = static_cast<int>(comma - line.text);
    }
    if (p == width - 1) {
      // A comma in the last column: the list goes on in the next record.
      records.next(record);
      in_line = false;
      text = record.data();
      length = static_cast<int>(record.size()) < width ? static_cast<int>(record.size()) : width;
      start = 0;
    } else {
      start = p + 1;
    }
  }
}

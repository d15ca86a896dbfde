// Record I/O facility of the import programs: numbered units on text files,
// direct binary files and framed binary files, formatted and list-directed
// records, internal records on a text field, the console units, the stop
// and the error exit.
//
// Statement modes. Every open, close, read, write and positioning runs in
// one of three modes, chosen at the call site:
//   IO_FATAL  every failure ends the program (report on standard error,
//             exit code 1); end of file too.
//   IO_EOF    end of file is returned (IO_END); any other failure ends it.
//   IO_STATUS every failure is returned.
// A returned status is IO_OK (0), IO_END (-1) or a positive error number.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/padded.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum io_mode : int { IO_FATAL = 0, IO_EOF = 1, IO_STATUS = 2 };

constexpr int IO_OK = 0;
constexpr int IO_END = -1;

// The two units that are always connected.
constexpr int UNIT_STDOUT = -1;  // console output
constexpr int UNIT_STDIN = -2;   // console input

enum io_open_status : int { OPEN_UNKNOWN, OPEN_NEW, OPEN_OLD };
enum io_access : int { ACCESS_SEQUENTIAL, ACCESS_DIRECT };
enum io_form : int { FORM_DEFAULT, FORM_FORMATTED, FORM_UNFORMATTED };

struct io_open_spec {
  io_open_status status = OPEN_UNKNOWN;
  io_access access = ACCESS_SEQUENTIAL;
  io_form form = FORM_DEFAULT;  // sequential: formatted; direct: unformatted
  int record_length = 0;        // direct files: R bytes per record
};

// Sets up the console units and the exit handling (every open unit closed and
// kept, a pending console line completed). Called first by each main; the
// other operations call it themselves when it has not run.
//
// An end with a failure (a statement that fails in its mode, the error
// exit, the base library's fatal hook, a write or close that fails at the
// exit) appends its report lines, as standard error shows them, to
// $TMP/erreur.tmp when $TMP resolves: the batch runner fails the run of a
// program that leaves that file. The stop and a normal end write nothing.
void io_init();

int io_open(int unit, std::string_view name, const io_open_spec& spec, io_mode mode = IO_FATAL);
// Closes the unit; with delete_file the file is removed.
int io_close(int unit, bool delete_file = false, io_mode mode = IO_FATAL);
int io_rewind(int unit, io_mode mode = IO_FATAL);
// One record back; after an end-of-file condition only clears it.
int io_backspace(int unit, io_mode mode = IO_FATAL);
// Inquire by name (the file exists) and by unit (the unit is open). The
// status is 0, or an error number when the inquiry itself failed.
int io_inquire_exists(std::string_view name, bool& exists);
int io_inquire_opened(int unit, bool& opened);
// The name a unit was opened on ("" for a unit not open).
std::string_view io_unit_name(int unit);

// A parsed format text such as "(A8,I10,I2,2I5)". Parse once, reuse:
//   static const io_format f("(3E26.18)");
// A text that does not parse is a program fault: the program ends with
// exit code 1 at the first statement that uses it.
class io_format {
 public:
  explicit io_format(std::string_view text);
  ~io_format();
  io_format(const io_format&) = delete;
  io_format& operator=(const io_format&) = delete;
  struct parsed;
  const parsed& get() const { return *p_; }
  std::string_view text() const;

 private:
  std::unique_ptr<parsed> p_;
};

// An output item.
struct io_out {
  enum kind_t : std::uint8_t { INT, REAL4, REAL8, TEXT } kind;
  std::int32_t i = 0;
  float f = 0;
  double d = 0;
  std::string_view s;

  io_out(int v) : kind(INT), i(v) {}
  io_out(float v) : kind(REAL4), f(v) {}
  io_out(double v) : kind(REAL8), d(v) {}
  io_out(std::string_view v) : kind(TEXT), s(v) {}
  io_out(const char* v) : kind(TEXT), s(v) {}
  io_out(const std::string& v) : kind(TEXT), s(v) {}
  io_out(padded_view v) : kind(TEXT), s(v.view()) {}
  io_out(const padded_field& v) : kind(TEXT), s(v.view()) {}
};

// An input item: where a value read is stored. A text item is a padded
// field, filled and blank-padded by A descriptors.
struct io_in {
  enum kind_t : std::uint8_t { INT, REAL4, REAL8, TEXT } kind;
  void* target;
  int length = 0;

  io_in(std::int32_t& v) : kind(INT), target(&v) {}
  io_in(float& v) : kind(REAL4), target(&v) {}
  io_in(double& v) : kind(REAL8), target(&v) {}
  io_in(padded_field v) : kind(TEXT), target(v.text), length(v.length) {}
};

// Formatted records on a unit (a text file or the console).
int io_write(int unit, const io_format& fmt, std::span<const io_out> items, io_mode mode = IO_FATAL);
int io_read(int unit, const io_format& fmt, std::span<const io_in> items, io_mode mode = IO_FATAL);
// Runs of reals: the values per at a time (the last group the rest), each
// group written as io_write(unit, fmt, {group}) writes it, one statement
// after the other: the same records; the first that fails ends the run
// there (the records before it written) and is the result. Records of a
// format of E and D descriptors alone are edited straight into the unit's
// buffer.
int io_write_reals(int unit, const io_format& fmt, std::span<const double> values, int per,
                   io_mode mode = IO_FATAL);
// The next record as text into the line, as a read with "(A)" into it
// takes it: its first characters up to the line's length, blanks after the
// record's end; the rest of a longer record is passed over as it is read.
int io_read_line(int unit, padded_field line, io_mode mode = IO_FATAL);
// The read of io_read_line into a line of `length` characters without the
// line: only the characters it would take (the line's blanks after them
// left out), where the facility holds them, unchanged until the next
// statement on the unit; a reader scans them there without a copy.
int io_read_record(int unit, int length, std::string_view& record, io_mode mode = IO_FATAL);
// Reads of io_read_record in a run, without a statement each: the reader
// holds the characters from the unit's position to the end of what the
// facility's read buffer holds (none when the unit is not a text unit
// being read or holds nothing ahead), takes whole records from their start
// with io_take_held_record, and releases the hold where it stopped, at the
// start or just after the line end of a record taken: the unit is then
// where as many reads of io_read_record leave it, and the release counts
// as one statement. Nothing else is done on the unit between the hold and
// the release; the characters stay where they are until then.
void io_hold_records(int unit, const char*& from, const char*& end);
void io_release_records(int unit, const char* at);

// The record of `length` characters (its carriage return before the line
// end included) starting at text, taken as a line of `keep` characters
// takes it: its first keep characters; cut tells whether it was longer.
inline std::string_view io_kept_record(const char* text, std::size_t length, std::size_t keep, bool& cut) {
  if (length > 0 && text[length - 1] == '\r') --length;
  cut = length > keep;
  return std::string_view(text, cut ? keep : length);
}
// The first line end in [from, end), or nullptr. Records are short: sixteen
// characters at a time where that many are left, without a call.
inline const char* io_line_end(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - from >= 16; from += 16) {
    const unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lf)));
    if (m) return from + std::countr_zero(m);
  }
#endif
  return from < end ? static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)))
                    : nullptr;
}

// The next record of held characters [from, end), as io_read_record takes
// it into a line of `keep` characters; from moves past its line end. False,
// nothing taken, when no line end is held.
inline bool io_take_held_record(const char*& from, const char* end, std::size_t keep, std::string_view& record,
                                bool& cut) {
  const char* const at = io_line_end(from, end);
  if (!at) return false;
  record = io_kept_record(from, static_cast<std::size_t>(at - from), keep, cut);
  from = at + 1;
  return true;
}

// List-directed records.
int io_write_list(int unit, std::span<const io_out> items, io_mode mode = IO_FATAL);
int io_read_list(int unit, std::span<const io_in> items, io_mode mode = IO_FATAL);

inline int io_write(int unit, const io_format& fmt, std::initializer_list<io_out> items, io_mode mode = IO_FATAL) {
  return io_write(unit, fmt, std::span<const io_out>(items.begin(), items.size()), mode);
}
inline int io_read(int unit, const io_format& fmt, std::initializer_list<io_in> items, io_mode mode = IO_FATAL) {
  return io_read(unit, fmt, std::span<const io_in>(items.begin(), items.size()), mode);
}
inline int io_write_list(int unit, std::initializer_list<io_out> items, io_mode mode = IO_FATAL) {
  return io_write_list(unit, std::span<const io_out>(items.begin(), items.size()), mode);
}
inline int io_read_list(int unit, std::initializer_list<io_in> items, io_mode mode = IO_FATAL) {
  return io_read_list(unit, std::span<const io_in>(items.begin(), items.size()), mode);
}

// A list-directed read statement taken item by item, for a list whose later
// items depend on an earlier one (a count, then that many values):
//   io_list_read r(unit);  r.read(n);  r.read(v, n + 1L);
// It starts at a new record like every statement. read(item, count) reads
// count values into the item (the last one stays). In the fatal mode a
// failure ends the program there; in the other modes the first failure ends
// the statement: later reads do nothing and return it, like finish().
class io_list_read {
 public:
  explicit io_list_read(int unit, io_mode mode = IO_FATAL);
  ~io_list_read();
  io_list_read(const io_list_read&) = delete;
  io_list_read& operator=(const io_list_read&) = delete;
  int read(io_in item, std::int64_t count = 1);
  int finish() const;
  struct state;

 private:
  std::unique_ptr<state> s_;
};

// Internal records: the field is the one record. A write fills the whole
// field (blanks after what was written).
int io_write_internal(padded_field field, const io_format& fmt, std::span<const io_out> items,
                      io_mode mode = IO_FATAL);
int io_read_internal(padded_view field, const io_format& fmt, std::span<const io_in> items,
                     io_mode mode = IO_FATAL);
int io_read_list_internal(padded_view field, std::span<const io_in> items, io_mode mode = IO_FATAL);

// One value read list-directed from the text, as io_read_list_internal
// reads it into the one item; a plain number is converted without the
// record machinery.
int io_read_value_internal(std::string_view text, io_in item, io_mode mode = IO_FATAL);
// The same for the two items the value scanners read, without an io_in.
int io_read_value_internal(std::string_view text, double& v, io_mode mode = IO_FATAL);
int io_read_value_internal(std::string_view text, std::int32_t& v, io_mode mode = IO_FATAL);

// A plain decimal number at p, as the value scanners meet it: an optional
// sign, digits with at most one point among them, then optionally "E", an
// optional sign and one to four digits; no blanks. Sets end after it and
// returns IO_NUMBER_INT for digits alone whose value fits 32 bits (v holds
// it), IO_NUMBER_REAL for a number with a point or an exponent whose double
// an exact fast conversion gives (at most 19 digits whose value fits 53
// bits, a power of ten from 10^-22 to 10^22: the value the list-directed
// read gives); IO_NUMBER_NONE for anything else (not such a number, or one
// beyond the fast conversion), end and v then unset: the caller reads such
// a text with io_read_value_internal.
enum io_number_kind : int { IO_NUMBER_NONE, IO_NUMBER_INT, IO_NUMBER_REAL };
io_number_kind io_scan_number(const char* p, const char* e, const char*& end, double& v);

inline int io_write_internal(padded_field field, const io_format& fmt, std::initializer_list<io_out> items,
                             io_mode mode = IO_FATAL) {
  return io_write_internal(field, fmt, std::span<const io_out>(items.begin(), items.size()), mode);
}
inline int io_read_internal(padded_view field, const io_format& fmt, std::initializer_list<io_in> items,
                            io_mode mode = IO_FATAL) {
  return io_read_internal(field, fmt, std::span<const io_in>(items.begin(), items.size()), mode);
}
inline int io_read_list_internal(padded_view field, std::initializer_list<io_in> items, io_mode mode = IO_FATAL) {
  return io_read_list_internal(field, std::span<const io_in>(items.begin(), items.size()), mode);
}

// Unformatted records. Direct: record n (from 1) of R bytes; a write of
// fewer bytes is padded with zeros; a read of a record beyond the end of the
// file fails. Framed: one record per write, a read consumes one record
// (asking for more bytes than it holds fails; fewer takes the leading ones).
int io_write_direct(int unit, int record, const void* data, int n, io_mode mode = IO_FATAL);
int io_read_direct(int unit, int record, void* data, int n, io_mode mode = IO_FATAL);
// Runs of count consecutive records from record on, R bytes each, side by
// side at data: one statement that does what count single ones of R bytes
// do (the records written are those a loop of writes leaves). A run that
// reaches beyond the end of the file reads nothing and fails; a write that
// fails part way has written the records before the one it failed on.
int io_write_direct_run(int unit, int record, const void* data, int count, io_mode mode = IO_FATAL);
int io_read_direct_run(int unit, int record, void* data, int count, io_mode mode = IO_FATAL);
int io_write_unformatted(int unit, const void* data, int n, io_mode mode = IO_FATAL);
int io_read_unformatted(int unit, void* data, int n, io_mode mode = IO_FATAL);

// How the facility ends the program after the stop or a failure report:
// std::exit by default. A harness may put its own here; it must not return.
extern void (*io_exit_hook)(int code);

// Bytes written straight to standard output after what the console units
// wrote so far, then flushed (a bare carriage return, for instance).
void io_console_raw(std::string_view bytes);

// The stop: completes a pending console line, writes
// "Stop - Program terminated." and a line end, exit code 0.
[[noreturn]] void io_stop();
// Ends the program with exit code 1 after a report on standard error.
[[noreturn]] void io_error_exit(std::string_view report);

// The unit table of the record I/O facility: open files with their buffers,
// and the console.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/import/recio.h"

enum unit_kind : int { UK_TEXT, UK_DIRECT, UK_FRAMED };

struct io_unit {
  int number = 0;
  std::string name;
  unit_kind kind = UK_TEXT;
  int fd = -1;
  bool writable = true;
  int record_length = 0;

  // Sequential units. While writing, the bytes of wbuf go to the file at
  // wstart and the file ends after them; otherwise pos is where the next
  // record begins and the next write cuts the file there.
  std::int64_t pos = 0;
  bool writing = false;
  bool eof = false;          // an end-of-file condition is set
  bool unterminated = false; // the record that ends at pos had no line end
  std::string wbuf;
  std::int64_t wstart = 0;
  std::vector<char> rbuf;    // file bytes from rstart, rlen of them valid
  std::string rkeep;         // the kept start of a record longer than rbuf holds
  std::int64_t rstart = 0;
  std::size_t rlen = 0;
  bool rbuf_eof = false;     // rbuf reaches the end of the file

  // Direct units: a few windows on the file with write-back, the least
  // recently used one taken for a part of the file that none holds.
  // Windows hold whole records, start at multiples of their size and never
  // overlap, so a part of the file is in one window at most.
  struct window {
    std::vector<char> data;                     // allocated at first use
    std::int64_t start = -1;                    // file offset, -1 when empty
    std::int64_t dirty_lo = -1, dirty_hi = -1;  // offsets within the window
    std::uint64_t used = 0;                     // last use, for the replacement
  };
  std::vector<window> windows;
  std::int64_t window_bytes = 0;
  std::size_t current = 0;    // the window used last
  std::uint64_t clock = 0;
  std::int64_t size = 0;      // the file's size, written data included
};

constexpr std::size_t UNIT_WRITE_FLUSH = 256 * 1024;

void io_init_if_needed();
// The open unit, or nullptr.
io_unit* find_unit(int number);
bool is_console(int unit);

// Sequential units.
int seq_begin_write(io_unit& u);
int seq_flush(io_unit& u);
inline int seq_after_write(io_unit& u) { return u.wbuf.size() >= UNIT_WRITE_FLUSH ? seq_flush(u) : 0; }
// The next text record (without its line end), at most its first `keep`
// characters: the rest of a longer record is passed over as it is read, never
// held; cut tells whether it was. Valid until the next operation on the
// unit. IO_OK, IO_END or an error number.
int seq_read_record(io_unit& u, std::string_view& rec, std::size_t keep, bool& cut);

// The short road of seq_read_record, small enough to stand where it is
// called: true, the record taken, when the read buffer holds the whole
// next record with its line end; false, nothing done, otherwise.
inline bool seq_record_held(io_unit& u, std::string_view& rec, std::size_t keep, bool& cut) {
  if (u.writing || u.pos < u.rstart || u.pos >= u.rstart + static_cast<std::int64_t>(u.rlen)) return false;
  const char* const base = u.rbuf.data() + (u.pos - u.rstart);
  const char* from = base;
  if (!io_take_held_record(from, u.rbuf.data() + u.rlen, keep, rec, cut)) return false;
  u.pos += from - base;
  u.unterminated = false;
  return true;
}
// Exactly n bytes from the current position; IO_END when none are left.
int seq_read_bytes(io_unit& u, void* data, std::size_t n);

// Direct units: one record (n bytes of it), or a run of count whole records.
int direct_write(io_unit& u, int record, const void* data, int n);
int direct_read(io_unit& u, int record, void* data, int n);
int direct_write_run(io_unit& u, int record, const void* data, int count);
int direct_read_run(io_unit& u, int record, void* data, int count);

// Console.
void console_write_record(std::string_view rec, bool dollar);
void console_complete_line();
// One line of standard input, kept and cut like a file record.
int console_read_record(std::string_view& rec, std::size_t keep, bool& cut);

// The unit number that failure reports give internal records.
constexpr int UNIT_INTERNAL_REPORT = -1000;

// Ends the program with exit code 1 after a report of a failed statement.
[[noreturn]] void io_fail(const char* statement, int unit, std::string_view file, int status);
// The statement's result in its mode: status returned, or the program ended.
int io_result(const char* statement, int unit, int status, int mode);
// IOERR_SYSTEM, remembering errno as the reason that failure reports give.
int system_failure();

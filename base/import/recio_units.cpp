// Units, files and their buffers, the console, the stop and the error exit.
#include "base/import/recio_units.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/byte_order.h"
#include "base/environ.h"
#include "base/import/recio_impl.h"
#include "base/kvterr.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/rawio.h"

namespace {

constexpr std::size_t READ_CHUNK = 256 * 1024;
// Direct units: windows of 256 KiB (whole records, at least one), as many
// as fit in 2 MiB but at least one and at most 8: a file written or read
// straight through moves in pieces of that size.
constexpr std::size_t DIRECT_WINDOW = 256 * 1024;
constexpr std::size_t DIRECT_WINDOWS = 8;

std::unordered_map<int, std::unique_ptr<io_unit>>& units() {
  static auto* table = new std::unordered_map<int, std::unique_ptr<io_unit>>();
  return *table;
}
// The open units numbered below SMALL_UNITS, by number: every statement
// finds its unit there without a lookup.
constexpr int SMALL_UNITS = 256;
io_unit* small_units[SMALL_UNITS] = {};
io_unit* last_unit = nullptr;

bool initialised = false;

// The console's output: standard output, buffered in large pieces. What it
// holds goes out at every console read, the stop and every exit, before a
// library message and before a program is started (the platform flushes
// standard output then), and once the oldest byte it holds is
// CONSOLE_LATENCY_MS old: at the next console write, or within the next
// CONSOLE_STATEMENTS statements. While a program writes or reads (the
// import programs do so all the time) nothing waits much longer than that,
// so that a counter on the console moves; a program that does neither
// holds its last lines until it does or ends (no thread or signal writes
// them behind its back).
constexpr std::int64_t CONSOLE_LATENCY_MS = 200;
// Statements between two looks at the clock while output is held.
constexpr int CONSOLE_STATEMENTS = 64;
struct console_output {
  bool pending_line = false;   // a console line whose line end is not written yet
  bool held = false;           // output not yet flushed
  std::int64_t held_since = 0;  // when the oldest of it was written (ms)
  int countdown = 0;            // statements before the clock is read again
};
console_output console;
int system_errno = 0;          // the reason of the last IOERR_SYSTEM, for reports

// An end with a failure (a failed statement, the fatal hook, a failed close
// at the exit) leaves its report lines in $TMP/erreur.tmp, where the batch
// runner looks for a program's failures. Set when the failure is reported,
// written once by the exit handling, which every end of the program passes.
struct failure_end {
  bool failing = false;
  std::string lines;  // the failure's report, each line with its line end
};
failure_end failure;

void default_exit(int code) { std::exit(code); }

void console_flush() {
  std::fflush(stdout);
  console.held = false;
}

void put_out(const char* s, std::size_t n) {
  if (n) std::fwrite(s, 1, n, stdout);
}

// After a console write: the clock tells whether what is held is due.
void console_written() {
  const std::int64_t now = plat_elapsed_ms();
  if (!console.held) {
    console.held = true;
    console.held_since = now;
    console.countdown = CONSOLE_STATEMENTS;
  } else if (now - console.held_since >= CONSOLE_LATENCY_MS) {
    console_flush();
  }
}

// A library message keeps its order with the console output: the pending
// line is completed (its line end was due anyway) and everything flushed.
void flush_console_for_message() {
  console_complete_line();
  console_flush();
}

int window_flush(io_unit& u, io_unit::window& w) {
  if (w.dirty_lo < 0) return IO_OK;
  int r = plat_fd_pwrite_all(u.fd, w.data.data() + w.dirty_lo, static_cast<std::size_t>(w.dirty_hi - w.dirty_lo),
                             w.start + w.dirty_lo);
  w.dirty_lo = w.dirty_hi = -1;
  return r == 0 ? IO_OK : system_failure();
}

// Writes back every dirty window; the first failure is returned.
int direct_flush(io_unit& u) {
  int st = IO_OK;
  for (io_unit::window& w : u.windows) {
    int r = window_flush(u, w);
    if (st == IO_OK) st = r;
  }
  return st;
}

int unit_flush(io_unit& u) { return u.kind == UK_DIRECT ? direct_flush(u) : seq_flush(u); }

// Closes the unit's file; the unit is removed from the table.
int close_unit(int number, bool delete_file) {
  auto& t = units();
  auto it = t.find(number);
  if (it == t.end()) return IO_OK;
  io_unit& u = *it->second;
  int st = unit_flush(u);
  if (plat_fd_close(u.fd) != 0 && st == IO_OK) st = system_failure();
  if (delete_file && plat_remove(u.name.c_str()) != 0 && st == IO_OK) st = system_failure();
  if (last_unit == it->second.get()) last_unit = nullptr;
  if (number >= 0 && number < SMALL_UNITS) small_units[number] = nullptr;
  t.erase(it);
  return st;
}

// The report of a failed statement (below).
std::string failure_report(const char* statement, int unit, std::string_view file, int status);

// The failure's report, without the empty lines after it; the last failure
// reported stands.
void note_failure(std::string_view report) {
  while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.remove_suffix(1);
  failure.failing = true;
  failure.lines.assign(report);
  failure.lines += '\n';
}

void note_fatal_exit(const char* text) { note_failure(text); }

void held_off(const char*) {}

// Appends the lines to $TMP/erreur.tmp when $TMP resolves. A condition met
// while working it out only means that it does not: the library's message
// hooks are held off meanwhile, so that nothing here shows a message the
// program did not, reports a condition again or ends the program a second
// time. A file that cannot be written is said on standard error, and
// nothing is tried again: the program still ends with its failure.
void write_failure_file(const std::string& lines) {
  const message_hook warning = warning_hook, fatal = fatal_hook, trace = trace_hook;
  warning_hook = fatal_hook = trace_hook = held_off;
  const char* tmp = get_variable("TMP");
  const std::string dir = tmp ? tmp : "";
  warning_hook = warning;
  fatal_hook = fatal;
  trace_hook = trace;
  if (dir.empty()) return;
  const std::string path = dir + "/erreur.tmp";
  const int fd = plat_open_write(path.c_str(), PLAT_WRITE_APPEND);
  bool ok = fd >= 0 && plat_write_all(fd, lines.data(), lines.size()) == 0;
  if (!ok) system_errno = errno;
  if (fd >= 0 && plat_close(fd) != 0 && ok) {
    system_errno = errno;
    ok = false;
  }
  if (ok) return;
  const std::string report = failure_report("WRITE", UNIT_STDOUT, path, IOERR_SYSTEM) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

// At the end of the program every unit still open is closed and kept, in
// unit order, and the console completed. Their last buffered writes are
// checked like any statement's: a failure is reported and the program ends
// with exit code 1 (at once: this runs inside exit). An end with a failure
// then leaves its report in the failure file.
void exit_handler() {
  auto& t = units();
  std::vector<int> numbers;
  for (auto& entry : t) numbers.push_back(entry.first);
  std::sort(numbers.begin(), numbers.end());
  std::string reports;
  for (int n : numbers) {
    const std::string name = t[n]->name;
    const int st = close_unit(n, false);
    if (st != IO_OK) reports += failure_report("CLOSE", n, name, st) + "\n";
  }
  console_complete_line();
  const bool flush_failed = std::fflush(stdout) != 0;
  console.held = false;
  if (flush_failed || std::ferror(stdout)) {
    system_errno = flush_failed ? errno : 0;  // an earlier write's reason is gone
    reports += failure_report("WRITE", UNIT_STDOUT, {}, IOERR_SYSTEM) + "\n";
  }
  if (!reports.empty()) {
    std::fwrite(reports.data(), 1, reports.size(), stderr);
    std::fflush(stderr);
  }
  if (failure.failing || !reports.empty()) write_failure_file(failure.lines + reports);
  if (!reports.empty()) std::_Exit(1);
}

void statement_unit_file(int unit, std::string& buf) {
  if (is_console(unit)) {
    buf = "the console";
  } else if (unit == UNIT_INTERNAL_REPORT) {
    buf = "an internal record";
  } else {
    buf = "unit " + std::to_string(unit);
    io_unit* u = find_unit(unit);
    if (u) buf += " (file \"" + u->name + "\")";
  }
}

// The last line end at or before p - 1 in the file, or -1 when none.
std::int64_t find_line_end_before(int fd, std::int64_t p, int& st) {
  char chunk[64 * 1024];
  st = IO_OK;
  while (p > 0) {
    std::int64_t from = p > static_cast<std::int64_t>(sizeof chunk) ? p - static_cast<std::int64_t>(sizeof chunk) : 0;
    std::int64_t n = plat_fd_pread(fd, chunk, static_cast<std::size_t>(p - from), from);
    if (n != p - from) {
      st = n < 0 ? system_failure() : IOERR_SYSTEM;
      return -1;
    }
    for (std::int64_t k = n - 1; k >= 0; --k)
      if (chunk[k] == '\n') return from + k;
    p = from;
  }
  return -1;
}

}  // namespace

const char* io_error_text(int status) {
  switch (status) {
    case IO_END: return "end of file";
    case IOERR_NOT_OPEN: return "unit not open";
    case IOERR_OPEN: return "file cannot be opened";
    case IOERR_EXISTS: return "file already exists";
    case IOERR_MISSING: return "file does not exist";
    case IOERR_FORMAT: return "bad format";
    case IOERR_VALUE: return "bad value in input";
    case IOERR_ITEM_TYPE: return "item does not match its edit descriptor";
    case IOERR_RECORD: return "no such record or record too long";
    case IOERR_ACCESS: return "operation not allowed on this unit";
    case IOERR_SYSTEM: return "system error";
    case IOERR_FRAME: return "damaged or too short unformatted record";
    case IOERR_INTERNAL: return "internal record too short";
    case IOERR_BAD_UNIT: return "bad unit number";
    case IOERR_READ_ONLY: return "file is read-only";
    default: return "error";
  }
}

void io_init() {
  if (initialised) return;
  initialised = true;
  // Fully buffered whatever standard output is, in the buffer the C
  // library sizes for it.
  std::setvbuf(stdout, nullptr, _IOFBF, 0);
  std::atexit(exit_handler);
  before_message_output = flush_console_for_message;
  before_fatal_exit = note_fatal_exit;
}

void io_init_if_needed() {
  if (!initialised) io_init();
}

bool is_console(int unit) { return unit == UNIT_STDOUT || unit == UNIT_STDIN; }

io_unit* find_unit(int number) {
  if (number >= 0 && number < SMALL_UNITS) return small_units[number];
  if (last_unit && last_unit->number == number) return last_unit;
  auto& t = units();
  auto it = t.find(number);
  if (it == t.end()) return nullptr;
  last_unit = it->second.get();
  return last_unit;
}

namespace {

std::string failure_report(const char* statement, int unit, std::string_view file, int status) {
  std::string where;
  if (!file.empty()) {
    where = "file \"" + std::string(file) + "\"";
    if (unit >= 0) where = "unit " + std::to_string(unit) + " (" + where + ")";
  } else {
    statement_unit_file(unit, where);
  }
  std::string report = std::string("I/O error in ") + statement + " on " + where + ": error " +
                       std::to_string(status) + ", " + io_error_text(status);
  if (status == IOERR_SYSTEM && system_errno != 0) report += std::string(" (") + std::strerror(system_errno) + ")";
  return report;
}

}  // namespace

void (*io_exit_hook)(int code) = default_exit;

int system_failure() {
  system_errno = errno;
  return IOERR_SYSTEM;
}

// Every statement: now and then, while output is held, the clock tells
// whether it is due.
static void console_statement() {
  if (!console.held || --console.countdown > 0) return;
  console.countdown = CONSOLE_STATEMENTS;
  if (plat_elapsed_ms() - console.held_since >= CONSOLE_LATENCY_MS) console_flush();
}

void io_fail(const char* statement, int unit, std::string_view file, int status) {
  console_flush();
  io_error_exit(failure_report(statement, unit, file, status));
}

int io_result(const char* statement, int unit, int status, int mode) {
  console_statement();
  if (status == IO_OK) return IO_OK;
  if (mode == IO_STATUS) return status;
  if (mode == IO_EOF && status == IO_END) return status;
  io_fail(statement, unit, {}, status);
}

void io_error_exit(std::string_view report) {
  console_flush();
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  note_failure(report);
  io_exit_hook(1);
  std::abort();  // a hook that returns
}

void io_stop() {
  io_init_if_needed();
  console_complete_line();
  std::fputs("Stop - Program terminated.\n", stdout);
  console_flush();
  io_exit_hook(0);
  std::abort();  // a hook that returns
}

// ---- console ----

void console_write_record(std::string_view rec, bool dollar) {
  char cc = rec.empty() ? ' ' : rec[0];
  switch (cc) {
    case '0':
      put_out("\n\n", console.pending_line ? 2 : 1);
      break;
    case '1':
      if (console.pending_line) put_out("\n\f", 2);
      else put_out("\f", 1);
      break;
    case '+':
      if (console.pending_line) put_out("\r", 1);
      break;
    default:
      if (console.pending_line) put_out("\n", 1);
      break;
  }
  if (rec.size() > 1) put_out(rec.data() + 1, rec.size() - 1);
  console.pending_line = !dollar;
  console_written();
}

void console_complete_line() {
  if (console.pending_line) {
    put_out("\n", 1);
    console.pending_line = false;
    console_written();
  }
}

int console_read_record(std::string_view& rec, std::size_t keep, bool& cut) {
  static std::string line;
  console_complete_line();
  console_flush();
  line.clear();
  cut = false;
  char buf[4096];
  bool any = false;
  std::size_t length = 0;  // characters of the line, its line feed not counted
  char last = 0;
  for (;;) {
    // Cleared first, so that a line feed found is one this read gave.
    std::memset(buf, 0, sizeof buf);
    if (!std::fgets(buf, sizeof buf, stdin)) break;
    any = true;
    const char* lf = static_cast<const char*>(std::memchr(buf, '\n', sizeof buf - 1));
    const std::size_t n = lf ? static_cast<std::size_t>(lf - buf) : std::strlen(buf);
    // Only the characters the statement can take are held (one more for a
    // carriage return that may end them).
    if (line.size() <= keep) line.append(buf, std::min(n, keep + 1 - line.size()));
    if (n) last = buf[n - 1];
    length += n;
    if (lf) break;
  }
  if (!any) {
    std::clearerr(stdin);
    return IO_END;
  }
  if (last == '\r') --length;
  cut = length > keep;
  line.resize(std::min(length, keep));
  rec = line;
  return IO_OK;
}

void io_console_raw(std::string_view bytes) {
  io_init_if_needed();
  put_out(bytes.data(), bytes.size());
  console_written();
}

// ---- open, close, positioning, inquiry ----

int io_open(int unit, std::string_view name, const io_open_spec& spec, io_mode mode) {
  io_init_if_needed();
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string path(name);
  int st = IO_OK;
  unit_kind kind = UK_TEXT;
  if (unit < 0) st = IOERR_BAD_UNIT;
  else if (path.empty() || path.find('\0') != std::string::npos) st = IOERR_OPEN;
  else if (spec.access == ACCESS_DIRECT) {
    kind = UK_DIRECT;
    if (spec.form == FORM_FORMATTED || spec.record_length <= 0) st = IOERR_ACCESS;
  } else if (spec.form == FORM_UNFORMATTED) {
    kind = UK_FRAMED;
  }
  if (st == IO_OK && find_unit(unit)) {
    // The file the unit was open on is closed first, checked like a close.
    std::string previous = find_unit(unit)->name;
    st = close_unit(unit, false);
    if (st != IO_OK && mode != IO_STATUS) io_fail("CLOSE", unit, previous, st);
  }
  if (st == IO_OK) {
    bool exists = plat_exists(path.c_str());
    if (spec.status == OPEN_NEW && exists) st = IOERR_EXISTS;
    else if (spec.status == OPEN_OLD && !exists) st = IOERR_MISSING;
  }
  if (st == IO_OK) {
    plat_open_how how = spec.status == OPEN_NEW ? PLAT_OPEN_NEW
                        : spec.status == OPEN_OLD ? PLAT_OPEN_EXISTING
                                                  : PLAT_OPEN_CREATE;
    bool writable = false;
    int fd = plat_fd_open(path.c_str(), how, writable);
    if (fd < 0 && how == PLAT_OPEN_CREATE && (errno == EACCES || errno == EROFS) && plat_exists(path.c_str()))
      fd = plat_fd_open(path.c_str(), PLAT_OPEN_EXISTING, writable);
    if (fd < 0) {
      st = IOERR_OPEN;
    } else {
      auto u = std::make_unique<io_unit>();
      u->number = unit;
      u->name = path;
      u->kind = kind;
      u->fd = fd;
      u->writable = writable;
      if (kind == UK_DIRECT) {
        u->record_length = spec.record_length;
        std::int64_t sz = plat_fd_size(fd);
        u->size = sz < 0 ? 0 : sz;
        const std::size_t r = static_cast<std::size_t>(spec.record_length);
        const std::size_t bytes = std::max<std::size_t>(1, DIRECT_WINDOW / r) * r;
        u->window_bytes = static_cast<std::int64_t>(bytes);
        u->windows.resize(std::clamp<std::size_t>(DIRECT_WINDOW * DIRECT_WINDOWS / bytes, 1, DIRECT_WINDOWS));
      }
      if (unit < SMALL_UNITS) small_units[unit] = u.get();
      units()[unit] = std::move(u);
    }
  }
  if (st == IO_OK || mode == IO_STATUS) return st;
  io_fail("OPEN", unit, path.empty() ? std::string_view("(no name)") : std::string_view(path), st);
}

int io_close(int unit, bool delete_file, io_mode mode) {
  io_init_if_needed();
  if (is_console(unit)) return IO_OK;
  std::string name;
  if (io_unit* u = find_unit(unit)) name = u->name;
  int st = close_unit(unit, delete_file);
  if (st == IO_OK || mode == IO_STATUS) return st;
  io_fail("CLOSE", unit, name, st);
}

int io_rewind(int unit, io_mode mode) {
  io_init_if_needed();
  if (is_console(unit)) return IO_OK;
  io_unit* u = find_unit(unit);
  int st = IO_OK;
  if (!u) st = IOERR_NOT_OPEN;
  else if (u->kind == UK_DIRECT) st = direct_flush(*u);
  else {
    st = seq_flush(*u);
    u->writing = false;
    u->pos = 0;
    u->eof = false;
    u->unterminated = false;
  }
  return io_result("REWIND", unit, st, mode);
}

int io_backspace(int unit, io_mode mode) {
  io_init_if_needed();
  if (is_console(unit)) return IO_OK;
  io_unit* u = find_unit(unit);
  int st = IO_OK;
  if (!u) st = IOERR_NOT_OPEN;
  else if (u->kind == UK_DIRECT) st = IOERR_ACCESS;
  else if (u->eof) u->eof = false;
  else {
    if (u->writing) {
      st = seq_flush(*u);
      u->pos = u->wstart;
      u->writing = false;
    }
    if (st == IO_OK && u->pos > 0) {
      if (u->kind == UK_TEXT) {
        std::int64_t p = u->unterminated ? u->pos : u->pos - 1;
        std::int64_t lf = find_line_end_before(u->fd, p, st);
        if (st == IO_OK) u->pos = lf + 1;
      } else {
        unsigned char b[4];
        if (u->pos < 8 || plat_fd_pread(u->fd, b, 4, u->pos - 4) != 4) {
          st = IOERR_FRAME;
        } else {
          const std::int64_t len = le_load32(b);
          if (len + 8 > u->pos) st = IOERR_FRAME;
          else u->pos -= len + 8;
        }
      }
      u->unterminated = false;
    }
  }
  return io_result("BACKSPACE", unit, st, mode);
}

int io_inquire_exists(std::string_view name, bool& exists) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string path(name);
  exists = !path.empty() && plat_exists(path.c_str());
  return IO_OK;
}

int io_inquire_opened(int unit, bool& opened) {
  io_init_if_needed();
  opened = is_console(unit) || find_unit(unit) != nullptr;
  return IO_OK;
}

std::string_view io_unit_name(int unit) {
  io_unit* u = find_unit(unit);
  return u ? std::string_view(u->name) : std::string_view();
}

// ---- sequential buffers ----

int seq_flush(io_unit& u) {
  if (!u.writing || u.wbuf.empty()) return IO_OK;
  int r = plat_fd_pwrite_all(u.fd, u.wbuf.data(), u.wbuf.size(), u.wstart);
  u.wstart += static_cast<std::int64_t>(u.wbuf.size());
  u.wbuf.clear();
  return r == 0 ? IO_OK : system_failure();
}

int seq_begin_write(io_unit& u) {
  if (u.writing) return IO_OK;
  if (!u.writable) return IOERR_READ_ONLY;
  // Cut the file only where something follows: a truncate of a file that
  // ends here already costs a flush at close on some file systems.
  std::int64_t size = plat_fd_size(u.fd);
  if (size < 0) return system_failure();
  if (size > u.pos && plat_fd_truncate(u.fd, u.pos) != 0) return system_failure();
  u.rlen = 0;
  u.rbuf_eof = false;
  u.writing = true;
  u.eof = false;
  u.wstart = u.pos;
  if (u.wbuf.capacity() < UNIT_WRITE_FLUSH + 4096) u.wbuf.reserve(UNIT_WRITE_FLUSH + 4096);
  // A last line without line end is completed before anything follows it.
  if (u.unterminated && u.kind == UK_TEXT) u.wbuf += "\r\n";
  u.unterminated = false;
  return IO_OK;
}

namespace {

// Switches a unit to reading at its current position.
int seq_begin_read(io_unit& u) {
  if (!u.writing) return IO_OK;
  int st = seq_flush(u);
  u.pos = u.wstart;
  u.writing = false;
  return st;
}

// Makes rbuf hold the file from pos on, with at least `want` bytes after pos
// unless the file ends first. Returns the offset of pos in rbuf.
int seq_fill(io_unit& u, std::size_t want, std::size_t& off) {
  if (u.pos < u.rstart || u.pos > u.rstart + static_cast<std::int64_t>(u.rlen)) {
    u.rstart = u.pos;
    u.rlen = 0;
    u.rbuf_eof = false;
  }
  off = static_cast<std::size_t>(u.pos - u.rstart);
  if (u.rlen - off >= want || u.rbuf_eof) return IO_OK;
  if (off > 0) {
    std::memmove(u.rbuf.data(), u.rbuf.data() + off, u.rlen - off);
    u.rstart += static_cast<std::int64_t>(off);
    u.rlen -= off;
    off = 0;
  }
  std::size_t need = std::max(want, READ_CHUNK);
  if (u.rbuf.size() < need) u.rbuf.resize(std::max(need, u.rbuf.size() * 2));
  while (u.rlen < want || u.rlen == 0) {
    std::int64_t n = plat_fd_pread(u.fd, u.rbuf.data() + u.rlen, u.rbuf.size() - u.rlen,
                                   u.rstart + static_cast<std::int64_t>(u.rlen));
    if (n < 0) return system_failure();
    if (n == 0) {
      u.rbuf_eof = true;
      break;
    }
    u.rlen += static_cast<std::size_t>(n);
    if (u.rlen == u.rbuf.size()) break;
  }
  return IO_OK;
}

}  // namespace

namespace {

// The rest of a record too long for the read buffer, from the buffer's end
// on: its first keep + 1 characters, held already, are kept in rkeep; the
// others are read in chunks and passed over up to the line end.
int seq_read_long_record(io_unit& u, std::size_t off, std::size_t keep, std::string_view& rec, bool& cut) {
  std::size_t length = u.rlen - off;
  u.rkeep.assign(u.rbuf.data() + off, std::min(length, keep + 1));
  char last = u.rbuf[u.rlen - 1];
  for (;;) {
    u.pos = u.rstart + static_cast<std::int64_t>(u.rlen);
    int st = seq_fill(u, READ_CHUNK, off);
    if (st) return st;
    const char* base = u.rbuf.data() + off;
    const std::size_t have = u.rlen - off;
    const void* lf = std::memchr(base, '\n', have);
    if (lf || u.rbuf_eof) {
      const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : have;
      if (n) last = base[n - 1];
      length += n;
      u.pos += static_cast<std::int64_t>(lf ? n + 1 : n);
      u.unterminated = lf == nullptr;
      if (last == '\r') --length;
      cut = length > keep;
      rec = std::string_view(u.rkeep.data(), std::min(length, keep));
      return IO_OK;
    }
    last = base[have - 1];
    length += have;
  }
}

}  // namespace

int seq_read_record(io_unit& u, std::string_view& rec, std::size_t keep, bool& cut) {
  cut = false;
  if (seq_record_held(u, rec, keep, cut)) return IO_OK;
  int st = seq_begin_read(u);
  if (st) return st;
  std::size_t off = 0;
  st = seq_fill(u, 1, off);
  if (st) return st;
  // Up to this many characters of a record stay in the read buffer; a longer
  // record is taken in pieces.
  const std::size_t hold = std::max(keep + 1, READ_CHUNK);
  std::size_t scanned = off;
  for (;;) {
    const char* base = u.rbuf.data();
    const void* lf = u.rlen > scanned ? std::memchr(base + scanned, '\n', u.rlen - scanned) : nullptr;
    if (lf) {
      std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
      rec = io_kept_record(base + off, k - off, keep, cut);
      u.pos = u.rstart + static_cast<std::int64_t>(k) + 1;
      u.unterminated = false;
      return IO_OK;
    }
    if (u.rbuf_eof) {
      if (off == u.rlen) {
        u.eof = true;
        return IO_END;
      }
      rec = io_kept_record(base + off, u.rlen - off, keep, cut);
      u.pos = u.rstart + static_cast<std::int64_t>(u.rlen);
      u.unterminated = true;
      return IO_OK;
    }
    std::size_t have = u.rlen - off;
    if (have >= hold) return seq_read_long_record(u, off, keep, rec, cut);
    st = seq_fill(u, have + READ_CHUNK, off);
    if (st) return st;
    scanned = off + have;
  }
}

int seq_read_bytes(io_unit& u, void* data, std::size_t n) {
  int st = seq_begin_read(u);
  if (st) return st;
  std::size_t off = 0;
  st = seq_fill(u, n, off);
  if (st) return st;
  std::size_t have = u.rlen - off;
  if (have == 0 && n > 0) {
    u.eof = true;
    return IO_END;
  }
  if (have < n) return IOERR_FRAME;
  if (n) std::memcpy(data, u.rbuf.data() + off, n);
  u.pos += static_cast<std::int64_t>(n);
  return IO_OK;
}

// ---- direct units ----

namespace {

// The window holding the record at file offset off (the window's part of
// the file read in when no window holds it), and the record's offset in it.
int direct_locate(io_unit& u, std::int64_t off, io_unit::window*& win, std::size_t& at) {
  const std::int64_t cap = u.window_bytes;
  io_unit::window* w = &u.windows[u.current];
  if (w->start < 0 || off < w->start || off - w->start >= cap) {
    const std::int64_t start = off / cap * cap;
    std::size_t pick = 0;
    bool found = false;
    for (std::size_t k = 0; k < u.windows.size(); ++k) {
      if (u.windows[k].start == start) {
        pick = k;
        found = true;
        break;
      }
      if (u.windows[k].used < u.windows[pick].used) pick = k;
    }
    w = &u.windows[pick];
    u.current = pick;
    if (!found) {
      int st = window_flush(u, *w);
      w->start = -1;
      if (st) return st;
      if (w->data.empty()) w->data.resize(static_cast<std::size_t>(cap));
      std::int64_t n = 0;
      if (start < u.size) {
        n = plat_fd_pread(u.fd, w->data.data(), static_cast<std::size_t>(cap), start);
        if (n < 0) return system_failure();
      }
      std::memset(w->data.data() + n, 0, static_cast<std::size_t>(cap - n));
      w->start = start;
    }
    // Stamped when it becomes the current window: uses do not overlap, so
    // this orders the windows by their last use.
    w->used = ++u.clock;
  }
  win = w;
  at = static_cast<std::size_t>(off - w->start);
  return IO_OK;
}

}  // namespace

namespace {

// Moves n bytes between memory and the file from offset off on, through the
// windows: from data into the file (write; a null data writes zeros), or
// from the file into into (read). A write marks what it changed for the
// write-back.
int direct_move(io_unit& u, std::int64_t off, const char* data, char* into, std::size_t n) {
  while (n > 0) {
    io_unit::window* w = nullptr;
    std::size_t at = 0;
    int st = direct_locate(u, off, w, at);
    if (st) return st;
    const std::size_t take = std::min(n, static_cast<std::size_t>(u.window_bytes) - at);
    if (into) {
      std::memcpy(into, w->data.data() + at, take);
      into += take;
    } else {
      if (data) {
        std::memcpy(w->data.data() + at, data, take);
        data += take;
      } else {
        std::memset(w->data.data() + at, 0, take);
      }
      const std::int64_t lo = static_cast<std::int64_t>(at), hi = lo + static_cast<std::int64_t>(take);
      if (w->dirty_lo < 0) {
        w->dirty_lo = lo;
        w->dirty_hi = hi;
      } else {
        w->dirty_lo = std::min(w->dirty_lo, lo);
        w->dirty_hi = std::max(w->dirty_hi, hi);
      }
      u.size = std::max(u.size, off + static_cast<std::int64_t>(take));
    }
    off += static_cast<std::int64_t>(take);
    n -= take;
  }
  return IO_OK;
}

// The file offset of count records from record on; false when they cannot
// be records of the file (a number below 1, or beyond the last one a
// record number can hold).
bool run_offset(const io_unit& u, int record, int count, std::int64_t& off) {
  if (record <= 0 || count < 0 || static_cast<std::int64_t>(record) + count - 1 > INT32_MAX) return false;
  off = static_cast<std::int64_t>(record - 1) * u.record_length;
  return true;
}

}  // namespace

int direct_write(io_unit& u, int record, const void* data, int n) {
  std::int64_t off = 0;
  if (!run_offset(u, record, 1, off) || n < 0 || n > u.record_length) return IOERR_RECORD;
  if (!u.writable) return IOERR_READ_ONLY;
  int st = direct_move(u, off, static_cast<const char*>(data), nullptr, static_cast<std::size_t>(n));
  if (st == IO_OK && n < u.record_length)
    st = direct_move(u, off + n, nullptr, nullptr, static_cast<std::size_t>(u.record_length - n));
  return st;
}

int direct_read(io_unit& u, int record, void* data, int n) {
  std::int64_t off = 0;
  if (!run_offset(u, record, 1, off) || n < 0 || n > u.record_length) return IOERR_RECORD;
  if (off + u.record_length > u.size) return IOERR_RECORD;
  return direct_move(u, off, nullptr, static_cast<char*>(data), static_cast<std::size_t>(n));
}

int direct_write_run(io_unit& u, int record, const void* data, int count) {
  std::int64_t off = 0;
  if (!run_offset(u, record, count, off)) return IOERR_RECORD;
  if (!u.writable) return IOERR_READ_ONLY;
  return direct_move(u, off, static_cast<const char*>(data), nullptr,
                     static_cast<std::size_t>(count) * static_cast<std::size_t>(u.record_length));
}

int direct_read_run(io_unit& u, int record, void* data, int count) {
  std::int64_t off = 0;
  if (!run_offset(u, record, count, off)) return IOERR_RECORD;
  const std::int64_t bytes = static_cast<std::int64_t>(count) * u.record_length;
  if (off + bytes > u.size) return IOERR_RECORD;
  return direct_move(u, off, nullptr, static_cast<char*>(data), static_cast<std::size_t>(bytes));
}

// The read and write statements: formatted, list-directed, internal,
// direct and framed.
#include "base/import/recio.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "base/import/recio_impl.h"
#include "base/import/recio_units.h"

namespace {

const char* const WRITE = "WRITE";
const char* const READ = "READ";

// ---- where the records of a write go ----

struct record_sink {
  enum kind_t { FILE_UNIT, CONSOLE, INTERNAL } kind = CONSOLE;
  io_unit* unit = nullptr;
  padded_field field;
  std::string* buf = nullptr;  // the record being built ends this string
  std::size_t start = 0;
  int records = 0;
  bool dollar = false;

  // An internal write has room for one record only, so a second begin fails. start remembers where
  // this record begins in buf, which on a file unit may already hold earlier records.
  int begin() {
    if (kind == INTERNAL && records > 0) return IOERR_INTERNAL;
    start = buf->size();
    dollar = false;
    return IO_OK;
  }
  // Delivers the record by destination. A file record only gets its line end and waits in the
  // unit's buffer for seq_after_write; a console record goes out at once; an internal one is
  // copied blank-padded into the field, unless it is longer, which is an error that leaves the
  // field as it was.
  int end() {
    ++records;
    switch (kind) {
      case FILE_UNIT:
        buf->append("\r\n", 2);
        break;
      case CONSOLE:
        console_write_record(std::string_view(*buf).substr(start), dollar);
        buf->clear();
        break;
      case INTERNAL:
        if (buf->size() - start > static_cast<std::size_t>(field.length)) return IOERR_INTERNAL;
        padded_assign(field, std::string_view(*buf).substr(start));
        break;
    }
    return IO_OK;
  }
  // Drops what a failed statement left of its record.
  void abandon() {
    // Records already closed by a slash in the same statement stay in the unit's buffer; only the
    // text from start on is removed. The console buffer holds no more than the open record, so it
    // is emptied.
    if (kind == FILE_UNIT) buf->resize(start);
    else buf->clear();
  }
  // The n new characters are zero bytes until the caller fills them, and the pointer is valid only
  // until buf grows again.
  char* grow(int n) {
    std::size_t at = buf->size();
    buf->resize(at + static_cast<std::size_t>(n));
    return buf->data() + at;
  }
  void put(std::string_view s) { buf->append(s.data(), s.size()); }
  void blanks(int n) { buf->append(static_cast<std::size_t>(n), ' '); }
};

std::string& scratch_buffer() {
  // Shared by the console writes, so it keeps its memory from one statement to the next; a further
  // call empties it, and two console records must not be built at the same time.
  static std::string s;
  s.clear();
  return s;
}

[[noreturn]] void format_fault(const io_format& fmt) {
  io_error_exit("Format error in \"" + std::string(fmt.text()) + "\": " + fmt.get().error);
}

// Sets up the sink of a write on a unit; IO_OK or an error number.
int open_sink(int unit, record_sink& s) {
  if (is_console(unit)) {
    s.kind = record_sink::CONSOLE;
    s.buf = &scratch_buffer();
    return IO_OK;
  }
  io_unit* u = find_unit(unit);
  if (!u) return unit < 0 ? IOERR_BAD_UNIT : IOERR_NOT_OPEN;
  if (u->kind != UK_TEXT) return IOERR_ACCESS;
  int st = seq_begin_write(*u);
  if (st) return st;
  s.kind = record_sink::FILE_UNIT;
  s.unit = u;
  s.buf = &u->wbuf;
  return IO_OK;
}

int finish_sink(record_sink& s, int st) {
  if (st) {
    s.abandon();
    return st;
  }
  if (s.kind == record_sink::FILE_UNIT) return seq_after_write(*s.unit);
  return IO_OK;
}

int real_sig(const io_out& it) { return it.kind == io_out::REAL4 ? 7 : 16; }
double real_value(const io_out& it) { return it.kind == io_out::REAL4 ? static_cast<double>(it.f) : it.d; }

int write_formatted(record_sink& s, const io_format::parsed& p, std::span<const io_out> items) {
  int st = s.begin();
  if (st) return st;
  st = fmt_walk(
      p, items.size(),
      [&](const fmt_node& n, int idx) -> int {
        switch (n.op) {
          case F_LIT:
            s.put(std::string_view(p.literals).substr(static_cast<std::size_t>(n.lit_off),
                                                      static_cast<std::size_t>(n.lit_len)));
            return IO_OK;
          case F_X:
            s.blanks(n.w);
            return IO_OK;
          // A slash closes the record and opens the next: (A/A) writes two records. In an internal
          // write the first one has already reached the field when begin refuses the second.
          case F_SLASH: {
            int r = s.end();
            return r ? r : s.begin();
          }
          case F_DOLLAR:
            // Holds for the current record, as begin clears it, and only the console makes use of
            // it.
            s.dollar = true;
            return IO_OK;
          case F_BN:
          case F_BZ:
            return IO_OK;
          case F_I: {
            const io_out& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_out::INT) return IOERR_ITEM_TYPE;
            int w = n.w ? n.w : LIST_INT_WIDTH;
            edit_int(s.grow(w), w, it.i);
            return IO_OK;
          }
          case F_F:
          case F_E:
          case F_D: {
            const io_out& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_out::REAL4 && it.kind != io_out::REAL8) return IOERR_ITEM_TYPE;
            if (n.op == F_F) edit_f(s.grow(n.w), n.w, n.d, real_value(it), real_sig(it));
            else edit_e(s.grow(n.w), n.w, n.d, real_value(it), real_sig(it), n.op == F_E ? 'E' : 'D');
            return IO_OK;
          }
          case F_A: {
            const io_out& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_out::TEXT) return IOERR_ITEM_TYPE;
            std::size_t len = it.s.size();
            // Without a width the whole text goes out. A3 puts ABC for ABCDE, and A5 puts three
            // blanks before AB.
            if (n.w == 0) {
              s.put(it.s);
            } else if (static_cast<std::size_t>(n.w) <= len) {
              s.put(it.s.substr(0, static_cast<std::size_t>(n.w)));
            } else {
              s.blanks(n.w - static_cast<int>(len));
              s.put(it.s);
            }
            return IO_OK;
          }
          default:
            return IO_OK;
        }
      },
      [&]() -> int {
        int r = s.end();
        return r ? r : s.begin();
      });
  if (st) return st;
  return s.end();
}

// The longest record a flat write edits in place.
constexpr int FLAT_RECORD = 1024;

// A record of a flat format (recio_impl.h) on a file unit, edited in one
// piece and added to the unit's buffer: true when done. False, with
// nothing written, for what the general walk takes: more items than the
// first pass takes, an item that its descriptor cannot take, a record
// longer than FLAT_RECORD.
bool write_flat(record_sink& s, const io_format::parsed& p, std::span<const io_out> items) {
  if (p.flat.empty() || items.size() > static_cast<std::size_t>(p.flat_items)) return false;
  std::size_t width = static_cast<std::size_t>(p.flat_width);
  for (const io_out& it : items)
    if (it.kind == io_out::TEXT) width += it.s.size();
  if (width > FLAT_RECORD) return false;
  char rec[FLAT_RECORD + 2];
  char* o = rec;
  std::size_t used = 0;
  for (const fmt_node& n : p.flat) {
    if (n.op == F_LIT) {
      std::memcpy(o, p.literals.data() + n.lit_off, static_cast<std::size_t>(n.lit_len));
      o += n.lit_len;
      continue;
    }
    if (n.op == F_X) {
      std::memset(o, ' ', static_cast<std::size_t>(n.w));
      o += n.w;
      continue;
    }
    if (used == items.size()) break;
    const io_out& it = items[used++];
    switch (n.op) {
      case F_I: {
        if (it.kind != io_out::INT) return false;
        const int w = n.w ? n.w : LIST_INT_WIDTH;
        edit_int(o, w, it.i);
        o += w;
        break;
      }
      case F_F:
      case F_E:
      case F_D:
        if (it.kind != io_out::REAL4 && it.kind != io_out::REAL8) return false;
        if (n.op == F_F) edit_f(o, n.w, n.d, real_value(it), real_sig(it));
        else edit_e(o, n.w, n.d, real_value(it), real_sig(it), n.op == F_E ? 'E' : 'D');
        o += n.w;
        break;
      case F_A: {
        if (it.kind != io_out::TEXT) return false;
        const std::size_t len = it.s.size();
        if (n.w == 0) {
          std::memcpy(o, it.s.data(), len);
          o += len;
        } else if (static_cast<std::size_t>(n.w) <= len) {
          std::memcpy(o, it.s.data(), static_cast<std::size_t>(n.w));
          o += n.w;
        } else {
          std::memset(o, ' ', static_cast<std::size_t>(n.w) - len);
          std::memcpy(o + (n.w - static_cast<int>(len)), it.s.data(), len);
          o += n.w;
        }
        break;
      }
      default:
        return false;
    }
  }
  *o++ = '\r';
  *o++ = '\n';
  s.buf->append(rec, static_cast<std::size_t>(o - rec));
  ++s.records;
  return true;
}

// ---- list-directed output ----

constexpr int LIST_RECORD = 79;  // characters after the leading blank

struct list_writer {
  // Lays out list-directed records: a blank, then characters counted by col up to LIST_RECORD.
  // first and after_text decide whether a number needs a separating blank; both start afresh with
  // each record.
  explicit list_writer(record_sink& sink) : s(sink) {}
  record_sink& s;
  int col = 0;
  bool first = true;
  bool after_text = false;

  int begin() {
    int st = s.begin();
    if (st) return st;
    s.put(" ");
    col = 0;
    first = true;
    after_text = false;
    return IO_OK;
  }
  int next_record() {
    int st = s.end();
    return st ? st : begin();
  }
  int number(const io_out& it) {
    int w = it.kind == io_out::INT ? LIST_INT_WIDTH : it.kind == io_out::REAL4 ? LIST_REAL4_WIDTH : LIST_REAL8_WIDTH;
    // A number stands apart by one blank from a number before it, but follows a text directly; a
    // text is never set apart from what precedes it.
    bool sep = !first && !after_text;
    // A number is not split over records. With col at 70 and a width of 12, 70 + 12 + 1 = 83 is
    // over 79, so it opens the next record, where it needs no separator. The test of first stops
    // an empty record from being written before it.
    if (col + w + (sep ? 1 : 0) > LIST_RECORD && !first) {
      int st = next_record();
      if (st) return st;
      sep = false;
    }
    char* out = s.grow(w + (sep ? 1 : 0));
    if (sep) *out++ = ' ';
    if (it.kind == io_out::INT) edit_list_int(out, it.i);
    else edit_list_real(out, real_value(it), it.kind == io_out::REAL8);
    col += w + (sep ? 1 : 0);
    first = false;
    after_text = false;
    return IO_OK;
  }
  int text(std::string_view t) {
    // A text is split where the record is full: 100 characters from col 0 give 79 and then 21. At
    // col 79 nothing is taken and the next record begins. The subtraction relies on col not
    // passing 79, as a negative difference would turn into a huge unsigned size.
    while (t.size() > static_cast<std::size_t>(LIST_RECORD - col)) {
      std::size_t take = static_cast<std::size_t>(LIST_RECORD - col);
      s.put(t.substr(0, take));
      t.remove_prefix(take);
      int st = next_record();
      if (st) return st;
    }
    s.put(t);
    col += static_cast<int>(t.size());
    first = false;
    after_text = true;
    return IO_OK;
  }
};

int write_list(record_sink& s, std::span<const io_out> items) {
  // With no items this still writes one record, holding the single leading blank.
  list_writer lw(s);
  int st = lw.begin();
  for (std::size_t k = 0; st == IO_OK && k < items.size(); ++k)
    st = items[k].kind == io_out::TEXT ? lw.text(items[k].s) : lw.number(items[k]);
  if (st) return st;
  return s.end();
}

// ---- where the records of a read come from ----

// A read takes of each record at most the characters its items can reach
// (keep); cut tells that the record held more, passed over unread.
struct record_source {
  enum kind_t { FILE_UNIT, CONSOLE, INTERNAL } kind = CONSOLE;
  io_unit* unit = nullptr;
  std::string_view field;
  int records = 0;

  // Fetches the next record. An internal source has just one: the first call returns the whole
  // field whatever keep is, and the second reports IO_END, so a format or list that needs another
  // record ends there.
  int next(std::string_view& rec, std::size_t keep, bool& cut) {
    cut = false;
    switch (kind) {
      case FILE_UNIT:
        return seq_read_record(*unit, rec, keep, cut);
      case CONSOLE:
        return console_read_record(rec, keep, cut);
      case INTERNAL:
        if (records++ > 0) return IO_END;
        rec = field;
        return IO_OK;
    }
    return IO_END;
  }
};

int open_source(int unit, record_source& src) {
  if (is_console(unit)) {
    src.kind = record_source::CONSOLE;
    return IO_OK;
  }
  io_unit* u = find_unit(unit);
  if (!u) return unit < 0 ? IOERR_BAD_UNIT : IOERR_NOT_OPEN;
  if (u->kind != UK_TEXT) return IOERR_ACCESS;
  src.kind = record_source::FILE_UNIT;
  src.unit = u;
  return IO_OK;
}

void store_real(const io_in& it, double v) {
  if (it.kind == io_in::REAL4) *static_cast<float*>(it.target) = static_cast<float>(v);
  else *static_cast<double*>(it.target) = v;
}

// The furthest column that the format reaches on one record with these
// items: what a record must keep for the read.
std::size_t format_reach(const io_format::parsed& p, std::span<const io_in> items) {
  if (p.single >= 0 && items.size() <= 1) {
    // One descriptor, one item: "(A)", "(A8)", "(bn, i72)".
    if (items.empty()) return 0;
    const fmt_node& n = p.nodes[static_cast<std::size_t>(p.single)];
    if (n.w) return static_cast<std::size_t>(n.w);
    if (n.op == F_A) return items[0].kind == io_in::TEXT ? static_cast<std::size_t>(items[0].length) : 0;
    return n.op == F_I ? LIST_INT_WIDTH : 0;
  }
  // These steps have to advance col just as read_formatted does, or a field past the limit would
  // read as blanks. For (I5,2X,A3/A4) the first record reaches 5 + 2 + 3 = 10 and the second 4,
  // and the larger, 10, serves for both records.
  std::size_t col = 0, reach = 0;
  fmt_walk(
      p, items.size(),
      [&](const fmt_node& n, int idx) -> int {
        switch (n.op) {
          case F_LIT:
            col += static_cast<std::size_t>(n.lit_len);
            break;
          case F_X:
          case F_F:
          case F_E:
          case F_D:
            col += static_cast<std::size_t>(n.w);
            break;
          case F_I:
            col += static_cast<std::size_t>(n.w ? n.w : LIST_INT_WIDTH);
            break;
          case F_A: {
            const io_in& it = items[static_cast<std::size_t>(idx)];
            col += static_cast<std::size_t>(n.w ? n.w : it.kind == io_in::TEXT ? it.length : 0);
            break;
          }
          case F_SLASH:
            reach = std::max(reach, col);
            col = 0;
            break;
          default:
            break;
        }
        return IO_OK;
      },
      [&]() -> int {
        reach = std::max(reach, col);
        col = 0;
        return IO_OK;
      });
  return std::max(reach, col);
}

int read_formatted(record_source& src, const io_format::parsed& p, std::span<const io_in> items) {
  const std::size_t keep = format_reach(p, items);
  std::string_view rec;
  bool cut = false;
  // One record is taken before the format is walked, so a read without items still passes a
  // record, and an end of file met here leaves the items unchanged.
  int st = src.next(rec, keep, cut);
  if (st) return st;
  std::size_t col = 0;
  bool blank_zero = false;
  // Reused by each field: the view handed out holds only until the next one is taken, so a value
  // must be converted or copied first.
  static std::string fieldbuf;
  // The w characters from col, blanks beyond the record's end.
  auto field = [&](int w) -> std::string_view {
    // With record AB12, col 2 and w 5 this gives 12 and three blanks, and col moves to 7 though
    // the record is shorter.
    fieldbuf.assign(static_cast<std::size_t>(w), ' ');
    if (col < rec.size()) {
      std::size_t n = std::min(rec.size() - col, static_cast<std::size_t>(w));
      std::memcpy(fieldbuf.data(), rec.data() + col, n);
    }
    col += static_cast<std::size_t>(w);
    return fieldbuf;
  };
  return fmt_walk(
      p, items.size(),
      [&](const fmt_node& n, int idx) -> int {
        switch (n.op) {
          case F_LIT:
            // Characters under a literal are passed over, not compared with it.
            col += static_cast<std::size_t>(n.lit_len);
            return IO_OK;
          case F_X:
            col += static_cast<std::size_t>(n.w);
            return IO_OK;
          case F_SLASH:
            col = 0;
            return src.next(rec, keep, cut);
          case F_BN:
            blank_zero = false;
            return IO_OK;
          case F_BZ:
            blank_zero = true;
            return IO_OK;
          case F_I: {
            const io_in& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_in::INT) return IOERR_ITEM_TYPE;
            std::int32_t v = 0;
            int r = read_int_field(field(n.w ? n.w : LIST_INT_WIDTH), blank_zero, v);
            if (r) return r;
            *static_cast<std::int32_t*>(it.target) = v;
            return IO_OK;
          }
          case F_F:
          case F_E:
          case F_D: {
            const io_in& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_in::REAL4 && it.kind != io_in::REAL8) return IOERR_ITEM_TYPE;
            double v = 0;
            int r = read_real_field(field(n.w), blank_zero, n.d, it.kind == io_in::REAL8, v);
            if (r) return r;
            store_real(it, v);
            return IO_OK;
          }
          case F_A: {
            const io_in& it = items[static_cast<std::size_t>(idx)];
            if (it.kind != io_in::TEXT) return IOERR_ITEM_TYPE;
            // The w characters read, from the left: cut to the item or
            // blank-padded into it.
            const int len = it.length;
            padded_assign(padded_field(static_cast<char*>(it.target), len), field(n.w ? n.w : len));
            return IO_OK;
          }
          default:
            return IO_OK;
        }
      },
      [&]() -> int {
        col = 0;
        return src.next(rec, keep, cut);
      });
}

// ---- list-directed input ----

// Of a record read list-directed, at most this much is kept: a statement that
// needs a value beyond it fails (IOERR_RECORD) instead of reading a cut value.
constexpr std::size_t LIST_KEEP = 1 << 20;

int assign_value(const io_in& it, std::string_view text) {
  switch (it.kind) {
    case io_in::INT: {
      std::int32_t v = 0;
      int r = read_int_value(text, v);
      if (r) return r;
      *static_cast<std::int32_t*>(it.target) = v;
      return IO_OK;
    }
    case io_in::REAL4:
    case io_in::REAL8: {
      double v = 0;
      int r = read_real_value(text, it.kind == io_in::REAL8, v);
      if (r) return r;
      store_real(it, v);
      return IO_OK;
    }
    case io_in::TEXT:
      padded_assign(padded_field(static_cast<char*>(it.target), it.length), text);
      return IO_OK;
  }
  return IOERR_ITEM_TYPE;
}

// The values of one list-directed statement. Values are separated by
// blanks, a comma or line ends; a line end counts as a blank, so a comma at
// the start of the next record still separates the value before it. r*v
// stands for r values v, r* for r null values; a "/" ends the statement.
struct list_reader {
  // Walks the records as one stream of values: fetch finds the next value and its repeat count,
  // take hands it out. Only a reference to the source is kept, so the source has to outlive the
  // reader.
  explicit list_reader(record_source& s) : src(s) {}
  record_source& src;
  std::string_view rec;
  bool cut = false;
  std::size_t i = 0;
  bool comma_pending = false;  // the last value's separating comma may still follow
  bool ended = false;          // a "/" ended the statement
  std::int64_t left = 0;       // items the current value still fills
  bool null = false;
  // The current value: in the record, which stays until the next value is
  // fetched, or in quoted.
  std::string_view text;
  std::string quoted;

  static bool blank(char c) { return c == ' ' || c == '\t'; }
  static bool ends_value(char c) { return blank(c) || c == ',' || c == '/'; }

  // The statement's first record.
  int start() {
    i = 0;
    return src.next(rec, LIST_KEEP, cut);
  }
  // To the next character that is not a blank, over line ends.
  int skip_blanks() {
    for (;;) {
      while (i < rec.size() && blank(rec[i])) ++i;
      if (i < rec.size()) return IO_OK;
      if (cut) return IOERR_RECORD;
      int st = src.next(rec, LIST_KEEP, cut);
      if (st) return st;
      i = 0;
    }
  }
  // Blanks and the comma after a value on its record; without one, a comma
  // that comes first on a later record is still the separator.
  void separator() {
    while (i < rec.size() && blank(rec[i])) ++i;
    // Taking the comma now makes the next one count as a null value: 1,,2 gives 1, null, 2. At the
    // end of the record no new one is fetched to look for a comma, since the statement may need no
    // more values; comma_pending leaves that to the next fetch.
    if (i < rec.size() && rec[i] == ',') ++i;
    else comma_pending = true;
  }
  // The next value into text, null and left.
  int fetch() {
    int st = skip_blanks();
    if (st) return st;
    if (comma_pending) {
      comma_pending = false;
      // When 1 ends a record and the next record is ", 2", its comma is swallowed here; otherwise
      // it would count as a null value between them.
      if (rec[i] == ',') {
        ++i;
        st = skip_blanks();
        if (st) return st;
      }
    }
    char c = rec[i];
    if (c == '/') {
      ended = true;
      return IO_OK;
    }
    left = 1;
    null = false;
    // A comma where a value should begin: an item is passed over, so ,5 sets only the second item.
    if (c == ',') {
      ++i;
      null = true;
      return IO_OK;
    }
    // r*value or r*
    std::size_t j = i;
    while (j < rec.size() && rec[j] >= '0' && rec[j] <= '9') ++j;
    // Digits count as a repeat only with an asterisk right behind them, else i has not moved and
    // 12 is read as a value. 3*7 gives left 3 and goes on to read 7; 0*7 is refused.
    if (j > i && j < rec.size() && rec[j] == '*') {
      long r = 0;
      for (std::size_t k = i; k < j; ++k) {
        r = r * 10 + (rec[k] - '0');
        if (r > 1000000000L) return IOERR_VALUE;
      }
      if (r <= 0) return IOERR_VALUE;
      left = r;
      i = j + 1;
      if (i >= rec.size() && cut) return IOERR_RECORD;
      if (i >= rec.size() || ends_value(rec[i])) {
        null = true;
        separator();
        return IO_OK;
      }
    }
    // A doubled quote stands for one, so 'it''s' gives it's; that is why the text is collected in
    // quoted rather than viewed in the record. The closing quote has to be on the same record.
    if (rec[i] == '\'' || rec[i] == '"') {
      char q = rec[i++];
      quoted.clear();
      for (;;) {
        if (i >= rec.size()) return cut ? IOERR_RECORD : IOERR_VALUE;
        char ch = rec[i++];
        if (ch == q) {
          if (i < rec.size() && rec[i] == q) {
            quoted += q;
            ++i;
            continue;
          }
          break;
        }
        quoted += ch;
      }
      text = quoted;
    } else {
      // A slash ends the value but is not consumed: from 12/ this takes 12, and the next fetch
      // meets the slash.
      std::size_t b = i;
      while (i < rec.size() && !ends_value(rec[i])) ++i;
      if (i == rec.size() && cut) return IOERR_RECORD;  // the value may go on
      text = rec.substr(b, i - b);
    }
    separator();
    return IO_OK;
  }
  // count values into the item (the last one stays); nothing after a "/".
  int take(const io_in& item, std::int64_t count) {
    while (count > 0 && !ended) {
      if (left == 0) {
        int st = fetch();
        if (st) return st;
        if (ended) break;
      }
      // Repeats are used up in blocks, not one by one. With 5*0 and a count of 3, k is 3 and left
      // drops to 2 for the next item, and the value is assigned once.
      const std::int64_t k = std::min(left, count);
      if (!null) {
        int st = assign_value(item, text);
        if (st) return st;
      }
      left -= k;
      count -= k;
    }
    return IO_OK;
  }
};

int read_list(record_source& src, std::span<const io_in> items) {
  list_reader lr(src);
  // The first record is fetched even for an empty list. Whatever follows the last value taken on
  // its record is dropped with the reader.
  int st = lr.start();
  for (std::size_t k = 0; st == IO_OK && k < items.size(); ++k) st = lr.take(items[k], 1);
  return st;
}

}  // namespace

// ---- the statements ----

int io_write(int unit, const io_format& fmt, std::span<const io_out> items, io_mode mode) {
  io_init_if_needed();
  if (!fmt.get().error.empty()) format_fault(fmt);
  record_sink s;
  int st = open_sink(unit, s);
  if (st == IO_OK) {
    if (s.kind == record_sink::FILE_UNIT && write_flat(s, fmt.get(), items)) st = seq_after_write(*s.unit);
    else st = finish_sink(s, write_formatted(s, fmt.get(), items));
  }
  return io_result(WRITE, unit, st, mode);
}

namespace {

// True when every node of the format's flat form is an E or D descriptor:
// a record of reals alone, edited without looking at items.
bool reals_only(const io_format::parsed& p) {
  if (p.flat.empty() || p.flat_width + 2 > FLAT_RECORD) return false;
  for (const fmt_node& n : p.flat)
    if (n.op != F_E && n.op != F_D) return false;
  return true;
}

}  // namespace

int io_write_reals(int unit, const io_format& fmt, std::span<const double> values, int per, io_mode mode) {
  io_init_if_needed();
  const io_format::parsed& p = fmt.get();
  if (!p.error.empty()) format_fault(fmt);
  const std::size_t group = per > 0 ? static_cast<std::size_t>(per) : 1;
  record_sink s;
  int st = open_sink(unit, s);
  if (st == IO_OK && s.kind == record_sink::FILE_UNIT && reals_only(p) &&
      group <= static_cast<std::size_t>(p.flat_items)) {
    // The records edited side by side in a piece of text that goes to the
    // unit's buffer whenever the next would not fit it, or the buffer would
    // be flushed after the record: the flushes fall where the statements
    // one by one make them.
    std::string& buf = *s.buf;
    char piece[4 * FLAT_RECORD];
    std::size_t used = 0;
    for (std::size_t k = 0; k < values.size() && st == IO_OK; k += group) {
      const std::size_t n = std::min(group, values.size() - k);
      char* o = piece + used;
      for (std::size_t i = 0; i < n; ++i) {
        const fmt_node& d = p.flat[i];
        edit_e(o, d.w, d.d, values[k + i], 16, d.op == F_E ? 'E' : 'D');
        o += d.w;
      }
      *o++ = '\r';
      *o++ = '\n';
      used = static_cast<std::size_t>(o - piece);
      ++s.records;
      const bool last = k + group >= values.size();
      if (last || used + static_cast<std::size_t>(p.flat_width) + 2 > sizeof piece ||
          buf.size() + used >= UNIT_WRITE_FLUSH) {
        buf.append(piece, used);
        used = 0;
        st = seq_after_write(*s.unit);
      }
    }
    return io_result(WRITE, unit, st, mode);
  }
  if (st != IO_OK) return io_result(WRITE, unit, st, mode);
  // Any other format or unit: the statements one by one.
  std::vector<io_out> items;
  for (std::size_t k = 0; k < values.size() && st == IO_OK; k += group) {
    items.clear();
    for (std::size_t i = k; i < std::min(k + group, values.size()); ++i) items.emplace_back(values[i]);
    st = io_write(unit, fmt, items, mode == IO_FATAL ? IO_FATAL : IO_STATUS);
  }
  return io_result(WRITE, unit, st, mode);
}

int io_write_list(int unit, std::span<const io_out> items, io_mode mode) {
  io_init_if_needed();
  record_sink s;
  int st = open_sink(unit, s);
  if (st == IO_OK) st = finish_sink(s, write_list(s, items));
  return io_result(WRITE, unit, st, mode);
}

int io_read(int unit, const io_format& fmt, std::span<const io_in> items, io_mode mode) {
  io_init_if_needed();
  if (!fmt.get().error.empty()) format_fault(fmt);
  record_source src;
  int st = open_source(unit, src);
  if (st == IO_OK) st = read_formatted(src, fmt.get(), items);
  return io_result(READ, unit, st, mode);
}

int io_read_record(int unit, int length, std::string_view& record, io_mode mode) {
  io_init_if_needed();
  const std::size_t keep = static_cast<std::size_t>(length < 0 ? 0 : length);
  std::string_view rec;
  bool cut = false;
  int st = IO_OK;
  if (io_unit* u = find_unit(unit); u && u->kind == UK_TEXT) {
    if (!seq_record_held(*u, rec, keep, cut)) st = seq_read_record(*u, rec, keep, cut);
  } else {
    record_source src;
    st = open_source(unit, src);
    if (st == IO_OK) st = src.next(rec, keep, cut);
  }
  record = st == IO_OK ? rec.substr(0, std::min(rec.size(), keep)) : std::string_view();
  return io_result(READ, unit, st, mode);
}

void io_hold_records(int unit, const char*& from, const char*& end) {
  io_init_if_needed();
  from = end = nullptr;
  io_unit* u = find_unit(unit);
  if (!u || u->kind != UK_TEXT || u->writing || u->pos < u->rstart ||
      u->pos >= u->rstart + static_cast<std::int64_t>(u->rlen))
    return;
  from = u->rbuf.data() + (u->pos - u->rstart);
  end = u->rbuf.data() + u->rlen;
}

void io_release_records(int unit, const char* at) {
  if (!at) return;
  io_unit* u = find_unit(unit);
  const char* const from = u ? u->rbuf.data() + (u->pos - u->rstart) : nullptr;
  if (!u || at < from || at > u->rbuf.data() + u->rlen) io_error_exit("records released where none were held");
  if (at > from) {
    u->pos += at - from;
    u->unterminated = false;
  }
  io_result(READ, unit, IO_OK, IO_FATAL);
}

int io_read_line(int unit, padded_field line, io_mode mode) {
  std::string_view record;
  const int st = io_read_record(unit, line.length, record, mode);
  if (st == IO_OK) padded_assign(line, record);
  return st;
}

int io_read_list(int unit, std::span<const io_in> items, io_mode mode) {
  io_init_if_needed();
  record_source src;
  int st = open_source(unit, src);
  if (st == IO_OK) st = read_list(src, items);
  return io_result(READ, unit, st, mode);
}

struct io_list_read::state {
  // The reader lives as long as the object, so the rest of a record and of a repeat count carries
  // over from one read to the next. src comes first because lr is built on it.
  record_source src;
  list_reader lr{src};
  int unit = 0;
  io_mode mode = IO_FATAL;
  int status = IO_OK;
};

io_list_read::io_list_read(int unit, io_mode mode) : s_(std::make_unique<state>()) {
  io_init_if_needed();
  s_->unit = unit;
  s_->mode = mode;
  int st = open_source(unit, s_->src);
  if (st == IO_OK) st = s_->lr.start();
  s_->status = io_result(READ, unit, st, mode);
}

// Defined here, where state is a complete type, as unique_ptr needs to destroy it.
io_list_read::~io_list_read() = default;

int io_list_read::read(io_in item, std::int64_t count) {
  // After a failure the status sticks: later calls return it and touch neither the source nor the
  // item.
  if (s_->status != IO_OK) return s_->status;
  s_->status = io_result(READ, s_->unit, s_->lr.take(item, count), s_->mode);
  return s_->status;
}

int io_list_read::finish() const { return s_->status; }

int io_write_internal(padded_field field, const io_format& fmt, std::span<const io_out> items, io_mode mode) {
  io_init_if_needed();
  if (!fmt.get().error.empty()) format_fault(fmt);
  // The record is built apart and copied into the field when it ends, so text items may view the
  // field being written.
  std::string buf;
  record_sink s;
  s.kind = record_sink::INTERNAL;
  s.field = field;
  s.buf = &buf;
  int st = write_formatted(s, fmt.get(), items);
  return io_result(WRITE, UNIT_INTERNAL_REPORT, st, mode);
}

int io_read_internal(padded_view field, const io_format& fmt, std::span<const io_in> items, io_mode mode) {
  io_init_if_needed();
  if (!fmt.get().error.empty()) format_fault(fmt);
  record_source src;
  src.kind = record_source::INTERNAL;
  src.field = field.view();
  int st = read_formatted(src, fmt.get(), items);
  return io_result(READ, UNIT_INTERNAL_REPORT, st, mode);
}

int io_read_list_internal(padded_view field, std::span<const io_in> items, io_mode mode) {
  io_init_if_needed();
  record_source src;
  src.kind = record_source::INTERNAL;
  src.field = field.view();
  // The values all have to stand in the field: too few give IO_END, unless a slash ends the list.
  int st = read_list(src, items);
  return io_result(READ, UNIT_INTERNAL_REPORT, st, mode);
}

// ---- unformatted records ----

namespace {

// The unit of the kind a statement needs: IO_OK with u set, or the error of
// a unit that is not open or of another kind.
int unit_of_kind(int unit, unit_kind kind, io_unit*& u) {
  io_init_if_needed();
  u = find_unit(unit);
  return !u ? IOERR_NOT_OPEN : u->kind != kind ? IOERR_ACCESS : IO_OK;
}

}  // namespace

int io_write_direct(int unit, int record, const void* data, int n, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_DIRECT, u);
  if (st == IO_OK) st = direct_write(*u, record, data, n);
  return io_result(WRITE, unit, st, mode);
}

int io_read_direct(int unit, int record, void* data, int n, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_DIRECT, u);
  if (st == IO_OK) st = direct_read(*u, record, data, n);
  return io_result(READ, unit, st, mode);
}

int io_write_direct_run(int unit, int record, const void* data, int count, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_DIRECT, u);
  if (st == IO_OK) st = direct_write_run(*u, record, data, count);
  return io_result(WRITE, unit, st, mode);
}

int io_read_direct_run(int unit, int record, void* data, int count, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_DIRECT, u);
  if (st == IO_OK) st = direct_read_run(*u, record, data, count);
  return io_result(READ, unit, st, mode);
}

namespace {

void put_length(std::string& b, std::uint32_t n) {
  // Stored least significant byte first on any machine: 11 becomes 0B 00 00 00.
  char c[4];
  le_store32(c, n);
  b.append(c, 4);
}

int write_framed(io_unit& u, const void* data, int n) {
  if (n < 0) return IOERR_RECORD;
  int st = seq_begin_write(u);
  if (st) return st;
  // The length stands before and after the data, so 3 bytes of data take 4 + 3 + 4 = 11 in the
  // file.
  put_length(u.wbuf, static_cast<std::uint32_t>(n));
  u.wbuf.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
  put_length(u.wbuf, static_cast<std::uint32_t>(n));
  return seq_after_write(u);
}

// Takes the leading n bytes of the record and passes over the rest, which is
// never held: a damaged length that points past the file ends at its end.
int read_framed(io_unit& u, void* data, int n) {
  if (n < 0) return IOERR_RECORD;
  unsigned char head[4];
  int st = seq_read_bytes(u, head, 4);
  // An end of file at the length is passed on as the ordinary end of the data; after it, inside a
  // record, it counts as a frame error.
  if (st) return st;
  const std::uint32_t len = le_load32(head);
  // write_framed takes its length from a non-negative int, so a set top bit cannot come from it.
  if (len > 0x7fffffffu) return IOERR_FRAME;
  const std::uint32_t take = static_cast<std::uint32_t>(n) < len ? static_cast<std::uint32_t>(n) : len;
  st = seq_read_bytes(u, data, take);
  if (st) return st == IO_END ? IOERR_FRAME : st;
  // With n 4 and a length of 10, 4 bytes are read and the position moves 6 on, to the closing
  // length.
  u.pos += static_cast<std::int64_t>(len - take);
  unsigned char tail[4];
  st = seq_read_bytes(u, tail, 4);
  if (st) return st == IO_END ? IOERR_FRAME : st;
  // Both lengths have to agree, or the position is not known to be at the end of a record.
  if (le_load32(tail) != len) return IOERR_FRAME;
  // Asking for more bytes than the record holds fails; the record is passed.
  return static_cast<std::uint32_t>(n) > len ? IOERR_FRAME : IO_OK;
}

}  // namespace

int io_write_unformatted(int unit, const void* data, int n, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_FRAMED, u);
  if (st == IO_OK) st = write_framed(*u, data, n);
  return io_result(WRITE, unit, st, mode);
}

int io_read_unformatted(int unit, void* data, int n, io_mode mode) {
  io_unit* u = nullptr;
  int st = unit_of_kind(unit, UK_FRAMED, u);
  if (st == IO_OK) st = read_framed(*u, data, n);
  return io_result(READ, unit, st, mode);
}

// Inner parts of the record I/O facility shared by its sources: the parsed
// form of a format text, the format walker, number editing and conversion,
// and the unit table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/import/recio.h"

enum fmt_op : std::uint8_t {
  F_LIT,        // quoted text
  F_I,
  F_F,
  F_E,
  F_D,
  F_A,
  F_X,          // w blanks (output) or w characters skipped (input)
  F_SLASH,      // ends the record
  F_DOLLAR,     // the record ends without a line end
  F_BN,
  F_BZ,
  F_GROUP,      // rep times the nodes up to its F_END_GROUP
  F_END_GROUP,
  F_END,        // the closing parenthesis of the format
};

struct fmt_node {
  fmt_op op = F_END;
  int rep = 1;
  int w = 0;  // 0: no width given (A: the item's length)
  int d = 0;
  int lit_off = 0, lit_len = 0;  // F_LIT: the text in parsed::literals
  int match = 0;                 // F_GROUP: index of its F_END_GROUP and back
};

constexpr int FMT_MAX_DEPTH = 16;
constexpr int FMT_MAX_WIDTH = 4096;

struct io_format::parsed {
  std::string text;
  std::vector<fmt_node> nodes;  // the last one is F_END
  std::string literals;
  std::string error;            // empty when the text parsed
  int reversion = 0;            // where the format starts again on reversion
  bool has_data = false;        // holds a descriptor that takes an item
  int single = -1;              // the node of a format that is one descriptor
                                // taking one item (BN, BZ aside), else -1
  // The format's first pass as written records take it, its groups and
  // repeats unrolled into single descriptors (BN and BZ left out), when it
  // holds neither "/" nor "$" and unrolls to at most FMT_FLAT_NODES: a write
  // of at most flat_items items walks it from start to end. Empty otherwise.
  std::vector<fmt_node> flat;
  int flat_items = 0;
  int flat_width = 0;           // characters, the items of A without width aside
};

constexpr std::size_t FMT_FLAT_NODES = 64;

inline bool fmt_takes_item(fmt_op op) { return op >= F_I && op <= F_A; }

// Walks the format for nitems items. on_node(node, item) is called for every
// descriptor processed (item = the index of the item it takes, or -1);
// new_record() when the format starts again for further items. Stops when
// the items run out at a descriptor that needs one, or at the end of the
// format. A non-zero result of a callback ends the walk with that status.
template <class OnNode, class NewRecord>
int fmt_walk(const io_format::parsed& p, std::size_t nitems, OnNode&& on_node, NewRecord&& new_record);

// Error numbers of failed statements.
enum io_error : int {
  IOERR_NOT_OPEN = 1,        // the unit is not connected
  IOERR_OPEN = 2,            // the file cannot be opened or created
  IOERR_EXISTS = 3,          // status NEW on an existing file
  IOERR_MISSING = 4,         // status OLD on a missing file
  IOERR_FORMAT = 5,          // a format text that does not parse
  IOERR_VALUE = 6,           // input text that is not a value of the item's type
  IOERR_ITEM_TYPE = 7,       // an item that its edit descriptor cannot take
  IOERR_RECORD = 8,          // no such record, record too long, bad record number
  IOERR_ACCESS = 9,          // operation not allowed on the unit's access or form
  IOERR_SYSTEM = 10,         // the system refused a read, write, cut or close
  IOERR_FRAME = 11,          // a framed record that is damaged or shorter than asked
  IOERR_INTERNAL = 12,       // an internal record too short for what is written
  IOERR_BAD_UNIT = 13,       // a unit number that cannot name a file
  IOERR_READ_ONLY = 14,      // a write on a file that is only readable
};
const char* io_error_text(int status);

// The leading significant digits of a value, correctly rounded from its
// exact binary value (half to even): digits[0..n-1], the value being
// 0.d1d2...dn x 10^exp10; the rest of digits holds '0'.
struct decimal_digits {
  char digits[24];
  int n = 0;
  int exp10 = 0;
};
// n from 1 to 17 significant digits of ax (finite, above 0). round_digits
// takes two fast exact paths in turn and, where neither can decide, the
// general conversion of the standard library, which round_digits_exact
// takes for every value (the reference the fast paths are checked against).
void round_digits(double ax, int n, decimal_digits& out);
void round_digits_exact(double ax, int n, decimal_digits& out);
// The same n digits written at digits (n characters, nothing after them);
// the result is exp10.
int round_digits_into(double ax, int n, char* digits);
int round_digits_exact_into(double ax, int n, char* digits);
// round_digits_into for 16 digits (those of an 8-byte real), the paths
// after the first one out of line.
int round_digits16_into(double ax, char* digits);
// For comparisons: the first fast path alone (false where it does not
// decide, nothing written then), and the second one with the general
// conversion after it (round_digits_into as it was before the first).
bool round_digits_narrow_into(double ax, int n, char* digits, int& exp10);
int round_digits_wide_into(double ax, int n, char* digits);

// Number editing. Each writes exactly w characters at out.
void edit_int(char* out, int w, std::int32_t v);
// sig: significant digits of the real (7 or 16).
void edit_f(char* out, int w, int d, double x, int sig);
void edit_e(char* out, int w, int d, double x, int sig, char letter);
// edit_e with the digits of round_digits_exact: the editing as it was
// before the fast path, for comparisons.
void edit_e_exact(char* out, int w, int d, double x, int sig, char letter);
// List-directed fields: 11 characters for an integer, 15 for a 4-byte real
// and 24 for an 8-byte one.
constexpr int LIST_INT_WIDTH = 11;
constexpr int LIST_REAL4_WIDTH = 15;
constexpr int LIST_REAL8_WIDTH = 24;
void edit_list_int(char* out, std::int32_t v);
void edit_list_real(char* out, double x, bool eight_bytes);

// Input conversion of a field; IO_OK or IOERR_VALUE.
// blank_zero: blanks inside the field are zeros (BZ), else ignored (BN).
int read_int_field(std::string_view field, bool blank_zero, std::int32_t& v);
// d: implied decimals when the field has no point.
int read_real_field(std::string_view field, bool blank_zero, int d, bool eight_bytes, double& v);
// A list-directed value (no blanks inside).
int read_int_value(std::string_view text, std::int32_t& v);
int read_real_value(std::string_view text, bool eight_bytes, double& v);

template <class OnNode, class NewRecord>
int fmt_walk(const io_format::parsed& p, std::size_t nitems, OnNode&& on_node, NewRecord&& new_record) {
  int group[FMT_MAX_DEPTH + 1];
  int left[FMT_MAX_DEPTH + 1];
  int depth = 0;
  std::size_t pc = 0, used = 0, used_at_restart = 0;
  bool restarted = false;
  if (nitems > 0 && !p.has_data) return IOERR_FORMAT;
  for (;;) {
    const fmt_node& n = p.nodes[pc];
    switch (n.op) {
      case F_GROUP:
        group[depth] = static_cast<int>(pc);
        left[depth] = n.rep;
        ++depth;
        ++pc;
        break;
      case F_END_GROUP:
        if (--left[depth - 1] > 0) {
          pc = static_cast<std::size_t>(group[depth - 1]) + 1;
        } else {
          --depth;
          ++pc;
        }
        break;
      case F_END: {
        if (used >= nitems) return IO_OK;
        // A restart that took no item would never end.
        if (restarted && used == used_at_restart) return IOERR_FORMAT;
        int st = new_record();
        if (st) return st;
        restarted = true;
        used_at_restart = used;
        pc = static_cast<std::size_t>(p.reversion);
        break;
      }
      default:
        if (fmt_takes_item(n.op)) {
          for (int r = 0; r < n.rep; ++r) {
            if (used >= nitems) return IO_OK;
            int st = on_node(n, static_cast<int>(used));
            if (st) return st;
            ++used;
          }
        } else {
          for (int r = 0; r < n.rep; ++r) {
            int st = on_node(n, -1);
            if (st) return st;
          }
        }
        ++pc;
        break;
    }
  }
}

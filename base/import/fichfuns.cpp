#include "base/import/fichfuns.h"

#include <climits>
#include <string>

#include "base/forfile.h"
#include "base/import/errfuns.h"
#include "base/import/recio.h"
#include "base/status.h"
#include "base/wfbdel.h"

namespace {

constexpr int NAME_FIELD = 200;
// Resolution happens in a wider field, so that a name whose resolved text
// does not fit the 200-character field is seen as such instead of cut.
constexpr int WIDE_FIELD = 1024;

struct resolved_name {
  int status = 0;
  bool too_long = false;  // the resolved text does not fit the name field
  bool unusable = false;  // too long, or its expansion failed half way
  std::string path;       // the resolved name; empty when blank or unusable
  std::string shown;  // its first 64 characters, trimmed, for messages
};

resolved_name resolve_name(padded_view name) {
  resolved_name r;
  std::string wide(WIDE_FIELD, ' ');
  resolve_file_n(name, wide, r.status);
  int n = padded_trim_blanks(wide);
  r.too_long = r.status == ST_TOO_BIG || r.status == WF_TOOLONG || n > NAME_FIELD;
  // A name whose expansion failed half way is no file name: never opened,
  // created or deleted.
  r.unusable = r.too_long || r.status == ST_BAD_SYNTAX || r.status == ST_NO_MEMORY;
  if (!r.unusable) r.path.assign(wide, 0, static_cast<std::size_t>(n));
  int shown = n < 64 ? n : 64;
  r.shown.assign(wide, 0, static_cast<std::size_t>(padded_trim_blanks(padded_view(wide.data(), shown))));
  return r;
}

int absolute(int mode) { return mode == INT_MIN ? INT_MAX : (mode < 0 ? -mode : mode); }

}  // namespace

void opensq(const int& unit, padded_view name, const int& mode, int& error) {
  resolved_name r = resolve_name(name);
  const int m = absolute(mode);
  if (m < 1 || m > 3) fatal_error1("opensq(" + r.shown + ")", "mode=%", m);

  const io_open_spec old_or_new{OPEN_UNKNOWN, ACCESS_SEQUENTIAL, FORM_FORMATTED, 0};
  const io_open_spec fresh{OPEN_NEW, ACCESS_SEQUENTIAL, FORM_FORMATTED, 0};
  int err = OPENSQ_OK;
  bool opened = false;
  bool exists = false;
  if (r.path.empty()) {
    err = m == 1 ? OPENSQ_NO_FILE : OPENSQ_OPEN_FAILED;
  } else if (io_inquire_exists(r.path, exists), m == 1 && !exists) {
    err = OPENSQ_NO_FILE;
  } else if (io_open(unit, r.path, old_or_new, IO_STATUS) != IO_OK) {
    err = OPENSQ_OPEN_FAILED;
  } else {
    opened = true;
    if (m == 2 && exists) {
      opened = false;
      if (io_close(unit, true, IO_STATUS) != IO_OK) err = OPENSQ_NOT_DELETED;
      else if (io_open(unit, r.path, fresh, IO_STATUS) != IO_OK) err = OPENSQ_OPEN_FAILED;
      else opened = true;
    }
    if (err == OPENSQ_OK && m == 3) {
      // Read to the end; the backspace after the end of file leaves the unit
      // ready to append. A read that fails before the end would have the
      // next write cut off what follows: refused instead.
      char one = ' ';
      int st;
      do st = io_read_line(unit, padded_field(&one, 1), IO_STATUS);
      while (st == IO_OK);
      if (st != IO_END || io_backspace(unit, IO_STATUS) != IO_OK) err = OPENSQ_NO_END;
    } else if (err == OPENSQ_OK) {
      if (io_rewind(unit, IO_STATUS) != IO_OK) err = OPENSQ_NO_REWIND;
    }
  }
  if (mode < 0 && err != OPENSQ_OK) {
    const int values[2] = {m, err};
    fatal_error("opensq", "Fichier " + r.shown + " iomode= %, err= %", values, 2);
  }
  error = err;
  // A failed open leaves the unit closed, whatever it was open on before.
  bool still_open = opened;
  if (err != OPENSQ_OK && !still_open) io_inquire_opened(unit, still_open);
  if (err != OPENSQ_OK && still_open) io_close(unit, false, IO_STATUS);
}

void openfile(const int& unit, padded_view name, const int& mode, int& error) { opensq(unit, name, mode, error); }

int free_unit() {
  // Far more units than any program opens; the search ends there.
  constexpr int last_unit = 100000;
  for (int u = 3; u <= last_unit; ++u) {
    bool opened = false;
    if (io_inquire_opened(u, opened) != IO_OK) return -1;
    if (!opened) return u;
  }
  return -1;
}

void name_resolves(padded_view name, int& ok) {
  resolved_name r = resolve_name(name);
  ok = r.status == ST_OK && !r.too_long ? 1 : 0;
}

void open_unformatted(const int& unit, padded_view name, const int& mode, int& status) {
  resolved_name r = resolve_name(name);
  if (r.unusable) {
    status = r.too_long ? ST_TOO_BIG : r.status;  // nothing is deleted or opened
    return;
  }
  status = r.status;
  if (mode == 2) {
    int ignored = 0;
    remove_file(r.path, ignored);
    io_open(unit, r.path, {OPEN_NEW, ACCESS_SEQUENTIAL, FORM_UNFORMATTED, 0}, IO_FATAL);
  } else if (status == ST_OK) {
    io_open(unit, r.path, {OPEN_OLD, ACCESS_SEQUENTIAL, FORM_UNFORMATTED, 0}, IO_FATAL);
    io_rewind(unit, IO_FATAL);
  }
}

void version_number(int& version) { version = 960; }

#include "vda/frontend/intread.h"

#include <cstring>
#include <string>

#include "base/forfile.h"
#include "base/import/charfuns.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "base/kvterr.h"
#include "base/linefiles/openc2.h"
#include "base/status.h"
#include "base/wfbdel.h"
#include "records/infostore.h"
#include "records/zone.h"

namespace {

constexpr const char* TRIGGER_FILE = "$TMP/int.tmp";
constexpr const char* PARAMETER_FILE = "$TMP/intread.tmp";

// A request text as the zone store hands it back: the longest text an SU
// record holds (239 characters) fits, so no word is ever cut.
constexpr int REQUEST_TEXT = 256;
constexpr int REQUEST_WORDS = 10;
// Words of a request: 1 type, 2 output file, 5 interface code, 7 input
// file, 8 state (from 0 here).
constexpr int WORD_TYPE = 0;
constexpr int WORD_OUTPUT = 1;
constexpr int WORD_CODE = 4;
constexpr int WORD_INPUT = 6;
constexpr int WORD_STATE = 7;
constexpr int REQUEST_MIN_WORDS = 8;

// What intread_init found, kept for the process: whether the trigger was
// there, and the request it took (record number and text as read), so that
// intread_done rewrites exactly that request.
struct intread_state {
  bool looked = false;   // the trigger was looked for
  bool trigger = false;  // and found
  int taken = 0;         // record number of the request taken, 0 for none
  char text[REQUEST_TEXT];
};
intread_state state;

// The words of a request text, each in a field of REQUEST_TEXT characters.
struct request_words {
  char words[REQUEST_WORDS][REQUEST_TEXT];
  padded_field fields[REQUEST_WORDS];
  int count = 0;

  explicit request_words(const char* text) {
    for (int k = 0; k < REQUEST_WORDS; ++k) fields[k] = padded_field(words[k], REQUEST_TEXT);
    split_words(padded_view(text, REQUEST_TEXT), REQUEST_WORDS, fields, count);
  }
  // The word without its trailing blanks.
  std::string_view trimmed(int k) const { return std::string_view(words[k], static_cast<std::size_t>(lentrim(fields[k]))); }
  // Reads the word as an integer with "(BN,I10)" (its first 10 characters,
  // blanks ignored); false when it is not a number.
  bool number(int k, int& value) const {
    static const io_format i10("(BN,I10)");
    int v = 0;
    if (io_read_internal(fields[k], i10, {v}, IO_STATUS) != IO_OK) return false;
    value = v;
    return true;
  }
};

void write_line(int handle, std::string_view key, std::string_view value) {
  std::string line(key);
  line.append(value);
  int status = 0;
  linefile_write_n(handle, line, status);
}

// The word equals the key, the shorter of the two extended with blanks.
bool same_word(padded_view word, padded_view key) {
  const int n = word.length > key.length ? word.length : key.length;
  for (int i = 0; i < n; ++i) {
    const char a = i < word.length ? word.text[i] : ' ';
    const char b = i < key.length ? key.text[i] : ' ';
    if (a != b) return false;
  }
  return true;
}

void warn(const std::string& text) { warning_hook(text.c_str()); }

}  // namespace

void intread_init(const int& code, int& request) {
  int status = 0;
  if (!state.looked) {
    state.looked = true;
    int ok = 0;
    name_resolves(TRIGGER_FILE, ok);
    state.trigger = ok == 1;
    if (state.trigger) remove_file(TRIGGER_FILE, status);
  }
  if (!state.trigger) {
    remove_file(PARAMETER_FILE, status);
    request = 0;
    return;
  }

  char text[REQUEST_TEXT];
  for (;;) {
    zone_read_SU_n(request, padded_field(text));
    if (request <= 0) return;
    const request_words w(text);
    if (w.count < REQUEST_MIN_WORDS) continue;
    int value = 0;
    if (!w.number(WORD_CODE, value) || value != code) continue;
    if (!w.number(WORD_STATE, value) || value != REQUEST_PENDING) continue;
    break;
  }
  state.taken = request;
  std::memcpy(state.text, text, REQUEST_TEXT);

  const request_words w(text);
  int type = 0;
  const bool surfaces = w.number(WORD_TYPE, type) && (type == 1 || type == 3);

  char name[200];
  resolve_file_n(PARAMETER_FILE, padded_field(name), status);
  if (status == 0) remove_file(padded_view(name, 200), status);
  int handle = -1;
  linefile_open_n(handle, padded_view(name, 200), 2, status);
  if (status != 0) return;
  write_line(handle, "SURFIN  ", w.trimmed(WORD_INPUT));
  write_line(handle, "SURFOUT ", w.trimmed(WORD_OUTPUT));
  write_line(handle, surfaces ? "TYPE S" : "TYPE C", "");
  write_line(handle, "SELECT", "");
  linefile_close_n(handle, status);
}

std::string intread_zone_file() { return store_directory() + "/zone.inf"; }

void intread_get(padded_view key, padded_field value, int& status) {
  padded_blank(value);
  status = 0;
  char name[200];
  resolve_file_n(PARAMETER_FILE, padded_field(name), status);
  if (status != 0) return;
  int handle = -1;
  linefile_open_n(handle, padded_view(name, 200), 1, status);
  if (status != 0) return;

  const int key_length = lentrim(key);
  const std::string_view key_text(key.text, static_cast<std::size_t>(key_length));
  char words[2][160];
  padded_field fields[2] = {padded_field(words[0]), padded_field(words[1])};
  bool found = false;
  int read_status = 0;
  for (;;) {
    linefile_read_n(handle, value, read_status);
    if (read_status != 0) break;
    int count = 0;
    split_words(value, 2, fields, count);
    if (!same_word(fields[0], key)) continue;
    // The value: the rest of the line after the key and one separating
    // character, left-adjusted.
    const std::size_t at = value.view().find(key_text);
    const int end = (at == std::string_view::npos ? 0 : static_cast<int>(at)) + key_length + 1;
    std::memset(value.text, ' ', end < value.length ? end : value.length);
    left_adjust(value);
    found = true;
    break;
  }
  if (!found) padded_blank(value);
  linefile_close_n(handle, status);
}

void intread_done(int& request, const int& new_state) {
  static const io_format i1("(i1)");
  const int wanted = request;
  if (state.taken <= 0 || wanted != state.taken) {
    warn("intread_done: request " + std::to_string(wanted) +
         " was not taken from the zone; no request is marked done");
    request = ST_NOT_FOUND;
    return;
  }

  // The request itself while it is live: the next live SU record after the
  // one before it.
  char text[REQUEST_TEXT];
  int r = wanted - 1;
  zone_read_SU_n(r, padded_field(text));
  if (r != wanted || std::memcmp(text, state.text, REQUEST_TEXT) != 0) {
    warn("intread_done: the request in record " + std::to_string(wanted) +
         " of the zone is gone or has changed; it is not marked done");
    request = r < 0 ? r : ST_NOT_FOUND;
    return;
  }

  request_words w(text);
  io_write_internal(w.fields[WORD_STATE], i1, {new_state});

  std::string rebuilt;
  for (int k = 0; k < w.count; ++k) {
    rebuilt.append(w.trimmed(k));
    rebuilt.push_back(' ');
  }
  const int length = lentrim(rebuilt);
  zone_write_SU_n(r, padded_view(rebuilt.data(), length));
  if (r < 0)
    warn("intread_done: the request in record " + std::to_string(wanted) +
         " cannot be rewritten (status " + std::to_string(r) + "); it is not marked done");
  request = r;
}

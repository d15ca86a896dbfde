/*
 * Takes the first pending request for an interface code from the zone and turns it into the
 * parameter file that intread_get reads. The trigger decides between this and a terminal run, and
 * its result is kept in the shared state because the trigger file is deleted once seen. The
 * request's number and text are saved there too, for intread_done to check later.
 */
#include <cstring>
#include <string>

#include "base/forfile.h"
#include "base/import/charfuns.h"
#include "base/import/fichfuns.h"
#include "base/linefiles/openc2.h"
#include "base/wfbdel.h"
#include "records/zone.h"
#include "vda/frontend/intread.h"
#include "vda/frontend/intread_state.h"

namespace {

constexpr const char* TRIGGER_FILE = "$TMP/int.tmp";
constexpr const char* PARAMETER_FILE = "$TMP/intread.tmp";

void write_line(int handle, std::string_view key, std::string_view value) {
  std::string line(key);
  line.append(value);
  int status = 0;
  linefile_write_n(handle, line, status);
}

}  // namespace

void intread_init(const int& code, int& request) {
  intread_state& s = intread_status();
  int status = 0;
  if (!s.looked) {
    s.looked = true;
    int ok = 0;
    name_resolves(TRIGGER_FILE, ok);
    s.trigger = ok == 1;
    if (s.trigger) remove_file(TRIGGER_FILE, status);
  }
  if (!s.trigger) {
    // A file left from an earlier run would otherwise answer the questions meant for the terminal.
    remove_file(PARAMETER_FILE, status);
    request = 0;
    return;
  }

  char text[REQUEST_TEXT];
  char words[REQUEST_WORDS][REQUEST_TEXT];
  padded_field fields[REQUEST_WORDS];
  for (int k = 0; k < REQUEST_WORDS; ++k) fields[k] = padded_field(words[k], REQUEST_TEXT);
  int count = 0;
  for (;;) {
    // request is both the starting point and the result, so each continue moves on to the next SU
    // record.
    zone_read_SU_n(request, padded_field(text));
    if (request <= 0) return;
    split_words(padded_view(text, REQUEST_TEXT), REQUEST_WORDS, fields, count);
    // Words 5 and 8 are read below, so shorter texts are passed over first.
    if (count < 8) continue;
    int value = 0;
    if (!request_word_int(words[4], REQUEST_TEXT, value) || value != code) continue;
    if (!request_word_int(words[7], REQUEST_TEXT, value) || value != REQUEST_PENDING) continue;
    break;
  }
  s.taken = request;
  std::memcpy(s.text, text, REQUEST_TEXT);

  int type = 0;
  // A type word that is not a number counts as curves.
  const bool surfaces = request_word_int(words[0], REQUEST_TEXT, type) && (type == 1 || type == 3);
  const auto word = [&](int k) {
    return std::string_view(words[k], static_cast<std::size_t>(lentrim(padded_view(words[k], REQUEST_TEXT))));
  };

  char name[200];
  resolve_file_n(PARAMETER_FILE, padded_field(name), status);
  if (status == 0) remove_file(padded_view(name, 200), status);
  int handle = -1;
  linefile_open_n(handle, padded_view(name, 200), 2, status);
  if (status != 0) return;
  // Both keys are padded to eight characters, so the values start in the same column.
  write_line(handle, "SURFIN  ", word(6));
  write_line(handle, "SURFOUT ", word(1));
  write_line(handle, surfaces ? "TYPE S" : "TYPE C", "");
  write_line(handle, "SELECT", "");
  linefile_close_n(handle, status);
}

/*
 * Looks up one key in the parameter file that intread_init writes, reading line by line until the
 * first word matches. The caller's value field doubles as the line buffer, so it must be long
 * enough for a whole line, not just for the answer.
 */
#include <cstring>

#include "base/forfile.h"
#include "base/import/charfuns.h"
#include "base/linefiles/openc2.h"
#include "vda/frontend/intread.h"

namespace {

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

}  // namespace

void intread_get(padded_view key, padded_field value, int& status) {
  padded_blank(value);
  status = 0;
  char name[200];
  resolve_file_n("$TMP/intread.tmp", padded_field(name), status);
  if (status != 0) return;
  int handle = -1;
  linefile_open_n(handle, padded_view(name, 200), 1, status);
  if (status != 0) return;

  const int key_length = lentrim(key);
  // Trimmed, so that a key padded with blanks is still found in the line.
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
    // For "SURFIN  a.vda" and key "SURFIN", at is 0 and end is 7: seven characters are blanked and
    // left_adjust removes the second separating blank too.
    const int end = (at == std::string_view::npos ? 0 : static_cast<int>(at)) + key_length + 1;
    std::memset(value.text, ' ', end < value.length ? end : value.length);
    left_adjust(value);
    found = true;
    break;
  }
  // Without a match, value may still hold the last line read.
  if (!found) padded_blank(value);
  linefile_close_n(handle, status);
}

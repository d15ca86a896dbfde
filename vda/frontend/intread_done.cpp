/*
 * Marks the request taken by intread_init with a new state by rewriting its whole text in the
 * zone. The number must match the shared state, and the record is read again and compared with the
 * saved text before anything is written, so a record reused in the meantime is left alone.
 */
#include <cstring>
#include <string>

#include "base/import/charfuns.h"
#include "base/import/recio.h"
#include "base/kvterr.h"
#include "base/status.h"
#include "records/zone.h"
#include "vda/frontend/intread.h"
#include "vda/frontend/intread_state.h"

namespace {

void warn(const std::string& text) { warning_hook(text.c_str()); }

}  // namespace

void intread_done(int& request, const int& state) {
  static const io_format i1("(i1)");
  intread_state& s = intread_status();
  const int wanted = request;
  if (s.taken <= 0 || wanted != s.taken) {
    warn("intread_done: request " + std::to_string(wanted) +
         " was not taken from the zone; no request is marked done");
    request = ST_NOT_FOUND;
    return;
  }

  // The request itself while it is live: the next live SU record after the
  // one before it.
  char text[REQUEST_TEXT];
  // For request 7 the search starts from 6; an answer other than 7 means that record 7 is no
  // longer live.
  int r = wanted - 1;
  zone_read_SU_n(r, padded_field(text));
  if (r != wanted || std::memcmp(text, s.text, REQUEST_TEXT) != 0) {
    warn("intread_done: the request in record " + std::to_string(wanted) +
         " of the zone is gone or has changed; it is not marked done");
    request = r < 0 ? r : ST_NOT_FOUND;
    return;
  }

  char words[REQUEST_WORDS][REQUEST_TEXT];
  padded_field fields[REQUEST_WORDS];
  for (int k = 0; k < REQUEST_WORDS; ++k) fields[k] = padded_field(words[k], REQUEST_TEXT);
  int count = 0;
  split_words(padded_view(text, REQUEST_TEXT), REQUEST_WORDS, fields, count);
  // Word 8 exists: intread_init takes no request with fewer words, and the text was just found
  // unchanged.
  io_write_internal(fields[7], i1, {state});

  std::string rebuilt;
  for (int k = 0; k < count; ++k) {
    rebuilt.append(words[k], static_cast<std::size_t>(lentrim(fields[k])));
    rebuilt.push_back(' ');
  }
  // Drops the blank added after the last word.
  const int length = lentrim(rebuilt);
  zone_write_SU_n(r, padded_view(rebuilt.data(), length));
  if (r < 0)
    warn("intread_done: the request in record " + std::to_string(wanted) +
         " cannot be rewritten (status " + std::to_string(r) + "); it is not marked done");
  request = r;
}

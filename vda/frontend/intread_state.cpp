/*
 * Holds the single state shared by intread_init and intread_done, and reads numeric request words.
 */
#include "vda/frontend/intread_state.h"

#include "base/import/recio.h"

intread_state& intread_status() {
  static intread_state s;
  return s;
}

bool request_word_int(const char* word, int length, int& value) {
  static const io_format i10("(BN,I10)");
  // Read into v first, so a failure leaves value unchanged.
  int v = 0;
  if (io_read_internal(padded_view(word, length), i10, {v}, IO_STATUS) != IO_OK) return false;
  value = v;
  return true;
}

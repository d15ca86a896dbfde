// What intread_init found, kept for the process: whether the trigger was
// there, and the request it took (record number and text as read), so that
// intread_done rewrites exactly that request.
#pragma once

// A request text as the zone store hands it back: the longest text an SU
// record holds (239 characters) fits, so no word is ever cut.
inline constexpr int REQUEST_TEXT = 256;
inline constexpr int REQUEST_WORDS = 10;

struct intread_state {
  bool looked = false;   // the trigger was looked for
  bool trigger = false;  // and found
  int taken = 0;         // record number of the request taken, 0 for none
  char text[REQUEST_TEXT];
};

intread_state& intread_status();

// Reads the word as an integer with "(BN,I10)" (its first 10 characters,
// blanks ignored); false when it is not a number.
bool request_word_int(const char* word, int length, int& value);

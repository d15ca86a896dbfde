// Keyword tables: ordered tables of words and their codes, ended by an
// entry without a word whose code stands for every other word.
#pragma once

#include <cstdint>
#include <cstring>

struct keyword_entry {
  int16_t code;
  const char* name;  // null in the table's last entry
};

// The code of the first entry whose name equals word byte for byte (case
// counts, no trimming); the last entry's code when none does, also for a
// null word. A null table gives 0.
inline int keyword_lookup(const keyword_entry* table, const char* word) {
  if (!table) return 0;
  const keyword_entry* e = table;
  if (word)
    while (e->name && std::strcmp(e->name, word) != 0) ++e;
  else
    while (e->name) ++e;
  return e->code;
}

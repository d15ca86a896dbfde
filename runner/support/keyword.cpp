/*
 * Searches a table linearly for a word, falling back on the code of its terminating entry.
 */
#include "runner/support/keyword.h"

#include <cstring>

int keyword_lookup(const keyword_entry* table, const char* word) {
  if (!table) return 0;
  const keyword_entry* e = table;
  if (word)
    while (e->name && std::strcmp(e->name, word) != 0) ++e;
  else
    while (e->name) ++e;
  return e->code;
}

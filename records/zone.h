// The zone information store: zone.inf in the zone directory, a typed
// sequential record file of short named values (texts, integers, reals,
// integer pairs), guarded between processes by the lock file zone.lck.
//
// Every accessor takes a record-number argument r by reference: 0 from the
// first record (reads) or append (writes); n > 0 after record n (reads) or
// record n itself (writes, deletes); -(m + 1) for writes: reuse a deleted
// record after m. On return the record read or written, or a negative
// status code.
//
// Memory mode loads the whole file into a copy under a hold; the accessors
// then work on the copy, and turning memory mode off writes the changes
// back in one pass.
#pragma once

#include "base/padded.h"

// Holds: the file and the lock stay with the process from begin to end.
int zone_begin(int& status);
void zone_begin_n(int& status);
void zone_end(int& status);
void zone_end_n(int& status);
// Ends a hold in force and removes the lock while it is still this
// process's. Also run at exit.
void zone_cleanup();

// Texts.
#define ZONE_TEXT_KIND(K)                              \
  void zone_read_##K(int& r, char* buffer, int size);  \
  void zone_read_##K##_n(int& r, padded_field field);  \
  void zone_write_##K##_n(int& r, padded_view field);  \
  void zone_write_##K(int& r, const char* text);       \
  void zone_delete_##K(int& r);
ZONE_TEXT_KIND(PJ)
ZONE_TEXT_KIND(PG)
ZONE_TEXT_KIND(CM)
ZONE_TEXT_KIND(SU)
ZONE_TEXT_KIND(GE)
#undef ZONE_TEXT_KIND

// Numbers.
#define ZONE_INT_KIND(K)                       \
  void zone_read_##K(int& r, int& v);          \
  void zone_write_##K(int& r, const int& v);   \
  void zone_delete_##K(int& r);
ZONE_INT_KIND(CN)
ZONE_INT_KIND(TB)
ZONE_INT_KIND(DS)
ZONE_INT_KIND(CH)
#undef ZONE_INT_KIND
void zone_read_EC(int& r, float& v);
void zone_write_EC(int& r, const float& v);
void zone_delete_EC(int& r);
#define ZONE_PAIR_KIND(K)                                           \
  void zone_read_##K(int& r, int& first, int& second);              \
  void zone_write_##K(int& r, const int& first, const int& second); \
  void zone_delete_##K(int& r);
ZONE_PAIR_KIND(CB)
ZONE_PAIR_KIND(RE)
#undef ZONE_PAIR_KIND

// Access by id: 101 to 113 name kinds 1 to 13; any other id >= 0 the
// numbered text records of kind 13 with the code of id modulo 100; -1 the
// whole zone (delete only).
int zone_read_id(int& r, const int& id, char* buffer, int size);
void zone_read_id_n(int& r, const int& id, padded_field field);
void zone_write_id_n(int& r, const int& id, const char* value, int length);
void zone_write_id(int& r, const int& id, const char* text);
void zone_delete_id(int& r, const int& id);
void zone_find_id(int& r, const int& id);
void zone_value_size(int& r, int& size);
void zone_find_free(const int& id, int& need, int& r, const int& claim);

// The copy in memory. Values by id: 4 bytes for integers and reals, 8 for
// pairs, in host order; texts as characters.
void zone_memory_on(int& status);
void zone_memory_off(int& status);
void zone_memory_write_back(int& status);
void zone_memory_free(int& status);
void zone_memory_load(int& status);
int zone_memory_read(int& r, const int& id, char* buffer, int size);
void zone_memory_read_n(int& r, const int& id, padded_field field);
void zone_memory_store(int& r, const int& id, const char* value, int length);
void zone_memory_delete(int& r, const int& id);
// Prints the copy on standard output.
void zone_memory_dump();

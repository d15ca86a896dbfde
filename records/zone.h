// The zone information store: zone.inf in the zone directory, a typed
// sequential record file of short named values (texts, integers, reals,
// integer pairs), guarded between processes by the lock file zone.lck.
//
// Every accessor takes a record-number argument r by reference: 0 from the
// first record (reads) or append (writes); n > 0 after record n (reads) or
// record n itself (writes, deletes); -(m + 1) for writes: reuse a deleted
// record after m. On return the record read or written, or a negative
// status code.
#pragma once

#include <string>

#include "base/padded.h"

constexpr int ZONE_KINDS = 14;

struct zone_kind {
  const char* code;    // two characters; kind 13's is the working field
  int id;
  const char* layout;  // item layout of the record
  int value_size;      // 256 for texts, else bytes of the value
};
// The kind table, indexed 0 to 13.
const zone_kind& zone_kind_at(int index);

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

// The zone directory: KVTZONE from the process environment, else ".", one
// trailing separator removed.
std::string zone_directory();

// Internal operations, shared with the in-memory copy.
void zone_build_paths();
int zone_open(int& status);
void zone_close(int& status);
int zone_kind_of_code(const char* code);
int zone_find_next(int kind, int& n, int& status);
void zone_delete_kind(int& r, int kind);
int zone_read_string(int kind, int& r, char* buffer, int size);
void zone_write_string(int kind, int& r, const char* text, int length);
void zone_read_int(int kind, int& r, int& v);
void zone_read_real(int kind, int& r, float& v);
void zone_read_pair(int kind, int& r, int& first, int& second);
void zone_write_int(int kind, int& r, int v);
void zone_write_real(int kind, int& r, float v);
void zone_write_pair(int kind, int& r, int first, int second);
void zone_to_slash(std::string& path);

// Process state of the store.
struct zone_process_state {
  int number = 0;         // record-file number of the open zone file
  int mode = 0;           // 2 or 3, as last opened
  int hold = 0;
  int written = 0;
  int lock_stamp = 0;     // 0: the lock is not held
  int lock_status = 0;
  std::string file_path, lock_path;
  int exit_registered = 0;
  char code13[3] = {'0', '0', '\0'};
  int memory_mode = 0;    // the accessors work on the in-memory copy
  int loaded = 0;         // the copy is valid; lookups by id use it
};
extern zone_process_state zone_state;

// Routes to the in-memory copy, installed by it; null while there is none.
// Used while memory mode is on (reads, writes, deletes) or the copy is
// loaded (lookups by id).
struct zone_memory_routes {
  int (*read)(int& r, int id, char* buffer, int size);
  void (*store)(int& r, int id, const char* value, int length);
  void (*remove)(int& r, int id);
  void (*find)(int& r, int id);
  void (*value_size)(int& r, int& size);
  void (*find_free)(int id, int& need, int& r, int claim);
};
extern const zone_memory_routes* zone_memory;

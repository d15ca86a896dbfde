// The zone store: its kind table, its paths and its accessors on the store
// engine.
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "records/zone_internal.h"

store_state zone_state;

namespace {
// Indexed from 0: code, id, layout, value size (256: texts), value type.
const store_kind kinds[ZONE_KINDS] = {
    {"??", 100, "", 0, SV_NONE},
    {"PJ", 101, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"PG", 102, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"CM", 103, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"SU", 104, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"CN", 105, STORE_INT_LAYOUT, 4, SV_INT},
    {"EC", 106, STORE_REAL_LAYOUT, 4, SV_REAL},
    {"TB", 107, STORE_INT_LAYOUT, 4, SV_INT},
    {"GE", 108, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"CB", 109, STORE_PAIR_LAYOUT, 8, SV_PAIR},
    {"RE", 110, STORE_PAIR_LAYOUT, 8, SV_PAIR},
    {"DS", 111, STORE_INT_LAYOUT, 4, SV_INT},
    {"CH", 112, STORE_INT_LAYOUT, 4, SV_INT},
    {zone_state.code_field, 0, STORE_TEXT_LAYOUT, 256, SV_TEXT},
};

// The paths are cut after 128 characters and at their first blank; a path
// that the cut would change names another file, so it is refused instead.
int paths(int, std::string& file, std::string& lock) {
  std::string dir = store_directory();
  file = dir + "/zone.inf";
  lock = dir + "/zone.lck";
  if (file.size() > 128 || file.find(' ') != std::string::npos) return ST_NO_SUCH_FILE;
  store_to_slash(file);
  store_to_slash(lock);
  return 0;
}

void dump_header(int, int count) { std::printf("\nzone.inf : %d records\n\n", count); }

void at_exit() { zone_cleanup(); }

template <typename T>
void read_value(int kind, int& r, T* values, int n) {
  unsigned char v[8];
  std::memcpy(v, values, sizeof(T) * static_cast<std::size_t>(n));
  store_read_number(zone_store, ZONE_TARGET, kind, r, v);
  if (r >= 0) std::memcpy(values, v, sizeof(T) * static_cast<std::size_t>(n));
}

template <typename T>
void write_value(int kind, int& r, const T* values, int n) {
  unsigned char v[8];
  std::memcpy(v, values, sizeof(T) * static_cast<std::size_t>(n));
  store_write_number(zone_store, ZONE_TARGET, kind, r, v);
}
}  // namespace

store_desc zone_store = {
    .kinds = kinds,
    .numbered = 13,
    .lock_slots = 1,
    // Per-kind reads use the copy in memory mode only.
    .reads_use_loaded_copy = false,
    // One file: the copy never moves.
    .switches_copy = false,
    .negative_memory_start_reads_first = true,
    // A text too long for the reader is reported on standard output.
    .reports_too_long = true,
    // Freeing is refused only with neither a copy nor memory mode.
    .free_needs_loaded_copy = false,
    // By-id number reads need a buffer of the value's size.
    .numeric_buffer_above_value = false,
    .refused_id = 0,
    // The lock file is removed at clean-up while still held.
    .releases_lock_at_cleanup = true,
    // Deleting the whole zone puts its status, 0 too, in r.
    .removal_reports_success = true,
    .build_paths = paths,
    .dump_header = dump_header,
    .at_exit = at_exit,
    .state = zone_state,
};

int zone_build_paths() { return store_paths(zone_store, ZONE_TARGET); }
const std::string& zone_lock_path() { return store_lock_path(zone_store, ZONE_TARGET); }
void zone_forget_state() { store_forget(zone_store); }

int zone_begin(int& status) { return store_begin(zone_store, ZONE_TARGET, status); }
void zone_begin_n(int& status) { zone_begin(status); }
void zone_end(int& status) { store_end(zone_store, status); }
void zone_end_n(int& status) { zone_end(status); }
void zone_cleanup() { store_cleanup(zone_store); }

int zone_read_string(int kind, int& r, char* buffer, int size) {
  return store_read_text(zone_store, ZONE_TARGET, kind, r, buffer, size, false);
}
int zone_read_string_n(int kind, int& r, char* field, int length) {
  return store_read_text(zone_store, ZONE_TARGET, kind, r, field, length, true);
}
void zone_write_string(int kind, int& r, const char* text, int length) {
  store_write_text(zone_store, ZONE_TARGET, kind, r, text, length);
}
void zone_read_int(int kind, int& r, int& v) { read_value(kind, r, &v, 1); }
void zone_read_real(int kind, int& r, float& v) { read_value(kind, r, &v, 1); }
void zone_read_pair(int kind, int& r, int& first, int& second) {
  int v[2] = {first, second};
  read_value(kind, r, v, 2);
  first = v[0];
  second = v[1];
}
void zone_write_int(int kind, int& r, int v) { write_value(kind, r, &v, 1); }
void zone_write_real(int kind, int& r, float v) { write_value(kind, r, &v, 1); }
void zone_write_pair(int kind, int& r, int first, int second) {
  int v[2] = {first, second};
  write_value(kind, r, v, 2);
}
void zone_delete_kind(int& r, int kind) { store_delete_kind(zone_store, ZONE_TARGET, r, kind); }

int zone_read_id(int& r, const int& id, char* buffer, int size) {
  return store_read_id(zone_store, ZONE_TARGET, r, id, buffer, size);
}
void zone_read_id_n(int& r, const int& id, padded_field field) {
  store_blank_after(field, zone_read_id(r, id, field.text, field.length));
}
void zone_write_id_n(int& r, const int& id, const char* value, int length) {
  store_write_id(zone_store, ZONE_TARGET, r, id, value, length);
}
void zone_write_id(int& r, const int& id, const char* text) {
  zone_write_id_n(r, id, text, static_cast<int>(std::strlen(text)));
}
void zone_delete_id(int& r, const int& id) { store_delete_id(zone_store, ZONE_TARGET, r, id); }
void zone_find_id(int& r, const int& id) { store_find_id(zone_store, ZONE_TARGET, r, id); }
void zone_value_size(int& r, int& size) { store_value_size(zone_store, ZONE_TARGET, r, size); }
void zone_find_free(const int& id, int& need, int& r, const int& claim) {
  store_find_free(zone_store, ZONE_TARGET, id, need, r, claim);
}

void zone_memory_on(int& status) { store_memory_on(zone_store, ZONE_TARGET, status); }
void zone_memory_off(int& status) { store_memory_off(zone_store, status); }
void zone_memory_write_back(int& status) { store_memory_write_back(zone_store, status); }
void zone_memory_free(int& status) { store_memory_free(zone_store, status); }
void zone_memory_load(int& status) { store_memory_load(zone_store, ZONE_TARGET, status); }
int zone_memory_read(int& r, const int& id, char* buffer, int size) {
  return store_memory_read(zone_store, r, id, buffer, size);
}
void zone_memory_read_n(int& r, const int& id, padded_field field) {
  store_blank_after(field, zone_memory_read(r, id, field.text, field.length));
}
void zone_memory_store(int& r, const int& id, const char* value, int length) {
  store_memory_store(zone_store, ZONE_TARGET, r, id, value, length);
}
void zone_memory_delete(int& r, const int& id) { store_memory_delete(zone_store, ZONE_TARGET, r, id); }
void zone_memory_dump() { store_memory_dump(zone_store); }

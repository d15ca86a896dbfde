// The tool store: its kind table, its paths, the directory setting it
// shares with the zone store, and its accessors on the store engine. Every
// operation on a tool refuses a number outside 1 to 998 before anything is
// touched.
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "platform/env.h"
#include "records/journal_internal.h"

store_state outil_state;

namespace {
// Indexed from 0: code, id, layout, value size (256: texts), value type.
const store_kind kinds[OUTIL_KINDS] = {
    {"??", 100, "", 0, SV_NONE},
    {"PP", 101, STORE_POINT_LAYOUT, 20, SV_POINT},
    {"IP", 102, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"ER", 103, STORE_TEXT_LAYOUT, 256, SV_TEXT},
    {"CO", 104, STORE_PAIR_LAYOUT, 8, SV_PAIR},
    {"CS", 105, STORE_PAIR_LAYOUT, 8, SV_PAIR},
    {"CR", 106, STORE_PAIR_LAYOUT, 8, SV_PAIR},
    {outil_state.code_field, 0, STORE_TEXT_LAYOUT, 256, SV_TEXT},
};

// The directory of both stores.
struct directory_setting {
  int set = 0;
  std::string text;   // up to 129 characters
  std::string shown;  // what outil_get_dir handed back last
};
directory_setting outil_directory;

void drop_trailing_separator(std::string& d) {
  if (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
}

std::string zone_variable_or_dot() {
  const char* z = plat_getenv("KVTZONE");
  return z ? z : ".";
}

// Not cut: a blank stays in the path; one too long for the record-file
// open is refused by the engine.
int paths(int N, std::string& file, std::string& lock) {
  std::string base = store_directory() + "/outil" + std::to_string(N);
  file = base + ".inf";
  lock = base + ".lck";
  store_to_slash(file);
  store_to_slash(lock);
  return 0;
}

void dump_header(int owner, int count) { std::printf("\noutil%d.inf : %d records\n\n", owner, count); }

void at_exit() { outil_cleanup(); }

// Refuses a tool number outside the store's range with -32 in out.
bool refused(int N, int& out) {
  if (N >= 1 && N <= OUTIL_LAST_TOOL) return false;
  out = ST_TOO_BIG;
  return true;
}

// Makes the copy tool N's before a memory store or delete: memory mode on
// another tool's copy, or none, is turned off and on again for N.
bool copy_of(int N, int& r) {
  store_copy& c = outil_state.copy;
  if ((c.memory ? c.memory : c.loaded) == N) return true;
  int st = store_memory_move(outil_store, N);
  if (st == 0) return true;
  r = st;
  return false;
}

void read_pair(const int& N, int kind, int& r, int& first, int& second) {
  if (refused(N, r)) return;
  unsigned char v[8];
  store_read_number(outil_store, N, kind, r, v);
  if (r < 0) return;
  std::memcpy(&first, v, 4);
  std::memcpy(&second, v + 4, 4);
}

void write_pair(const int& N, int kind, int& r, int first, int second) {
  if (refused(N, r)) return;
  unsigned char v[8];
  std::memcpy(v, &first, 4);
  std::memcpy(v + 4, &second, 4);
  store_write_number(outil_store, N, kind, r, v);
}

void delete_kind(const int& N, int& r, int kind) {
  if (refused(N, r)) return;
  store_delete_kind(outil_store, N, r, kind);
}

void read_text(const int& N, int kind, int& r, char* buffer, int size) {
  if (refused(N, r)) return;
  store_read_text(outil_store, N, kind, r, buffer, size, false);
}

void read_text_n(const int& N, int kind, int& r, padded_field field) {
  if (refused(N, r)) return;
  store_blank_after(field, store_read_text(outil_store, N, kind, r, field.text, field.length, true));
}

void write_text(const int& N, int kind, int& r, const char* text, int length) {
  if (refused(N, r)) return;
  store_write_text(outil_store, N, kind, r, text, length);
}
}  // namespace

store_desc outil_store = {
    .kinds = kinds,
    .numbered = 7,
    // A lock per tool number 0 to 998.
    .lock_slots = OUTIL_LAST_TOOL + 1,
    // Reads use a loaded copy, memory mode or not.
    .reads_use_loaded_copy = true,
    // A call for another tool moves the copy there.
    .switches_copy = true,
    // A copy read refuses a negative start.
    .negative_memory_start_reads_first = false,
    // A text too long for the reader prints nothing.
    .reports_too_long = false,
    // Freeing is refused only without a copy.
    .free_needs_loaded_copy = true,
    // By-id number reads need a buffer larger than the value.
    .numeric_buffer_above_value = true,
    // Refused by read, write and delete by id.
    .refused_id = 107,
    // Clean-up removes no lock file.
    .releases_lock_at_cleanup = false,
    // Deleting the whole file leaves r alone unless it failed.
    .removal_reports_success = false,
    .build_paths = paths,
    .dump_header = dump_header,
    .at_exit = at_exit,
    .state = outil_state,
};

std::string store_directory() {
  if (outil_directory.set) return outil_directory.text;
  std::string d = zone_variable_or_dot();
  drop_trailing_separator(d);
  return d;
}

void outil_set_dir(const char* text) {
  std::string t = text ? text : "";
  if (t.size() > 129) t.resize(129);
  drop_trailing_separator(t);
  outil_directory.text = t;
  outil_directory.set = 1;
}

void outil_reset_dir() {
  outil_directory.set = 0;
  outil_directory.text = zone_variable_or_dot();
  drop_trailing_separator(outil_directory.text);
}

const char* outil_get_dir() {
  outil_directory.shown = outil_directory.set ? outil_directory.text : zone_variable_or_dot();
  return outil_directory.shown.c_str();
}

void outil_forget_state() { store_forget(outil_store); }

int outil_begin(const int& N, int& status) {
  if (refused(N, status)) return 0;
  return store_begin(outil_store, N, status);
}
void outil_begin_n(const int& N, int& status) { outil_begin(N, status); }
void outil_end(int& status) { store_end(outil_store, status); }
void outil_end_n(int& status) { outil_end(status); }
void outil_cleanup() { store_cleanup(outil_store); }

void outil_read_PP(const int& N, int& r, float& X, float& Y, float& Zmax, float& Zmin, int& type) {
  if (refused(N, r)) return;
  unsigned char v[20];
  store_read_number(outil_store, N, 1, r, v);
  if (r < 0) return;
  std::memcpy(&X, v, 4);
  std::memcpy(&Y, v + 4, 4);
  std::memcpy(&Zmax, v + 8, 4);
  std::memcpy(&Zmin, v + 12, 4);
  std::memcpy(&type, v + 16, 4);
}
void outil_write_PP(const int& N, int& r, const float& X, const float& Y, const float& Zmax, const float& Zmin,
                    const int& type) {
  if (refused(N, r)) return;
  unsigned char v[20];
  std::memcpy(v, &X, 4);
  std::memcpy(v + 4, &Y, 4);
  std::memcpy(v + 8, &Zmax, 4);
  std::memcpy(v + 12, &Zmin, 4);
  std::memcpy(v + 16, &type, 4);
  store_write_number(outil_store, N, 1, r, v);
}
void outil_delete_PP(const int& N, int& r) { delete_kind(N, r, 1); }

#define OUTIL_TEXT_KIND(K, I)                                                                                  \
  void outil_read_##K(const int& N, int& r, char* buffer, int size) { read_text(N, I, r, buffer, size); }      \
  void outil_read_##K##_n(const int& N, int& r, padded_field field) { read_text_n(N, I, r, field); }           \
  void outil_write_##K(const int& N, int& r, const char* text) {                                               \
    write_text(N, I, r, text, static_cast<int>(std::strlen(text)));                                            \
  }                                                                                                            \
  void outil_write_##K##_n(const int& N, int& r, padded_view field) { write_text(N, I, r, field.text, field.length); } \
  void outil_delete_##K(const int& N, int& r) { delete_kind(N, r, I); }
OUTIL_TEXT_KIND(IP, 2)
OUTIL_TEXT_KIND(ER, 3)

#define OUTIL_PAIR_KIND(K, I)                                                                                    \
  void outil_read_##K(const int& N, int& r, int& first, int& second) { read_pair(N, I, r, first, second); }      \
  void outil_write_##K(const int& N, int& r, const int& first, const int& second) { write_pair(N, I, r, first, second); } \
  void outil_delete_##K(const int& N, int& r) { delete_kind(N, r, I); }
OUTIL_PAIR_KIND(CO, 4)
OUTIL_PAIR_KIND(CS, 5)
OUTIL_PAIR_KIND(CR, 6)

int outil_read_id(const int& N, int& r, const int& id, char* buffer, int size) {
  if (refused(N, r)) return 0;
  return store_read_id(outil_store, N, r, id, buffer, size);
}
void outil_read_id_n(const int& N, int& r, const int& id, padded_field field) {
  store_blank_after(field, outil_read_id(N, r, id, field.text, field.length));
}
void outil_write_id(const int& N, int& r, const int& id, const char* text) {
  outil_write_id_n(N, r, id, text, static_cast<int>(std::strlen(text)));
}
void outil_write_id_n(const int& N, int& r, const int& id, const char* value, int length) {
  if (refused(N, r)) return;
  store_write_id(outil_store, N, r, id, value, length);
}
void outil_delete_id(const int& N, int& r, const int& id) {
  if (refused(N, r)) return;
  store_delete_id(outil_store, N, r, id);
}
void outil_find_id(const int& N, int& r, const int& id) {
  if (refused(N, r)) return;
  store_find_id(outil_store, N, r, id);
}
void outil_value_size(const int& N, int& r, int& size) {
  if (refused(N, r)) {
    size = r;
    return;
  }
  store_value_size(outil_store, N, r, size);
}
void outil_find_free(const int& N, const int& id, int& need, int& r, const int& claim) {
  if (refused(N, r)) {
    need = 0;
    return;
  }
  store_find_free(outil_store, N, id, need, r, claim);
}

void outil_delete_after(const int& N, int& r) {
  if (refused(N, r)) return;
  store_delete_after(outil_store, N, r);
}
int outil_remove(const int& N) {
  int st = 0;
  if (refused(N, st)) return st;
  return store_remove(outil_store, N);
}

void outil_memory_on(const int& N, int& status) {
  if (refused(N, status)) return;
  store_memory_on(outil_store, N, status);
}
void outil_memory_off(int& status) { store_memory_off(outil_store, status); }
void outil_memory_write_back(int& status) { store_memory_write_back(outil_store, status); }
void outil_memory_free(int& status) { store_memory_free(outil_store, status); }
// Memory mode on another tool is turned off (its changes written back)
// before another tool's copy replaces it.
void outil_memory_load(const int& N, int& status) {
  if (refused(N, status)) return;
  status = 0;
  if (outil_state.copy.memory && outil_state.copy.memory != N) store_memory_off(outil_store, status);
  int st = 0;
  store_memory_load(outil_store, N, st);
  if (st != 0) status = st;
}
int outil_memory_read(int& r, const int& id, char* buffer, int size) {
  return store_memory_read(outil_store, r, id, buffer, size);
}
void outil_memory_read_n(int& r, const int& id, padded_field field) {
  store_blank_after(field, outil_memory_read(r, id, field.text, field.length));
}
void outil_memory_store(const int& N, int& r, const int& id, const char* value, int length) {
  if (refused(N, r) || !copy_of(N, r)) return;
  store_memory_store(outil_store, N, r, id, value, length);
}
void outil_memory_delete(const int& N, int& r, const int& id) {
  if (refused(N, r) || (id != -1 && !copy_of(N, r))) return;
  store_memory_delete(outil_store, N, r, id);
}
void outil_memory_dump() { store_memory_dump(outil_store); }

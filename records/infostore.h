// The store engine behind the zone store (zone.inf) and the tool store
// (outil<N>.inf): a typed sequential record file of short named values,
// each record tagged with a two-letter kind code, guarded by a lock file,
// with holds, access by id and an in-memory copy of the whole file.
//
// A store is a descriptor: its kind table, the points where the two stores
// differ, its path builder and its state. Every operation names a target:
// the tool number for the tool store, 1 for the zone store's one file.
//
// Record body (after the 4-byte record prefix):
//   0   layout text of the kind and a NUL (15 + 1 bytes)
//   16  flag: ' ' live, 'X' deleted, 'x' deleted and claimed by a writer
//   17  kind code, two characters
//   19  the value: numbers in the file's byte order; a text as a length byte
//       and a slot of 80, 160 or 240 bytes padded with bytes of value 1
//
// Values cross the engine's interface as bytes in host order: 4 for an
// integer or a real, 8 for a pair, 20 for a point (X, Y, Zmax, Zmin, type,
// while the file and the copy keep type first); texts as characters.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/padded.h"
#include "records/core/fbcommon.h"

enum store_value { SV_NONE, SV_TEXT, SV_INT, SV_REAL, SV_PAIR, SV_POINT };

struct store_kind {
  const char* code;    // two characters; the numbered kind's is the code field
  int id;
  const char* layout;  // item layout of the record
  int value_size;      // 256 for texts, else bytes of the value
  store_value value;
};

// Item layouts of the records: flag and code (three characters), then the
// value.
constexpr const char* STORE_TEXT_LAYOUT = "001C 002C 001S ";
constexpr const char* STORE_INT_LAYOUT = "001C 002C 001I ";
constexpr const char* STORE_REAL_LAYOUT = "001C 002C 001R ";
constexpr const char* STORE_PAIR_LAYOUT = "001C 002C 002I ";
constexpr const char* STORE_POINT_LAYOUT = "003C 001I 004R ";

// Largest record body the copy loads; store records have at most 260.
constexpr int STORE_MAX_BODY = 335;
// Status of a write back that found a record no longer holding what was
// loaded (another process changed it): the record is left alone.
constexpr int STORE_CONFLICT = -33;

struct store_lock {
  std::string path;  // empty: none kept
  int stamp = 0;     // 0: not held
  int status = 0;
};

// One value of the copy; entry i stands for record i + 1 of the file.
struct memzone_entry {
  int id = -1;           // id of the live value; -1 none
  int size = 0;          // value capacity (slot + 1 for texts, else 4, 8, 20)
  int change = -1;       // -1 unchanged; -2 new with a value; else the id stored or deleted last
  char* data = nullptr;  // the value, owned: numbers in host order, file item
                         // order; a text and a NUL. Present exactly when id != -1.
  int image = -1;        // the record on file it stands for (index into the image), -1 none
};

// A record of the file as loaded or last written by the copy.
struct store_image_record {
  int32_t number = 0;    // record number
  int32_t offset = 0;    // offset of its prefix
  std::size_t at = 0;    // its prefix and body in image_bytes
  int length = 0;        // 4 + body length
};

struct store_copy {
  std::vector<memzone_entry> entries;  // the table; its size is the count
  int memory = 0;   // target whose accessors work on the copy, 0 none
  int loaded = 0;   // target whose copy is valid, 0 none
  int owner = 0;    // target the copy belongs to
  int changed = 0;  // set by every successful store or delete
  int rebuild = 0;  // no live value left, or the whole file deleted
  int wiped = 0;    // the whole file deleted: write back makes it anew
  std::vector<store_image_record> image;
  std::string image_bytes;
};

struct store_state {
  int number = 0;     // record-file number of the open file
  int mode = 0;       // 2 or 3, as last opened
  int held = 0;       // target of the hold, 0 none
  int open = 0;       // target whose file is open, 0 none
  int written = 0;    // set by every write, cleared at each real close
  std::string file_path;
  int exit_registered = 0;
  char code_field[3] = {'0', '0', '\0'};  // the numbered kind's code
  std::vector<store_lock> locks;          // one, or one per target
  store_copy copy;
};

// What a store is. The flags name the points where the tool store differs
// from the zone store.
struct store_desc {
  const store_kind* kinds;
  int numbered;           // index of the numbered-text kind (the last one)
  int lock_slots;         // 1: one lock; else one per target 0 .. lock_slots - 1
  bool reads_use_loaded_copy;      // per-kind reads use a loaded copy, memory mode or not
  bool switches_copy;              // a call for another target moves the copy to it
  bool negative_memory_start_reads_first;
  bool reports_too_long;           // a copy read of a text too long prints a line
  bool free_needs_loaded_copy;     // freeing without a copy is refused even in memory mode
  bool numeric_buffer_above_value; // by-id number reads need a buffer larger than the value
  int refused_id;                  // refused (-31) by read, write and delete by id; 0 none
  bool releases_lock_at_cleanup;
  bool removal_reports_success;    // deleting the whole file puts 0 in r
  // Builds the file and lock paths of a target: 0, or the status refusing them.
  int (*build_paths)(int target, std::string& file, std::string& lock);
  // The first line of the dump.
  void (*dump_header)(int owner, int count);
  void (*at_exit)();
  store_state& state;
};

// The zone directory: the set directory, else KVTZONE from the process
// environment or ".", one trailing separator removed.
std::string store_directory();
// Every '\' of a path becomes '/'.
void store_to_slash(std::string& path);
// Allocation of copy values; tests replace it to make allocations fail.
extern void* (*store_allocate)(std::size_t);

// Paths, files, locks and holds.
int store_paths(store_desc& s, int target);
int store_open(store_desc& s, int target, int& status);
void store_close(store_desc& s, int& status);
int store_begin(store_desc& s, int target, int& status);
void store_end(store_desc& s, int& status);
void store_cleanup(store_desc& s);
store_lock& store_lock_of(store_desc& s, int target);
// Takes the target's lock at its kept path unless it is still this
// process's: 0, or -21 when it can be neither created nor found.
int store_take_lock(store_desc& s, int target);
bool store_lock_held(store_desc& s, int target);
void store_unlock(store_desc& s, int target);
fb_file* store_file(store_desc& s);
// Bytes of the open file at an offset, through its stream; the record
// positioning starts afresh after them. A read is true when all n came; a
// write of one byte gives 0, or -26, also when the lock is no longer this
// process's.
bool store_get_bytes(fb_file* f, int64_t offset, void* into, int n);
int store_put_byte(store_desc& s, fb_file* f, int64_t offset, char byte);
// Forgets the open file and the copy without writing anything (a forked
// child's view of its parent's store), keeping the exit handler.
void store_forget(store_desc& s);

// Kinds.
int store_kind_of_code(const store_desc& s, const char* code);
int store_kind_of_id(store_desc& s, int id);
int store_id_of_kind(const store_desc& s, int kind);

// File form by kind. Number values in the interface's order (above).
int store_find_next(store_desc& s, int kind, int& n, int& status);
int store_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size, bool padded);
// Ends a padded read that delivered n characters into the field: the rest of
// the field, the text's terminator included, becomes blanks.
void store_blank_after(padded_field field, int n);
void store_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length);
void store_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value);
void store_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value);
void store_delete_kind(store_desc& s, int target, int& r, int kind);
void store_delete_after(store_desc& s, int target, int& r);
int store_remove(store_desc& s, int target);

// By id.
int store_read_id(store_desc& s, int target, int& r, int id, char* buffer, int size);
void store_write_id(store_desc& s, int target, int& r, int id, const char* value, int length);
void store_delete_id(store_desc& s, int target, int& r, int id);
void store_find_id(store_desc& s, int target, int& r, int id);
void store_value_size(store_desc& s, int target, int& r, int& size);
void store_find_free(store_desc& s, int target, int id, int& need, int& r, int claim);
// The free-record search in the file, whatever the copy holds.
void store_find_free_in_file(store_desc& s, int target, int id, int& need, int& r, int claim);

// The copy.
void store_memory_on(store_desc& s, int target, int& status);
void store_memory_off(store_desc& s, int& status);
// Moves memory mode to target: memory mode in force is turned off (its
// changes written back), then turned on for target. 0, or the first failure.
int store_memory_move(store_desc& s, int target);
void store_memory_write_back(store_desc& s, int& status);
void store_memory_free(store_desc& s, int& status);
void store_memory_load(store_desc& s, int target, int& status);
int store_memory_read(store_desc& s, int& r, int id, char* buffer, int size);
void store_memory_store(store_desc& s, int target, int& r, int id, const char* value, int length);
void store_memory_delete(store_desc& s, int target, int& r, int id);
void store_memory_dump(store_desc& s);
void store_copy_find(store_desc& s, int& r, int id);
void store_copy_value_size(store_desc& s, int& r, int& size);
void store_copy_find_free(store_desc& s, int id, int& need, int& r);
// Where an accessor's call goes. To the copy when it is loaded (lookups by
// id, and per-kind reads where the store says so) or in memory mode (other
// reads, writes, deletes); a store that moves its copy moves it to the
// target first, and a failure of the move is put in r.
enum store_route { ROUTE_FILE, ROUTE_COPY, ROUTE_FAILED };
store_route store_read_route(store_desc& s, int target, int& r, bool by_id);
store_route store_write_route(store_desc& s, int target, int& r);
// Before a write or delete in file form: drops the target's copy when it
// is loaded outside memory mode, so that no later read returns its value.
void store_file_write_starts(store_desc& s, int target);
// Frees the table and the image; the copy is no longer loaded.
void store_drop_copy(store_desc& s);

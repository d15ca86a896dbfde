// What a store of the store engine is: its descriptor (the kind table,
// the points where the zone store and the tool store differ, the path
// builder, the state) and the state the engine keeps for it: the open file,
// the hold, the locks and the copy in memory. Every part of the engine
// works on these; the engine's operations are in infostore.h.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
// environment or ".", one trailing separator removed. Kept with the
// directory setting, by the tool store.
std::string store_directory();
// Every '\' of a path becomes '/': for the path builders.
inline void store_to_slash(std::string& path) {
  for (char& c : path)
    if (c == '\\') c = '/';
}

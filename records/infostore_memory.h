// The store engine's copy in memory: the whole file loaded into a table of
// entries (entry i stands for record i + 1, deleted records included),
// read, stored and deleted in memory, and written back in one pass under
// the lock through the file form, addressing records by those numbers.
// Memory mode keeps a hold from memory on to memory off. Values cross in
// the interface's order (infostore.h).
#pragma once

#include <cstddef>

#include "records/infostore_desc.h"

// Allocation of copy values; tests replace it to make allocations fail.
extern void* (*store_allocate)(std::size_t);

// Memory mode on the target: a hold, and the copy loaded under it. On
// again while on writes back what is pending before it reloads.
void store_memory_on(store_desc& s, int target, int& status);
// Writes the changes back, ends the hold, frees the copy.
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

// The lookups by id while the copy is loaded.
void store_copy_find(store_desc& s, int& r, int id);
void store_copy_value_size(store_desc& s, int& r, int& size);
void store_copy_find_free(store_desc& s, int id, int& need, int& r);
// Frees the table and the image; the copy is no longer loaded.
void store_drop_copy(store_desc& s);
// Before a write or delete in file form on target: drops the target's copy
// when it is loaded outside memory mode, so that no later read returns its
// value.
void store_copy_file_write(store_desc& s, int target);
// Before a call for target opens the file: memory mode kept on another
// target ends (written back) and a hold begins on target, as an open for
// another target moves a hold. 0, or the failure of that hold.
int store_memory_leave(store_desc& s, int target);

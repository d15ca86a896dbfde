// The store engine behind the zone store (zone.inf) and the tool store
// (outil<N>.inf): a typed sequential record file of short named values,
// each record tagged with a two-letter kind code, guarded by a lock file,
// with holds, access by id and an in-memory copy of the whole file.
//
// A store is a descriptor (infostore_desc.h): its kind table, the points
// where the two stores differ, its path builder and its state. Every
// operation names a target: the tool number for the tool store, 1 for the
// zone store's one file.
//
// This is the engine's front: every accessor comes in here and is routed
// to the file form or to the copy. Behind it stand three rooms, none of
// which calls the front: the records on disk (infostore_file), the copy in
// memory (infostore_memory, whose own operations the stores call as they
// are, through this header) and the holds with their paths and locks
// (infostore_hold). The copy writes back through the records on disk; both
// open and close through the holds.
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
//
// The route. A call goes to the copy while it is loaded (lookups by id,
// and per-kind reads where the store says so) or in memory mode (other
// reads, writes, deletes); a store that moves its copy moves it to the
// target first, and a failure of the move is put in r. Otherwise it goes to
// the file form: a write there first drops a copy loaded outside memory
// mode, and memory mode kept on another target ends before the file opens.
#pragma once

#include <string>

#include "base/padded.h"
#include "records/infostore_desc.h"
#include "records/infostore_memory.h"

// Holds. A hold begun on another target than the one held moves there.
int store_begin(store_desc& s, int target, int& status);
void store_end(store_desc& s, int& status);
void store_cleanup(store_desc& s);
// Builds the target's paths: 0, or the status refusing them.
int store_paths(store_desc& s, int target);
const std::string& store_lock_path(store_desc& s, int target);
// Forgets the open file and the copy without writing anything (a forked
// child's view of its parent's store), keeping the exit handler.
void store_forget(store_desc& s);

// By kind.
int store_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size, bool padded);
// Ends a padded read that delivered n characters into the field: the rest of
// the field, the text's terminator included, becomes blanks.
void store_blank_after(padded_field field, int n);
void store_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length);
void store_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value);
void store_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value);
void store_delete_kind(store_desc& s, int target, int& r, int kind);
// Marks every record after r deleted, in file form (memory mode ends first).
void store_delete_after(store_desc& s, int target, int& r);
// Removes the whole file under its lock (memory mode ends first): 0, or the
// failure of the lock, the close or the removal.
int store_remove(store_desc& s, int target);

// By id.
int store_read_id(store_desc& s, int target, int& r, int id, char* buffer, int size);
void store_write_id(store_desc& s, int target, int& r, int id, const char* value, int length);
void store_delete_id(store_desc& s, int target, int& r, int id);
void store_find_id(store_desc& s, int target, int& r, int id);
void store_value_size(store_desc& s, int target, int& r, int& size);
void store_find_free(store_desc& s, int target, int id, int& need, int& r, int claim);

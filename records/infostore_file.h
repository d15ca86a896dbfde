// The store engine's records on disk: the kinds as the records carry them,
// and the file form of every operation, each opening the store's file
// under its hold (or for the one call), working on its records through the
// record-file layer and the file's stream, and closing it. Numbers cross
// in the interface's order (infostore.h). The callers have checked the
// kind: valid, and of the value type of the operation.
#pragma once

#include "records/infostore_desc.h"

// Kinds.
bool store_kind_valid(const store_desc& s, int kind);
// Refuses a kind outside the table, or of another value type than wanted,
// with -33 in r.
bool store_kind_accepts(const store_desc& s, int kind, int& r, bool text);
// The id the store refuses by id (-31).
bool store_id_refused(const store_desc& s, int id);
// The kind of an id; an id outside the kinds' sets the code field to its
// last two digits and names the numbered kind; -1 for a negative id.
int store_kind_of_id(store_desc& s, int id);
int store_id_of_kind(const store_desc& s, int kind);

// The characters delivered into the buffer (blanked by the caller).
int store_file_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size);
void store_file_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length);
void store_file_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value);
void store_file_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value);
// Writes by id: the refused id, then the kind of the id.
void store_file_write_id(store_desc& s, int target, int& r, int id, const char* value, int length);
void store_file_delete_kind(store_desc& s, int target, int& r, int kind);
// r >= 0.
void store_file_delete_after(store_desc& s, int target, int& r);
// Removes the whole file under its lock: 0, or the failure of the lock, the
// close or the removal.
int store_file_remove(store_desc& s, int target);
// Kinds for the free-record search: ids of the kinds, kind indexes below
// the numbered kind, 0 and 100 for any kind, everything else the numbered
// kind.
void store_file_find_free(store_desc& s, int target, int id, int& need, int& r, int claim);
void store_file_value_size(store_desc& s, int target, int& r, int& size);
// The next live record of the kind after r.
void store_file_find(store_desc& s, int target, int& r, int kind);

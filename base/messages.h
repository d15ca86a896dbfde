// The message base: sectioned texts loaded from message files. Every
// section holds an ordered list of entries, and every entry remembers the
// file and line it came from, or that the program set it.
//
// Loaded fresh from one file, a base keeps every line of every section as an
// entry (numbered messages). Loaded by merging, every line is a KEY = VALUE
// parameter; a later value for a key replaces the earlier one, whose version
// stays reachable: a lone '+' in the new value stands for the value it
// replaces (stored as "+(XXXXXXXX)", the text offset of the older version),
// "++" for one '+'. Message files may hold /if, /else, /endif conditions on
// configuration variables, nested 7 deep.
//
// A base is handed around as its root storage. Everything in it lives in
// dynamic storages (dyn_storage) and is addressed by offsets, never by
// pointers: a storage moves when it grows, so a pointer kept across an
// addition would dangle, while an offset stays valid for the life of the
// base (and is what a "+(XXXXXXXX)" reference records). For the same reason
// the texts returned here are valid only until the base next grows (a value
// resolved from references: until the next get_value).
#pragma once

#include <cstdint>

#include "base/dynamic.h"

// Longest section name kept; longer names are cut.
constexpr int SECTION_NAME_MAX = 31;
// Room record_origin needs in its out buffer; longer provenances are cut.
constexpr int RECORD_ORIGIN_SIZE = 512;

// An empty base, or null.
dyn_storage* new_base();
// Loads the message file path into base: a null base loads it fresh into a
// new base, a given base merges it. A file that does not exist gives base
// back unchanged (null stays null). Syntax errors, a file that exists but
// cannot be opened and no memory go to the fatal hook; everything the load
// owns is released before that hook is called, and should the hook return,
// the result is null for a fresh load and the (partly merged) base for a
// merge. Null also when the path cannot be stored (a given base then stays
// the caller's, as it was).
dyn_storage* load_messages(dyn_storage* base, const char* path);
// Releases the base; 0 (also for null).
int free_base(dyn_storage* base);

// Index of the first section of that name; -1 when none or a null base.
int find_section(dyn_storage* base, const char* name);
// The section's name; null when out of range or a null base.
const char* section_name(dyn_storage* base, uint16_t section);
// A new section (the name cut to 31 characters); its index, or -1.
int new_section(dyn_storage* base, const char* name);

// Text of entry n (from 0); "" when it is removed; null when out of range.
const char* get_entry(dyn_storage* base, uint16_t section, uint16_t n);
// The value of key in the section, or null. A value holding references is
// resolved into a buffer that the next call overwrites.
const char* get_value(dyn_storage* base, uint16_t section, const char* key);

// Sets the parameter of a KEY = VALUE line; 0, or -1.
int set_parameter(dyn_storage* base, uint16_t section, const char* text);
// Sets entry n, first filling the section with "undefined message" entries;
// 0, or -1.
int set_message(dyn_storage* base, uint16_t section, uint16_t n, const char* text);
// Removes the parameter of a key (or of a KEY = VALUE line) with its older
// versions; 0, -2 when no entry has that key, -1 for a bad section.
int remove_parameter(dyn_storage* base, uint16_t section, const char* text);

// New records are marked (to be written by store_file_messages) while the
// switch is on; on at start. The previous value (0 or 1).
int set_mark_mode(int flag);

// Provenance of text, a pointer to or into an entry's text: "set by
// program" or "from '<path>' line <n>" in out (RECORD_ORIGIN_SIZE
// characters); 0. -1 and an empty out when text lies in no entry.
int record_origin(char* out, dyn_storage* base, const char* text);

// Writes the whole base to path (through a temporary file in its directory,
// renamed over it); 0, or -1 with the old file left as it was.
int store_messages(dyn_storage* base, const char* path);
// Rewrites the message file path with what came from it and what the
// program added (marked entries); 0, or -1 with the old file left as it was.
int store_file_messages(dyn_storage* base, const char* path);

// Text offset of the record whose text holds text, or -1: the number a
// "+(XXXXXXXX)" reference to that version holds.
int find_record(dyn_storage* root, const char* text);

// The store engine's holds: the file and lock paths of a target, its lock,
// the record file opened under that lock for one call or kept from begin
// to end, and bytes of the open file read and written through its stream.
// A hold on one target moves to another when a call for that one opens;
// memory mode on the held target has been ended before (the front's part).
#pragma once

#include <cstdint>
#include <string>

#include "records/core/fbcommon.h"
#include "records/infostore_desc.h"

// Builds the target's paths through the descriptor: 0, or the status
// refusing them (a path longer than the record-file open takes: -13).
// Registers the store's exit handler the first time.
int store_hold_paths(store_desc& s, int target);
// Opens the target's file under its lock (outside a hold: mode 3, or 2 to
// create it) or checks the lock of the hold in force; the file becomes the
// current record file. 1, or 0 with the failure in status.
int store_hold_open(store_desc& s, int target, int& status);
// Closes the file and releases its lock, unless a hold is in force.
void store_hold_close(store_desc& s, int& status);
// Opens and keeps the file and the lock until the end: the target, or 0.
int store_hold_begin(store_desc& s, int target, int& status);
void store_hold_end(store_desc& s, int& status);
// Ends a hold in force or closes an open file; the zone store then removes
// its lock file while it is still marked held.
void store_hold_cleanup(store_desc& s);
// Forgets the open file without writing it and resets the state (the copy
// must have been dropped), keeping the exit handler registered.
void store_hold_forget(store_desc& s);

store_lock& store_lock_of(store_desc& s, int target);
// True while the target's lock is still this process's.
bool store_lock_held(store_desc& s, int target);
// Releases the target's lock while it is this process's; the stamp becomes 0.
void store_unlock(store_desc& s, int target);

// The control block of the store's record-file number.
fb_file* store_block(store_desc& s);
// Bytes of the open file at an offset, through its stream; the record
// positioning starts afresh after them. A read is true when all n came; a
// write of one byte gives 0, or -26, also when the lock is no longer this
// process's.
bool store_get_bytes(fb_file* f, int64_t offset, void* into, int n);
int store_put_byte(store_desc& s, fb_file* f, int64_t offset, char byte);

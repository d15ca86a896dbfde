// Helpers of the zone store's sources.
#pragma once

#include <cstdint>

#include "records/core/fbcommon.h"
#include "records/zone.h"

// The control block of the open zone file, or null.
fb_file* zone_file();
// True while zone.lck is still this process's; writes are made only then.
bool zone_lock_held();
// Writes one byte at a file offset through the stream: 0 or -26 (also
// when the lock is no longer this process's).
int zone_put_byte(fb_file* f, int64_t offset, char byte);
// Reads n bytes at a file offset: true when all came.
bool zone_get_bytes(fb_file* f, int64_t offset, void* into, int n);
// The kind of an id (sets the kind-13 code for numbered records), or -1.
int zone_kind_of_id(int id);
// The id that stands for a kind in the in-memory copy.
int zone_id_of_kind(int kind);

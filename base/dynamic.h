// Dynamic storage: a byte area in a permanent guarded block that grows by a
// fixed step and is addressed by offsets, because growing may move it. A
// pointer from dyn_address is valid only until the next reservation.
#pragma once

#include <cstdint>

struct dyn_storage {
  char* data;          // the storage's bytes (a permanent block)
  int32_t used;        // bytes handed out; valid offsets are 0 to used - 1
  int32_t allocated;   // size of the data block
  int32_t step;        // growth step in bytes, positive
};

// A new storage, or null (a step of 0 or less is refused).
dyn_storage* dyn_create(int step);
// The offset of n new bytes (n raised to a multiple of 4), or -1.
int dyn_reserve(dyn_storage* storage, int n);
// The byte at offset; null for a negative offset or one at or beyond used.
char* dyn_address(dyn_storage* storage, int offset);
// The offset of a copy of text with its terminator, or -1.
int dyn_append_string(dyn_storage* storage, const char* text);
// Cuts the data block to the bytes used.
void dyn_shrink(dyn_storage* storage);
// Releases the data block and the descriptor; null is ignored.
void dyn_free(dyn_storage* storage);

// Write faults on demand: the positioned writes and the closes of the
// platform's raw descriptors (the units of the record I/O facility and the
// scratch files of step 2) fail as they would on a full or failing file
// system. They replace the pwrite and close calls of platform/io_hooks.h;
// off until a test turns them on.
#pragma once

#include <cstdint>

// Once `bytes` more bytes have been written, every write fails with `error`
// (ENOSPC, EFBIG, EIO, ...); a write that crosses the limit writes up to it
// first, as a file system that fills up does. A negative count turns the
// fault off.
void plat_write_fault_after(std::int64_t bytes, int error);
// Every later close of a descriptor that was written fails with `error`
// after closing it, as a file system that reports a deferred write failure
// at close; 0 turns it off.
void plat_close_fault(int error);

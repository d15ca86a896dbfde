// Write faults on demand, for tests: the descriptor writes and closes of
// platform/rawio (the units of the record I/O facility and the scratch
// files of step 2) fail as they would on a full or failing file system.
// Off unless a test turns it on.
#pragma once

#include <cstddef>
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

// For rawio: how many of the n bytes of a write to fd may go to the file now
// (n without a fault); errno is set to the fault's error when none may.
std::size_t plat_write_fault_allow(int fd, std::size_t n);
// For rawio, after fd was closed: true (errno set) when that close is to
// fail; fd counts as not written from then on.
bool plat_close_fault_hit(int fd);

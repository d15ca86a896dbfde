// Process-id lock files. A lock file is created exclusively and holds its
// owner's process id in decimal and one NUL byte; a process that finds it
// present waits, watching the file, and breaks the lock once the file has
// not changed for 10 seconds (a change of inode or of the modification time
// at full precision restarts the 10 seconds). Breaks, releases and the
// holder's guarded writes all take the lock of the lock file's directory,
// so that a holder whose lock was broken learns it before it writes.
//
// "This process's lock" below means a lock file that this process created
// and has not released (the module keeps the device and inode of each),
// and that still holds this process's id; a file that merely holds the
// same id (written by a process of another host, say) is another's.
//
// Paths of more than 256 characters are refused, never cut. Waits are
// measured on the monotonic clock and poll every 200 milliseconds.
#pragma once

#include <cstdint>

// A lock stamp: the lock file's modification time in whole seconds of the
// calendar clock; 0 means no lock. 64 bits, so that it holds every time.
using lock_stamp = int64_t;

// Wait and gone hooks: called as hook(user, path, seconds waited) about
// once a second during a wait, and once at its end with minus the final
// status in place of the seconds. A non-zero answer during the wait
// cancels it (status 3).
typedef int (*lock_hook)(void* user, const char* path, int seconds);

// Creates the lock file exclusively with this process's id and a NUL; the
// write and the close are checked, and a file that could not be written
// whole is removed again (-2). 0 or more when the file was created now or
// is this process's lock already; -1 when it exists otherwise (another's,
// unreadable, a directory); -2 when it cannot be created for another
// reason, or the path is null or too long.
int lock_create(const char* path);

// The file's modification time when the decimal number its first bytes
// (at most 256) begin with equals pid; else 0. With the verbose switch on,
// a failure prints its line on standard output.
lock_stamp lock_verify(const char* path, unsigned long pid);

// Takes the lock, waiting as long as the file keeps changing. Status: 0
// taken; 1 taken after a stale lock was broken; 2 failed (cannot be
// created other than by existing, e.g. a missing directory; a stale lock
// that cannot be removed; a bad path); 3 cancelled by the wait hook. The
// result is the stamp of the lock taken, or 0 for status 2 and 3.
lock_stamp lock_acquire(const char* path, int* status);

// Removes this process's lock: status 1. Status 2, the file untouched,
// when it is missing, not this process's lock or cannot be removed. When
// the path's directory is missing, the same test is made on the path's last
// component in the current directory.
void lock_release(const char* path, int* status);

// 1 when the file is this process's lock and its modification time minus
// stamp is below 6; else 0 (always for stamp 0). A path whose file is
// missing and whose directory is missing is looked up by its last
// component in the current directory.
int lock_is_mine(const char* path, lock_stamp stamp);

// Waits until the file no longer exists. After timeout seconds (negative:
// 10) it removes the file then there (under the directory lock, only when
// it is still the file just looked at). Status: 0 the file went; 1 it was
// removed after the timeout; 2 its removal failed (or a bad path); 3
// cancelled by the gone hook.
void lock_wait_gone(const char* path, int* status, int timeout);

// Module settings, all off at start.
void lock_set_wait_hook(lock_hook hook, void* user);
void lock_set_gone_hook(lock_hook hook, void* user);
void lock_set_verbose(int on);

// The holder's guard around every write of the file the lock protects:
// takes the lock of the lock file's directory and checks that the lock is
// still this process's. A handle (0 or more) while it is, the directory
// lock then held until lock_guard_end; -1 when the lock has been lost (or
// the path is bad), nothing held: the caller must then write nothing more.
int lock_guard_begin(const char* path);
// Ends a guard; -1 is ignored.
void lock_guard_end(int handle);

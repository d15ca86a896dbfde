// Lock files: an empty file whose existence gives one process the use of a
// shared file. Taken by exclusive creation, given back by deletion; a
// waiter breaks a lock whose last-access time has not moved for a whole
// 10-second period.
//
// The functions live in namespace empty_lock: the runner's process-id lock
// files (runner/support/lock.h, namespace pid_lock) have functions of the
// same names, and a program may link both.
#pragma once

namespace empty_lock {

// Creates path exclusively and closes it: the descriptor number it had, or
// -1 when it exists or cannot be created.
int lock_create(const char* path);
// Takes the lock: its stamp (last-access time in seconds) with status 0, or
// 1 when a stale lock was removed on the way; 0 with status 2 on failure.
int lock_acquire(const char* path, int& status);
// Deletes the lock file: status 1, or 2 when it cannot be deleted.
void lock_release(const char* path, int& status);
// 1 when the lock file exists and its last-access time is less than 6
// seconds after stamp; else 0 (also for stamp 0).
int lock_is_mine(const char* path, int stamp);
// lock_release only while lock_is_mine(path, stamp) holds, as one step
// against other processes' releases and breaks: status 1 removed, 2 not
// removed (not this holder's any more, or the deletion failed).
void lock_release_mine(const char* path, int stamp, int& status);
// Waits until path no longer exists, deleting it once timeout seconds
// (negative: 10) have passed; forced = 1 when it was deleted so.
void lock_wait_gone(const char* path, int& forced, int timeout);

}  // namespace empty_lock

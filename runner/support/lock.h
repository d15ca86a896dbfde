// Process-id lock files, safe on a file system that several hosts share.
//
// The file. A lock file is created exclusively and holds its owner's process
// id in decimal and one NUL byte, which is what readers take as its owner,
// followed by the owner's identity across hosts, its host name and a random
// value drawn once per process, and a NUL ("4711\0hostb 9c1e04d27a3b55f0\0").
// "This process's lock" is a lock file whose text, read from the file, is
// this process's own; a file that merely holds the same process id (an
// older lock file, a process of another host) is another's. Device and inode
// numbers never tell identity: on a network file system they may survive the
// file's removal and a new file at the path.
//
// Taking. A process that finds the file present waits, watching the file,
// and breaks the lock once the file has not changed for 10 seconds (any
// change of its text, its inode or its modification time at full precision
// restarts the 10 seconds). Its pauses start at 0.1 ms and double up to
// 200 ms, each shortened at random by up to a half, and start short again
// whenever the lock changes hands: a lock held for a few milliseconds is
// taken soon after it is freed, one held long is looked at every 200 ms at
// most, and a stale one is broken no later than with a 200 ms poll. A
// creation refused for another reason than an existing file counts as a
// busy lock too (over SFTP an exclusive creation that loses a race is
// refused with EPERM, and every creation fails while the link is down),
// unless the refusal is plain: a missing directory (checked by a stat), a
// directory that refuses files of this process (checked by creating one of
// its own beside the lock), a read-only file system, a name too long. A
// lock that can be neither created nor seen for 10 seconds fails.
//
// Breaking, across hosts. The breaker renames the file it judged stale to a
// name of its own beside it and reads the file it renamed: only when that is
// the file it judged (its text and modification time) does it remove it.
// Otherwise (the holder renewed it; another breaker and a new holder came
// between) it puts the file back with a hard link, which never replaces a
// file at the path, or, where hard links are not had, renames it back while
// the path is free. A file that cannot be put back because a newer lock
// stands at the path is removed: its lock is lost to its owner, whose guard
// says so.
//
// Releasing: the same rename to a name of one's own; the file is removed
// only when its text is this process's, another's is put back.
//
// A network file system whose link is down fails every call for a while.
// The steps of a break or a release are made again while they fail so,
// the break's for 10 seconds, the release's while the lock is surely its
// own (10 seconds after it was last taken or renewed), so that no file set
// aside is left and no lock left for others to wait out for a moment's
// failure. A creation whose text could not be written so is written again
// at the next try, within 8 seconds (the file cannot have been broken).
//
// The holder's guard, around the writes of the file the lock protects (a
// few writes begun within a second of its check). On one host the lock of
// the lock file's directory, which breaks, releases and guards all take,
// makes the guard's check and the writes one step. Another host does not
// see that lock, so across hosts the guard relies on the 10 seconds: a lock
// renewed less than 2 seconds before the check cannot be broken until 8
// seconds after it. The guard therefore renews the lock when 2 seconds or
// more have passed since it was taken or last renewed, by writing its text
// again through a descriptor opened on the path and found to hold this
// process's text (so that the file system gives it a new modification
// time, and another's lock is never touched), and then checks it. A lock
// that cannot be looked at or renewed for the moment (an I/O error while a
// network link is down) is neither lost nor confirmed: the holder writes
// nothing until a later guard confirms it. Left open: a holder paused for 8
// seconds or more between its guard's check and the end of its writes, or
// one whose lock a mistaken break had set aside in the moment a third
// process took the free path, may write after another has taken the lock.
//
// Paths of more than 256 characters are refused, never cut. Waits are
// measured on the monotonic clock.
//
// The module lives in namespace pid_lock: the empty-file lock files of the
// import programs (records/lock.h, namespace empty_lock) have functions of
// the same names, and a program may link both.
#pragma once

#include <cstdint>

namespace pid_lock {

// A lock stamp: the lock file's modification time in whole seconds of the
// calendar clock; 0 means no lock. 64 bits, so that it holds every time.
using lock_stamp = int64_t;

// Wait and gone hooks: called as hook(user, path, seconds waited) about
// once a second during a wait, and once at its end with minus the final
// status in place of the seconds. A non-zero answer during the wait
// cancels it (status 3).
typedef int (*lock_hook)(void* user, const char* path, int seconds);

// Creates the lock file exclusively with this process's id and identity;
// the write and the close are checked, and a file that could not be
// written whole is removed again (-2). 0 or more when the file was created
// now or is this process's lock already; -1 when it exists otherwise
// (another's, unreadable, a directory) or the refused creation may be a
// busy lock; -2 when it is refused plainly (see above), cannot be written,
// or the path is null or too long.
int lock_create(const char* path);

// The file's modification time when the decimal number its first bytes
// (at most 256) begin with equals pid; else 0. With the verbose switch on,
// a failure prints its line on standard output.
lock_stamp lock_verify(const char* path, unsigned long pid);

// Takes the lock, waiting as long as the file keeps changing. Status: 0
// taken; 1 taken after a stale lock was broken; 2 failed (refused plainly,
// e.g. a missing directory; neither created nor seen for 10 seconds; a
// stale lock that cannot be removed; a bad path); 3 cancelled by the wait
// hook. The result is the stamp of the lock taken, or 0 for status 2 and 3.
lock_stamp lock_acquire(const char* path, int* status);

// Removes this process's lock: status 1. Status 2, the file left as it is,
// when it is missing, not this process's lock or cannot be removed. When
// the path's directory is missing, the same is done with the path's last
// component in the current directory.
void lock_release(const char* path, int* status);

// 1 when the file is this process's lock and its modification time minus
// stamp is below 6; else 0 (always for stamp 0). A path whose file is
// missing and whose directory is missing is looked up by its last
// component in the current directory.
int lock_is_mine(const char* path, lock_stamp stamp);

// Waits until the file no longer exists. After timeout seconds (negative:
// 10) it removes the file then there, as a break does (only the file just
// looked at). Status: 0 the file went; 1 it was removed after the timeout;
// 2 its removal failed (or a bad path); 3 cancelled by the gone hook.
void lock_wait_gone(const char* path, int* status, int timeout);

// Module settings, all off at start.
void lock_set_wait_hook(lock_hook hook, void* user);
void lock_set_gone_hook(lock_hook hook, void* user);
void lock_set_verbose(int on);

// The holder's guard around every write of the file the lock protects:
// takes the lock of the lock file's directory, renews the lock when it is
// 2 seconds old or more, and checks that it is still this process's. A
// handle (0 or more) while it is, the directory lock then held until
// lock_guard_end. Else nothing is held and the caller writes nothing now:
// LOCK_GUARD_LOST when the lock has been lost (the file missing or
// another's, or a bad path), so that nothing more may be written;
// LOCK_GUARD_UNSEEN when the file or its directory cannot be looked at or
// the lock not renewed now (an I/O error; a network file system whose link
// is down), so that the holder may try again: its lock is its own until
// another finds it unchanged for 10 seconds.
//
// One guard covers the writes begun within LOCK_GUARD_SPAN_MS of its
// beginning, so that a holder may make a few writes under one check: the
// lock cannot be broken until 8 seconds after the check, and the writes
// then have the rest of those 8 seconds to end. A later write takes a new
// guard.
constexpr int LOCK_GUARD_LOST = -1;
constexpr int LOCK_GUARD_UNSEEN = -2;
constexpr int64_t LOCK_GUARD_SPAN_MS = 1000;
int lock_guard_begin(const char* path);
// Ends a guard; a negative handle is ignored.
void lock_guard_end(int handle);

}  // namespace pid_lock

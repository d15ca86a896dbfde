// An exclusive advisory lock (flock) on a directory, to serialise short
// critical sections between processes that work on files in it.
#pragma once

// Opens dir and waits until its lock is had: a handle, or -1 when the
// directory cannot be opened.
int plat_lock_directory(const char* dir);
// Releases and closes a handle of plat_lock_directory (-1 is ignored).
void plat_unlock_directory(int handle);

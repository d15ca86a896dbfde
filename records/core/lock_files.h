// What both lock-file protocols share: the parts of a lock path and the
// directory whose lock serialises their removals; and, for the empty-file
// protocol, the removal of a lock file under the lock of its directory, so
// that a removal and the test that justifies it are one step against every
// other process that removes or breaks a lock in that directory. (The
// process-id protocol, which must hold across hosts, sets a file aside and
// checks it instead: runner/support/lock.h.)
#pragma once

#include <functional>
#include <string>

#include "platform/fs.h"

// The directory part of p: the text before its last '/' or, when it has
// none, before its last '\'; "/" for a file in the root; "" without one.
std::string lockfile_directory_of(const std::string& p);
// The text after the directory part's separator (p itself without one).
std::string lockfile_last_component(const std::string& p);
// True when p has no directory part or its directory does not exist.
bool lockfile_directory_missing(const std::string& p);
// The directory whose lock serialises removals of p ("." without one).
std::string lockfile_guard_directory(const std::string& p);

// Under the lock of p's directory: when p exists and still_same accepts its
// status (and whatever else it reads of the file), removes it. 1 removed;
// 0 left alone (missing, or not the file meant); -1 the removal failed.
int lockfile_remove_if(const std::string& p, const std::function<bool(const file_status&)>& still_same);

// A network file system whose link goes down for a while, through the
// platform's fault seams (platform/io_hooks.h): once the cut begins, every
// open, read, write, close, removal and rename of a file under one
// directory fails with EIO until it ends; a descriptor that was opened
// through the seams before the cut stays dead after it, as a handle of
// sshfs does once it has reconnected. Calls that do not go through the
// seams (a stat, a plain read of a small file) still reach the files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct link_cut {
  std::string directory{};  // the files under it
  // The cut begins at the call on those files after this many calls, or,
  // with a marker, at the first call once the marker file exists.
  int after_calls = 0;
  std::string marker{};
  int64_t ms = -1;        // how long it lasts; negative: for good
  pid_t only_in = 0;      // when set, only this process's calls fail
};

// Puts the cut in place (replacing the calls of io_hooks.h); off until a
// test calls it.
void plat_link_cut(const link_cut& cut);
// The calls on the files so far, and those of them that failed.
int plat_link_cut_calls();
int plat_link_cut_failures();

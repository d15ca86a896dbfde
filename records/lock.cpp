#include "records/lock.h"

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fs.h"
#include "platform/process.h"
#include "records/core/lock_files.h"

namespace empty_lock {
namespace {
constexpr std::size_t PATH_ROOM = 256;
constexpr int64_t MISSING_WAIT_MS = 3000;
constexpr int64_t PERIOD_MS = 10000;

std::string take_path(const char* path) {
  std::string p(path ? path : "");
  if (p.size() > PATH_ROOM) p.resize(PATH_ROOM);
  return p;
}

bool try_create(const std::string& p) {
  int fd = plat_create_exclusive(p.c_str());
  if (fd < 0) return false;
  plat_close(fd);
  return true;
}

int stamp_of(const std::string& p) {
  file_status st;
  if (plat_stat(p.c_str(), st) == 0) return static_cast<int>(st.atime_sec);
  return static_cast<int>(plat_time_seconds());
}

bool later(const file_status& a, const file_status& b) {
  return a.atime_sec > b.atime_sec || (a.atime_sec == b.atime_sec && a.atime_nsec > b.atime_nsec);
}

// Waits for the lock file to exist, creating it when it does not. 1: it
// exists; 2: this call created it; 0: neither for 3 seconds.
int missing_file_wait(const std::string& p) {
  int64_t start = plat_elapsed_ms();
  for (;;) {
    if (plat_exists(p.c_str())) return 1;
    if (try_create(p)) return 2;
    if (plat_elapsed_ms() - start >= MISSING_WAIT_MS) return 0;
    plat_sleep_ms(1);
  }
}

// The lock is this call's: status value, and its stamp.
int taken(const std::string& p, int value, int& status) {
  status = value;
  return stamp_of(p);
}

// Waits for the lock file to exist and settles the call when the wait
// decides it: 0 with status 2 when the file neither came nor could be
// created, the stamp when this call created it. Empty when the file exists.
std::optional<int> wait_for_file(const std::string& p, int value, int& status) {
  int w = missing_file_wait(p);
  if (w == 0) {
    status = 2;
    return 0;
  }
  if (w == 2) return taken(p, value, status);
  return std::nullopt;
}

// Deletes the stale lock noted, under the directory lock, and only when the
// file there is still the one noted and its access time has not moved, so
// that two waiters never both break one lock and a new holder's lock is
// never deleted. 1 deleted; 0 left alone; -1 the deletion failed.
int break_stale(const std::string& p, const file_status& noted) {
  return lockfile_remove_if(p, [&](const file_status& now) {
    return now.device == noted.device && now.inode == noted.inode && !later(now, noted);
  });
}

// Removes p under the directory lock: 0 or -1.
int remove_locked(const std::string& p) {
  return lockfile_remove_if(p, [](const file_status&) { return true; }) == 1 ? 0 : -1;
}
}  // namespace

int lock_create(const char* path) {
  std::string p = take_path(path);
  int fd = plat_create_exclusive(p.c_str());
  if (fd < 0) return -1;
  plat_close(fd);
  return fd;
}

// The waits poll with pauses of one millisecond; the 3-second and
// 10-second rules are kept on the monotonic clock.
int lock_acquire(const char* path, int& status) {
  std::string p = take_path(path);
  int value = 0;
  for (;;) {
    if (try_create(p)) return taken(p, value, status);
    if (lockfile_directory_missing(p)) p = lockfile_last_component(p);
    bool broken = false;
    while (!broken) {
      if (auto settled = wait_for_file(p, value, status)) return *settled;
      file_status noted;
      if (plat_stat(p.c_str(), noted) != 0) continue;
      int64_t start = plat_elapsed_ms();
      while (plat_elapsed_ms() - start < PERIOD_MS) {
        if (try_create(p)) return taken(p, value, status);
        plat_sleep_ms(1);
      }
      if (auto settled = wait_for_file(p, value, status)) return *settled;
      file_status now;
      if (plat_stat(p.c_str(), now) != 0 || later(now, noted)) continue;
      int b = break_stale(p, noted);
      if (b < 0) {
        status = 2;
        return 0;
      }
      if (b == 1) {
        value = 1;
        broken = true;
      }
    }
  }
}

void lock_release(const char* path, int& status) {
  std::string p = take_path(path);
  if (remove_locked(p) == 0) {
    status = 1;
    return;
  }
  if (lockfile_directory_missing(p)) {
    status = remove_locked(lockfile_last_component(p)) == 0 ? 1 : 2;
    return;
  }
  status = 2;
}

namespace {
// The file lock_is_mine looks at: p, or its last component in the current
// directory when p is not found and its directory is missing.
bool lock_status_of(const std::string& p, file_status& st, std::string& where) {
  where = p;
  if (plat_stat(p.c_str(), st) == 0) return true;
  if (lockfile_directory_missing(p)) {
    where = lockfile_last_component(p);
    return plat_stat(where.c_str(), st) == 0;
  }
  return false;
}
}  // namespace

int lock_is_mine(const char* path, int stamp) {
  if (stamp == 0) return 0;
  file_status st;
  std::string where;
  if (!lock_status_of(take_path(path), st, where)) return 0;
  return st.atime_sec - stamp < 6 ? 1 : 0;
}

void lock_release_mine(const char* path, int stamp, int& status) {
  status = 2;
  if (stamp == 0) return;
  std::string p = take_path(path);
  file_status st;
  std::string where;
  if (!lock_status_of(p, st, where)) return;
  if (lockfile_remove_if(where, [&](const file_status& again) {
        return again.device == st.device && again.inode == st.inode && again.atime_sec - stamp < 6;
      }) == 1)
    status = 1;
}

// A file that cannot be deleted once the timeout has passed ends the wait
// with forced 0.
void lock_wait_gone(const char* path, int& forced, int timeout) {
  forced = 0;
  if (timeout < 0) timeout = 10;
  std::string p = take_path(path);
  int64_t start = plat_elapsed_ms();
  while (plat_exists(p.c_str())) {
    if (plat_elapsed_ms() - start > static_cast<int64_t>(timeout) * 1000) {
      if (remove_locked(p) == 0) forced = 1;
      return;
    }
    plat_sleep_ms(200);
  }
}

}  // namespace empty_lock

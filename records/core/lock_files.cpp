/*
 * Splits a lock path at one agreed separator and removes a lock file only while the lock of its
 * directory is held.
 */
#include "records/core/lock_files.h"

#include "platform/dir_lock.h"

namespace {
std::size_t last_separator(const std::string& p) {
  // A '/' wins even over a later '\': in "a/b\c" the directory is "a" and the name is "b\c".
  std::size_t s = p.rfind('/');
  if (s == std::string::npos) s = p.rfind('\\');
  return s;
}
}  // namespace

std::string lockfile_directory_of(const std::string& p) {
  std::size_t s = last_separator(p);
  if (s == std::string::npos) return "";
  if (s == 0) return p.substr(0, 1);  // the root
  return p.substr(0, s);
}

std::string lockfile_last_component(const std::string& p) {
  std::size_t s = last_separator(p);
  return s == std::string::npos ? p : p.substr(s + 1);
}

bool lockfile_directory_missing(const std::string& p) {
  std::string d = lockfile_directory_of(p);
  return d.empty() || !plat_exists(d.c_str());
}

std::string lockfile_guard_directory(const std::string& p) {
  std::string d = lockfile_directory_of(p);
  return d.empty() ? "." : d;
}

int lockfile_remove_if(const std::string& p, const std::function<bool(const file_status&)>& still_same) {
  int handle = plat_lock_directory(lockfile_guard_directory(p).c_str());
  file_status now;
  int result = 0;
  // The status is read and tested only once the directory is locked, so no process taking the same
  // lock can replace the file between the test and the removal.
  if (plat_stat(p.c_str(), now) == 0 && still_same(now)) result = plat_remove(p.c_str()) == 0 ? 1 : -1;
  plat_unlock_directory(handle);
  return result;
}

/*
 * Copies one file's access and modification times, nanoseconds included, onto another.
 */
#include "tests/runner/runner_install.h"

#include "platform/fs.h"

void same_times(const std::string& from, const std::string& to) {
  file_status st;
  plat_stat(from.c_str(), st);
  plat_set_times(to.c_str(), st.atime_sec, st.atime_nsec, st.mtime_sec, st.mtime_nsec);
}

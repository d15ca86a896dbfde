#include "runner/support/lock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dir_lock.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "records/core/lock_files.h"

namespace {
constexpr std::size_t PATH_ROOM = 256;
constexpr int64_t STALE_MS = 10000;
constexpr int POLL_MS = 200;
constexpr int64_t HOOK_MS = 1000;

// A lock file this process created and has not released. A descriptor
// stays open on it, so that its inode cannot be given to another file while
// the lock is held: a file at the path with this device and inode is the
// very file this process created.
struct held_lock {
  std::string path;
  int fd;
  uint64_t device, inode;
};

struct lock_settings {
  lock_hook wait_hook = nullptr;
  void* wait_user = nullptr;
  lock_hook gone_hook = nullptr;
  void* gone_user = nullptr;
  bool verbose = false;
  std::vector<held_lock> held;
};
lock_settings settings;

bool path_ok(const char* path) { return path && *path && std::strlen(path) <= PATH_ROOM; }

unsigned long own_id() { return static_cast<unsigned long>(plat_process_id()); }

// Up to room - 1 bytes of the file into a zeroed buffer: the count read, or
// -1 when it cannot be opened.
long read_head(const std::string& p, char* buf, std::size_t room) {
  std::memset(buf, 0, room);
  plat_stream* s = plat_stream_open(p.c_str(), "rb");
  if (!s) return -1;
  std::size_t n = plat_stream_read(s, buf, room - 1);
  plat_stream_close(s);
  return static_cast<long>(n);
}

// The decimal number a text begins with (white space first); 0 for none.
unsigned long number_of(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  unsigned long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 1000000000000000000UL) v = v * 10 + static_cast<unsigned long>(*p - '0');
  return v;
}

std::string id_text(const std::string& p) {
  char buf[PATH_ROOM + 1];
  long n = read_head(p, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool same_file(const file_status& a, const file_status& b) { return a.device == b.device && a.inode == b.inode; }
bool same_time(const file_status& a, const file_status& b) {
  return a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec;
}

std::vector<held_lock>::iterator held_entry(const file_status& st) {
  auto& h = settings.held;
  for (auto it = h.begin(); it != h.end(); ++it)
    if (it->device == st.device && it->inode == st.inode) return it;
  return h.end();
}

void forget(std::vector<held_lock>::iterator it) {
  plat_close(it->fd);
  settings.held.erase(it);
}

// Forgets the locks once created at p: the file there now is another.
void forget_path(const std::string& p) {
  auto& h = settings.held;
  for (std::size_t i = h.size(); i-- > 0;)
    if (h[i].path == p) forget(h.begin() + static_cast<long>(i));
}

// The file at p, whose status is st, is this process's lock.
bool is_own_lock(const std::string& p, const file_status& st) {
  if (held_entry(st) == settings.held.end()) return false;
  char buf[32];
  return read_head(p, buf, sizeof buf) > 0 && number_of(buf) == own_id();
}

// The path's own file, or its last component in the current directory
// when neither the file nor its directory exists.
std::string lookup_path(const std::string& p, file_status& st, bool& found) {
  found = plat_stat(p.c_str(), st) == 0;
  if (found || !lockfile_directory_missing(p)) return p;
  std::string last = lockfile_last_component(p);
  found = plat_stat(last.c_str(), st) == 0;
  return last;
}

// Calls a hook at most once a second while waiting: true when it cancels.
bool hook_cancels(lock_hook hook, void* user, const char* path, int64_t& hook_ms, int seconds) {
  if (!hook) return false;
  int64_t now = plat_elapsed_ms();
  if (hook_ms < 0) {
    hook_ms = now;
    return false;
  }
  if (now - hook_ms < HOOK_MS) return false;
  hook_ms = now;
  return hook(user, path, seconds) != 0;
}

// A trace line on standard output, with the verbose switch on only.
[[gnu::format(printf, 1, 2)]] void trace(const char* format, ...) {
  if (!settings.verbose) return;
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
  std::fflush(stdout);
}
}  // namespace

int lock_create(const char* path) {
  if (!path_ok(path)) return -2;
  const std::string p = path;
  int fd = plat_create_exclusive(path);
  if (fd >= 0) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%lu", own_id());
    file_status st;
    bool ok = plat_write_all(fd, text, static_cast<std::size_t>(n) + 1) == 0 && plat_fd_stat(fd, st) == 0;
    int keep = ok ? plat_open_read(path) : -1;
    ok = plat_close(fd) == 0 && ok && keep >= 0;
    if (!ok) {
      if (keep >= 0) plat_close(keep);
      plat_remove(path);
      return -2;
    }
    forget_path(p);
    settings.held.push_back({p, keep, st.device, st.inode});
    return fd;
  }
  if (errno != EEXIST) return -2;
  file_status st;
  if (plat_stat(path, st) != 0) return -1;
  return is_own_lock(p, st) ? 0 : -1;
}

lock_stamp lock_verify(const char* path, unsigned long pid) {
  if (!path_ok(path)) return 0;
  file_status st;
  if (plat_stat(path, st) != 0) {
    trace("\nstat error : nomfic = %s\n\n", path);
    return 0;
  }
  char buf[PATH_ROOM + 1];
  long n = read_head(path, buf, sizeof buf);
  if (n < 0) {
    trace("\nopen error : handle = %d , nomfic = %s\n\n", -1, path);
    return 0;
  }
  if (n == 0) {
    trace("\nread error : nblu = %ld\n\n", n);
    return 0;
  }
  if (number_of(buf) != pid) {
    trace("\nverif error : startpid = %lu , lockpid = %s\n\n", pid, buf);
    return 0;
  }
  return st.mtime_sec;
}

lock_stamp lock_acquire(const char* path, int* status) {
  int local = 0;
  int& result = status ? *status : local;
  result = 0;
  lock_stamp stamp = 0;
  bool trying = path_ok(path);
  if (!trying) result = 2;
  const std::string p = trying ? path : "";
  // The file as last seen: its status and id text. The 10 seconds run from
  // the moment it was first seen as it is.
  file_status noted;
  bool have_noted = trying && plat_stat(path, noted) == 0;
  std::string noted_id = have_noted ? id_text(p) : "";
  int64_t start_ms = plat_elapsed_ms(), check_ms = start_ms, hook_ms = -1;
  bool paused = true;  // the last attempt was followed by a pause
  while (trying) {
    int r = lock_create(path);
    if (r >= 0) {
      lock_stamp t = lock_verify(path, own_id());
      if (t != 0) {
        stamp = t;
        break;
      }
      // Taken by another between the creation and the check: retry, at
      // once only when the attempt before had its pause.
      if (paused) {
        paused = false;
        continue;
      }
    } else if (r == -1) {
      file_status now;
      if (plat_stat(path, now) == 0) {
        if (!have_noted || !same_file(now, noted) || !same_time(now, noted)) {
          if (have_noted) trace("[Lock %s] %" PRId64 " -> %" PRId64 "\n", path, noted.mtime_sec, now.mtime_sec);
          noted = now;
          noted_id = id_text(p);
          have_noted = true;
          start_ms = check_ms = plat_elapsed_ms();
        } else {
          check_ms = plat_elapsed_ms();
          if (check_ms - start_ms >= STALE_MS) {
            trace("TIME OUT [Lock %s] (%" PRId64 " , %" PRId64 ")\n", path, noted.mtime_sec, now.mtime_sec);
            int b = lockfile_remove_if(p, [&](const file_status& again) {
              return same_file(again, noted) && same_time(again, noted) && id_text(p) == noted_id;
            });
            if (b < 0) {
              result = 2;
              break;
            }
            if (b == 1) result = 1;
          }
        }
      }
      if (hook_cancels(settings.wait_hook, settings.wait_user, path, hook_ms,
                       static_cast<int>((check_ms - start_ms) / 1000))) {
        result = 3;
        break;
      }
    } else {
      result = 2;
      break;
    }
    plat_sleep_ms(POLL_MS);
    paused = true;
  }
  if (settings.wait_hook) settings.wait_hook(settings.wait_user, path ? path : "", -result);
  return result == 2 || result == 3 ? 0 : stamp;
}

void lock_release(const char* path, int* status) {
  int local = 0;
  int& result = status ? *status : local;
  result = 2;
  if (!path_ok(path)) return;
  file_status st;
  bool found;
  const std::string where = lookup_path(path, st, found);
  if (!found) return;
  if (lockfile_remove_if(where, [&](const file_status& now) { return is_own_lock(where, now); }) == 1) {
    if (auto it = held_entry(st); it != settings.held.end()) forget(it);
    result = 1;
  }
}

int lock_is_mine(const char* path, lock_stamp stamp) {
  if (stamp == 0 || !path_ok(path)) return 0;
  file_status st;
  bool found;
  std::string where = lookup_path(path, st, found);
  return found && st.mtime_sec - stamp < 6 && is_own_lock(where, st) ? 1 : 0;
}

void lock_wait_gone(const char* path, int* status, int timeout) {
  int local = 0;
  int& result = status ? *status : local;
  result = 0;
  if (!path_ok(path)) {
    result = 2;
  } else {
    const std::string p = path;
    const int64_t limit_ms = static_cast<int64_t>(timeout < 0 ? 10 : timeout) * 1000;
    int64_t start_ms = plat_elapsed_ms(), hook_ms = -1;
    file_status seen;
    while (plat_stat(path, seen) == 0) {
      int64_t waited = plat_elapsed_ms() - start_ms;
      if (waited >= limit_ms) {
        result = 1;
        int b = lockfile_remove_if(p, [&](const file_status& now) { return same_file(now, seen) && same_time(now, seen); });
        if (b < 0) {
          result = 2;
          break;
        }
        if (b == 1) continue;
      } else if (hook_cancels(settings.gone_hook, settings.gone_user, path, hook_ms, static_cast<int>(waited / 1000))) {
        result = 3;
        break;
      }
      plat_sleep_ms(POLL_MS);
    }
  }
  if (settings.gone_hook) settings.gone_hook(settings.gone_user, path ? path : "", -result);
}

void lock_set_wait_hook(lock_hook hook, void* user) {
  settings.wait_hook = hook;
  settings.wait_user = user;
}

void lock_set_gone_hook(lock_hook hook, void* user) {
  settings.gone_hook = hook;
  settings.gone_user = user;
}

void lock_set_verbose(int on) { settings.verbose = on != 0; }

int lock_guard_begin(const char* path) {
  if (!path_ok(path)) return -1;
  const std::string p = path;
  int handle = plat_lock_directory(lockfile_guard_directory(p).c_str());
  if (handle < 0) return -1;
  file_status st;
  if (plat_stat(path, st) == 0 && is_own_lock(p, st)) return handle;
  plat_unlock_directory(handle);
  return -1;
}

void lock_guard_end(int handle) { plat_unlock_directory(handle); }

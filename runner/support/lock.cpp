#include "runner/support/lock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dir_lock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/rawio.h"
#include "records/core/lock_files.h"

namespace pid_lock {
namespace {
constexpr std::size_t PATH_ROOM = 256;
constexpr std::size_t TEXT_ROOM = 256;  // bytes of a lock file that are read
constexpr int64_t STALE_MS = 10000;
constexpr int64_t RENEW_MS = 2000;
constexpr int64_t FIRST_PAUSE_US = 100;
constexpr int64_t LAST_PAUSE_US = 200000;
constexpr int64_t HOOK_MS = 1000;

// When this process last took or renewed the lock at a path.
struct lease {
  std::string path;
  int64_t since_ms;
};

struct lock_settings {
  lock_hook wait_hook = nullptr;
  void* wait_user = nullptr;
  lock_hook gone_hook = nullptr;
  void* gone_user = nullptr;
  bool verbose = false;
  // The process the identity belongs to: a child made by fork draws its own.
  int owner = 0;
  std::string identity;  // the text this process writes into its lock files
  uint64_t noise = 0;    // varies the pauses and names the files set aside
  unsigned aside_serial = 0;
  std::vector<lease> leases;
  // A lock file this process created but could not write whole, for an
  // error that may pass, and when it was created.
  std::string unwritten;
  int64_t unwritten_ms = 0;
};
lock_settings settings;

bool path_ok(const char* path) { return path && *path && std::strlen(path) <= PATH_ROOM; }

unsigned long own_id() { return static_cast<unsigned long>(plat_process_id()); }

std::string hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// This process's lock text: "<pid>\0<host> <random>\0".
const std::string& identity() {
  if (settings.owner != plat_process_id()) {
    settings.owner = plat_process_id();
    settings.noise = plat_random_u64();
    settings.identity = std::to_string(own_id()) + std::string(1, '\0') + plat_host_name() + " " +
                        hex(settings.noise) + std::string(1, '\0');
    settings.leases.clear();
    settings.unwritten.clear();
  }
  return settings.identity;
}

uint64_t next_noise() {
  identity();
  uint64_t& x = settings.noise;  // xorshift64
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// A lock file as looked at: its status and its first bytes.
struct lock_seen {
  file_status st;
  std::string text;
};

// Reads at most TEXT_ROOM bytes from the descriptor's start.
bool read_text(int fd, std::string& text) {
  char buf[TEXT_ROOM];
  std::size_t n = 0;
  while (n < sizeof buf) {
    int64_t r = plat_fd_pread(fd, buf + n, sizeof buf - n, static_cast<int64_t>(n));
    if (r < 0) return false;
    if (r == 0) break;
    n += static_cast<std::size_t>(r);
  }
  text.assign(buf, n);
  return true;
}

enum look { SEEN, MISSING, UNSEEN };

// Looks at the file at p through one descriptor: SEEN with its text (a
// directory or an unreadable file with an empty text) and, with_status,
// its status; MISSING when there is no such file; UNSEEN when it cannot be
// looked at (also a file whose read failed with an error that may pass).
// Without the status, a file read is taken as a regular file (only the
// text then counts). Over a network file system every call is a round
// trip, so the plain check of a holder asks for the text only.
look look_at(const std::string& p, lock_seen& seen, bool with_status = true) {
  seen = lock_seen{};
  if (plat_read_head(p.c_str(), TEXT_ROOM, seen.text, with_status ? &seen.st : nullptr) == 0) {
    if (!with_status) seen.st.exists = seen.st.is_regular = true;
    return SEEN;
  }
  if (errno == EISDIR && with_status) return SEEN;
  if (plat_error_may_pass(errno)) return UNSEEN;
  if (plat_stat(p.c_str(), seen.st) == 0) return SEEN;
  return errno == ENOENT || errno == ENOTDIR ? MISSING : UNSEEN;
}

bool same_time(const file_status& a, const file_status& b) {
  return a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec;
}

// The file at a path is still the one looked at before.
bool unchanged(const lock_seen& now, const lock_seen& before) {
  return now.st.device == before.st.device && now.st.inode == before.st.inode && same_time(now.st, before.st) &&
         now.text == before.text;
}

// The file set aside is the one judged: its text and its time (a rename
// keeps both; its inode number may not survive on a network file system).
bool same_lock(const lock_seen& moved, const lock_seen& judged) {
  return same_time(moved.st, judged.st) && moved.text == judged.text;
}

bool is_own(const lock_seen& seen) { return seen.st.is_regular && seen.text == identity(); }

lease* lease_of(const std::string& p) {
  for (lease& l : settings.leases)
    if (l.path == p) return &l;
  return nullptr;
}

void set_lease(const std::string& p, int64_t since_ms) {
  if (lease* l = lease_of(p))
    l->since_ms = since_ms;
  else
    settings.leases.push_back({p, since_ms});
}

void forget_lease(const std::string& p) {
  auto& v = settings.leases;
  for (std::size_t i = v.size(); i-- > 0;)
    if (v[i].path == p) v.erase(v.begin() + static_cast<long>(i));
}

// A name of this process's own beside p, for a file set aside.
std::string aside_name(const std::string& p) {
  identity();
  return p + "." + hex(settings.noise) + "." + std::to_string(++settings.aside_serial);
}

// The pauses of a wait: short first, doubling to the last.
struct pauses {
  int64_t next_us = FIRST_PAUSE_US;
  void restart() { next_us = FIRST_PAUSE_US; }
  void take() {
    const int64_t half = next_us / 2;
    plat_sleep_us(next_us - static_cast<int64_t>(next_noise() % static_cast<uint64_t>(half + 1)));
    next_us = next_us * 2 < LAST_PAUSE_US ? next_us * 2 : LAST_PAUSE_US;
  }
};

// The calls of one break or release, each made again while it fails with
// an error that may pass (a network link down), until a time: a file set
// aside must not be left beside the lock, nor this process's lock left for
// others to wait out, for a moment's failure.
struct ride_out {
  int64_t until_ms;
  pauses pause;

  bool again() {
    if (!plat_error_may_pass(errno) || plat_elapsed_ms() >= until_ms) return false;
    pause.take();
    return true;
  }
  // A call that returns 0 or -1 with errno.
  template <typename F>
  int call(F&& f) {
    int r;
    while ((r = f()) != 0 && again()) {
    }
    return r;
  }
  look look_at_file(const std::string& p, lock_seen& seen, bool with_status) {
    for (;;) {
      const look l = look_at(p, seen, with_status);
      if (l != UNSEEN || plat_elapsed_ms() >= until_ms) return l;
      pause.take();
    }
  }
};

// Puts the file set aside back at p unless a file stands there now; what
// cannot be put back is removed (its lock is lost either way).
void put_back(const std::string& aside, const std::string& p, ride_out& ride) {
  if (ride.call([&] { return plat_link(aside.c_str(), p.c_str()); }) != 0 && errno != EEXIST) {
    file_status st;
    if (ride.call([&] { return plat_stat(p.c_str(), st); }) != 0 && errno == ENOENT &&
        ride.call([&] { return plat_rename(aside.c_str(), p.c_str()); }) == 0)
      return;
  }
  ride.call([&] { return plat_remove(aside.c_str()); });
}

// A rename or removal refused for good rather than for the moment.
bool refused_for_good(int e) { return e == EACCES || e == EPERM || e == EROFS || e == EBUSY; }

// Removes the file at p when it is still the file meant, under the lock of
// its directory (which serialises this host's breakers, releasers and
// guards): it is renamed aside first and removed only when the file renamed
// passes `meant`, else put back. The files are looked at with their status
// or, without with_status, their text only. Each step rides out failures
// that may pass until until_ms. 1 removed; 0 left alone (gone, changed, not
// the one meant, or not to be reached); -1 it cannot be removed.
template <typename Test>
int remove_checked(const std::string& p, Test meant, bool with_status, int64_t until_ms) {
  const int handle = plat_lock_directory(lockfile_guard_directory(p).c_str());
  ride_out ride{until_ms, {}};
  int result = 0;
  lock_seen now;
  if (ride.look_at_file(p, now, with_status) == SEEN && meant(now)) {
    if (!now.st.is_regular) {
      result = -1;  // a directory in its place is never removed
    } else {
      const std::string aside = aside_name(p);
      if (ride.call([&] { return plat_rename(p.c_str(), aside.c_str()); }) != 0) {
        if (refused_for_good(errno)) result = -1;
      } else {
        lock_seen moved;
        if (ride.look_at_file(aside, moved, with_status) == SEEN && meant(moved)) {
          if (ride.call([&] { return plat_remove(aside.c_str()); }) == 0)
            result = 1;
          else {
            result = -1;
            put_back(aside, p, ride);
          }
        } else {
          put_back(aside, p, ride);
        }
      }
    }
  }
  plat_unlock_directory(handle);
  return result;
}

// Breaks the lock judged stale as `judged`.
int break_stale(const std::string& p, const lock_seen& judged) {
  return remove_checked(
      p, [&](const lock_seen& s) { return same_lock(s, judged) && s.st.is_regular == judged.st.is_regular; }, true,
      plat_elapsed_ms() + STALE_MS);
}

// A refused creation of p (errno e) that no retry can mend.
bool refused_plainly(int e, const std::string& p) {
  if (e == EROFS || e == ENAMETOOLONG || e == ELOOP) return true;
  if (e == ENOENT || e == ENOTDIR) {
    file_status st;
    const std::string d = lockfile_guard_directory(p);
    return plat_stat(d.c_str(), st) != 0 ? errno == ENOENT || errno == ENOTDIR : !st.is_directory;
  }
  if (e == EACCES || e == EPERM) {
    std::string probe;
    int fd = plat_create_temporary_beside(p.c_str(), probe);
    if (fd >= 0) {
      plat_close(fd);
      plat_remove(probe.c_str());
      return false;
    }
    return errno == EACCES || errno == EPERM;
  }
  return false;
}

// What a holder's check finds: the lock its own, lost (the file missing or
// another's), or not to be seen now (an error that may pass).
enum holding { HELD, LOST, UNSEEN_NOW };

// Writes this process's text again into its lock file at p, through a
// descriptor that reads this process's text (with partial, also a part of
// it, as a creation that could not be written leaves), so that the file
// gets a new modification time from the file system and another's lock is
// never touched. HELD when it is written (or found whole where it cannot be
// written).
holding write_own_text(const std::string& p, bool partial) {
  const int64_t before_ms = plat_elapsed_ms();
  bool writable = false;
  int fd = plat_fd_open(p.c_str(), PLAT_OPEN_EXISTING, writable);
  if (fd < 0) return plat_error_may_pass(errno) ? UNSEEN_NOW : LOST;
  const std::string& own = identity();
  std::string text;
  file_status st;
  holding h = UNSEEN_NOW;
  if (plat_fd_stat(fd, st) == 0 && (!st.is_regular || read_text(fd, text))) {
    const bool ours = text == own || (partial && text.size() < own.size() && own.compare(0, text.size(), text) == 0);
    h = st.is_regular && ours ? HELD : LOST;
    if (h == HELD && !writable && text != own) h = LOST;
    if (h == HELD && writable && plat_fd_pwrite_all(fd, own.data(), own.size(), 0) != 0) h = UNSEEN_NOW;
  }
  if (plat_fd_close(fd) != 0 && h == HELD) h = UNSEEN_NOW;
  if (h == HELD) set_lease(p, before_ms);
  return h;
}

enum attempt_result { CREATED, MINE, BUSY, NOT_SEEN, REFUSED };

// One exclusive creation of the lock file with this process's text; when
// the file is there, `seen` is what was found. A creation whose text could
// not be written for an error that may pass leaves the file this process's
// for 8 seconds (nobody may break it before 10): it is written again at the
// next attempt, and until then the lock is not seen.
attempt_result attempt(const std::string& p, lock_seen& seen, int& fd_number) {
  const int64_t before_ms = plat_elapsed_ms();
  if (!settings.unwritten.empty() && settings.unwritten == p) {
    if (before_ms - settings.unwritten_ms < STALE_MS - RENEW_MS) {
      const holding h = write_own_text(p, true);
      if (h == HELD) {
        settings.unwritten.clear();
        fd_number = 0;
        return CREATED;
      }
      if (h == UNSEEN_NOW) return NOT_SEEN;
    }
    settings.unwritten.clear();  // left to the 10 seconds
  }
  int fd = plat_create_exclusive(p.c_str());
  if (fd >= 0) {
    const std::string& text = identity();
    int e = plat_write_all(fd, text.data(), text.size()) == 0 ? 0 : errno;
    if (plat_close(fd) != 0 && e == 0) e = errno ? errno : EIO;
    if (e != 0) {
      if (plat_error_may_pass(e)) {
        settings.unwritten = p;
        settings.unwritten_ms = before_ms;
        return NOT_SEEN;
      }
      plat_remove(p.c_str());
      return REFUSED;
    }
    set_lease(p, before_ms);
    fd_number = fd;
    return CREATED;
  }
  const int e = errno;
  switch (look_at(p, seen)) {
    case SEEN: return is_own(seen) ? MINE : BUSY;
    case MISSING: return refused_plainly(e, p) ? REFUSED : NOT_SEEN;
    case UNSEEN: return NOT_SEEN;
  }
  return NOT_SEEN;
}

// The path's own file, or its last component in the current directory
// when neither the file nor its directory exists.
std::string lookup_path(const std::string& p, lock_seen& seen, bool& found) {
  found = look_at(p, seen) == SEEN;
  if (found || !lockfile_directory_missing(p)) return p;
  std::string last = lockfile_last_component(p);
  found = look_at(last, seen) == SEEN;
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

// The decimal number a text begins with (white space first); 0 for none.
unsigned long number_of(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  unsigned long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 1000000000000000000UL) v = v * 10 + static_cast<unsigned long>(*p - '0');
  return v;
}

}  // namespace

int lock_create(const char* path) {
  if (!path_ok(path)) return -2;
  lock_seen seen;
  int fd = 0;
  switch (attempt(path, seen, fd)) {
    case CREATED: return fd;
    case MINE: return 0;
    case BUSY:
    case NOT_SEEN: return -1;
    case REFUSED: return -2;
  }
  return -2;
}

lock_stamp lock_verify(const char* path, unsigned long pid) {
  if (!path_ok(path)) return 0;
  file_status st;
  std::string text;
  if (plat_read_head(path, TEXT_ROOM, text, &st) != 0) {
    if (plat_stat(path, st) != 0)
      trace("\nstat error : nomfic = %s\n\n", path);
    else
      trace("\nopen error : handle = %d , nomfic = %s\n\n", -1, path);
    return 0;
  }
  if (text.empty()) {
    trace("\nread error : nblu = %d\n\n", 0);
    return 0;
  }
  if (number_of(text.c_str()) != pid) {
    trace("\nverif error : startpid = %lu , lockpid = %s\n\n", pid, text.c_str());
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
  // The file as last seen; the 10 seconds run from the moment it was first
  // seen as it is.
  lock_seen noted;
  bool have_noted = false;
  int64_t start_ms = plat_elapsed_ms(), check_ms = start_ms, hook_ms = -1, unseen_ms = -1;
  pauses pause;
  bool paused = true;  // the last attempt was followed by a pause
  while (trying) {
    lock_seen seen;
    int fd = 0;
    const attempt_result r = attempt(p, seen, fd);
    if (r == CREATED || r == MINE) {
      lock_seen mine;
      if (look_at(p, mine) == SEEN && is_own(mine) && mine.st.mtime_sec != 0) {
        stamp = mine.st.mtime_sec;
        break;
      }
      // Taken by another between the creation and the check: retry, at
      // once only when the attempt before had its pause.
      if (paused) {
        paused = false;
        continue;
      }
    } else if (r == REFUSED) {
      result = 2;
      break;
    } else {
      bool broke = false;
      if (r == BUSY) {
        unseen_ms = -1;
        if (!have_noted || !unchanged(seen, noted)) {
          if (have_noted) trace("[Lock %s] %" PRId64 " -> %" PRId64 "\n", path, noted.st.mtime_sec, seen.st.mtime_sec);
          noted = seen;
          have_noted = true;
          start_ms = check_ms = plat_elapsed_ms();
          pause.restart();
        } else {
          check_ms = plat_elapsed_ms();
          if (check_ms - start_ms >= STALE_MS) {
            trace("TIME OUT [Lock %s] (%" PRId64 " , %" PRId64 ")\n", path, noted.st.mtime_sec, seen.st.mtime_sec);
            const int b = break_stale(p, noted);
            if (b < 0) {
              result = 2;
              break;
            }
            if (b == 1) {
              result = 1;
              broke = true;
            }
          }
        }
      } else {
        const int64_t now = plat_elapsed_ms();
        if (unseen_ms < 0) unseen_ms = now;
        if (now - unseen_ms >= STALE_MS) {
          result = 2;
          break;
        }
      }
      if (hook_cancels(settings.wait_hook, settings.wait_user, path, hook_ms,
                       static_cast<int>((check_ms - start_ms) / 1000))) {
        result = 3;
        break;
      }
      if (broke) {
        have_noted = false;
        continue;
      }
    }
    pause.take();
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
  auto own = [](const lock_seen& s) { return is_own(s); };
  std::string where = path;
  // Failures that may pass are ridden out while the lock is surely still
  // this process's: until 10 seconds after it was last taken or renewed.
  const lease* l = lease_of(where);
  const int64_t until_ms = l ? l->since_ms + STALE_MS : 0;
  int r = remove_checked(where, own, false, until_ms);
  if (r == 0 && lockfile_directory_missing(where)) {
    where = lockfile_last_component(where);
    r = remove_checked(where, own, false, 0);
  }
  if (r == 1) {
    forget_lease(where);
    result = 1;
  }
}

int lock_is_mine(const char* path, lock_stamp stamp) {
  if (stamp == 0 || !path_ok(path)) return 0;
  lock_seen seen;
  bool found;
  lookup_path(path, seen, found);
  return found && seen.st.mtime_sec - stamp < 6 && is_own(seen) ? 1 : 0;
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
    pauses pause;
    lock_seen seen;
    while (look_at(p, seen) == SEEN) {
      int64_t waited = plat_elapsed_ms() - start_ms;
      if (waited >= limit_ms) {
        result = 1;
        int b = break_stale(p, seen);
        if (b < 0) {
          result = 2;
          break;
        }
        if (b == 1) continue;
      } else if (hook_cancels(settings.gone_hook, settings.gone_user, path, hook_ms, static_cast<int>(waited / 1000))) {
        result = 3;
        break;
      }
      pause.take();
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
  if (!path_ok(path)) return LOCK_GUARD_LOST;
  const std::string p = path;
  int handle = plat_lock_directory(lockfile_guard_directory(p).c_str());
  if (handle < 0) return plat_error_may_pass(errno) ? LOCK_GUARD_UNSEEN : LOCK_GUARD_LOST;
  const lease* l = lease_of(p);
  holding h;
  if (!l || plat_elapsed_ms() - l->since_ms >= RENEW_MS) {
    h = write_own_text(p, false);
  } else {
    lock_seen seen;
    switch (look_at(p, seen, false)) {
      case SEEN: h = is_own(seen) ? HELD : LOST; break;
      case MISSING: h = LOST; break;
      default: h = UNSEEN_NOW;
    }
  }
  if (h == HELD) return handle;
  plat_unlock_directory(handle);
  return h == LOST ? LOCK_GUARD_LOST : LOCK_GUARD_UNSEEN;
}

void lock_guard_end(int handle) { plat_unlock_directory(handle); }

}  // namespace pid_lock

#include "runner/batch_base.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/forfile.h"
#include "base/status.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "records/core/fbcommon.h"
#include "records/core/lock_files.h"
#include "runner/paths.h"
#include "runner/support/base.h"
#include "runner/support/fblength.h"
#include "runner/support/lock.h"
#include "runner/support/wfbopend.h"
#include "runner/text.h"

using pid_lock::lock_acquire;
using pid_lock::lock_guard_begin;
using pid_lock::lock_guard_end;
using pid_lock::LOCK_GUARD_SPAN_MS;
using pid_lock::LOCK_GUARD_UNSEEN;
using pid_lock::lock_is_mine;
using pid_lock::lock_release;
using pid_lock::lock_stamp;
using pid_lock::lock_verify;

namespace {
constexpr int RECORD = 70;             // bytes of a record: text, NUL, zeros
constexpr int RECORDS_PER_ENTRY = 5;
constexpr const char* BASE_NAME = "$KVTZONE/kvtbatch.inf";
constexpr const char* LOCK_NAME = "$KVTZONE/lock.tmp";
constexpr const char* NULL_TEXT = "NULL";
// Highest key whose records lie within the record numbers.
constexpr int KEY_MAX = (INT32_MAX - RECORDS_PER_ENTRY) / RECORDS_PER_ENTRY;

// The 10-second rule of the lock files: a failure of the base that may
// pass is ridden out for as long as this.
constexpr int64_t RIDE_OUT_MS = 10000;
constexpr int64_t FIRST_PAUSE_MS = 10;
constexpr int64_t LAST_PAUSE_MS = 200;

struct held_message {
  bool to_error;
  std::string text;
};

// A record put in a hold, kept to be put again when the base is reopened.
struct put_record {
  int k;
  char text[RECORD];
};

// The one hold of the batch base this process may have open.
struct base_hold {
  int number = 0;              // the open file, 0 when none
  int mode = 0;
  std::string lock_path;       // lock.tmp as resolved for this hold
  bool took_lock = false;      // this hold took lock.tmp (it was not this process's already)
  bool wrote = false;          // a record was put in this hold
  int spoiled = 0;             // the failure after which nothing is written
  bool lost = false;           // the lock was found lost
  std::vector<put_record> puts;  // every record put in this hold, in order
  int guard = -1;              // the holder's guard held over writes, -1 none
  int64_t guard_ms = 0;        // when it was begun
  int64_t failing_ms = -1;     // since when the base fails in ways that may pass
  std::vector<held_message> messages;
  bool exit_registered = false;
};
base_hold hold;

void print_messages() {
  std::vector<held_message> m;
  m.swap(hold.messages);
  for (const held_message& x : m) {
    std::FILE* s = x.to_error ? stderr : stdout;
    if (x.to_error) std::fflush(stdout);
    std::fputs(x.text.c_str(), s);
    std::fflush(s);
  }
}

// Ends the guard held over writes (before anything else takes the lock of
// lock.tmp's directory: a release or a break does).
void end_guard() {
  if (hold.guard < 0) return;
  lock_guard_end(hold.guard);
  hold.guard = -1;
}

// Releases lock.tmp when this hold took it (never a lock that was held
// before the hold, nor another's: lock_release removes only this
// process's).
void give_back_lock() {
  end_guard();
  if (!hold.took_lock) return;
  hold.took_lock = false;
  int st = 0;
  lock_release(hold.lock_path.c_str(), &st);
}

// At exit in the middle of a hold (a fatal error), the base is closed
// without writing, before the record files' own exit handler would write
// its header, and the lock is given back.
void close_at_exit() {
  if (!hold.number) return;
  if (fb_is_open(hold.number)) fb_close_unwritten(hold.number);
  hold.number = 0;
  give_back_lock();
}

// "$KVTZONE/lock.tmp" expanded: false when it names no real place (a
// placeholder for an undefined variable, a failed expansion), so that
// neither a lock nor a base is ever made there.
bool lock_path_of(std::string& path) { return configured_path(LOCK_NAME, path, RESOLVE_NAME_MAX); }

// Ends the hold's writing after a failure: the lock lost, a write that
// failed, a base that could not be reached again. The first failure is
// kept.
void spoil(int status, const char* why) {
  if (hold.spoiled) return;
  hold.spoiled = status;
  end_guard();
  bbase_note(true, "kvtbatch: %s: the batch base is left unwritten (status %d)\n", why, status);
}

// One try of a call on the base: its status, and whether its failure may
// pass (an open, read or write refused by an error that may clear, or a
// lock that cannot be seen for the moment; never a judgment of the file's
// bytes, a full file system or a lost lock).
struct outcome {
  int status;
  bool may_pass;
};

// The holder's guard for a write: the one held over the writes while it is
// fresh, else a new one. A lost lock spoils the hold.
outcome take_guard() {
  if (hold.guard >= 0 && plat_elapsed_ms() - hold.guard_ms < LOCK_GUARD_SPAN_MS) return {ST_OK, false};
  end_guard();
  const int64_t t = plat_elapsed_ms();
  const int g = lock_guard_begin(hold.lock_path.c_str());
  if (g >= 0) {
    hold.guard = g;
    hold.guard_ms = t;
    return {ST_OK, false};
  }
  if (g == LOCK_GUARD_UNSEEN) return {ST_SHORT_WRITE, true};
  hold.lost = true;
  spoil(ST_SHORT_WRITE, "lock.tmp has been lost");
  return {ST_SHORT_WRITE, false};
}

template <typename F>
outcome try_call(bool writes, F& call) {
  if (writes) {
    const outcome g = take_guard();
    if (g.status != ST_OK) return g;
  }
  errno = 0;
  const int r = call();
  const bool io = r == ST_NO_SUCH_FILE || r == ST_SHORT_READ || r == ST_SHORT_WRITE;
  return {r, r != ST_OK && io && plat_error_may_pass(errno)};
}

// Opens the base in the hold's mode under the hold's number (a free one
// when it is 0) and checks that it holds whole entries.
int open_file() {
  char layout[8];
  std::snprintf(layout, sizeof layout, "%03dC ", RECORD);
  int n = hold.number, st = 0;
  fb_open_direct_path(n, BASE_NAME, hold.mode, layout, st);
  const bool open = fb_is_open(n);
  if (st == ST_OK && open) {
    int count = 0, cst = 0;
    fb_record_count(n, count, cst);
    if (cst == ST_OK && count % RECORDS_PER_ENTRY == 0) {
      hold.number = n;
      return ST_OK;
    }
    st = cst != ST_OK ? cst : ST_NOT_RECORD_FILE;
    if (cst == ST_OK) bbase_note(true, "kvtbatch: the batch base holds %d records, not whole entries\n", count);
  } else if (st == ST_OK) {
    st = ST_NO_SUCH_FILE;
  }
  if (open) fb_close_unwritten(n);
  return st;
}

// After a failure that may pass: the base closed unwritten, then, after a
// pause, opened again and every record this hold put put again, until that
// succeeds (true: the failed call may be made again), a failure does not
// pass or the failures have lasted 10 seconds (false: the hold spoiled with
// status, the base closed). Nothing is written without the guard.
bool reopen(int status) {
  if (hold.failing_ms < 0) hold.failing_ms = plat_elapsed_ms();
  int64_t pause_ms = FIRST_PAUSE_MS;
  for (;;) {
    end_guard();
    if (hold.number && fb_is_open(hold.number)) fb_close_unwritten(hold.number);
    if (hold.spoiled) return false;
    if (plat_elapsed_ms() - hold.failing_ms >= RIDE_OUT_MS) {
      spoil(status, "the batch base could not be reached for 10 seconds");
      return false;
    }
    plat_sleep_ms(pause_ms);
    pause_ms = pause_ms * 2 < LAST_PAUSE_MS ? pause_ms * 2 : LAST_PAUSE_MS;
    // In update mode the open may create the file: a write.
    auto open = [] { return open_file(); };
    outcome o = try_call(hold.mode == 3, open);
    for (std::size_t i = 0; o.status == ST_OK && i < hold.puts.size(); ++i) {
      put_record& p = hold.puts[i];
      auto put = [&] {
        int st = 0;
        fb_put_record(hold.number, p.k, st, p.text);
        return st;
      };
      o = try_call(true, put);
    }
    if (o.status == ST_OK) return true;
    if (!o.may_pass) {
      spoil(o.status, "the batch base cannot be reached again");
      if (hold.number && fb_is_open(hold.number)) fb_close_unwritten(hold.number);
      return false;
    }
  }
}

// Makes one call on the open base (a write under the holder's guard; once
// the hold is spoiled, none), riding out the failures that may pass: its
// status.
template <typename F>
int on_base(bool writes, F&& call) {
  for (;;) {
    if (hold.spoiled) return hold.spoiled;
    const outcome o = try_call(writes, call);
    if (o.status == ST_OK) {
      hold.failing_ms = -1;
      return ST_OK;
    }
    if (!o.may_pass) {
      if (writes) spoil(o.status, "a record could not be written");
      return o.status;
    }
    if (!reopen(o.status)) return hold.spoiled;
  }
}

// Runs one call that may write the file under the holder's guard.
template <typename F>
int guarded(F&& write) {
  return on_base(true, write);
}

bool pending(int number) { return fb_is_pending(number); }

// The record text: its bytes up to the NUL; false without a NUL.
bool record_text(const char (&rec)[RECORD], std::string& out) {
  const void* nul = std::memchr(rec, '\0', RECORD);
  if (!nul) return false;
  out.assign(rec, static_cast<std::size_t>(static_cast<const char*>(nul) - rec));
  return true;
}

bool set_text(char* field, std::size_t room, const std::string& text) {
  if (text.size() >= room) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// "a|b": the text before the first '|' and the text up to the next one.
bool split_bar(const std::string& text, char* first, char* second) {
  const std::size_t bar = text.find('|');
  std::string a = text.substr(0, bar), b;
  if (bar != std::string::npos) {
    const std::size_t next = text.find('|', bar + 1);
    b = text.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
  }
  return set_text(first, BBASE_TEXT_MAX + 1, a) && set_text(second, BBASE_TEXT_MAX + 1, b);
}

// The first blank-separated word of text (empty when there is none).
std::string first_word(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_white_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !is_white_space(text[j])) ++j;
  return text.substr(i, j - i);
}

// count decimal integers of int32 range, each after white space; what
// follows the last is not read.
bool read_numbers(const std::string& text, int32_t* out, int count) {
  std::size_t at = 0;
  for (int k = 0; k < count; ++k) {
    int v = 0;
    if (read_int(text, at, SKIP_WHITE_SPACE, v) != INT_FOUND) return false;
    out[k] = v;
  }
  return true;
}

void null_fill(batch_entry& e) {
  for (char* t : {e.cle_user, e.commande, e.sous_commande, e.machine, e.zone})
    if (!*t) std::strcpy(t, NULL_TEXT);
}

void null_clear(batch_entry& e) {
  for (char* t : {e.cle_user, e.commande, e.sous_commande, e.machine, e.zone})
    if (std::strcmp(t, NULL_TEXT) == 0) *t = '\0';
}

void join_bar(char (&rec)[RECORD], const char* a, const char* b) { std::snprintf(rec, RECORD, "%s|%s", a, b); }

// The five record texts of an entry (texts already NULL-filled and known
// to fit), each padded with zeros.
void encode_entry(const batch_entry& e, char (&rec)[RECORDS_PER_ENTRY][RECORD]) {
  std::memset(rec, 0, sizeof rec);
  join_bar(rec[0], e.cle_user, e.commande);
  join_bar(rec[1], e.sous_commande, e.machine);
  std::memcpy(rec[2], e.zone, std::strlen(e.zone));  // at most 69 characters
  std::snprintf(rec[3], RECORD, "%ld %ld %ld %ld", static_cast<long>(e.status), static_cast<long>(e.heure_depart),
                static_cast<long>(e.battement), static_cast<long>(e.cle_libre));
  std::snprintf(rec[4], RECORD, "%ld %ld ", static_cast<long>(e.priorite), static_cast<long>(e.important));
}

bool text_fits(const char* t, std::size_t max) { return std::strlen(t) <= max; }

void put_header(int number) {
  batch_entry h;
  bbase_init_entry(h);
  std::strcpy(h.cle_user, BASE_NAME);
  h.heure_depart = h.battement = bbase_lock_time();
  bbase_put_entry(number, 0, h);
}

// Opens in mode, runs the work and closes: the work's result, or the
// failure of the open or of the close. A hold whose lock was lost (another
// found it unchanged for 10 seconds) has written nothing since, and is made
// again, unless the lock was lost 10 seconds or more before already.
template <typename F>
int in_one_hold(int mode, F&& work) {
  int64_t lost_ms = -1;
  for (;;) {
    int number = 0, lock_status = 0;
    int r = bbase_open(number, mode, lock_status);
    if (r != ST_OK) return r;
    r = work(number);
    const int c = bbase_close(number, lock_status);
    if (c != ST_OK && r >= 0) r = c;
    if (!bbase_lost_lock()) return r;
    const int64_t now = plat_elapsed_ms();
    if (lost_ms < 0)
      lost_ms = now;
    else if (now - lost_ms >= RIDE_OUT_MS)
      return r;
  }
}
}  // namespace

void bbase_note(bool to_error, const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  hold.messages.push_back({to_error, buf});
  if (!hold.number) print_messages();
}

void bbase_init_entry(batch_entry& e) {
  std::memset(&e, 0, sizeof e);
  for (char* t : {e.cle_user, e.commande, e.sous_commande, e.machine, e.zone}) std::strcpy(t, NULL_TEXT);
  e.status = BATCH_WAITING;
  e.cle_libre = 1;
}

int bbase_entry_fits(const batch_entry& e) {
  for (const char* t : {e.cle_user, e.commande, e.sous_commande, e.machine})
    if (!text_fits(t, BBASE_TEXT_MAX)) return ST_TOO_BIG;
  if (!text_fits(e.zone, BBASE_ZONE_MAX)) return ST_TOO_BIG;
  for (const char* t : {e.cle_user, e.commande, e.sous_commande, e.machine})
    if (std::strchr(t, '|')) return ST_BAD_SYNTAX;
  return ST_OK;
}

int bbase_first_record(int key) { return RECORDS_PER_ENTRY * key + 1; }
int bbase_entries_for(int record_count) { return record_count / RECORDS_PER_ENTRY - 1; }

int32_t bbase_lock_time() {
  file_status st;
  if (hold.lock_path.empty() || plat_stat(hold.lock_path.c_str(), st) != 0) return 0;
  return static_cast<int32_t>(st.atime_sec);
}

int bbase_open(int& number, int mode, int& lock_status) {
  number = 0;
  lock_status = 2;
  if (hold.number) return ST_ALREADY_OPEN;
  hold.wrote = false;
  hold.spoiled = 0;
  hold.lost = false;
  if (!lock_path_of(hold.lock_path)) {
    hold.lock_path.clear();
    bbase_note(true, "kvtbatch: KVTZONE names no work zone: the batch base is not available\n");
    return BBASE_NO_LOCK;
  }
  const char* lock = hold.lock_path.c_str();
  const lock_stamp before = lock_verify(lock, static_cast<unsigned long>(plat_process_id()));
  hold.took_lock = !(before != 0 && lock_is_mine(lock, before));
  lock_stamp stamp = lock_acquire(lock, &lock_status);
  if ((lock_status == 0 || lock_status == 1) && !lock_is_mine(lock, stamp)) stamp = lock_acquire(lock, &lock_status);
  if ((lock_status != 0 && lock_status != 1) || !lock_is_mine(lock, stamp)) {
    bbase_note(true, "kvtbatch: %s cannot be taken: the batch base is not available\n", lock);
    return BBASE_NO_LOCK;
  }
  hold.mode = mode;
  hold.puts.clear();
  hold.failing_ms = -1;
  auto open = [] { return open_file(); };
  const outcome o = try_call(false, open);
  int st = o.status;
  if (st != ST_OK && o.may_pass) st = reopen(st) ? ST_OK : hold.spoiled;
  if (st == ST_OK) {
    if (!hold.exit_registered) {
      // After the record files' table exists, so that this runs first.
      std::atexit(close_at_exit);
      hold.exit_registered = true;
    }
    number = hold.number;
    return ST_OK;
  }
  hold.number = 0;
  give_back_lock();
  // A base that does not exist yet is no fault of a reader.
  const std::string base = lockfile_directory_of(hold.lock_path) + "/kvtbatch.inf";
  if (!(mode == 1 && st == ST_NO_SUCH_FILE && !plat_exists(base.c_str())))
    bbase_note(true, "kvtbatch: the batch base cannot be opened (status %d)\n", st);
  return st;
}

int bbase_close(int number, int) {
  int r = ST_OK;
  if (number > 0 && number == hold.number) {
    if (hold.wrote && !hold.spoiled) {
      r = guarded([&] { return fb_close(number); });
      if (r != ST_OK) r = ST_SHORT_WRITE;
    } else if (!hold.spoiled && guarded([] { return ST_OK; }) != ST_OK) {
      // Read under a lock that was lost meanwhile: the answers may mix two
      // writers' states.
      r = ST_SHORT_WRITE;
    }
    if (hold.spoiled) r = hold.spoiled;
    end_guard();
    if (fb_is_open(number)) fb_close_unwritten(number);
    hold.number = 0;
    give_back_lock();
  }
  print_messages();
  return r;
}

bool bbase_lost_lock() { return hold.lost; }

int bbase_entry_count(int number) {
  int count = 0;
  const int r = on_base(pending(number), [&] {
    int st = 0;
    fb_record_count(number, count, st);
    return st;
  });
  return r != ST_OK ? r : bbase_entries_for(count);
}

int bbase_get_entry(int number, int key, batch_entry& e) {
  std::memset(&e, 0, sizeof e);
  if (key < 0 || key > KEY_MAX) return ST_NOT_FOUND;
  std::string text[RECORDS_PER_ENTRY];
  const int first = bbase_first_record(key);
  for (int i = 0; i < RECORDS_PER_ENTRY; ++i) {
    char rec[RECORD];
    int k = first + i;
    const int st = on_base(pending(number), [&] {
      int got = 0;
      fb_get_record(number, k, got, rec);
      return got;
    });
    if (st != ST_OK) {
      bbase_note(true, "kvtbatch: entry %d of the batch base cannot be read (status %d)\n", key, st);
      return st;
    }
    if (!record_text(rec, text[i])) {
      bbase_note(true, "kvtbatch: entry %d of the batch base: record %d holds no end of text\n", key, k);
      return ST_SHORT_READ;
    }
  }
  int32_t times[4], rank[2];
  if (!split_bar(text[0], e.cle_user, e.commande) || !split_bar(text[1], e.sous_commande, e.machine) ||
      !set_text(e.zone, sizeof e.zone, first_word(text[2])) || !read_numbers(text[3], times, 4) ||
      !read_numbers(text[4], rank, 2)) {
    bbase_note(true, "kvtbatch: entry %d of the batch base is damaged\n", key);
    std::memset(&e, 0, sizeof e);
    return ST_SHORT_READ;
  }
  e.status = times[0];
  e.heure_depart = times[1];
  e.battement = times[2];
  e.cle_libre = times[3];
  e.priorite = rank[0];
  e.important = rank[1];
  null_clear(e);
  return ST_OK;
}

int bbase_get_entry_in_range(int number, int key, batch_entry& e) {
  std::memset(&e, 0, sizeof e);
  const int entries = bbase_entry_count(number);
  if (entries < 0) return entries;
  if (key < 1 || key > entries) return -1;
  return bbase_get_entry(number, key, e);
}

int bbase_put_entry(int number, int key, const batch_entry& entry) {
  if (key < 0 || key > KEY_MAX) return ST_NOT_FOUND;
  batch_entry e = entry;
  null_fill(e);
  if (int fits = bbase_entry_fits(e); fits != ST_OK) return fits;
  char rec[RECORDS_PER_ENTRY][RECORD];
  encode_entry(e, rec);
  // In place, the status record goes last, so that a change of state
  // reaches the file only with the guarded close; a new entry lies beyond
  // the header's count until that close anyway and is written in order.
  // The five records and the close that follows at once are made under one
  // check of the lock.
  end_guard();
  const int first = bbase_first_record(key);
  const bool beyond = fb_is_open(number) && first > fb_header_count(number);
  static constexpr int in_place[] = {0, 1, 2, 4, 3};
  static constexpr int in_order[] = {0, 1, 2, 3, 4};
  for (int i : beyond ? in_order : in_place) {
    put_record p{first + i, {}};
    std::memcpy(p.text, rec[i], RECORD);
    const int r = guarded([&] {
      int st = 0;
      fb_put_record(number, p.k, st, p.text);
      return st;
    });
    if (r != ST_OK) return r;
    hold.puts.push_back(p);
    hold.wrote = true;
  }
  return ST_OK;
}

int bbase_add(batch_entry e) {
  if (int fits = bbase_entry_fits(e); fits != ST_OK) return fits;
  return in_one_hold(3, [&](int number) {
    e.cle_libre = 0;
    e.heure_depart = e.battement = bbase_lock_time();
    int n = bbase_entry_count(number);
    if (n < -1) return n;
    if (n == -1) {
      put_header(number);
      n = 0;
    }
    const int r = bbase_put_entry(number, n + 1, e);
    return r != ST_OK ? r : n + 1;
  });
}

int bbase_read(batch_entry& e, int key) {
  return in_one_hold(1, [&](int number) { return bbase_get_entry_in_range(number, key, e); });
}

void bbase_heartbeat(int key) {
  if (key == 0) return;
  in_one_hold(3, [&](int number) {
    batch_entry e;
    if (bbase_get_entry_in_range(number, key, e) != ST_OK || e.cle_libre != 0) return 0;
    e.battement = bbase_lock_time();
    return bbase_put_entry(number, key, e);
  });
}

int bbase_release(int key) {
  return in_one_hold(3, [&](int number) {
    batch_entry e;
    int r = bbase_get_entry_in_range(number, key, e);
    if (r != ST_OK) return r;
    e.cle_libre = 1;
    return bbase_put_entry(number, key, e);
  });
}

int bbase_find_user(const char* text) {
  int found = 0;
  const int r = in_one_hold(1, [&](int number) {
    const int entries = bbase_entry_count(number);
    batch_entry e;
    for (int key = 1; key <= entries; ++key)
      if (bbase_get_entry(number, key, e) == ST_OK && e.cle_libre == 1 && std::strcmp(e.cle_user, text) == 0) {
        found = key;
        break;
      }
    return 0;
  });
  return r == ST_OK ? found : 0;
}

int bbase_count(int& count) {
  int entries = 0;
  const int r = in_one_hold(1, [&](int number) {
    entries = bbase_entry_count(number);
    return entries < 0 ? entries : 0;
  });
  if (r == ST_OK) count = entries;
  return r;
}

int bbase_mark(int number, int key, batch_entry& e, int32_t status) {
  if (status == BATCH_FINISHED && e.status != BATCH_RUNNING) {
    bbase_note(false, "\n status <> 1 \n");
    return ST_OK;
  }
  e.status = status;
  e.battement = bbase_lock_time();
  return bbase_put_entry(number, key, e);
}

int bbase_mark_entry(int key, int32_t status) {
  if (key <= 0) return 0;
  return in_one_hold(3, [&](int number) {
    batch_entry e;
    const int r = bbase_get_entry_in_range(number, key, e);
    return r != ST_OK ? r : bbase_mark(number, key, e, status);
  });
}

int bbase_in_one_hold(int mode, const std::function<int(int number)>& work) { return in_one_hold(mode, work); }

int batch_job_error(int key) { return bbase_mark_entry(key, BATCH_FAILED); }

void bbase_print_entry(const batch_entry& e, int key) {
  std::printf("\n ### numero de batch ###: %d\n", key);
  std::printf("\n cle_libre: %ld ", static_cast<long>(e.cle_libre));
  std::printf("\n cle_user : %s ", e.cle_user);
  std::printf("\n commande : %s ", e.commande);
  std::printf("\n sous commande : %s ", e.sous_commande);
  std::printf("\n zone : %s ", e.zone);
  std::printf("\n status : %ld ", static_cast<long>(e.status));
  std::printf("\n heure_depart : %ld ", static_cast<long>(e.heure_depart));
  std::printf("\n battement : %ld ", static_cast<long>(e.battement));
  std::printf("\n machine : %s ", e.machine);
  std::printf("\n priorite : %d ", static_cast<int>(e.priorite));
  std::printf("\n important : %d \n", static_cast<int>(e.important));
}

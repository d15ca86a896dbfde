// The store engine's holds: paths, locks and the record file opened under
// its lock, for one call or from begin to end.
#include <cstdlib>

#include "base/status.h"
#include "platform/fs.h"
#include "records/infostore_hold.h"
#include "records/lock.h"
#include "records/rw_seq.h"

namespace {
// Longest name the record-file open takes.
constexpr std::size_t MAX_PATH_LENGTH = 127;

// Forgets the open file of a hold whose lock was lost: the stream is closed
// without its header, which would overwrite what the new holder wrote, and
// the lock file, now another process's, is left alone.
void drop_lost_file(store_desc& s) {
  store_state& st = s.state;
  fb_close_unwritten(st.number);
  if (st.open) store_lock_of(s, st.open).stamp = 0;
  st.written = 0;
  st.file_path.clear();
  st.held = 0;
  st.open = 0;
}

// Takes the target's lock at its kept path unless it is still this
// process's: 0, or -21 when it can be neither created nor found.
int take_lock(store_desc& s, int target) {
  if (store_lock_held(s, target)) return 0;
  store_lock& lk = store_lock_of(s, target);
  lk.stamp = empty_lock::lock_acquire(lk.path.c_str(), lk.status);
  if (lk.status != 2) return 0;
  lk.stamp = 0;
  return ST_NO_SUCH_FILE;
}
}  // namespace

fb_file* store_block(store_desc& s) { return fb_file_of(s.state.number); }

int store_put_byte(store_desc& s, fb_file* f, int64_t offset, char byte) {
  if (!store_lock_held(s, s.state.open)) return ST_SHORT_WRITE;
  f->position_state = 0;
  if (plat_stream_seek(f->stream, offset) != 0 || plat_stream_write(f->stream, &byte, 1) != 1 ||
      plat_stream_flush(f->stream) != 0)
    return ST_SHORT_WRITE;
  return ST_OK;
}

bool store_get_bytes(fb_file* f, int64_t offset, void* into, int n) {
  f->position_state = 0;
  return plat_stream_seek(f->stream, offset) == 0 &&
         plat_stream_read(f->stream, into, static_cast<std::size_t>(n)) == static_cast<std::size_t>(n);
}

store_lock& store_lock_of(store_desc& s, int target) {
  std::vector<store_lock>& locks = s.state.locks;
  if (locks.empty()) locks.resize(static_cast<std::size_t>(s.lock_slots));
  int slot = s.lock_slots == 1 ? 0 : target;
  if (slot < 0 || slot >= s.lock_slots) slot = 0;
  return locks[static_cast<std::size_t>(slot)];
}

bool store_lock_held(store_desc& s, int target) {
  store_lock& lk = store_lock_of(s, target);
  return empty_lock::lock_is_mine(lk.path.c_str(), lk.stamp) == 1;
}

void store_unlock(store_desc& s, int target) {
  store_lock& lk = store_lock_of(s, target);
  int st = 2;
  empty_lock::lock_release_mine(lk.path.c_str(), lk.stamp, st);
  lk.status = st;
  lk.stamp = 0;
  if (s.lock_slots > 1) lk.path.clear();
}

// Paths longer than the record-file open takes are refused here, before a
// lock is taken, rather than cut into the name of another file.
int store_hold_paths(store_desc& s, int target) {
  std::string file, lock;
  int st = s.build_paths(target, file, lock);
  if (st == 0 && (file.size() > MAX_PATH_LENGTH || lock.size() > MAX_PATH_LENGTH)) st = ST_WRONG_MODE;
  if (!s.state.exit_registered) {
    // Exit handlers run in reverse order: the store ends its hold before
    // the record-file layer closes whatever is still open, so the layer's
    // handler is registered first.
    fb_block_of(0);
    std::atexit(s.at_exit);
    s.state.exit_registered = 1;
  }
  if (st != 0) return st;
  s.state.file_path = file;
  store_lock_of(s, target).path = lock;
  return 0;
}

// Without its lock the file is neither opened nor changed: the open fails
// with -21. An existing file that cannot be opened is reported; only a
// missing one is created.
int store_hold_open(store_desc& s, int target, int& status) {
  store_state& st = s.state;
  status = 0;
  if (st.held && st.held != target) {
    // A hold on another target ends; one begins on this one. Memory mode
    // on the held target was ended by the front before the call came here.
    int ignored = 0;
    store_hold_end(s, ignored);
    return store_hold_begin(s, target, status) ? 1 : 0;
  }
  if (st.held) {
    if (!store_lock_held(s, target)) {
      drop_lost_file(s);
      store_hold_begin(s, target, status);
      return status == 0 && st.held ? 1 : 0;
    }
  } else {
    int n = fb_free_number();
    if (n < 0) {
      status = ST_NO_FILE_NUMBER;
      return 0;
    }
    st.number = n;
    status = store_hold_paths(s, target);
    if (status != 0) return 0;
    status = take_lock(s, target);
    if (status != 0) return 0;
    const char* path = st.file_path.c_str();
    st.mode = plat_exists(path) ? 3 : 2;
    fb_open_seq(st.number, padded_view(st.file_path), st.mode, status);
    if (status == ST_NO_SUCH_FILE && !plat_exists(path)) {
      status = 0;
      st.mode = 2;
      fb_open_seq(st.number, padded_view(st.file_path), st.mode, status);
    }
    if (status != 0) {
      store_unlock(s, target);
      return 0;
    }
    st.open = target;
  }
  if (!fb_make_current(st.number)) {
    status = ST_NO_FILE_NUMBER;
    return 0;
  }
  return status == 0 ? 1 : 0;
}

// A close whose lock was lost meanwhile writes no header and leaves the
// lock file alone; it reports -26 when this call had written records.
void store_hold_close(store_desc& s, int& status) {
  store_state& st = s.state;
  status = 0;
  if (st.held) return;
  fb_file* f = store_block(s);
  if (!f) {
    status = ST_NO_FILE_NUMBER;
    return;
  }
  if (!st.open || !(f->flags & FB_OPEN)) {
    status = ST_NOT_OPEN;
    return;
  }
  if (!store_lock_held(s, st.open)) {
    bool wrote = st.written != 0;
    drop_lost_file(s);
    status = wrote ? ST_SHORT_WRITE : 0;
    return;
  }
  int count = f->header.record_count;
  fb_close_n(st.number, status);
  // An empty file is removed, but only when it holds nothing beyond its
  // header: records behind a header whose count reads 0 are kept.
  file_status after;
  if (status == 0 && count == 0 && !st.written && plat_stat(st.file_path.c_str(), after) == 0 &&
      after.size <= FB_HEADER_SIZE)
    plat_remove(st.file_path.c_str());
  st.written = 0;
  st.file_path.clear();
  store_unlock(s, st.open);
  st.open = 0;
}

int store_hold_begin(store_desc& s, int target, int& status) {
  int ok = store_hold_open(s, target, status);
  s.state.held = ok ? target : 0;
  return s.state.held;
}

void store_hold_end(store_desc& s, int& status) {
  s.state.held = 0;
  store_hold_close(s, status);
}

void store_hold_cleanup(store_desc& s) {
  store_state& st = s.state;
  int ignored = 0;
  if (st.held)
    store_hold_end(s, ignored);
  else if (st.open)
    store_hold_close(s, ignored);
  if (s.releases_lock_at_cleanup) {
    store_lock& lk = store_lock_of(s, 1);
    if (lk.stamp != 0) {
      empty_lock::lock_release_mine(lk.path.c_str(), lk.stamp, ignored);
      lk.stamp = 0;
    }
  }
}

void store_hold_forget(store_desc& s) {
  store_state& st = s.state;
  fb_file* f = store_block(s);
  if (f && (f->flags & FB_OPEN)) fb_close_unwritten(st.number);
  int registered = st.exit_registered;
  st = store_state{};
  st.exit_registered = registered;
}

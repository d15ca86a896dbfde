// The store engine's file form: paths, locks, holds and the record
// operations by kind and by id on the store's record file.
#include <climits>
#include <cstring>

#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fb_bytes.h"
#include "records/infostore.h"
#include "records/lock.h"
#include "records/rw_seq.h"

void* (*store_allocate)(std::size_t) = std::malloc;

namespace {
// Longest name the record-file open takes.
constexpr std::size_t MAX_PATH_LENGTH = 127;
constexpr int TEXT_ROOM = 256;

// The item addresses of a record of a kind: the flag and the two code
// characters, then the value's items.
struct record_items {
  char flag = ' ';
  char code[2] = {' ', ' '};
  int32_t ints[2] = {0, 0};
  float reals[4] = {0, 0, 0, 0};
  void* items[8] = {};
  int count = 0;

  record_items(store_value v, char* text) {
    items[count++] = &flag;
    items[count++] = &code[0];
    items[count++] = &code[1];
    switch (v) {
      case SV_TEXT: items[count++] = text; break;
      case SV_INT: items[count++] = &ints[0]; break;
      case SV_REAL: items[count++] = &reals[0]; break;
      case SV_PAIR:
        items[count++] = &ints[0];
        items[count++] = &ints[1];
        break;
      case SV_POINT:
        items[count++] = &ints[0];
        for (float& f : reals) items[count++] = &f;
        break;
      case SV_NONE: break;
    }
  }
  // The value in the interface's order (a point's type last).
  void get(store_value v, unsigned char* out) const {
    switch (v) {
      case SV_INT: std::memcpy(out, &ints[0], 4); break;
      case SV_REAL: std::memcpy(out, &reals[0], 4); break;
      case SV_PAIR: std::memcpy(out, ints, 8); break;
      case SV_POINT:
        std::memcpy(out, reals, 16);
        std::memcpy(out + 16, &ints[0], 4);
        break;
      default: break;
    }
  }
  void set(store_value v, const unsigned char* in) {
    switch (v) {
      case SV_INT: std::memcpy(&ints[0], in, 4); break;
      case SV_REAL: std::memcpy(&reals[0], in, 4); break;
      case SV_PAIR: std::memcpy(ints, in, 8); break;
      case SV_POINT:
        std::memcpy(reals, in, 16);
        std::memcpy(&ints[0], in + 16, 4);
        break;
      default: break;
    }
  }
};

bool is_number(store_value v) { return v == SV_INT || v == SV_REAL || v == SV_PAIR || v == SV_POINT; }

bool valid_kind(const store_desc& s, int kind) { return kind >= 1 && kind <= s.numbered; }

// Refuses a kind outside the table, or of another value type than wanted,
// with ST_WRONG_TYPE in r.
bool accept_kind(const store_desc& s, int kind, int& r, bool text) {
  if (valid_kind(s, kind) && (s.kinds[kind].value == SV_TEXT) == text) return true;
  r = ST_WRONG_TYPE;
  return false;
}

// Opens the store's file for an accessor; when it cannot be opened, the
// open's status goes in r.
bool open_for(store_desc& s, int target, int& r) {
  int st = 0;
  if (store_open(s, target, st)) return true;
  r = st;
  return false;
}

// Ends an accessor: the work's failure stands; a successful work takes the
// close's status.
void finish(store_desc& s, int& r, int work_status) {
  int st = 0;
  store_close(s, st);
  if (work_status != 0)
    r = work_status;
  else if (st != 0)
    r = st;
}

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

// Steps from the record at pos, whose body has length bytes, to the next
// one: false at the end of the chain (an empty body, a prefix that cannot
// be read or has a negative length, an offset beyond 32 bits).
bool next_record(fb_file* f, int64_t& pos, int& length) {
  if (length <= 0) return false;
  pos += 4 + length;
  unsigned char p[4];
  if (pos > INT32_MAX || !store_get_bytes(f, pos, p, 4)) return false;
  length = fb_i16(p, (f->flags & FB_FOREIGN) != 0);
  return length >= 0;
}

// Positions at record n (it must exist) when n > 0, then finds the next
// record of the kind after n. The record found, or 0 with status.
int locate(store_desc& s, int kind, int& n, int& status) {
  if (n > 0) {
    int st = 0;
    fb_seek_record(&s.state.number, &n, &st);
    if (st != 0) {
      status = st;
      return 0;
    }
  }
  return store_find_next(s, kind, n, status);
}

int read_record(store_desc& s, int kind, int k, record_items& it) {
  int st = 0;
  fb_read_record_items(s.state.number, k, s.kinds[kind].layout, st, it.items, it.count);
  return st;
}

// Writes the record of a kind at r (rewrite), or appended (r = 0); only
// while the lock is still this process's.
int write_record(store_desc& s, int kind, int& r, record_items& it) {
  if (!store_lock_held(s, s.state.open)) return ST_SHORT_WRITE;
  int st = 0;
  it.flag = ' ';
  it.code[0] = s.kinds[kind].code[0];
  it.code[1] = s.kinds[kind].code[1];
  fb_write_record_items(s.state.number, r, s.kinds[kind].layout, st, const_cast<const void* const*>(it.items),
                        it.count);
  if (st == 0) r = store_file(s)->record_number;
  return st;
}

// The first record to look at for r: -(m + 1) names record m.
int reuse_after(int r) { return r == INT_MIN ? INT_MAX : -(r + 1); }

// The id under which the copy holds what the file form finds for id: an id
// above the kinds' names the numbered text of its last two digits, and
// sets the code field as the file form does.
int copy_id(store_desc& s, int id) {
  if (id <= 100 + s.numbered) return id;
  store_kind_of_id(s, id);
  return id % 100;
}
}  // namespace

void store_to_slash(std::string& path) {
  for (char& c : path)
    if (c == '\\') c = '/';
}

fb_file* store_file(store_desc& s) { return fb_file_of(s.state.number); }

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
  return lock_is_mine(lk.path.c_str(), lk.stamp) == 1;
}

void store_unlock(store_desc& s, int target) {
  store_lock& lk = store_lock_of(s, target);
  int st = 2;
  lock_release_mine(lk.path.c_str(), lk.stamp, st);
  lk.status = st;
  lk.stamp = 0;
  if (s.lock_slots > 1) lk.path.clear();
}

int store_take_lock(store_desc& s, int target) {
  if (store_lock_held(s, target)) return 0;
  store_lock& lk = store_lock_of(s, target);
  lk.stamp = lock_acquire(lk.path.c_str(), lk.status);
  if (lk.status != 2) return 0;
  lk.stamp = 0;
  return ST_NO_SUCH_FILE;
}

// Paths longer than the record-file open takes are refused here, before a
// lock is taken, rather than cut into the name of another file.
int store_paths(store_desc& s, int target) {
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
int store_open(store_desc& s, int target, int& status) {
  store_state& st = s.state;
  status = 0;
  if (st.held && st.held != target) {
    // A hold on another target ends; one begins on this one.
    int ignored = 0;
    if (st.copy.memory == st.held)
      store_memory_off(s, ignored);
    else
      store_end(s, ignored);
    return store_begin(s, target, status) ? 1 : 0;
  }
  if (st.held) {
    if (!store_lock_held(s, target)) {
      drop_lost_file(s);
      store_begin(s, target, status);
      return status == 0 && st.held ? 1 : 0;
    }
  } else {
    int n = fb_free_number();
    if (n < 0) {
      status = ST_NO_FILE_NUMBER;
      return 0;
    }
    st.number = n;
    status = store_paths(s, target);
    if (status != 0) return 0;
    status = store_take_lock(s, target);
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
void store_close(store_desc& s, int& status) {
  store_state& st = s.state;
  status = 0;
  if (st.held) return;
  fb_file* f = store_file(s);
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

int store_begin(store_desc& s, int target, int& status) {
  int ok = store_open(s, target, status);
  s.state.held = ok ? target : 0;
  return s.state.held;
}

void store_end(store_desc& s, int& status) {
  s.state.held = 0;
  store_close(s, status);
}

void store_cleanup(store_desc& s) {
  store_state& st = s.state;
  int ignored = 0;
  if (st.held)
    store_end(s, ignored);
  else if (st.open)
    store_close(s, ignored);
  if (s.releases_lock_at_cleanup) {
    store_lock& lk = store_lock_of(s, 1);
    if (lk.stamp != 0) {
      lock_release_mine(lk.path.c_str(), lk.stamp, ignored);
      lk.stamp = 0;
    }
  }
}

void store_forget(store_desc& s) {
  store_state& st = s.state;
  fb_file* f = store_file(s);
  if (f && (f->flags & FB_OPEN)) fb_close_unwritten(st.number);
  store_drop_copy(s);
  int registered = st.exit_registered;
  st = store_state{};
  st.exit_registered = registered;
}

int store_kind_of_code(const store_desc& s, const char* code) {
  for (int i = 0; i <= s.numbered; ++i)
    if (s.kinds[i].code[0] == code[0] && s.kinds[i].code[1] == code[1]) return i;
  return 0;
}

int store_kind_of_id(store_desc& s, int id) {
  if (id >= 101 && id <= 100 + s.numbered) return id - 100;
  if (id < 0) return -1;
  int d = id % 100;
  s.state.code_field[0] = static_cast<char>('0' + d / 10);
  s.state.code_field[1] = static_cast<char>('0' + d % 10);
  return s.numbered;
}

int store_id_of_kind(const store_desc& s, int kind) {
  if (kind != s.numbered) return 100 + kind;
  const char* c = s.state.code_field;
  if (c[0] < '0' || c[0] > '9' || c[1] < '0' || c[1] > '9') return 0;
  return (c[0] - '0') * 10 + (c[1] - '0');
}

// Walks the records after n, reading only their flag and code bytes, and
// stops at the first live record of the kind, left positioned at its
// prefix (and known to the positioning, so that the next search starts
// there).
int store_find_next(store_desc& s, int kind, int& n, int& status) {
  fb_file* f = store_file(s);
  if (!f || !(f->flags & FB_OPEN) || n < 0 || n >= INT32_MAX) {
    status = ST_NOT_FOUND;
    return 0;
  }
  int k = n + 1;
  if (fb_position_record(f, k) != 0) {
    status = ST_NOT_FOUND;
    return 0;
  }
  int64_t pos = f->position;
  int length = f->got_length;
  for (;;) {
    unsigned char fc[3];
    if (length >= 19) {
      if (!store_get_bytes(f, pos + 4 + 16, fc, 3)) break;
      if (fc[0] != 'X' && fc[0] != 'x' && store_kind_of_code(s, reinterpret_cast<char*>(fc + 1)) == kind) {
        f->position = static_cast<int32_t>(pos);
        f->record_number = k;
        f->known_record = k;
        f->known_offset = static_cast<int32_t>(pos);
        plat_stream_seek(f->stream, pos);
        n = k;
        return k;
      }
    }
    if (k >= INT32_MAX || !next_record(f, pos, length)) break;
    ++k;
  }
  status = ST_NOT_FOUND;
  return 0;
}

// Returns the number of characters delivered into the buffer. A plain
// read from the copy asks it for at most size - 1 characters, so that the
// buffer is terminated as in file form; a padded one fills the whole field.
int store_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size, bool padded) {
  if (size > 0) std::memset(buffer, ' ', static_cast<std::size_t>(size));
  store_route route = valid_kind(s, kind) ? store_read_route(s, target, r, false) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return 0;
  if (route == ROUTE_COPY) {
    int want = padded ? size : (size > 0 ? size - 1 : 0);
    int n = store_memory_read(s, r, store_id_of_kind(s, kind), buffer, want);
    if (!padded && r > 0 && size > 0) buffer[n] = '\0';
    return r > 0 ? n : 0;
  }
  if (!accept_kind(s, kind, r, true) || !open_for(s, target, r)) return 0;
  int work = 0, delivered = 0;
  int k = locate(s, kind, r, work);
  if (k > 0) {
    char* text = static_cast<char*>(std::malloc(TEXT_ROOM));
    if (!text) {
      work = ST_NO_MEMORY;
    } else {
      text[0] = '\0';
      record_items it(SV_TEXT, text);
      work = read_record(s, kind, k, it);
      if (work == 0) {
        int n = static_cast<int>(strnlen(text, TEXT_ROOM - 1));
        while (n > 0 && text[n - 1] == 1) --n;
        if (size > 0) {
          delivered = n < size ? n : size - 1;
          std::memcpy(buffer, text, static_cast<std::size_t>(delivered));
          buffer[delivered] = '\0';
        }
        r = k;
      }
      std::free(text);
    }
  }
  finish(s, r, work);
  return work == 0 && r > 0 ? delivered : 0;
}

void store_blank_after(padded_field field, int n) {
  if (n < 0) n = 0;
  if (n < field.length) std::memset(field.text + n, ' ', static_cast<std::size_t>(field.length - n));
}

void store_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length) {
  s.state.written = 1;
  if (length < 0) length = 0;
  store_route route = valid_kind(s, kind) ? store_write_route(s, target, r) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, store_id_of_kind(s, kind), text, length);
    return;
  }
  if (!accept_kind(s, kind, r, true)) return;
  store_file_write_starts(s, target);
  long slot = 80L * (length / 80 + 1);
  if (r < 0 && slot <= TEXT_ROOM) {
    int need = static_cast<int>(slot) + 1, m = reuse_after(r);
    store_find_free_in_file(s, target, kind, need, m, 1);
    r = m;
  }
  if (!open_for(s, target, r)) return;
  int work;
  if (slot > TEXT_ROOM) {
    work = WF_TOOLONG;
  } else {
    char* w = static_cast<char*>(std::malloc(static_cast<std::size_t>(slot) + 1));
    if (!w) {
      work = ST_NO_MEMORY;
    } else {
      std::memcpy(w, text, static_cast<std::size_t>(length));
      std::memset(w + length, 1, static_cast<std::size_t>(slot - length));
      w[slot] = '\0';
      if (r < 0) r = 0;
      record_items it(SV_TEXT, w);
      work = write_record(s, kind, r, it);
      std::free(w);
    }
  }
  finish(s, r, work);
}

void store_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value) {
  if (!valid_kind(s, kind) || !is_number(s.kinds[kind].value)) {
    r = ST_WRONG_TYPE;
    return;
  }
  const store_kind& k = s.kinds[kind];
  store_route route = store_read_route(s, target, r, false);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    unsigned char buf[20];
    int n = store_memory_read(s, r, k.id, reinterpret_cast<char*>(buf), k.value_size);
    if (r >= 0 && n == k.value_size) std::memcpy(value, buf, static_cast<std::size_t>(n));
    return;
  }
  if (!open_for(s, target, r)) return;
  int work = 0;
  int found = locate(s, kind, r, work);
  if (found > 0) {
    record_items it(k.value, nullptr);
    work = read_record(s, kind, found, it);
    if (work == 0) {
      it.get(k.value, value);
      r = found;
    }
  }
  finish(s, r, work);
}

void store_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value) {
  s.state.written = 1;
  if (!valid_kind(s, kind) || !is_number(s.kinds[kind].value)) {
    r = ST_WRONG_TYPE;
    return;
  }
  const store_kind& k = s.kinds[kind];
  store_route route = store_write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, k.id, reinterpret_cast<const char*>(value), k.value_size);
    return;
  }
  store_file_write_starts(s, target);
  if (r < 0) {
    int need = k.value_size, m = reuse_after(r);
    store_find_free_in_file(s, target, kind, need, m, 1);
    r = m;
  }
  if (!open_for(s, target, r)) return;
  record_items it(k.value, nullptr);
  it.set(k.value, value);
  int work = write_record(s, kind, r, it);
  finish(s, r, work);
}

void store_delete_kind(store_desc& s, int target, int& r, int kind) {
  store_route route = valid_kind(s, kind) ? store_write_route(s, target, r) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_delete(s, target, r, store_id_of_kind(s, kind));
    return;
  }
  if (!valid_kind(s, kind)) {
    r = ST_WRONG_TYPE;
    return;
  }
  store_file_write_starts(s, target);
  if (!open_for(s, target, r)) return;
  fb_file* f = store_file(s);
  int work = 0;
  if (r != 0) {
    char sink[TEXT_ROOM];
    record_items it(s.kinds[kind].value, sink);
    work = read_record(s, kind, r, it);
    if (work == 0) {
      // After the read the position stands behind the record.
      int64_t body = static_cast<int64_t>(f->position) - f->data_length;
      char fc[3];
      if (f->data_length < 19 || !store_get_bytes(f, body + 16, fc, 3)) {
        work = ST_SHORT_READ;
      } else if (fc[0] == ' ') {
        if (store_kind_of_code(s, fc + 1) != kind)
          work = ST_WRONG_TYPE;
        else
          work = store_put_byte(s, f, body + 16, 'X');
      }
    }
  } else {
    int one = 1;
    fb_seek_record(&s.state.number, &one, &work);
    if (work == 0) {
      int64_t body = static_cast<int64_t>(f->position) + 4;
      char fc[3];
      if (f->got_length >= 19 && store_get_bytes(f, body + 16, fc, 3) && fc[0] == ' ' &&
          store_kind_of_code(s, fc + 1) == kind)
        work = store_put_byte(s, f, body + 16, 'X');
      int n = 1, search = 0;
      while (work == 0 && store_find_next(s, kind, n, search) > 0)
        work = store_put_byte(s, f, static_cast<int64_t>(f->position) + 4 + 16, 'X');
      if (work == 0) r = 0;
    }
  }
  finish(s, r, work);
}

// Records too short to be store records are left alone: their offset 16
// may lie in the next record.
void store_delete_after(store_desc& s, int target, int& r) {
  if (r < 0) {
    r = ST_SHORT_READ;
    return;
  }
  if (s.state.copy.memory) {
    int ignored = 0;
    store_memory_off(s, ignored);
  }
  store_file_write_starts(s, target);
  if (!open_for(s, target, r)) return;
  fb_file* f = store_file(s);
  int work = 0;
  if (r < INT32_MAX && fb_position_record(f, r + 1) == 0) {
    int64_t pos = f->position;
    int length = f->got_length;
    do {
      if (length >= 19) {
        work = store_put_byte(s, f, pos + 4 + 16, 'X');
        if (work != 0) break;
      }
    } while (next_record(f, pos, length));
  }
  if (work == 0) r = 0;
  finish(s, r, work);
}

// Removes the whole file under its lock: 0, or the failure of the lock, the
// close or the removal.
int store_remove(store_desc& s, int target) {
  store_state& st = s.state;
  if (st.copy.memory) {
    int ignored = 0;
    store_memory_off(s, ignored);
  }
  store_file_write_starts(s, target);
  int status = 0;
  if (!store_open(s, target, status)) return status;
  if (store_lock_held(s, target)) {
    fb_close_n(st.number, status);
    if (plat_remove(st.file_path.c_str()) != 0 && plat_exists(st.file_path.c_str()) && status == 0)
      status = ST_NO_SUCH_FILE;
    store_unlock(s, target);
    if (store_lock_of(s, target).status != 1 && status == 0) status = ST_NO_SUCH_FILE;
  } else {
    fb_close_unwritten(st.number);
    store_lock_of(s, target).stamp = 0;
    status = ST_SHORT_WRITE;
  }
  st.file_path.clear();
  st.written = 0;
  st.held = 0;
  st.open = 0;
  return status;
}

// Kinds for the free-record search: ids of the kinds, kind indexes below
// the numbered kind, 0 and 100 for any kind, everything else the numbered
// kind.
void store_find_free_in_file(store_desc& s, int target, int id, int& need, int& r, int claim) {
  // A search from a negative record runs into the end of the file at once;
  // one after the last possible record finds nothing either.
  const bool nowhere = r == INT32_MAX;
  int start = nowhere ? r : r + 1;
  r = 0;
  const int want = need;
  bool any = id == 0 || id == 100;
  int kind = id >= 101 && id <= 100 + s.numbered ? id - 100 : (id >= 1 && id < s.numbered ? id : s.numbered);
  const char* layout = s.kinds[kind].layout;
  int st = 0;
  if (!store_open(s, target, st)) return;
  fb_file* f = store_file(s);
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  int work = 0, found = 0;
  int64_t found_body = 0;
  std::vector<char> body;
  if (start < 1 || nowhere) work = ST_SHORT_READ;
  int64_t pos = 0;
  int length = 0;
  for (int k = start; k <= f->header.record_count && work == 0; ++k) {
    if (k == start) {
      work = fb_position_record(f, k);
      if (work != 0) break;
      pos = f->position;
    } else {
      pos += 4 + length;
    }
    unsigned char p[4];
    if (!store_get_bytes(f, pos, p, 4)) {
      work = ST_SHORT_READ;
      break;
    }
    length = fb_i16(p, foreign);
    if (length < 0) {
      work = ST_SHORT_READ;
      break;
    }
    body.resize(static_cast<std::size_t>(length) + 1);
    if (!store_get_bytes(f, pos + 4, body.data(), length)) {
      work = ST_SHORT_READ;
      break;
    }
    body[static_cast<std::size_t>(length)] = '\0';
    std::size_t ll = std::strlen(body.data());
    if (ll >= FB_LAYOUT_ROOM || length < 19) continue;
    bool candidate = any ? ll == 15 : std::strcmp(body.data(), layout) == 0;
    int capacity = length - 19;
    if (candidate && body[16] == 'X' && capacity >= need) {
      found = k;
      found_body = pos + 4;
      need = capacity;
      if (want != 0) break;
    }
  }
  if (work == 0 && found && claim && want != 0) work = store_put_byte(s, f, found_body + 16, 'x');
  if (work == 0) r = found;
  store_close(s, st);
  if (work != 0) r = 0;
}

void store_find_free(store_desc& s, int target, int id, int& need, int& r, int claim) {
  store_route route = store_read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_copy_find_free(s, id, need, r);
    return;
  }
  store_find_free_in_file(s, target, id, need, r, claim);
}

void store_value_size(store_desc& s, int target, int& r, int& size) {
  store_route route = store_read_route(s, target, r, true);
  if (route == ROUTE_FAILED) {
    size = r;
    return;
  }
  if (route == ROUTE_COPY) {
    store_copy_value_size(s, r, size);
    return;
  }
  int st = 0;
  if (!store_open(s, target, st)) {
    r = size = st;
    return;
  }
  int result = 0;
  fb_record_string_size(&s.state.number, &r, &result);
  size = result;
  int work = result < 0 ? result : 0;
  finish(s, r, work);
  if (r < 0) size = r;
}

void store_find_id(store_desc& s, int target, int& r, int id) {
  store_route route = store_read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_copy_find(s, r, copy_id(s, id));
    return;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 0) {
    r = ST_WRONG_TYPE;
    return;
  }
  if (!open_for(s, target, r)) return;
  int work = 0;
  int k = store_find_next(s, kind, r, work);
  if (k > 0) r = k;
  finish(s, r, work);
}

int store_read_id(store_desc& s, int target, int& r, int id, char* buffer, int size) {
  store_route route = store_read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return 0;
  if (route == ROUTE_COPY) return store_memory_read(s, r, copy_id(s, id), buffer, size);
  if (s.refused_id != 0 && id == s.refused_id) {
    r = ST_BAD_SYNTAX;
    return 0;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return 0;
  }
  const store_kind& k = s.kinds[kind];
  if (k.value == SV_TEXT) return store_read_text(s, target, kind, r, buffer, size, false);
  int need = k.value_size + (s.numeric_buffer_above_value ? 1 : 0);
  if (size < need) {
    r = ST_TOO_BIG;
    return 0;
  }
  unsigned char v[20];
  store_read_number(s, target, kind, r, v);
  if (r < 0) return 0;
  std::memcpy(buffer, v, static_cast<std::size_t>(k.value_size));
  return k.value_size;
}

void store_write_id(store_desc& s, int target, int& r, int id, const char* value, int length) {
  if (s.refused_id != 0 && id == s.refused_id) {
    r = ST_BAD_SYNTAX;
    return;
  }
  store_route route = store_write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, copy_id(s, id), value, length);
    return;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  if (s.kinds[kind].value == SV_TEXT)
    store_write_text(s, target, kind, r, value, length);
  else
    store_write_number(s, target, kind, r, reinterpret_cast<const unsigned char*>(value));
}

void store_delete_id(store_desc& s, int target, int& r, int id) {
  if (id != -1 && s.refused_id != 0 && id == s.refused_id) {
    r = ST_BAD_SYNTAX;
    return;
  }
  store_route route = store_write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_delete(s, target, r, copy_id(s, id));
    return;
  }
  if (id == -1) {
    int st = store_remove(s, target);
    if (st != 0 || s.removal_reports_success) r = st;
    return;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  store_delete_kind(s, target, r, kind);
}

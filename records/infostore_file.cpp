// The store engine's records on disk: the kinds as the records carry them,
// and the operations of the file form, each opening the file under its
// hold (or for the one call), working on the records and closing.
#include <climits>
#include <cstring>

#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fb_bytes.h"
#include "records/infostore_file.h"
#include "records/infostore_hold.h"
#include "records/rw_seq.h"

namespace {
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

// Opens the store's file for an accessor; when it cannot be opened, the
// open's status goes in r.
bool open_for(store_desc& s, int target, int& r) {
  int st = 0;
  if (store_hold_open(s, target, st)) return true;
  r = st;
  return false;
}

// Ends an accessor: the work's failure stands; a successful work takes the
// close's status.
void finish(store_desc& s, int& r, int work_status) {
  int st = 0;
  store_hold_close(s, st);
  if (work_status != 0)
    r = work_status;
  else if (st != 0)
    r = st;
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

// The kind whose two-character code a record carries; 0 when none has it.
int kind_of_code(const store_desc& s, const char* code) {
  for (int i = 0; i <= s.numbered; ++i)
    if (s.kinds[i].code[0] == code[0] && s.kinds[i].code[1] == code[1]) return i;
  return 0;
}

// Walks the records after n, reading only their flag and code bytes, and
// stops at the first live record of the kind, left positioned at its
// prefix (and known to the positioning, so that the next search starts
// there): its number (also in n), or 0 with -23 in status.
int find_next(store_desc& s, int kind, int& n, int& status) {
  fb_file* f = store_block(s);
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
      if (fc[0] != 'X' && fc[0] != 'x' && kind_of_code(s, reinterpret_cast<char*>(fc + 1)) == kind) {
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
  return find_next(s, kind, n, status);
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
  if (st == 0) r = store_block(s)->record_number;
  return st;
}

// The first record to look at for r: -(m + 1) names record m.
int reuse_after(int r) { return r == INT_MIN ? INT_MAX : -(r + 1); }
}  // namespace

bool store_kind_valid(const store_desc& s, int kind) { return kind >= 1 && kind <= s.numbered; }

bool store_kind_accepts(const store_desc& s, int kind, int& r, bool text) {
  if (store_kind_valid(s, kind) && (s.kinds[kind].value == SV_TEXT) == text) return true;
  r = ST_WRONG_TYPE;
  return false;
}

bool store_id_refused(const store_desc& s, int id) { return s.refused_id != 0 && id == s.refused_id; }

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

int store_file_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size) {
  if (!open_for(s, target, r)) return 0;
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

void store_file_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length) {
  s.state.written = 1;
  if (length < 0) length = 0;
  long slot = 80L * (length / 80 + 1);
  if (r < 0 && slot <= TEXT_ROOM) {
    int need = static_cast<int>(slot) + 1, m = reuse_after(r);
    store_file_find_free(s, target, kind, need, m, 1);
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

void store_file_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value) {
  const store_kind& k = s.kinds[kind];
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

void store_file_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value) {
  s.state.written = 1;
  const store_kind& k = s.kinds[kind];
  if (r < 0) {
    int need = k.value_size, m = reuse_after(r);
    store_file_find_free(s, target, kind, need, m, 1);
    r = m;
  }
  if (!open_for(s, target, r)) return;
  record_items it(k.value, nullptr);
  it.set(k.value, value);
  int work = write_record(s, kind, r, it);
  finish(s, r, work);
}

void store_file_write_id(store_desc& s, int target, int& r, int id, const char* value, int length) {
  if (store_id_refused(s, id)) {
    r = ST_BAD_SYNTAX;
    return;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  if (s.kinds[kind].value == SV_TEXT)
    store_file_write_text(s, target, kind, r, value, length);
  else
    store_file_write_number(s, target, kind, r, reinterpret_cast<const unsigned char*>(value));
}

void store_file_delete_kind(store_desc& s, int target, int& r, int kind) {
  if (!open_for(s, target, r)) return;
  fb_file* f = store_block(s);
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
        if (kind_of_code(s, fc + 1) != kind)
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
          kind_of_code(s, fc + 1) == kind)
        work = store_put_byte(s, f, body + 16, 'X');
      int n = 1, search = 0;
      while (work == 0 && find_next(s, kind, n, search) > 0)
        work = store_put_byte(s, f, static_cast<int64_t>(f->position) + 4 + 16, 'X');
      if (work == 0) r = 0;
    }
  }
  finish(s, r, work);
}

// Records too short to be store records are left alone: their offset 16
// may lie in the next record.
void store_file_delete_after(store_desc& s, int target, int& r) {
  if (!open_for(s, target, r)) return;
  fb_file* f = store_block(s);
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

int store_file_remove(store_desc& s, int target) {
  store_state& st = s.state;
  int status = 0;
  if (!store_hold_open(s, target, status)) return status;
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

void store_file_find_free(store_desc& s, int target, int id, int& need, int& r, int claim) {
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
  if (!store_hold_open(s, target, st)) return;
  fb_file* f = store_block(s);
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
  store_hold_close(s, st);
  if (work != 0) r = 0;
}

void store_file_value_size(store_desc& s, int target, int& r, int& size) {
  int st = 0;
  if (!store_hold_open(s, target, st)) {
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

void store_file_find(store_desc& s, int target, int& r, int kind) {
  if (!open_for(s, target, r)) return;
  int work = 0;
  int k = find_next(s, kind, r, work);
  if (k > 0) r = k;
  finish(s, r, work);
}

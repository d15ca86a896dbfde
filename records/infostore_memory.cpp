// The store engine's in-memory copy: the whole file loaded once into a
// table of entries (entry i = record i + 1), read, stored and deleted in
// memory, and written back in one pass under the lock.
//
// The copy also keeps the image of every record as loaded (or as it last
// wrote it). Write back rewrites or deletes a record only while the file
// still holds those bytes there: a holder whose lock another process broke
// never overwrites that process's records.
#include <cstdio>
#include <cstring>
#include <new>

#include "base/kvterr.h"
#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fb_bytes.h"
#include "records/infostore_file.h"
#include "records/infostore_hold.h"
#include "records/infostore_memory.h"
#include "records/rw_seq.h"

void* (*store_allocate)(std::size_t) = std::malloc;

namespace {
// Longest text the copy takes: no record body holds more.
constexpr int MAX_TEXT = FB_MAX_BODY;
// Capacities of the text records the file form writes: slots of 80 to 240.
constexpr int TEXT_NEED_MIN = 81, TEXT_NEED_MAX = 241;

int number_size(store_value v) {
  switch (v) {
    case SV_INT: case SV_REAL: return 4;
    case SV_PAIR: return 8;
    case SV_POINT: return 20;
    default: return 0;
  }
}

// The kind of an id in the copy: the kinds' ids, and 0 to 99 for numbered
// texts; -1 for every other id.
int copy_kind_of_id(const store_desc& s, int id) {
  if (id >= 101 && id <= 100 + s.numbered) return id - 100;
  if (id >= 0 && id <= 99) return s.numbered;
  return -1;
}

store_value value_of_id(const store_desc& s, int id) {
  int k = copy_kind_of_id(s, id);
  return k < 0 ? SV_NONE : s.kinds[k].value;
}

// A point crosses the interface with its type last; the copy keeps the
// file's order, type first. Other values are copied as they are.
void reorder(store_value v, const unsigned char* in, unsigned char* out, bool to_copy) {
  if (v != SV_POINT) {
    std::memcpy(out, in, static_cast<std::size_t>(number_size(v)));
    return;
  }
  const int type_in = to_copy ? 16 : 0, type_out = to_copy ? 0 : 16;
  std::memcpy(out + type_out, in + type_in, 4);
  std::memcpy(out + (to_copy ? 4 : 0), in + (to_copy ? 0 : 4), 16);
}

void drop_value(memzone_entry& e) {
  std::free(e.data);
  e.data = nullptr;
  e.id = -1;
}

void free_entries(store_copy& c) {
  for (memzone_entry& e : c.entries) std::free(e.data);
  std::vector<memzone_entry>().swap(c.entries);
}

void clear_image(store_copy& c) {
  c.image.clear();
  c.image_bytes.clear();
}

bool has_live_value(const store_copy& c) {
  for (const memzone_entry& e : c.entries)
    if (e.id != -1) return true;
  return false;
}

// The change mark of an entry whose value was stored or dropped: "new" for
// a value that has no record on file yet, else the id, whose kind write back
// gives the record (a deleted one too).
int change_for(const memzone_entry& e, int id) { return e.image < 0 && e.data ? -2 : id; }

// What a value needs of a record: slot + 1 for a text of length characters,
// else the number's size.
int need_of(store_value v, int length) { return v == SV_TEXT ? 80 * (length / 80 + 1) + 1 : number_size(v); }

// The value of a loaded record, by its id: 0, or -25 for a value beyond its
// body, -41 for no memory.
int load_value(const store_desc& s, const unsigned char* body, int length, bool foreign, memzone_entry& e, int id) {
  store_value v = value_of_id(s, id);
  int n = number_size(v);
  char* data = nullptr;
  if (n > 0) {
    if (19 + n > length) return ST_SHORT_READ;
    data = static_cast<char*>(store_allocate(static_cast<std::size_t>(n)));
    if (!data) return ST_NO_MEMORY;
    for (int i = 0; i < n; i += 4) {
      uint32_t w = fb_load32(body + 19 + i, foreign);
      std::memcpy(data + i, &w, 4);
    }
  } else {
    if (20 > length) return ST_SHORT_READ;
    int t = body[19];
    if (20 + t > length) return ST_SHORT_READ;
    if (t > 0 && body[20] == 1) t = 0;
    data = static_cast<char*>(store_allocate(static_cast<std::size_t>(t) + 1));
    if (!data) return ST_NO_MEMORY;
    std::memcpy(data, body + 20, static_cast<std::size_t>(t));
    data[t] = '\0';
  }
  e.id = id;
  e.data = data;
  return 0;
}

// Fills the entry of a loaded record: its capacity, and its value unless
// the record is deleted, of no kind, or laid out otherwise than its kind.
int load_entry(const store_desc& s, const unsigned char* body, int length, bool foreign, memzone_entry& e) {
  int room = length < FB_LAYOUT_ROOM ? length : FB_LAYOUT_ROOM;
  const void* nul = std::memchr(body, 0, static_cast<std::size_t>(room));
  if (!nul) return 0;
  int layout_length = static_cast<int>(static_cast<const unsigned char*>(nul) - body);
  e.size = length - layout_length - 4 > 0 ? length - layout_length - 4 : 0;
  if (length < 19 || body[16] == 'X' || body[16] == 'x') return 0;
  const char* code = reinterpret_cast<const char*>(body + 17);
  int kind = -1;
  for (int i = 0; i < s.numbered && kind < 0; ++i)
    if (s.kinds[i].code[0] == code[0] && s.kinds[i].code[1] == code[1]) kind = i;
  int id;
  if (kind == 0) return 0;  // "??": no kind, no value
  if (kind > 0) {
    id = 100 + kind;
  } else {
    kind = s.numbered;
    bool digits = code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9';
    id = digits ? (code[0] - '0') * 10 + (code[1] - '0') : 0;
  }
  if (std::strcmp(reinterpret_cast<const char*>(body), s.kinds[kind].layout) != 0) return 0;
  return load_value(s, body, length, foreign, e, id);
}

// True when the file holds, at the record's place, the bytes of the image.
bool same_on_file(store_desc& s, const store_image_record& img) {
  fb_file* f = store_block(s);
  if (!f || !(f->flags & FB_OPEN)) return false;
  std::string now(static_cast<std::size_t>(img.length), '\0');
  return store_get_bytes(f, img.offset, now.data(), img.length) &&
         now.compare(0, now.size(), s.state.copy.image_bytes, img.at, now.size()) == 0;
}

// Takes the record's bytes on file into its image again, after a write.
void refresh_image(store_desc& s, store_image_record& img) {
  std::string& bytes = s.state.copy.image_bytes;
  if (!store_get_bytes(store_block(s), img.offset, bytes.data() + img.at, img.length))
    img.length = 0;  // never matches again
}

// Adds the image of record number at offset (its prefix).
bool add_image(store_desc& s, int number, int32_t offset) {
  fb_file* f = store_block(s);
  unsigned char p[4];
  if (!store_get_bytes(f, offset, p, 4)) return false;
  int length = fb_i16(p, (f->flags & FB_FOREIGN) != 0);
  if (length < 0) return false;
  store_copy& c = s.state.copy;
  store_image_record img;
  img.number = number;
  img.offset = offset;
  img.at = c.image_bytes.size();
  img.length = 4 + length;
  c.image_bytes.resize(img.at + static_cast<std::size_t>(img.length));
  c.image.push_back(img);
  refresh_image(s, c.image.back());
  return true;
}

// Lets the positioning start at a record whose place and bytes are known.
void know(store_desc& s, const store_image_record& img) {
  fb_file* f = store_block(s);
  f->known_record = img.number;
  f->known_offset = img.offset;
}

// The value of an entry as the by-id writers take it, and its length.
int interface_value(const store_desc& s, const memzone_entry& e, unsigned char* out, const char*& value) {
  store_value v = value_of_id(s, e.id);
  if (v == SV_TEXT || v == SV_NONE) {
    value = e.data;
    return static_cast<int>(std::strlen(e.data));
  }
  reorder(v, reinterpret_cast<const unsigned char*>(e.data), out, false);
  value = reinterpret_cast<const char*>(out);
  return number_size(v);
}

// A value of the id that carries nothing, in out: a text of length bytes of
// value 1, or a number of zeros. Its length.
int blank_value(const store_desc& s, int id, int length, char* out) {
  store_value v = value_of_id(s, id);
  int n = v == SV_TEXT ? length : number_size(v);
  std::memset(out, v == SV_TEXT ? 1 : 0, static_cast<std::size_t>(n));
  return n;
}

// The id of a kind whose record has the capacity size: the preferred id's
// when its own has, else the first kind's of the table; -1 for none.
int stand_in_id(const store_desc& s, int preferred, int size) {
  const bool text_room = size >= TEXT_NEED_MIN && size <= TEXT_NEED_MAX && (size - 1) % 80 == 0;
  auto fits = [&](int k) {
    store_value v = s.kinds[k].value;
    return v == SV_TEXT ? text_room : v != SV_NONE && number_size(v) == size;
  };
  int k = copy_kind_of_id(s, preferred);
  if (k >= 1 && fits(k)) return preferred;
  for (k = 1; k < s.numbered; ++k)
    if (fits(k)) return 100 + k;
  return -1;
}

// True when the record of the image is laid out and coded as the id's kind.
bool holds_kind(const store_desc& s, const store_image_record& img, int id) {
  int k = copy_kind_of_id(s, id);
  if (k < 1 || img.length < 4 + 19) return false;
  const char* body = s.state.copy.image_bytes.data() + img.at + 4;
  const char* layout = s.kinds[k].layout;
  char code[2] = {s.kinds[k].code[0], s.kinds[k].code[1]};
  if (k == s.numbered) {
    code[0] = static_cast<char>('0' + id / 10);
    code[1] = static_cast<char>('0' + id % 10);
  }
  return std::memcmp(body, layout, std::strlen(layout) + 1) == 0 && body[17] == code[0] && body[18] == code[1];
}

// Brings the record an entry stands for to what the file form leaves there,
// when it still holds what the copy knows of it: the entry's value
// rewritten in place; or, for a value deleted in memory, the record deleted
// whatever kind it holds, laid out as the kind last stored or deleted there
// (a blank value of that kind rewritten first when it holds another).
int settle_entry(store_desc& s, int target, memzone_entry& e) {
  store_copy& c = s.state.copy;
  store_image_record& img = c.image[static_cast<std::size_t>(e.image)];
  if (!same_on_file(s, img)) return STORE_CONFLICT;
  know(s, img);
  int r = img.number;
  if (e.data) {
    unsigned char buf[20];
    const char* value;
    int length = interface_value(s, e, buf, value);
    store_file_write_id(s, target, r, e.id, value, length);
  } else {
    bool live = c.image_bytes[img.at + 4 + 16] != 'X';
    if (!holds_kind(s, img, e.change)) {
      char blank[20];
      store_file_write_id(s, target, r, e.change, blank, blank_value(s, e.change, 0, blank));
      live = true;
    }
    if (r > 0 && live) {
      int put = store_put_byte(s, store_block(s), img.offset + 4 + 16, 'X');
      if (put != 0) r = put;
    }
  }
  if (r < 0) return r;
  refresh_image(s, c.image[static_cast<std::size_t>(e.image)]);
  e.change = -1;
  return 0;
}

// Appends a record for an entry that has none on file, as record number
// (the one the copy handed out). The value goes straight in when its record
// has the entry's capacity; otherwise a stand-in of that capacity is
// appended and settled (the value rewritten into it, or the record
// deleted), as the file form keeps a record's length. A record that lands
// on another number (another process appended meanwhile) is a conflict.
int append_entry(store_desc& s, int target, memzone_entry& e, int number) {
  store_copy& c = s.state.copy;
  fb_file* f = store_block(s);
  if (!c.image.empty() && f->known_record < c.image.back().number && same_on_file(s, c.image.back()))
    know(s, c.image.back());
  unsigned char buf[20];
  char blank[TEXT_NEED_MAX];
  const char* value = nullptr;
  int id = e.id, length = 0;
  if (e.data) length = interface_value(s, e, buf, value);
  const bool direct = e.data && need_of(value_of_id(s, e.id), length) == e.size;
  if (!direct) {
    id = stand_in_id(s, e.data ? e.id : e.change, e.size);
    if (id < 0) return e.size > TEXT_NEED_MAX ? WF_TOOLONG : ST_WRONG_TYPE;
    length = blank_value(s, id, e.size - TEXT_NEED_MIN, blank);
    value = blank;
  }
  int r = 0;
  store_file_write_id(s, target, r, id, value, length);
  if (r < 0) return r;
  f = store_block(s);
  bool imaged = add_image(s, r, f->header.last_offset);
  if (imaged) e.image = static_cast<int>(c.image.size()) - 1;
  int status = 0;
  if (direct)
    e.change = -1;
  else
    status = imaged ? settle_entry(s, target, e) : ST_SHORT_READ;
  return status == 0 && r != number ? STORE_CONFLICT : status;
}

// After every value was deleted: when the file is still as the copy knows
// it, it is removed and made anew (empty) under the same lock; when another
// process changed it, only the records that still hold what was loaded are
// marked deleted, while the lock is still this process's, and the conflict
// is reported.
int rebuild_file(store_desc& s) {
  store_state& st = s.state;
  store_copy& c = st.copy;
  fb_file* f = store_block(s);
  bool same = f->header.record_count == static_cast<int>(c.image.size());
  for (std::size_t i = 0; same && i < c.image.size(); ++i) same = same_on_file(s, c.image[i]);
  int status = 0;
  if (same) {
    fb_close_unwritten(st.number);
    plat_remove(st.file_path.c_str());
    st.mode = 2;
    fb_open_seq(st.number, padded_view(st.file_path), st.mode, status);
    if (status != 0) {
      st.held = 0;
      st.open = 0;
      store_unlock(s, c.owner);
    } else {
      fb_make_current(st.number);
    }
    clear_image(c);
  } else {
    for (store_image_record& img : c.image) {
      if (img.length < 4 + 19 || !same_on_file(s, img)) continue;
      if (c.image_bytes[img.at + 4 + 16] != ' ') continue;
      if (store_put_byte(s, f, img.offset + 4 + 16, 'X') == 0) refresh_image(s, img);
    }
    status = STORE_CONFLICT;
  }
  for (memzone_entry& e : c.entries) e.image = -1;
  return status;
}
// Closes the file a hold keeps open, leaving the lock taken. The file
// memory mode keeps was only read: it is closed without its header, which
// could hide what another process appended after breaking the lock.
void close_held_file(store_desc& s, int& status) {
  store_state& st = s.state;
  fb_file* f = store_block(s);
  if (!st.held || !f || !(f->flags & FB_OPEN)) return;
  if (st.copy.memory)
    fb_close_unwritten(st.number);
  else
    fb_close_n(st.number, status);
  st.open = 0;
}
}  // namespace

void store_drop_copy(store_desc& s) {
  store_copy& c = s.state.copy;
  free_entries(c);
  clear_image(c);
  c.loaded = 0;
  c.rebuild = 0;
  c.wiped = 0;
}

void store_copy_file_write(store_desc& s, int target) {
  store_copy& c = s.state.copy;
  if (!c.memory && c.loaded != 0 && c.loaded == target) store_drop_copy(s);
}

int store_memory_leave(store_desc& s, int target) {
  store_state& st = s.state;
  if (!st.held || st.held == target || st.copy.memory != st.held) return 0;
  int ignored = 0, status = 0;
  store_memory_off(s, ignored);
  store_hold_begin(s, target, status);
  return status;
}

// Loads the whole file in one pass. A load outside a hold closes the file
// again; memory mode loads inside its own hold, which stays.
void store_memory_load(store_desc& s, int target, int& status) {
  store_state& st = s.state;
  store_copy& c = st.copy;
  status = 0;
  c.changed = 0;
  const bool in_hold = st.held == target;
  int work = 0;
  if (store_hold_open(s, target, status)) {
    fb_file* f = store_block(s);
    const bool foreign = (f->flags & FB_FOREIGN) != 0;
    int count = f->header.record_count;
    store_drop_copy(s);
    try {
      c.entries.reserve(static_cast<std::size_t>(count));
      c.image.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      work = ST_NO_MEMORY;
    }
    if (count > 0 && work == 0) {
      work = fb_position_record(f, 1);
      st.code_field[0] = st.code_field[1] = '0';
    }
    int64_t pos = f->position;
    unsigned char record[4 + STORE_MAX_BODY];
    if (work == 0 && count > 0 && plat_stream_seek(f->stream, pos) != 0) work = ST_SHORT_READ;
    f->position_state = 0;
    for (int k = 1; k <= count && work == 0; ++k) {
      if (plat_stream_read(f->stream, record, 4) != 4) {
        work = ST_SHORT_READ;
        break;
      }
      int length = fb_i16(record, foreign);
      if (length < 0 || length > STORE_MAX_BODY || pos + 4 + length > INT32_MAX ||
          plat_stream_read(f->stream, record + 4, static_cast<std::size_t>(length)) !=
              static_cast<std::size_t>(length)) {
        work = ST_SHORT_READ;
        break;
      }
      memzone_entry e;
      work = load_entry(s, record + 4, length, foreign, e);
      store_image_record img;
      img.number = k;
      img.offset = static_cast<int32_t>(pos);
      img.at = c.image_bytes.size();
      img.length = 4 + length;
      try {
        c.image_bytes.append(reinterpret_cast<const char*>(record), static_cast<std::size_t>(img.length));
        c.image.push_back(img);
        e.image = k - 1;
        c.entries.push_back(e);
      } catch (const std::bad_alloc&) {
        std::free(e.data);
        work = ST_NO_MEMORY;
      }
      pos += 4 + length;
    }
    if (work == 0 && !in_hold) store_hold_close(s, work);
  } else {
    work = status;
  }
  status = work;
  if (work != 0) {
    store_drop_copy(s);
    int ignored = 0;
    if (st.held)
      store_hold_end(s, ignored);
    else if (st.open)
      store_hold_close(s, ignored);
    c.memory = 0;
    return;
  }
  c.loaded = target;
  c.owner = target;
}

// A hold of the caller's own ends first (its writes reach the file), so
// that nothing is ever written through the file memory mode keeps open.
// Memory mode on while on writes back what is pending before it reloads.
void store_memory_on(store_desc& s, int target, int& status) {
  store_copy& c = s.state.copy;
  status = 0;
  int ignored = 0;
  if (c.memory && (c.changed || c.memory != target))
    store_memory_off(s, status);
  else if (!c.memory && s.state.held)
    store_hold_end(s, ignored);
  c.memory = 0;
  int st = 0;
  if (store_hold_begin(s, target, st)) {
    store_memory_load(s, target, st);
    if (st == 0) {
      c.rebuild = 0;
      c.memory = target;
    }
  }
  if (st != 0) status = st;
}

int store_memory_move(store_desc& s, int target) {
  int st = 0, on = 0;
  if (s.state.copy.memory) store_memory_off(s, st);
  store_memory_on(s, target, on);
  return st != 0 ? st : on;
}

void store_memory_off(store_desc& s, int& status) {
  store_state& st = s.state;
  store_copy& c = st.copy;
  status = 0;
  close_held_file(s, status);
  if (status == 0) {
    if (c.changed && c.entries.empty() && c.rebuild) st.written = 0;
    store_memory_write_back(s, status);
    st.file_path.clear();
    int fs = 0;
    store_memory_free(s, fs);
    if (status == 0) status = fs;
  }
  c.memory = 0;
  c.changed = 0;
  c.rebuild = 0;
  c.owner = 0;
}

// Entries are written in table order; a failed one does not stop the others
// and the first failure is the status. Entries written are marked unchanged,
// so that a second write back does not append them again.
void store_memory_write_back(store_desc& s, int& status) {
  store_state& st = s.state;
  store_copy& c = st.copy;
  status = 0;
  const int target = c.owner ? c.owner : c.loaded;
  close_held_file(s, status);
  st.held = 0;
  c.loaded = 0;
  const int remembered = c.memory;
  c.memory = 0;
  if (target == 0) {
    c.memory = remembered;
    return;
  }
  int begun = 0;
  if (status == 0 && store_hold_begin(s, target, begun)) {
    // The file is made anew only when nothing of it is left to keep: the
    // whole file deleted, or no live value at all. Values stored after every
    // value was deleted keep their records, the deleted ones before them
    // too, as in file form.
    const bool live = has_live_value(c);
    const bool rebuilt = c.rebuild && (c.wiped || !live);
    c.rebuild = 0;
    c.wiped = 0;
    if (rebuilt) status = rebuild_file(s);
    for (std::size_t i = 0; i < c.entries.size() && (live || !rebuilt); ++i) {
      memzone_entry& e = c.entries[i];
      if (e.change == -1) continue;
      int result = e.image >= 0 ? settle_entry(s, target, e) : append_entry(s, target, e, static_cast<int>(i) + 1);
      if (result != 0 && status == 0) status = result;
    }
    int ended = 0;
    store_hold_end(s, ended);
    if (status == 0) status = ended;
  } else if (status == 0) {
    status = begun;
  }
  c.loaded = target;
  c.memory = remembered;
}

void store_memory_free(store_desc& s, int& status) {
  store_copy& c = s.state.copy;
  if (s.free_needs_loaded_copy ? !c.loaded : (!c.loaded && !c.memory)) {
    status = ST_WRONG_MODE;
    return;
  }
  status = 0;
  store_drop_copy(s);
}

int store_memory_read(store_desc& s, int& r, int id, char* buffer, int size) {
  const std::vector<memzone_entry>& entries = s.state.copy.entries;
  const int count = static_cast<int>(entries.size());
  int start = r;
  if (start < 0) {
    if (!s.negative_memory_start_reads_first) {
      r = ST_NOT_FOUND;
      return 0;
    }
    start = 0;
  }
  int found = -1;
  if (id != -1)
    for (int i = start; i < count && found < 0; ++i)
      if (entries[static_cast<std::size_t>(i)].id == id) found = i;
  if (found < 0) {
    r = ST_NOT_FOUND;
    return 0;
  }
  const memzone_entry& e = entries[static_cast<std::size_t>(found)];
  store_value v = value_of_id(s, id);
  int n = number_size(v);
  if (n > 0) {
    if (n > size) {
      r = WF_TOOLONG;
      return 0;
    }
    reorder(v, reinterpret_cast<const unsigned char*>(e.data), reinterpret_cast<unsigned char*>(buffer), false);
  } else {
    n = static_cast<int>(std::strlen(e.data));
    if (n > size) {
      if (s.reports_too_long) {
        char line[96];
        std::snprintf(line, sizeof line, "(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n", n, size);
        before_message_output();
        std::fputs(line, stdout);
      }
      r = WF_TOOLONG;
      return 0;
    }
    std::memcpy(buffer, e.data, static_cast<std::size_t>(n));
    if (n < size) buffer[n] = '\0';
  }
  r = found + 1;
  return n;
}

// The new value is made before the old one is dropped: a refused store
// leaves the entry as it was. An entry keeps the capacity of its record,
// on file or appended in memory: a rewritten record keeps its length.
void store_memory_store(store_desc& s, int target, int& r, int id, const char* value, int length) {
  (void)target;
  store_copy& c = s.state.copy;
  int kind = copy_kind_of_id(s, id);
  if (kind < 0) {
    r = ST_WRONG_TYPE;
    return;
  }
  store_value v = s.kinds[kind].value;
  if (v == SV_TEXT) {
    if (length < 0) length = 0;
    if (length > MAX_TEXT) {
      r = WF_TOOLONG;
      return;
    }
  }
  const int need = need_of(v, length);
  const int count = static_cast<int>(c.entries.size());
  int n = r;
  if (n < 0) {
    long long m = -static_cast<long long>(n);
    n = 0;
    for (int i = 0; i < count; ++i) {
      const memzone_entry& e = c.entries[static_cast<std::size_t>(i)];
      if (e.id == -1 && e.size >= need && --m == 0) {
        n = i + 1;
        break;
      }
    }
  }
  if (n > count) n = 0;
  if (n > 0 && c.entries[static_cast<std::size_t>(n - 1)].size < need) {
    r = ST_TOO_BIG;
    return;
  }
  std::size_t bytes = v == SV_TEXT ? static_cast<std::size_t>(length) + 1 : static_cast<std::size_t>(need);
  char* data = static_cast<char*>(store_allocate(bytes));
  if (!data) {
    r = ST_NO_MEMORY;
    return;
  }
  if (v == SV_TEXT) {
    std::memcpy(data, value, static_cast<std::size_t>(length));
    data[length] = '\0';
  } else {
    reorder(v, reinterpret_cast<const unsigned char*>(value), reinterpret_cast<unsigned char*>(data), true);
  }
  const bool appended = n == 0;
  if (appended) {
    try {
      c.entries.emplace_back();
    } catch (const std::bad_alloc&) {
      std::free(data);
      r = ST_NO_MEMORY;
      return;
    }
    n = count + 1;
  }
  memzone_entry& e = c.entries[static_cast<std::size_t>(n - 1)];
  std::free(e.data);
  e.id = id;
  e.data = data;
  if (appended) e.size = need;
  e.change = change_for(e, id);
  c.changed = 1;
  r = n;
}

void store_memory_delete(store_desc& s, int target, int& r, int id) {
  store_copy& c = s.state.copy;
  if (id == -1) {
    int st = 0;
    if (s.free_needs_loaded_copy ? !c.loaded : (!c.loaded && !c.memory)) st = ST_WRONG_MODE;
    free_entries(c);  // the image stays: write back checks the file against it
    r = st;
    c.loaded = target;
    c.owner = target;
    c.changed = 1;
    c.rebuild = 1;
    c.wiped = 1;
    return;
  }
  const int count = static_cast<int>(c.entries.size());
  int n = r;
  if (n < 0 || n > count) {
    r = ST_SHORT_READ;
  } else if (n == 0) {
    for (memzone_entry& e : c.entries)
      if (e.id == id) {
        drop_value(e);
        e.change = change_for(e, id);
      }
    c.changed = 1;
  } else {
    r = n - 1;
    memzone_entry& e = c.entries[static_cast<std::size_t>(n - 1)];
    if (e.id != id) {
      if (e.id != -1) r = ST_WRONG_TYPE;
    } else {
      drop_value(e);
      e.change = change_for(e, id);
      c.changed = 1;
    }
  }
  if (!has_live_value(c)) c.rebuild = 1;
}

void store_copy_find(store_desc& s, int& r, int id) {
  const std::vector<memzone_entry>& entries = s.state.copy.entries;
  const int count = static_cast<int>(entries.size());
  if (r >= 0 && id != -1)
    for (int i = r; i < count; ++i)
      if (entries[static_cast<std::size_t>(i)].id == id) {
        r = i + 1;
        return;
      }
  r = ST_NOT_FOUND;
}

void store_copy_value_size(store_desc& s, int& r, int& size) {
  const std::vector<memzone_entry>& entries = s.state.copy.entries;
  const int count = static_cast<int>(entries.size());
  if (count == 0 || r > count) {
    r = size = ST_SHORT_READ;
    return;
  }
  size = entries[static_cast<std::size_t>(r <= 0 ? 0 : r - 1)].size;
}

void store_copy_find_free(store_desc& s, int id, int& need, int& r) {
  const std::vector<memzone_entry>& entries = s.state.copy.entries;
  const int count = static_cast<int>(entries.size());
  int kind = id >= 101 && id <= 100 + s.numbered ? id - 100 : s.numbered;
  const bool text = s.kinds[kind].value == SV_TEXT;
  int found = 0, size = 0;
  if (r >= 0 && r <= count)
    for (int i = r; i < count; ++i) {
      const memzone_entry& e = entries[static_cast<std::size_t>(i)];
      if (e.id != -1 || e.size < need || !(e.size == need || id == 100 || text)) continue;
      if (found == 0 || e.size > size) {
        found = i + 1;
        size = e.size;
      }
      if (need != 0) break;
    }
  r = found;
  need = size;
}

void store_memory_dump(store_desc& s) {
  const store_copy& c = s.state.copy;
  before_message_output();
  s.dump_header(c.owner, static_cast<int>(c.entries.size()));
  int number = 0;
  for (const memzone_entry& e : c.entries) {
    ++number;
    if (e.id == -1) {
      if (e.size > 0)
        std::printf("[%3d]  --  : (%d bytes)\n", number, e.size);
      else
        std::printf("[%3d]  --  : -\n", number);
      continue;
    }
    if (e.id < 100) {
      std::printf("[%3d] '%.2d' : %s\n", number, e.id, e.data);
      continue;
    }
    if (e.id >= 100 + s.numbered) {
      std::printf("[%3d] '%s' (%d)\n", number, "??", e.id);
      continue;
    }
    const store_kind& k = s.kinds[e.id - 100];
    int32_t i[5];
    float f[5];
    if (k.value != SV_TEXT) {
      std::memcpy(i, e.data, static_cast<std::size_t>(number_size(k.value)));
      std::memcpy(f, e.data, static_cast<std::size_t>(number_size(k.value)));
    }
    switch (k.value) {
      case SV_TEXT: std::printf("[%3d] '%s' : %s\n", number, k.code, e.data); break;
      case SV_INT: std::printf("[%3d] '%s' : %d\n", number, k.code, i[0]); break;
      case SV_REAL: std::printf("[%3d] '%s' : %.4f\n", number, k.code, static_cast<double>(f[0])); break;
      case SV_PAIR: std::printf("[%3d] '%s' : %d %d\n", number, k.code, i[0], i[1]); break;
      case SV_POINT:
        std::printf("[%3d] '%s' : type %d, X = %.4f, Y = %.4f, Zmax = %.4f, Zmin = %.4f\n", number, k.code, i[0],
                    static_cast<double>(f[1]), static_cast<double>(f[2]), static_cast<double>(f[3]),
                    static_cast<double>(f[4]));
        break;
      case SV_NONE: break;
    }
  }
  std::fflush(stdout);
}

/*
 * Moves zone values between callers and the record file or its copy in memory. An accessor hands
 * the call to the copy when zone_state says it is in use; otherwise it opens the zone, works on
 * the record, and has finish close the file and settle r. Value writes with a negative r first
 * look for a deleted record to refill. Reads and writes by id turn the id into a kind and go on to
 * the per-kind functions.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fb_bytes.h"
#include "records/lock.h"
#include "records/rw_seq.h"
#include "records/zone_internal.h"

namespace {
bool valid_kind(int kind) { return kind >= 1 && kind <= 13; }

// Refuses a kind outside 1 to 13 with ST_WRONG_TYPE in r.
bool accept_kind(int kind, int& r) {
  if (valid_kind(kind)) return true;
  r = ST_WRONG_TYPE;
  return false;
}

// Opens the zone file for an accessor; when it cannot be opened, the open's
// status goes in r.
bool open_zone(int& r) {
  int st = 0;
  if (zone_open(st)) return true;
  r = st;
  return false;
}

// Ends an accessor: the work's failure stands; a successful work takes
// the close's status.
void finish(int& r, int work_status) {
  // The close runs after failed work too, so each successful open_zone must end here. When both
  // statuses are 0, r keeps the record number the accessor left in it.
  int st = 0;
  zone_close(st);
  if (work_status != 0)
    r = work_status;
  else if (st != 0)
    r = st;
}

// Positions at record n (it must exist) when n > 0, then finds the next
// record of the kind after n. The record found, or 0 with status.
int locate(int kind, int& n, int& status) {
  if (n > 0) {
    int st = 0;
    fb_seek_record(&zone_state.number, &n, &st);
    if (st != 0) {
      status = st;
      return 0;
    }
  }
  int k = zone_find_next(kind, n, status);
  return k;
}

// Reads record k with the kind's layout into the value addresses.
int read_value(int kind, int k, void* value, void* second) {
  int st = 0;
  char flag, code[2];
  // The layout decides how many addresses are used, so second may be null for a kind with one
  // value. The flag and the two code characters come before the value in the record.
  fb_read_record(&zone_state.number, &k, zone_kind_at(kind).layout, &st, &flag, &code[0], &code[1], value, second);
  return st;
}

// Writes the record of a kind at r (rewrite), or appended (r = 0).
int write_value(int kind, int& r, const void* value, const void* second) {
  // A waiter may break a stale lock, so the hold is checked right before writing; otherwise two
  // processes could write at once.
  if (!zone_lock_held()) return ST_SHORT_WRITE;
  int st = 0;
  char flag = ' ';
  const char* code = zone_kind_at(kind).code;
  fb_write_record(&zone_state.number, &r, zone_kind_at(kind).layout, &st, &flag, &code[0], &code[1], value, second);
  if (st == 0) r = zone_file()->record_number;
  return st;
}

template <typename T>
void read_number(int kind, int& r, T* first, T* second) {
  int size = second ? 8 : 4;
  if (zone_state.memory_mode && zone_memory) {
    char buf[8];
    int n = zone_memory->read(r, zone_id_of_kind(kind), buf, size);
    if (r >= 0 && n == size) {
      std::memcpy(first, buf, 4);
      if (second) std::memcpy(second, buf + 4, 4);
    }
    return;
  }
  if (!accept_kind(kind, r) || !open_zone(r)) return;
  int work = 0;
  int k = locate(kind, r, work);
  if (k > 0) {
    // The read fills copies, so a failure leaves the caller's values unchanged.
    T a = *first, b = second ? *second : T{};
    work = read_value(kind, k, &a, &b);
    if (work == 0) {
      *first = a;
      if (second) *second = b;
      r = k;
    }
  }
  finish(r, work);
}

template <typename T>
void write_number(int kind, int& r, T first, const T* second) {
  zone_state.written = 1;
  if (zone_state.memory_mode && zone_memory) {
    char buf[8];
    std::memcpy(buf, &first, 4);
    if (second) std::memcpy(buf + 4, second, 4);
    zone_memory->store(r, zone_id_of_kind(kind), buf, second ? 8 : 4);
    return;
  }
  if (!accept_kind(kind, r)) return;
  // A negative r stands for -(m + 1): -1 gives m = 0 and -6 gives m = 5. Adding before negating
  // keeps the lowest int from overflowing. When no deleted record fits, r becomes 0 and the write
  // appends.
  if (r < 0) {
    int need = second ? 8 : 4, m = -(r + 1), claim = 1;
    // The search closes the zone before it is opened again below, so the record is claimed with
    // 'x'; other searches accept just 'X' and pass it by.
    zone_find_free(kind, need, m, claim);
    r = m;
  }
  if (!open_zone(r)) return;
  int work = write_value(kind, r, &first, second);
  finish(r, work);
}
}  // namespace

// Returns the number of characters delivered into the buffer.
int zone_read_string(int kind, int& r, char* buffer, int size) {
  if (size > 0) std::memset(buffer, ' ', static_cast<std::size_t>(size));
  if (zone_state.memory_mode && zone_memory) return zone_memory->read(r, zone_id_of_kind(kind), buffer, size);
  if (!accept_kind(kind, r) || !open_zone(r)) return 0;
  int work = 0, delivered = 0;
  int k = locate(kind, r, work);
  if (k > 0) {
    char* text = static_cast<char*>(std::malloc(256));
    if (!text) {
      work = ST_NO_MEMORY;
    } else {
      text[0] = '\0';
      work = read_value(kind, k, text, nullptr);
      if (work == 0) {
        // Trailing bytes of value 1 are the padding added by zone_write_string and do not count as
        // text.
        int n = static_cast<int>(std::strlen(text));
        while (n > 0 && text[n - 1] == 1) --n;
        if (size > 0) {
          // One place is kept for the terminator: a text of 12 characters read with size 10
          // delivers 9 and a zero byte.
          delivered = n < size ? n : size - 1;
          std::memcpy(buffer, text, static_cast<std::size_t>(delivered));
          buffer[delivered] = '\0';
        }
        r = k;
      }
      std::free(text);
    }
  }
  finish(r, work);
  return work == 0 && r > 0 ? delivered : 0;
}

void zone_write_string(int kind, int& r, const char* text, int length) {
  zone_state.written = 1;
  if (length < 0) length = 0;
  if (zone_state.memory_mode && zone_memory) {
    zone_memory->store(r, zone_id_of_kind(kind), text, length);
    return;
  }
  if (!valid_kind(kind) || zone_kind_at(kind).value_size != 256) {
    r = ST_WRONG_TYPE;
    return;
  }
  // A text is padded to a multiple of 80 with at least one padding byte: length 79 takes 80,
  // length 80 takes 160, length 239 takes 240. From length 240 on the slot would be 320 or more,
  // and the text is refused with WF_TOOLONG.
  long slot = 80L * (length / 80 + 1);
  if (r < 0 && slot <= 256) {
    int need = static_cast<int>(slot) + 1, m = -(r + 1), claim = 1;
    zone_find_free(kind, need, m, claim);
    r = m;
  }
  if (!open_zone(r)) return;
  int work;
  if (slot > 256) {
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
      work = write_value(kind, r, w, nullptr);
      std::free(w);
    }
  }
  finish(r, work);
}

void zone_read_int(int kind, int& r, int& v) { read_number<int>(kind, r, &v, nullptr); }
void zone_read_real(int kind, int& r, float& v) { read_number<float>(kind, r, &v, nullptr); }
void zone_read_pair(int kind, int& r, int& first, int& second) { read_number<int>(kind, r, &first, &second); }
void zone_write_int(int kind, int& r, int v) { write_number<int>(kind, r, v, nullptr); }
void zone_write_real(int kind, int& r, float v) { write_number<float>(kind, r, v, nullptr); }
void zone_write_pair(int kind, int& r, int first, int second) { write_number<int>(kind, r, first, &second); }

void zone_delete_kind(int& r, int kind) {
  if (zone_state.memory_mode && zone_memory) {
    zone_memory->remove(r, zone_id_of_kind(kind));
    return;
  }
  if (!accept_kind(kind, r) || !open_zone(r)) return;
  fb_file* f = zone_file();
  int work = 0;
  if (r != 0) {
    // The sink has room for a text of any slot size; sink + 4 receives the second integer of a
    // pair.
    alignas(8) char sink[256];
    int k = r;
    work = read_value(kind, k, sink, sink + 4);
    if (work == 0) {
      // After the read the position stands behind the record.
      int64_t body = static_cast<int64_t>(f->position) - f->data_length;
      char fc[3];
      if (!zone_get_bytes(f, body + 16, fc, 3)) {
        work = ST_SHORT_READ;
      } else if (fc[0] == ' ') {
        // Kinds can share a layout, as PJ and PG do, so the code must match as well before the
        // record is marked. A record whose flag is not blank is left alone without an error.
        if (zone_kind_of_code(fc + 1) != kind)
          work = ST_WRONG_TYPE;
        else
          work = zone_put_byte(f, body + 16, 'X');
      }
    }
  } else {
    // With r = 0 the records of the kind are marked one by one. The search looks after record n,
    // so record 1 is tested separately. The position is at the 4-byte prefix, hence the 4 added to
    // reach the body.
    int one = 1;
    fb_seek_record(&zone_state.number, &one, &work);
    if (work == 0) {
      int64_t body = static_cast<int64_t>(f->position) + 4;
      char fc[3];
      if (f->got_length >= 19 && zone_get_bytes(f, body + 16, fc, 3) && fc[0] == ' ' &&
          zone_kind_of_code(fc + 1) == kind)
        work = zone_put_byte(f, body + 16, 'X');
      // The search has its own status, so running out of records ends the loop with r = 0 and not
      // with a failure.
      int n = 1, search = 0;
      while (work == 0 && zone_find_next(kind, n, search) > 0)
        work = zone_put_byte(f, static_cast<int64_t>(f->position) + 4 + 16, 'X');
      if (work == 0) r = 0;
    }
  }
  finish(r, work);
}

// Kinds for the free-record search: 101 to 113 are ids, 1 to 12 kind
// indexes, 0 and 100 accept any kind, everything else is kind 13.
void zone_find_free(const int& id, int& need, int& r, const int& claim) {
  if (zone_state.loaded && zone_memory) {
    zone_memory->find_free(id, need, r, claim);
    return;
  }
  // A search from a negative record runs into the end of the file at
  // once; one after the last possible record finds nothing either.
  const bool nowhere = r == INT32_MAX;
  int start = nowhere ? r : r + 1;
  r = 0;
  // The caller's need is kept because need is overwritten with the capacity found. A nonzero need
  // takes the first record that fits; 0 asks for the largest.
  const int want = need;
  bool any = id == 0 || id == 100;
  // Index 5 and id 105 both give CN, while 42 gives kind 13. Just the layout is compared, so a
  // deleted PJ record can be refilled as PG.
  int kind = id >= 101 && id <= 113 ? id - 100 : (id >= 1 && id <= 12 ? id : 13);
  const char* layout = zone_kind_at(kind).layout;
  int st = 0;
  if (!zone_open(st)) return;
  fb_file* f = zone_file();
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
      // The next prefix follows the 4-byte prefix and the body: from 200 with a length of 100 it
      // is at 304.
      pos += 4 + length;
    }
    unsigned char p[4];
    if (!zone_get_bytes(f, pos, p, 4)) {
      work = ST_SHORT_READ;
      break;
    }
    length = fb_i16(p, foreign);
    if (length < 0) {
      work = ST_SHORT_READ;
      break;
    }
    body.resize(static_cast<std::size_t>(length) + 1);
    if (!zone_get_bytes(f, pos + 4, body.data(), length)) {
      work = ST_SHORT_READ;
      break;
    }
    body[static_cast<std::size_t>(length)] = '\0';
    std::size_t ll = std::strlen(body.data());
    if (ll >= FB_LAYOUT_ROOM || length < 19) continue;
    bool candidate = any ? ll == 15 : std::strcmp(body.data(), layout) == 0;
    // The 19 bytes are the 15-character layout with its terminator, the flag and the code. A body
    // of 100 bytes leaves 81, which is a text slot of 80 and its terminator.
    int capacity = length - 19;
    if (candidate && body[16] == 'X' && capacity >= need) {
      found = k;
      found_body = pos + 4;
      // With a need of 0 the bar rises at each find: capacities 81, 161, 161 end with the third
      // record.
      need = capacity;
      if (want != 0) break;
    }
  }
  if (work == 0 && found && claim && want != 0) work = zone_put_byte(f, found_body + 16, 'x');
  if (work == 0) r = found;
  zone_close(st);
  if (work != 0) r = 0;
}

void zone_value_size(int& r, int& size) {
  if (zone_state.loaded && zone_memory) {
    zone_memory->value_size(r, size);
    return;
  }
  int st = 0;
  if (!zone_open(st)) {
    r = size = st;
    return;
  }
  int result = 0;
  fb_record_string_size(&zone_state.number, &r, &result);
  size = result;
  int work = result < 0 ? result : 0;
  finish(r, work);
  // The close can fail after a size was read, so size is set again to agree with r.
  if (r < 0) size = r;
}

void zone_find_id(int& r, const int& id) {
  if (zone_state.loaded && zone_memory) {
    zone_memory->find(r, id);
    return;
  }
  int kind = zone_kind_of_id(id);
  // Kind 0 passes here, though reads and writes by id refuse it.
  if (kind < 0) {
    r = ST_WRONG_TYPE;
    return;
  }
  if (!open_zone(r)) return;
  int work = 0;
  int k = zone_find_next(kind, r, work);
  if (k > 0) r = k;
  finish(r, work);
}

int zone_read_id(int& r, const int& id, char* buffer, int size) {
  // A loaded copy answers here even with memory mode off, while the per-kind reads need the mode
  // as well.
  if (zone_state.loaded && zone_memory) return zone_memory->read(r, id, buffer, size);
  int kind = zone_kind_of_id(id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return 0;
  }
  int vs = zone_kind_at(kind).value_size;
  if (vs == 256) return zone_read_string(kind, r, buffer, size);
  if (size < vs) {
    r = ST_TOO_BIG;
    return 0;
  }
  if (kind == 6) {
    float v = 0;
    zone_read_real(kind, r, v);
    if (r < 0) return 0;
    std::memcpy(buffer, &v, 4);
  } else if (vs == 8) {
    int a = 0, b = 0;
    zone_read_pair(kind, r, a, b);
    if (r < 0) return 0;
    std::memcpy(buffer, &a, 4);
    std::memcpy(buffer + 4, &b, 4);
  } else {
    int v = 0;
    zone_read_int(kind, r, v);
    if (r < 0) return 0;
    std::memcpy(buffer, &v, 4);
  }
  return vs;
}

void zone_read_id_n(int& r, const int& id, padded_field field) {
  int n = zone_read_id(r, id, field.text, field.length);
  if (n < 0) n = 0;
  // The blanks also cover the terminator that a file read leaves behind a text. A field of 8 thus
  // gets at most 7 characters of text from the file.
  if (n < field.length) std::memset(field.text + n, ' ', static_cast<std::size_t>(field.length - n));
}

void zone_write_id_n(int& r, const int& id, const char* value, int length) {
  if (zone_state.memory_mode && zone_memory) {
    zone_memory->store(r, id, value, length);
    return;
  }
  int kind = zone_kind_of_id(id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  // On the file path length counts for texts alone: a number's value must hold 4 bytes, a pair's
  // 8. They are copied out bytewise, so value needs no alignment.
  int vs = zone_kind_at(kind).value_size;
  if (vs == 256) {
    zone_write_string(kind, r, value, length);
  } else if (kind == 6) {
    float v;
    std::memcpy(&v, value, 4);
    zone_write_real(kind, r, v);
  } else if (vs == 8) {
    int a, b;
    std::memcpy(&a, value, 4);
    std::memcpy(&b, value + 4, 4);
    zone_write_pair(kind, r, a, b);
  } else {
    int v;
    std::memcpy(&v, value, 4);
    zone_write_int(kind, r, v);
  }
}

void zone_write_id(int& r, const int& id, const char* text) {
  // The length ends at the first zero byte, so numbers in host order belong in zone_write_id_n.
  zone_write_id_n(r, id, text, static_cast<int>(std::strlen(text)));
}

void zone_delete_id(int& r, const int& id) {
  if (id == -1) {
    if (zone_state.memory_mode && zone_memory) {
      zone_memory->remove(r, id);
      return;
    }
    if (!open_zone(r)) return;
    int st = 0;
    bool mine = zone_lock_held();
    // The file is removed while the lock is still in place, so no process that respects the lock
    // can start a new zone file in between. The lock goes last, and any hold ends below.
    if (mine) {
      fb_close_n(zone_state.number, st);
      plat_remove(zone_state.file_path.c_str());
      int ls;
      lock_release_mine(zone_state.lock_path.c_str(), zone_state.lock_stamp, ls);
    } else {
      fb_close_unwritten(zone_state.number);
      st = ST_SHORT_WRITE;
    }
    zone_state.file_path.clear();
    zone_state.written = 0;
    zone_state.lock_stamp = 0;
    zone_state.hold = 0;
    r = st;
    return;
  }
  if (zone_state.memory_mode && zone_memory) {
    zone_memory->remove(r, id);
    return;
  }
  int kind = zone_kind_of_id(id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  zone_delete_kind(r, kind);
}

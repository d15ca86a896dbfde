#include <cstdlib>
#include <cstring>

#include "base/status.h"
#include "platform/fs.h"
#include "records/core/fb_bytes.h"
#include "records/lock.h"
#include "records/rw_seq.h"
#include "records/zone_internal.h"

zone_process_state zone_state;
const zone_memory_routes* zone_memory = nullptr;

namespace {
const char* TEXT = "001C 002C 001S ";
const char* INT = "001C 002C 001I ";
const char* REAL = "001C 002C 001R ";
const char* PAIR = "001C 002C 002I ";

zone_kind kinds[ZONE_KINDS] = {
    {"??", 100, "", 0},    {"PJ", 101, TEXT, 256}, {"PG", 102, TEXT, 256}, {"CM", 103, TEXT, 256},
    {"SU", 104, TEXT, 256}, {"CN", 105, INT, 4},    {"EC", 106, REAL, 4},   {"TB", 107, INT, 4},
    {"GE", 108, TEXT, 256}, {"CB", 109, PAIR, 8},   {"RE", 110, PAIR, 8},   {"DS", 111, INT, 4},
    {"CH", 112, INT, 4},    {zone_state.code13, 0, TEXT, 256},
};

void zone_at_exit() { zone_cleanup(); }

// Forgets the open file of a hold whose lock was lost: the stream is
// closed without its header, which would overwrite what the new holder
// wrote, and the lock file, now another process's, is left alone.
void drop_lost_file() {
  fb_close_unwritten(zone_state.number);
  zone_state.written = 0;
  zone_state.file_path.clear();
  zone_state.lock_stamp = 0;
  zone_state.hold = 0;
}
}  // namespace

const zone_kind& zone_kind_at(int index) { return kinds[index >= 0 && index < ZONE_KINDS ? index : 0]; }

fb_file* zone_file() { return fb_file_of(zone_state.number); }

bool zone_lock_held() { return lock_is_mine(zone_state.lock_path.c_str(), zone_state.lock_stamp) == 1; }

int zone_put_byte(fb_file* f, int64_t offset, char byte) {
  if (!zone_lock_held()) return ST_SHORT_WRITE;
  f->position_state = 0;
  if (plat_stream_seek(f->stream, offset) != 0 || plat_stream_write(f->stream, &byte, 1) != 1 ||
      plat_stream_flush(f->stream) != 0)
    return ST_SHORT_WRITE;
  return ST_OK;
}

bool zone_get_bytes(fb_file* f, int64_t offset, void* into, int n) {
  f->position_state = 0;
  return plat_stream_seek(f->stream, offset) == 0 &&
         plat_stream_read(f->stream, into, static_cast<std::size_t>(n)) == static_cast<std::size_t>(n);
}

int zone_kind_of_id(int id) {
  if (id >= 101 && id <= 113) return id - 100;
  if (id < 0) return -1;
  int d = id % 100;
  zone_state.code13[0] = static_cast<char>('0' + d / 10);
  zone_state.code13[1] = static_cast<char>('0' + d % 10);
  return 13;
}

int zone_id_of_kind(int kind) {
  if (kind == 13) return (zone_state.code13[0] - '0') * 10 + (zone_state.code13[1] - '0');
  return 100 + kind;
}

void zone_to_slash(std::string& path) {
  for (char& c : path)
    if (c == '\\') c = '/';
}

void zone_build_paths() {
  std::string dir = zone_directory();
  auto make = [&](const char* suffix) {
    std::string p = dir + "/zone" + suffix;
    if (p.size() > 128) p.resize(128);
    std::size_t blank = p.find(' ');
    if (blank != std::string::npos) p.resize(blank);
    zone_to_slash(p);
    return p;
  };
  zone_state.file_path = make(".inf");
  zone_state.lock_path = make(".lck");
  if (!zone_state.exit_registered) {
    std::atexit(zone_at_exit);
    zone_state.exit_registered = 1;
  }
}

// Without zone.lck the file is neither opened nor changed: the open fails
// with -21. An existing file that cannot be opened is reported; only a
// missing one is created.
int zone_open(int& status) {
  status = 0;
  if (zone_state.hold) {
    if (!zone_lock_held()) {
      drop_lost_file();
      zone_begin(status);
      return status == 0 && zone_state.hold ? 1 : 0;
    }
  } else {
    int n = fb_free_number();
    if (n < 0) {
      status = ST_NO_FILE_NUMBER;
      return 0;
    }
    zone_state.number = n;
    zone_build_paths();
    if (!zone_lock_held()) {
      zone_state.lock_stamp = lock_acquire(zone_state.lock_path.c_str(), zone_state.lock_status);
      if (zone_state.lock_status == 2) {
        zone_state.lock_stamp = 0;
        status = ST_NO_SUCH_FILE;
        return 0;
      }
    }
    const char* path = zone_state.file_path.c_str();
    zone_state.mode = plat_exists(path) ? 3 : 2;
    fb_open_seq(zone_state.number, padded_view(zone_state.file_path), zone_state.mode, status);
    if (status == ST_NO_SUCH_FILE && !plat_exists(path)) {
      status = 0;
      zone_state.mode = 2;
      fb_open_seq(zone_state.number, padded_view(zone_state.file_path), zone_state.mode, status);
    }
    if (status != 0) {
      int st;
      lock_release_mine(zone_state.lock_path.c_str(), zone_state.lock_stamp, st);
      zone_state.lock_stamp = 0;
      return 0;
    }
  }
  if (!fb_make_current(zone_state.number)) {
    status = ST_NO_FILE_NUMBER;
    return 0;
  }
  return status == 0 ? 1 : 0;
}

// A close whose lock was lost meanwhile writes no header and leaves the
// lock file alone; it reports -26 when this call had written records.
void zone_close(int& status) {
  status = 0;
  if (zone_state.hold) return;
  fb_file* f = zone_file();
  if (!f) {
    status = ST_NO_FILE_NUMBER;
    return;
  }
  if ((f->flags & FB_OPEN) && !zone_lock_held()) {
    bool wrote = zone_state.written != 0;
    drop_lost_file();
    status = wrote ? ST_SHORT_WRITE : 0;
    return;
  }
  int count = f->header.record_count;
  fb_close_n(zone_state.number, status);
  // An empty file is removed, but only when it holds nothing beyond its
  // header: records behind a header whose count reads 0 are kept.
  file_status after;
  if (status == 0 && count == 0 && !zone_state.written && plat_stat(zone_state.file_path.c_str(), after) == 0 &&
      after.size <= FB_HEADER_SIZE)
    plat_remove(zone_state.file_path.c_str());
  zone_state.written = 0;
  zone_state.file_path.clear();
  int st;
  lock_release_mine(zone_state.lock_path.c_str(), zone_state.lock_stamp, st);
  zone_state.lock_status = st;
  zone_state.lock_stamp = 0;
}

int zone_begin(int& status) {
  int ok = zone_open(status);
  zone_state.hold = ok;
  return ok;
}

void zone_begin_n(int& status) { zone_begin(status); }

void zone_end(int& status) {
  zone_state.hold = 0;
  zone_close(status);
}

void zone_end_n(int& status) { zone_end(status); }

void zone_cleanup() {
  int st;
  if (zone_state.hold) zone_end(st);
  if (zone_state.lock_stamp != 0) {
    lock_release_mine(zone_state.lock_path.c_str(), zone_state.lock_stamp, st);
    zone_state.lock_stamp = 0;
  }
}

int zone_kind_of_code(const char* code) {
  for (int i = 0; i < ZONE_KINDS; ++i)
    if (kinds[i].code[0] == code[0] && kinds[i].code[1] == code[1]) return i;
  return 0;
}

// Walks the records after n, reading only their flag and code bytes, and
// stops at the first live record of the kind, left positioned at its
// prefix.
int zone_find_next(int kind, int& n, int& status) {
  fb_file* f = zone_file();
  if (!f || !(f->flags & FB_OPEN) || n < 0 || n >= INT32_MAX) {
    status = ST_NOT_FOUND;
    return 0;
  }
  int k = n + 1;
  if (fb_position_record(f, k) != 0) {
    status = ST_NOT_FOUND;
    return 0;
  }
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  int64_t pos = f->position;
  int length = f->got_length;
  for (;;) {
    unsigned char fc[3];
    if (length >= 19) {
      if (!zone_get_bytes(f, pos + 4 + 16, fc, 3)) break;
      if (fc[0] != 'X' && fc[0] != 'x' && zone_kind_of_code(reinterpret_cast<char*>(fc + 1)) == kind) {
        f->position = static_cast<int32_t>(pos);
        f->record_number = k;
        plat_stream_seek(f->stream, pos);
        n = k;
        return k;
      }
    }
    if (length <= 0 || k >= INT32_MAX) break;
    pos += 4 + length;
    ++k;
    unsigned char p[4];
    if (pos > INT32_MAX || !zone_get_bytes(f, pos, p, 4)) break;
    length = fb_i16(p, foreign);
    if (length < 0) break;
  }
  status = ST_NOT_FOUND;
  return 0;
}

// The store engine's front: each accessor's route, to the copy or to the
// file form, and the holds as the stores see them.
#include <cstring>

#include "base/status.h"
#include "records/infostore.h"
#include "records/infostore_file.h"
#include "records/infostore_hold.h"

namespace {
// What an accessor does next: go on to the file form, use the copy, or return at once because r
// already holds the failure.
enum store_route { ROUTE_FILE, ROUTE_COPY, ROUTE_FAILED };

// Chooses where a read is answered. Calls by id accept any loaded copy; the others need memory
// mode unless the store sets reads_use_loaded_copy. Without switches_copy, the copy answers
// whatever target is asked for.
store_route read_route(store_desc& s, int target, int& r, bool by_id) {
  store_copy& c = s.state.copy;
  bool use = (by_id || s.reads_use_loaded_copy) ? c.loaded != 0 : c.memory != 0;
  if (!use) return ROUTE_FILE;
  // The copy belongs to another target, say 3 when 5 is asked for. In memory mode it is moved; a
  // copy that is merely loaded is dropped and loaded again for the new target.
  if (s.switches_copy && c.loaded != target) {
    int st = 0;
    if (c.memory) {
      st = store_memory_move(s, target);
    } else {
      int ignored = 0;
      // The status of ending the hold is discarded; only the load decides whether the read can go
      // on.
      if (s.state.held) store_hold_end(s, ignored);
      store_drop_copy(s);
      store_memory_load(s, target, st);
    }
    if (st != 0) {
      r = st;
      return ROUTE_FAILED;
    }
  }
  return ROUTE_COPY;
}

// Writes go to the copy only in memory mode. A copy that is merely loaded does not take them: they
// go to the file, and the callers announce them through store_copy_file_write first.
store_route write_route(store_desc& s, int target, int& r) {
  store_copy& c = s.state.copy;
  if (!c.memory) return ROUTE_FILE;
  if (s.switches_copy && c.memory != target) {
    int st = store_memory_move(s, target);
    if (st != 0) {
      r = st;
      return ROUTE_FAILED;
    }
  }
  return ROUTE_COPY;
}

// Enters the file form of a call for target: memory mode kept on another
// target ends first; false with the failure of the hold's move in r.
bool to_file(store_desc& s, int target, int& r) {
  int st = store_memory_leave(s, target);
  if (st == 0) return true;
  r = st;
  return false;
}

// The id under which the copy holds what the file form finds for id: an id
// above the kinds' names the numbered text of its last two digits, and
// sets the code field as the file form does.
int copy_id(store_desc& s, int id) {
  // With numbered at 20, ids up to 120 pass unchanged, while 157 becomes 57. The kind returned by
  // the call below is not needed, only its effect on the store.
  if (id <= 100 + s.numbered) return id;
  store_kind_of_id(s, id);
  return id % 100;
}
}  // namespace

// Memory mode on another target has to end before the new hold begins. If that fails, no hold is
// started and 0 is returned with the reason in status.
int store_begin(store_desc& s, int target, int& status) {
  int st = store_memory_leave(s, target);
  if (st != 0) {
    status = st;
    return 0;
  }
  return store_hold_begin(s, target, status);
}

void store_end(store_desc& s, int& status) { store_hold_end(s, status); }

void store_cleanup(store_desc& s) { store_hold_cleanup(s); }

int store_paths(store_desc& s, int target) { return store_hold_paths(s, target); }

const std::string& store_lock_path(store_desc& s, int target) { return store_lock_of(s, target).path; }

void store_forget(store_desc& s) {
  store_drop_copy(s);
  store_hold_forget(s);
}

// Returns the number of characters delivered into the buffer. A plain
// read from the copy asks it for at most size - 1 characters, so that the
// buffer is terminated as in file form; a padded one fills the whole field.
int store_read_text(store_desc& s, int target, int kind, int& r, char* buffer, int size, bool padded) {
  // Blanked before any check, so a call that stops early leaves blanks rather than old contents.
  if (size > 0) std::memset(buffer, ' ', static_cast<std::size_t>(size));
  // An invalid kind bypasses read_route, so no copy is moved or reloaded for it;
  // store_kind_accepts deals with it below.
  store_route route = store_kind_valid(s, kind) ? read_route(s, target, r, false) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return 0;
  if (route == ROUTE_COPY) {
    int want = padded ? size : (size > 0 ? size - 1 : 0);
    int n = store_memory_read(s, r, store_id_of_kind(s, kind), buffer, want);
    if (!padded && r > 0 && size > 0) buffer[n] = '\0';
    return r > 0 ? n : 0;
  }
  // The kind is checked first, so a refused one returns before to_file can end memory mode.
  if (!store_kind_accepts(s, kind, r, true) || !to_file(s, target, r)) return 0;
  return store_file_read_text(s, target, kind, r, buffer, size);
}

// Pads what a read left unfilled: with a field of 8 and n = 3, positions 3 to 7 become blanks. A
// negative n blanks the whole field.
void store_blank_after(padded_field field, int n) {
  if (n < 0) n = 0;
  if (n < field.length) std::memset(field.text + n, ' ', static_cast<std::size_t>(field.length - n));
}

void store_write_text(store_desc& s, int target, int kind, int& r, const char* text, int length) {
  // Set before the checks, so a write that is refused or fails also marks the store as written.
  s.state.written = 1;
  if (length < 0) length = 0;
  store_route route = store_kind_valid(s, kind) ? write_route(s, target, r) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, store_id_of_kind(s, kind), text, length);
    return;
  }
  if (!store_kind_accepts(s, kind, r, true)) return;
  // The copy is told before to_file and the write itself, so it has been told even when one of
  // them fails. The other file form changes keep this order.
  store_copy_file_write(s, target);
  if (to_file(s, target, r)) store_file_write_text(s, target, kind, r, text, length);
}

void store_read_number(store_desc& s, int target, int kind, int& r, unsigned char* value) {
  // This must come before the kind is used as an index into the table of kinds.
  if (!store_kind_accepts(s, kind, r, false)) return;
  const store_kind& k = s.kinds[kind];
  store_route route = read_route(s, target, r, false);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    // Read into a local buffer first, so that a failed or short read from the copy leaves the
    // caller's value as it was. A value may take at most these 20 bytes.
    unsigned char buf[20];
    int n = store_memory_read(s, r, k.id, reinterpret_cast<char*>(buf), k.value_size);
    if (r >= 0 && n == k.value_size) std::memcpy(value, buf, static_cast<std::size_t>(n));
    return;
  }
  if (to_file(s, target, r)) store_file_read_number(s, target, kind, r, value);
}

void store_write_number(store_desc& s, int target, int kind, int& r, const unsigned char* value) {
  s.state.written = 1;
  if (!store_kind_accepts(s, kind, r, false)) return;
  const store_kind& k = s.kinds[kind];
  store_route route = write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, k.id, reinterpret_cast<const char*>(value), k.value_size);
    return;
  }
  store_copy_file_write(s, target);
  if (to_file(s, target, r)) store_file_write_number(s, target, kind, r, value);
}

void store_delete_kind(store_desc& s, int target, int& r, int kind) {
  store_route route = store_kind_valid(s, kind) ? write_route(s, target, r) : ROUTE_FILE;
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_delete(s, target, r, store_id_of_kind(s, kind));
    return;
  }
  // An invalid kind was sent down the file route without asking write_route, and is refused here
  // before the copy or the hold is touched.
  if (!store_kind_valid(s, kind)) {
    r = ST_WRONG_TYPE;
    return;
  }
  store_copy_file_write(s, target);
  if (to_file(s, target, r)) store_file_delete_kind(s, target, r, kind);
}

// On entry r is the result of an earlier call; a negative one gives no place to delete from and is
// replaced by ST_SHORT_READ.
void store_delete_after(store_desc& s, int target, int& r) {
  if (r < 0) {
    r = ST_SHORT_READ;
    return;
  }
  // There is no copy form of this deletion, so memory mode is ended and the work is done on the
  // file. The status of ending it is discarded.
  if (s.state.copy.memory) {
    int ignored = 0;
    store_memory_off(s, ignored);
  }
  store_copy_file_write(s, target);
  if (to_file(s, target, r)) store_file_delete_after(s, target, r);
}

// Like store_delete_after, this works on the file only, but the outcome is returned instead of
// going through an r argument.
int store_remove(store_desc& s, int target) {
  if (s.state.copy.memory) {
    int ignored = 0;
    store_memory_off(s, ignored);
  }
  store_copy_file_write(s, target);
  int status = store_memory_leave(s, target);
  return status != 0 ? status : store_file_remove(s, target);
}

// The claim argument matters to the file form alone; a search answered by the copy does not pass
// it on.
void store_find_free(store_desc& s, int target, int id, int& need, int& r, int claim) {
  store_route route = read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_copy_find_free(s, id, need, r);
    return;
  }
  // A hold that cannot move finds nothing, as a search whose open fails.
  if (store_memory_leave(s, target) != 0) {
    r = 0;
    return;
  }
  store_file_find_free(s, target, id, need, r, claim);
}

// When no route can be entered, size receives the same failure code as r, so a caller looking at
// either one sees it.
void store_value_size(store_desc& s, int target, int& r, int& size) {
  store_route route = read_route(s, target, r, true);
  if (route == ROUTE_FAILED) {
    size = r;
    return;
  }
  if (route == ROUTE_COPY) {
    store_copy_value_size(s, r, size);
    return;
  }
  if (!to_file(s, target, r)) {
    size = r;
    return;
  }
  store_file_value_size(s, target, r, size);
}

void store_find_id(store_desc& s, int target, int& r, int id) {
  store_route route = read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_copy_find(s, r, copy_id(s, id));
    return;
  }
  int kind = store_kind_of_id(s, id);
  // Kind 0 is let through to the file search here, whereas reading, writing and deleting by id
  // require at least 1.
  if (kind < 0) {
    r = ST_WRONG_TYPE;
    return;
  }
  if (to_file(s, target, r)) store_file_find(s, target, r, kind);
}

int store_read_id(store_desc& s, int target, int& r, int id, char* buffer, int size) {
  store_route route = read_route(s, target, r, true);
  if (route == ROUTE_FAILED) return 0;
  // The copy is searched by id directly, so the refusal and kind checks below apply to the file
  // form only.
  if (route == ROUTE_COPY) return store_memory_read(s, r, copy_id(s, id), buffer, size);
  if (store_id_refused(s, id)) {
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
  // With numeric_buffer_above_value, a 4-byte value needs a buffer of 5, though still only 4 bytes
  // are delivered.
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
  // Tested before the route is chosen, so unlike in store_read_id a refused id stops the call for
  // the copy as well.
  if (store_id_refused(s, id)) {
    r = ST_BAD_SYNTAX;
    return;
  }
  store_route route = write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_store(s, target, r, copy_id(s, id), value, length);
    return;
  }
  if (store_kind_of_id(s, id) < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  store_copy_file_write(s, target);
  if (to_file(s, target, r)) store_file_write_id(s, target, r, id, value, length);
}

void store_delete_id(store_desc& s, int target, int& r, int id) {
  // The id -1 stands for the whole store and is exempt from the refusal. In memory mode copy_id
  // passes it on unchanged to store_memory_delete.
  if (id != -1 && store_id_refused(s, id)) {
    r = ST_BAD_SYNTAX;
    return;
  }
  store_route route = write_route(s, target, r);
  if (route == ROUTE_FAILED) return;
  if (route == ROUTE_COPY) {
    store_memory_delete(s, target, r, copy_id(s, id));
    return;
  }
  if (id == -1) {
    int st = store_remove(s, target);
    // A successful removal leaves r as the caller set it, unless the store asks for success to be
    // reported; then r becomes 0.
    if (st != 0 || s.removal_reports_success) r = st;
    return;
  }
  int kind = store_kind_of_id(s, id);
  if (kind < 1) {
    r = ST_WRONG_TYPE;
    return;
  }
  // The call chooses its route again and announces the file write itself, so store_copy_file_write
  // is not called here.
  store_delete_kind(s, target, r, kind);
}

/*
 * Maps file numbers to control blocks held in a linked list of nodes of sixteen, adding nodes on
 * demand, and keeps the current file. An open takes its number through fb_open_number, claims the
 * block with fb_open_claim, and is undone by fb_open_failed if a later step fails. Failures on a
 * block are recorded by fb_fail, which reaches the caller's variable only while one is registered.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/status.h"
#include "records/core/fbcommon.h"

fb_current_file fb_current;
unsigned fb_table_generation = 0;

// The list of nodes, newest first.
fb_file_block* fb_table_head = nullptr;

namespace {
bool exit_handler_registered = false;
}

fb_file* fb_make_current(int n) {
  fb_current.number = n;
  fb_current.block = fb_file_of(n);
  return fb_current.block;
}

fb_file* fb_open_number(int& number, int& status) {
  // A failed draw leaves its negative code in number, which skips fb_make_current, so the previous
  // current file stays.
  if (number == 0) number = fb_free_number();
  fb_file* f = number > 0 ? fb_make_current(number) : nullptr;
  if (!f) status = ST_NO_FILE_NUMBER;
  return f;
}

// Refusals come before any change, so a file already open keeps its name, stream and buffers.
// FB_OPEN is not set here; the number stays free to others until the opener sets it.
bool fb_open_claim(fb_file* f, const char* name, int len, int mode) {
  if (f->flags & FB_OPEN) {
    fb_fail(f, ST_ALREADY_OPEN);
    return false;
  }
  if (mode < 1 || mode > 3) {
    fb_fail(f, ST_WRONG_MODE);
    return false;
  }
  std::memcpy(f->name, name, static_cast<std::size_t>(len));
  f->name[len] = '\0';
  f->mode = static_cast<int8_t>(mode);
  f->flags &= ~(FB_PENDING | FB_FOREIGN);
  f->stream = nullptr;
  f->buffer = f->cursor = f->template_record = nullptr;
  f->known_record = 0;
  return true;
}

// Works at whatever step the open stopped, because the claim set the stream and both buffers to
// null and freeing null does nothing.
int fb_open_failed(fb_file* f, int code) {
  if (f->stream) plat_stream_close(f->stream);
  f->stream = nullptr;
  std::free(f->buffer);
  std::free(f->template_record);
  f->buffer = f->cursor = f->template_record = nullptr;
  f->buffer_capacity = 0;
  f->flags &= ~(FB_OPEN | FB_PENDING);
  return fb_fail(f, code);
}

int fb_fail(fb_file* f, int code) {
  if (f) {
    f->last_error = code;
    if (f->status_var) *f->status_var = code;
  }
  return code;
}

// Looking up a number creates its node when there is none, so even a question such as fb_is_open
// can add one. Number 16 gives base 0 and index 15; number 17 gives base 16 and index 0.
fb_file* fb_file_of(int n) {
  if (n <= 0) return nullptr;
  int base = ((n - 1) / 16) * 16;
  fb_file_block* node = fb_block_of(base);
  if (!node) return nullptr;
  return &node->files[(n - 1) % 16];
}

fb_file_block* fb_block_of(int base) {
  if (!fb_table_head && !exit_handler_registered) {
    // One registration serves every later filling of the table: the
    // handler closes whatever is open at exit.
    std::atexit(fb_close_all);
    exit_handler_registered = true;
  }
  for (fb_file_block* b = fb_table_head; b; b = b->next)
    if (b->number_base == base) return b;
  fb_file_block* b = new (std::nothrow) fb_file_block;
  if (!b) return nullptr;
  b->number_base = base;
  b->next = fb_table_head;
  fb_table_head = b;
  return b;
}

int fb_free_number() {
  if (!fb_table_head && !fb_block_of(0)) return ST_NO_MEMORY;
  // Newest node first, so the result need not be the lowest free number.
  for (fb_file_block* b = fb_table_head; b; b = b->next)
    for (int i = 0; i < 16; ++i)
      if (!(b->files[i].flags & FB_OPEN)) return b->number_base + i + 1;
  // Every slot is taken: the first base without a node gets one. With bases 0 and 16 full, the
  // result is 33.
  for (int base = 16; base > 0 && base <= 0x7fffffff - 16; base += 16) {
    bool exists = false;
    for (fb_file_block* b = fb_table_head; b && !exists; b = b->next) exists = b->number_base == base;
    if (exists) continue;
    fb_file_block* b = fb_block_of(base);
    return b ? base + 1 : ST_NO_MEMORY;
  }
  return ST_NO_MEMORY;
}

bool fb_is_open(int n) {
  const fb_file* f = fb_file_of(n);
  return f && (f->flags & FB_OPEN);
}

bool fb_is_pending(int n) {
  const fb_file* f = fb_file_of(n);
  return f && (f->flags & FB_OPEN) && (f->flags & FB_PENDING);
}

int fb_header_count(int n) { return fb_is_open(n) ? fb_file_of(n)->header.record_count : 0; }

void fb_free_number_n(int& number, int& status) {
  int n = fb_free_number();
  if (n < 0) {
    number = 0;
    status = n;
  } else {
    number = n;
    status = 0;
  }
}

#include <cstdlib>

#include "base/status.h"
#include "records/core/fbcommon.h"

namespace {
void release(fb_file* f) {
  std::free(f->buffer);
  std::free(f->template_record);
  f->buffer = f->cursor = f->template_record = nullptr;
  f->buffer_capacity = 0;
  f->flags &= ~(FB_OPEN | FB_PENDING);
  f->status_var = nullptr;
}
}  // namespace

// Header and layout writes and the close itself are checked: a file whose
// header could not be written is closed all the same and reported (-26).
int fb_close(int n) {
  fb_file* f = fb_file_of(n);
  if (!f) return ST_NO_FILE_NUMBER;
  if (!(f->flags & FB_OPEN)) return ST_NOT_OPEN;
  if (f->flags & FB_PENDING) {
    int r = fb_flush_record(f);
    if (r != 0) return r;
  }
  int result = ST_OK;
  if (f->mode == 2 || f->mode == 3) {
    if (plat_stream_seek(f->stream, 0) != 0 || fb_write_header(f) != 0) result = ST_SHORT_WRITE;
    if (result == ST_OK && f->header.typed == 1 && f->header.organisation == 0 && f->layout_length > 0 &&
        plat_stream_write(f->stream, f->layout, static_cast<std::size_t>(f->layout_length)) !=
            static_cast<std::size_t>(f->layout_length))
      result = ST_SHORT_WRITE;
  }
  if (plat_stream_close(f->stream) != 0 && f->mode != 1) result = ST_SHORT_WRITE;
  f->stream = nullptr;
  release(f);
  return result;
}

void fb_close_n(int& number, int& status) { status = fb_close(number); }

int fb_close_unwritten(int n) {
  fb_file* f = fb_file_of(n);
  if (!f) return ST_NO_FILE_NUMBER;
  if (!(f->flags & FB_OPEN)) return ST_NOT_OPEN;
  plat_stream_close(f->stream);
  f->stream = nullptr;
  release(f);
  return ST_OK;
}

void fb_close_all() {
  for (fb_file_block* b = fb_table_head; b; b = b->next)
    for (int i = 0; i < 16; ++i)
      if (b->files[i].flags & FB_OPEN) {
        b->files[i].header.exit_mark = 1;
        int n = b->number_base + i + 1;
        // A pending record that cannot be written is dropped by the first
        // close; the second writes the header.
        if (fb_close(n) != 0 && (b->files[i].flags & FB_OPEN) && fb_close(n) != 0 && (b->files[i].flags & FB_OPEN))
          fb_close_unwritten(n);
      }
  while (fb_table_head) {
    fb_file_block* next = fb_table_head->next;
    delete fb_table_head;
    fb_table_head = next;
  }
  fb_current = fb_current_file{};
  ++fb_table_generation;
}

void fb_close_all_n() { fb_close_all(); }

void fb_abort() { std::exit(1); }

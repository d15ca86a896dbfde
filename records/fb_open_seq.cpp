/*
 * Opens a sequential record file under a number: mode 1 reads from the first record, mode 3 goes
 * on after the last one, and another mode creates the file afresh. An existing file has its header
 * checked before its offsets are used. The control block then gets a small buffer, an empty item
 * state and the position and record lengths that later calls start from. FB_OPEN is set as the
 * last step.
 */
#include <cstdlib>
#include <cstring>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/rw_seq.h"

namespace {
// Starts the block with 128 zeroed bytes; positioning and writing enlarge the buffer when a record
// needs more. The old buffer is freed first, so when memory runs out buffer and cursor are null
// and the capacity is 0.
bool new_buffer(fb_file* f) {
  std::free(f->buffer);
  f->buffer = static_cast<unsigned char*>(std::calloc(1, 128));
  f->cursor = f->buffer;
  f->buffer_capacity = f->buffer ? 128 : 0;
  return f->buffer != nullptr;
}

// Leaves an empty layout and no items left in a group, so nothing from an earlier use of the block
// carries over.
void reset_items(fb_file* f) {
  f->layout[0] = '\0';
  f->layout_length = 0;
  f->layout_cursor = f->layout;
  f->template_record = nullptr;
  f->group_letter = 'X';
  f->group_left = 0;
  f->data_length = 0;
}

// Header numbers that the file's size cannot back make it unusable.
int check_header(fb_file* f, bool update) {
  const fb_header& h = f->header;
  int r = fb_check_extent(f, h.data_start, 4, ST_NOT_RECORD_FILE);
  if (r != 0) return r;
  if (update) {
    int64_t size = plat_stream_size(f->stream);
    if (h.last_offset < h.data_start || h.last_offset > size) return ST_NOT_RECORD_FILE;
    // With no records last_offset may equal the file size, but with records a 4-byte prefix must
    // fit there: offset 998 in a file of 1000 bytes gives ST_SHORT_READ.
    if (h.record_count > 0 && h.last_offset + 4 > size) return ST_SHORT_READ;
  }
  return ST_OK;
}

// The prefix at the stream's position; false when short.
bool read_prefix(fb_file* f, int16_t& length, int16_t& previous) {
  unsigned char p[4];
  if (plat_stream_read(f->stream, p, 4) != 4) return false;
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  length = fb_i16(p, foreign);
  previous = fb_i16(p + 2, foreign);
  return true;
}
}  // namespace

// The status variable is registered for this call only: a failed open
// leaves no reference to it behind.
void fb_open_seq(int& number, padded_view name, int& mode, int& status) {
  int len = padded_trim_controls(name);
  if (len > 127) {
    status = ST_WRONG_MODE;
    return;
  }
  fb_file* f = fb_open_number(number, status);
  if (!f) return;
  fb_status_scope scope(f, status);
  if (!fb_open_claim(f, name.text, len, mode)) return;
  if (len == 0) {
    fb_fail(f, ST_NO_SUCH_FILE);
    return;
  }
  if (mode == 1 || mode == 3) {
    f->stream = plat_stream_open(f->name, mode == 1 ? "rb" : "r+b");
    if (!f->stream) {
      fb_fail(f, ST_NO_SUCH_FILE);
      return;
    }
    int r = fb_read_header(f);
    if (r == 0 && f->header.organisation == 0) r = ST_WRONG_MODE;
    if (r == 0) r = check_header(f, mode == 3);
    if (r != 0) {
      // The stream is open by now, so failures from here on go through fb_open_failed instead of
      // fb_fail.
      fb_open_failed(f, r);
      return;
    }
    reset_items(f);
    if (!new_buffer(f)) {
      fb_open_failed(f, ST_NO_MEMORY);
      return;
    }
    if (mode == 1) {
      f->position = f->header.data_start;
      f->record_number = 0;
      if (plat_stream_seek(f->stream, f->position) != 0 || !read_prefix(f, f->got_length, f->got_previous)) {
        fb_open_failed(f, ST_SHORT_READ);
        return;
      }
      // read_prefix moved the stream 4 bytes on; this returns it to position, at the start of the
      // first prefix.
      if (plat_stream_seek(f->stream, f->position) != 0) {
        fb_open_failed(f, ST_SHORT_READ);
        return;
      }
      f->put_previous = 0;
      f->put_length = f->got_previous;
    } else {
      f->position = f->header.last_offset;
      f->record_number = f->header.record_count;
      f->cursor = f->buffer + f->buffer_capacity;
      if (plat_stream_seek(f->stream, f->position) != 0) {
        fb_open_failed(f, ST_SHORT_READ);
        return;
      }
      if (f->header.record_count != 0) {
        if (!read_prefix(f, f->put_length, f->put_previous) || f->put_length < 0) {
          fb_open_failed(f, ST_SHORT_READ);
          return;
        }
        f->got_previous = f->put_length;
        f->got_length = 0;
        // The end is the offset, the prefix and the body: a last record at 500 with length 60 ends
        // at 564. A file shorter than that has lost part of its last body and is refused. The sum
        // is taken in 64 bits so that it cannot overflow.
        int64_t end = static_cast<int64_t>(f->position) + f->put_length + 4;
        if (end > plat_stream_size(f->stream) || plat_stream_seek(f->stream, end) != 0) {
          fb_open_failed(f, ST_SHORT_READ);
          return;
        }
        f->position = static_cast<int32_t>(end);
      } else {
        f->put_length = f->put_previous = f->got_length = f->got_previous = 0;
      }
    }
    f->position_state = 0;
  } else {
    f->stream = plat_stream_open(f->name, "w+b");
    if (!f->stream) {
      fb_fail(f, ST_NO_SUCH_FILE);
      return;
    }
    reset_items(f);
    if (fb_new_header(f) != 0) {
      fb_open_failed(f, ST_SHORT_WRITE);
      return;
    }
    if (!new_buffer(f)) {
      fb_open_failed(f, ST_NO_MEMORY);
      return;
    }
    f->position = FB_HEADER_SIZE;
    f->record_number = 0;
    f->cursor = f->buffer + f->buffer_capacity;
    f->put_length = f->put_previous = f->got_length = f->got_previous = 0;
    f->position_state = 1;
  }
  f->last_error = 0;
  // Set only here, so none of the failing returns above marks the file open.
  f->flags |= FB_OPEN;
}

/*
 * Starts a new record, either the next one in order or, in a direct file, one chosen by number.
 * Both entry points go through start_begin, which makes the file current and flushes a record
 * still pending, and end in finish_begin, which marks the new record pending. The new record
 * itself is not written here: its place and the buffer cursor are set, and a later begin or close
 * writes it through fb_flush_record.
 */
#include <cstring>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/core/fbcommon.h"

namespace {
void finish_begin(fb_file* f, int& status) {
  f->flags |= FB_PENDING;
  f->layout_cursor = f->layout;
  f->group_left = 0;
  f->group_letter = 'X';
  status = f->last_error;
}

// Steps common to both begins: current file, status, open, mode, pending.
fb_file* start_begin(int number, int& status) {
  fb_file* f = fb_make_current(number);
  if (!f) {
    status = ST_NO_FILE_NUMBER;
    return nullptr;
  }
  if (!(f->flags & FB_OPEN)) {
    fb_fail(f, ST_NOT_OPEN);
    return nullptr;
  }
  if (f->mode == 1) {
    fb_fail(f, ST_WRONG_MODE);
    return nullptr;
  }
  // The old record must go out before anything else changes, since the flush takes its place,
  // number and bytes from the fields the new record is about to reuse.
  if (f->flags & FB_PENDING) {
    int r = fb_flush_record(f);
    if (r != 0) {
      fb_fail(f, r);
      return nullptr;
    }
  }
  return f;
}

// Bytes the caller does not store keep the template's values. Without a template, or with a
// data_length outside 1 to buffer_capacity, the buffer keeps what it held.
void copy_template(fb_file* f) {
  if (f->template_record && f->buffer && f->data_length > 0 && f->data_length <= f->buffer_capacity)
    std::memcpy(f->buffer, f->template_record, static_cast<std::size_t>(f->data_length));
}
}  // namespace

void fb_begin_record(int& number, int& status) {
  fb_file* f0 = fb_file_of(number);
  fb_status_scope scope(f0, status);
  fb_file* f = start_begin(number, status);
  if (!f) return;
  if (f->header.organisation != 0) {
    if (f->header.record_count > 0) {
      unsigned char prefix[4];
      const bool foreign = (f->flags & FB_FOREIGN) != 0;
      if (plat_stream_seek(f->stream, f->header.last_offset) != 0 ||
          plat_stream_read(f->stream, prefix, 4) != 4) {
        // State 0 makes the next flush seek for itself, as the stream may now stand anywhere.
        f->position_state = 0;
        fb_fail(f, ST_SHORT_READ);
        return;
      }
      f->put_length = fb_i16(prefix, foreign);
      f->put_previous = fb_i16(prefix + 2, foreign);
      // A last record at 160 with length 20 ends at 160 + 20 + 4 = 184, where the new prefix goes.
      // A negative length is refused.
      if (f->put_length < 0 || !fb_seek_to(f, static_cast<int64_t>(f->header.last_offset) + f->put_length + 4)) {
        f->position_state = 0;
        fb_fail(f, ST_SHORT_READ);
        return;
      }
      // The flush copies got_previous into the new prefix as the length of the record before.
      f->got_previous = f->put_length;
      f->got_length = 0;
    } else {
      f->position = f->header.data_start;
      f->position_state = 0;
    }
    f->record_number = f->header.record_count + 1;
    f->cursor = f->buffer;
    f->layout_length = 0;
    f->layout[0] = '\0';
  } else {
    f->record_number += 1;
    copy_template(f);
    f->cursor = f->buffer;
  }
  finish_begin(f, status);
}

void fb_begin_direct_record(int& number, int& k, int& status) {
  fb_file* f0 = fb_file_of(number);
  fb_status_scope scope(f0, status);
  fb_file* f = start_begin(number, status);
  if (!f) return;
  if (f->header.organisation != 0) {
    fb_fail(f, ST_WRONG_MODE);
    return;
  }
  copy_template(f);
  const int32_t count = f->header.record_count;
  if (k < 0) {
    fb_fail(f, ST_NOT_FOUND);
    return;
  }
  if (k == 0) {
    f->record_number = 0;
    if (!fb_seek_to(f, f->header.data_start)) {
      fb_fail(f, ST_SHORT_WRITE);
      return;
    }
  } else if (static_cast<int64_t>(k) > static_cast<int64_t>(count) + 1) {
    // A gap is filled with records made from the buffer: with 3 records and k = 7, the loop writes
    // 4, 5 and 6, which leaves the position at record 7.
    if (f->record_number != count) {
      f->record_number = count;
      if (!fb_seek_to(f, fb_direct_offset(f, count + 1))) {
        fb_fail(f, ST_SHORT_WRITE);
        return;
      }
    }
    while (f->header.record_count < k - 1) {
      f->record_number += 1;
      f->flags |= FB_PENDING;
      int r = fb_flush_record(f);
      if (r != 0) {
        fb_fail(f, r);
        return;
      }
    }
    f->record_number = k;
  } else {
    if (f->record_number != k - 1) {
      f->record_number = k - 1;
      if (!fb_seek_to(f, fb_direct_offset(f, k))) {
        fb_fail(f, ST_SHORT_WRITE);
        return;
      }
    }
    f->record_number = k;
  }
  f->cursor = f->buffer;
  finish_begin(f, status);
}

bool fb_seek_to(fb_file* f, int64_t offset) {
  if (offset < 0 || offset > INT32_MAX || plat_stream_seek(f->stream, offset) != 0) return false;
  f->position = static_cast<int32_t>(offset);
  f->position_state = 2;
  return true;
}

/*
 * Writes the buffered record of a control block to its stream, then moves the position and the
 * in-memory header past it. A sequential file gets a four-byte prefix, the layout when typed, and
 * the data up to the cursor; a direct file gets a block of fixed length. The header on disk is not
 * rewritten here, and failures are only returned, without passing through fb_fail.
 */
#include <cstdint>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/core/fbcommon.h"

namespace {
bool put(fb_file* f, const void* p, std::size_t n) { return plat_stream_write(f->stream, p, n) == n; }
}  // namespace

// The header's record count and last-record offset change only once the
// whole record is in the file; a record that cannot be written leaves the
// position at its start, so the next record overwrites the torn one.
int fb_flush_record(fb_file* f) {
  f->flags &= ~FB_PENDING;
  // States 1 and 2 mean the stream already stands at position. A failed write leaves state 0, and
  // this seek then goes back to the record's start.
  if (f->position_state != 1 && f->position_state != 2) {
    if (plat_stream_seek(f->stream, f->position) != 0) return ST_SHORT_WRITE;
    f->position_state = 2;
  }
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  const int32_t start = f->position;
  if (f->header.organisation != 0) {
    long d = f->cursor - f->buffer;
    if (d < 0 || d > FB_MAX_BODY) return ST_TOO_BIG;
    const bool typed = f->header.typed != 0;
    if (typed && f->group_left != 0) {
      // A layout of 58 characters still fits: 58 + 5 is 63, and the terminator takes the 64th
      // place.
      if (f->layout_length + 5 > FB_LAYOUT_ROOM - 1 || f->group_left < 0 || f->group_left > 999) return ST_BAD_SYNTAX;
      // The group "%03d%c " written digit by digit: the count is 0 to 999.
      char* g = f->layout + f->layout_length;
      const int n = f->group_left;
      g[0] = static_cast<char>('0' + n / 100);
      g[1] = static_cast<char>('0' + n / 10 % 10);
      g[2] = static_cast<char>('0' + n % 10);
      g[3] = f->group_letter;
      g[4] = ' ';
      g[5] = '\0';
      f->layout_length = static_cast<int16_t>(f->layout_length + 5);
      f->group_left = 0;
    }
    // The prefix is not counted in the body: 100 data bytes with a layout of 10 characters and its
    // terminator give 111.
    long body = d + (typed ? f->layout_length + 1 : 0);
    if (body > FB_MAX_BODY) return ST_TOO_BIG;
    if (static_cast<int64_t>(start) + 4 + body > INT32_MAX) return ST_SHORT_WRITE;
    f->put_previous = f->got_previous;
    f->put_length = static_cast<int16_t>(body);
    unsigned char prefix[4];
    fb_store16(prefix, static_cast<uint16_t>(f->put_length), foreign);
    fb_store16(prefix + 2, static_cast<uint16_t>(f->put_previous), foreign);
    bool ok = put(f, prefix, 4);
    if (ok && typed) ok = put(f, f->layout, static_cast<std::size_t>(f->layout_length) + 1);
    if (ok) ok = put(f, f->buffer, static_cast<std::size_t>(d));
    if (ok) ok = plat_stream_flush(f->stream) == 0;
    if (!ok) {
      f->position_state = 0;
      return ST_SHORT_WRITE;
    }
    // The next record's prefix stores this as the length of the record before it.
    f->got_previous = f->put_length;
    f->got_length = 0;
    f->header.last_offset = start;
    f->position = static_cast<int32_t>(start + 4 + body);
    f->header.record_count += 1;
  } else {
    int n = f->record_number == 0 ? FB_BLOCK0_BYTES : f->data_length;
    if (n < 0) n = 0;
    if (static_cast<int64_t>(start) + n > INT32_MAX) return ST_SHORT_WRITE;
    bool ok = put(f, f->buffer, static_cast<std::size_t>(n)) && plat_stream_flush(f->stream) == 0;
    if (!ok) {
      f->position_state = 0;
      return ST_SHORT_WRITE;
    }
    f->position = start + n;
    // Only the record just past the last one extends the file: with 5 records, writing number 6
    // raises the count, rewriting number 3 does not.
    if (f->record_number == f->header.record_count + 1) {
      f->header.record_count += 1;
      f->header.last_offset += f->data_length;
    }
  }
  f->position_state = 1;
  return ST_OK;
}

/*
 * Finds records by walking the chain of 4-byte prefixes, since a record's offset follows only from
 * the lengths before it. The pair known_record and known_offset remembers one prefix, and both
 * walks start there when it does not lie beyond their goal. Each walk changes the pair only after
 * it has succeeded, so a failed one leaves the earlier pair in force.
 */
#include <cstdlib>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/fb_entry.h"
#include "records/rw_seq.h"

namespace {
// Reads the prefix at position into got_length and got_previous and moves
// position past it. Negative lengths mark a corrupt chain.
int next_prefix(fb_file* f) {
  unsigned char p[4];
  // Keeps room for two prefixes and bodies below INT32_MAX, because position is a 32-bit number to
  // which this function adds 4 and its callers add got_length.
  if (f->position > INT32_MAX - 2 * (FB_MAX_BODY + 4) || plat_stream_seek(f->stream, f->position) != 0 ||
      plat_stream_read(f->stream, p, 4) != 4)
    return ST_SHORT_READ;
  const bool foreign = (f->flags & FB_FOREIGN) != 0;
  f->got_length = fb_i16(p, foreign);
  f->got_previous = fb_i16(p + 2, foreign);
  f->position += 4;
  if (f->got_length < 0) return ST_SHORT_READ;
  return ST_OK;
}
}  // namespace

// Starts the walk at the known record when it is not beyond k.
int fb_position_record(fb_file* f, int k) {
  const bool from_known = f->known_record >= 1 && f->known_record <= k;
  f->position = from_known ? f->known_offset : f->header.data_start;
  f->position_state = 0;
  int r = next_prefix(f);
  if (r != 0) return r;
  f->record_number = from_known ? f->known_record : 1;
  // With data_start 100 and lengths 20, 30 and 50, the prefixes lie at 100, 124 and 158, so k = 3
  // stops with position at 162, behind its prefix. A length of 0 ends the chain, but a record k
  // that is itself empty is still found.
  while (f->record_number != k && f->got_length > 0) {
    f->record_number += 1;
    f->position += f->got_length;
    r = next_prefix(f);
    if (r != 0) return r;
  }
  if (f->record_number != k) return ST_NOT_FOUND;
  // Steps back over the prefix, because load_body reads it again together with the body.
  f->position -= 4;
  if (plat_stream_seek(f->stream, f->position) != 0) return ST_SHORT_READ;
  f->position_state = 2;
  f->known_record = k;
  f->known_offset = f->position;
  int length = f->got_length;
  if (f->buffer_capacity < length || !f->buffer) {
    unsigned char* b = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(length) + 4));
    if (!b) return ST_NO_MEMORY;
    // The old buffer is freed only once the new one exists; its contents are not kept, as the
    // record is still to be loaded.
    std::free(f->buffer);
    f->buffer = b;
    f->buffer_capacity = static_cast<int16_t>(length);
  }
  f->data_length = static_cast<int16_t>(length);
  f->cursor = f->buffer;
  return ST_OK;
}

// Walks on from the known record when there is one, and leaves the last
// record known, so that appends in a row do not walk the file each time.
int fb_position_end(fb_file* f) {
  const bool from_known = f->known_record >= 1 && f->known_record <= f->header.record_count;
  f->position = from_known ? f->known_offset : f->header.data_start;
  if (plat_stream_seek(f->stream, f->position) != 0) return ST_SHORT_READ;
  f->position_state = 2;
  if (f->header.record_count != 0) {
    int32_t last = f->position;
    int r = next_prefix(f);
    if (r != 0) return r;
    f->record_number = from_known ? f->known_record : 1;
    f->position += f->got_length;
    while (f->record_number < f->header.record_count) {
      // Remembers the prefix offset before next_prefix moves on, so that after the loop last
      // belongs to the final record while position is the end of its body.
      last = f->position;
      r = next_prefix(f);
      if (r != 0) return r;
      if (f->got_length <= 0) return ST_NOT_FOUND;
      f->record_number += 1;
      f->position += f->got_length;
    }
    if (plat_stream_seek(f->stream, f->position) != 0) return ST_SHORT_READ;
    // At the end of the file the record before the position is the last one, so its length becomes
    // got_previous.
    f->got_previous = f->got_length;
    f->known_record = f->header.record_count;
    f->known_offset = last;
  } else {
    f->got_previous = 0;
  }
  f->record_number = f->header.record_count;
  f->position_state = 2;
  return ST_OK;
}

void fb_seek_record(int* number, int* k, int* status) {
  fb_open_entry entry(*number, *status);
  fb_file* f = entry.file();
  if (!f) return;
  int r = fb_position_record(f, *k);
  if (r != 0) fb_fail(f, r);
}

void fb_seek_end(int* number, int* status) {
  fb_open_entry entry(*number, *status, FB_NEED_SEQUENTIAL);
  fb_file* f = entry.file();
  if (!f) return;
  int r = fb_position_end(f);
  if (r != 0) fb_fail(f, r);
}

/*
 * Converts the 160-byte file header between its bytes and fb_header, and reads, creates, writes
 * and checks it. The order of the tag's letters tells fb_read_header whether the file is foreign;
 * FB_FOREIGN keeps the answer and steers the byte order of later writes. Reading and writing
 * happen where the stream stands, so the caller must have it at offset 0 first, as fb_close does.
 */
#include <cstring>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/core/fbcommon.h"

namespace {
const char TAG[4] = {'Z', 'E', 'L', 'P'};

// The tag is stored in native order even for a foreign file; the file's own order is kept in the
// flags alone.
void unpack(const unsigned char* in, bool foreign, fb_header& h) {
  std::memcpy(h.tag, TAG, 4);
  h.word4 = fb_i32(in + 4, foreign);
  h.last_offset = fb_i32(in + 8, foreign);
  h.data_start = fb_i32(in + 12, foreign);
  h.record_count = fb_i32(in + 16, foreign);
  h.word20 = fb_i32(in + 20, foreign);
  std::memcpy(h.text, in + 24, 128);
  h.set152 = in[152];
  h.set153 = in[153];
  h.organisation = in[154];
  h.typed = in[155];
  h.exit_mark = in[156];
  std::memcpy(h.spare, in + 157, 3);
}
}  // namespace

void fb_pack_header(const fb_header& h, bool foreign, unsigned char out[FB_HEADER_SIZE]) {
  // A foreign file gets the tag reversed, which is how fb_read_header recognises it.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(TAG[foreign ? 3 - i : i]);
  fb_store32(out + 4, static_cast<uint32_t>(h.word4), foreign);
  fb_store32(out + 8, static_cast<uint32_t>(h.last_offset), foreign);
  fb_store32(out + 12, static_cast<uint32_t>(h.data_start), foreign);
  fb_store32(out + 16, static_cast<uint32_t>(h.record_count), foreign);
  fb_store32(out + 20, static_cast<uint32_t>(h.word20), foreign);
  std::memcpy(out + 24, h.text, 128);
  out[152] = h.set152;
  out[153] = h.set153;
  out[154] = h.organisation;
  out[155] = h.typed;
  out[156] = h.exit_mark;
  std::memcpy(out + 157, h.spare, 3);
}

int fb_read_header(fb_file* f) {
  unsigned char in[FB_HEADER_SIZE];
  if (plat_stream_read(f->stream, in, FB_HEADER_SIZE) != FB_HEADER_SIZE) return ST_SHORT_READ;
  bool foreign;
  if (std::memcmp(in, TAG, 4) == 0)
    foreign = false;
  else if (in[0] == 'P' && in[1] == 'L' && in[2] == 'E' && in[3] == 'Z')
    foreign = true;
  else
    return ST_NOT_RECORD_FILE;
  unpack(in, foreign, f->header);
  if (foreign)
    f->flags |= FB_FOREIGN;
  else
    f->flags &= ~FB_FOREIGN;
  // Numbers no writer produces make the file unusable.
  const fb_header& h = f->header;
  // A data start below 160 would place records inside the header.
  if (h.data_start < FB_HEADER_SIZE || h.last_offset < 0 || h.record_count < 0) return ST_NOT_RECORD_FILE;
  return ST_OK;
}

// The new file is native, sequential, typed and empty. last_offset names no record yet;
// fb_begin_record does not use it while record_count is 0.
int fb_new_header(fb_file* f) {
  f->flags &= ~FB_FOREIGN;
  fb_header& h = f->header;
  h = fb_header{};
  std::memcpy(h.tag, TAG, 4);
  h.word4 = -1;
  h.last_offset = FB_HEADER_SIZE;
  h.data_start = FB_HEADER_SIZE;
  h.record_count = 0;
  h.word20 = 0;
  h.set152 = h.set153 = 1;
  h.organisation = 1;
  h.typed = 1;
  h.exit_mark = 0;
  unsigned char out[FB_HEADER_SIZE];
  fb_pack_header(h, false, out);
  // Flushed at once, so that a new file is a valid record file on disk.
  if (plat_stream_write(f->stream, out, FB_HEADER_SIZE) != FB_HEADER_SIZE || plat_stream_flush(f->stream) != 0)
    return ST_SHORT_WRITE;
  return ST_OK;
}

// The stream is left just after the header, where fb_close writes the layout of a typed direct
// file.
int fb_write_header(fb_file* f) {
  f->header.set152 = f->header.set153 = 1;
  unsigned char out[FB_HEADER_SIZE];
  fb_pack_header(f->header, (f->flags & FB_FOREIGN) != 0, out);
  if (plat_stream_write(f->stream, out, FB_HEADER_SIZE) != FB_HEADER_SIZE) return ST_SHORT_WRITE;
  return ST_OK;
}

int fb_check_extent(fb_file* f, int64_t first, int64_t each, int short_code) {
  int64_t size = plat_stream_size(f->stream);
  const fb_header& h = f->header;
  if (size < 0) return ST_SHORT_READ;
  if (h.data_start > size) return ST_NOT_RECORD_FILE;
  // Dividing avoids a product that could overflow. With size 1000, first 288 and each 100, 712 /
  // 100 gives 7, so a count of 8 is refused. An each of 0 or less skips the count test.
  if (first > size || (each > 0 && h.record_count > (size - first) / each)) return short_code;
  return ST_OK;
}

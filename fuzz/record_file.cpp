// Opens arbitrary bytes as a record file and reads every record with the
// typed getters, then through the whole-record read and the string room.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "fuzz/fuzz_input.h"
#include "records/rw_seq.h"
#include "records/zone.h"

namespace {
std::string scratch_path() {
  static std::string p = "record_file_fuzz_" + std::to_string(::getpid()) + ".rec";
  return p;
}

// Takes each group of the record's stored layout with the getter of its
// letter, also on a layout that does not fit the data.
void read_items(int number) {
  fb_file* f = fb_file_of(number);
  int status = 0;
  fb_status_scope scope(fb_make_current(number), status);
  alignas(8) unsigned char area[8 * 999 + 8];
  char text[256];
  for (int g = 0; g < FB_MAX_GROUPS + 1; ++g) {
    long at = f->layout_cursor - f->layout;
    if (at + 5 > f->layout_length) break;
    int count = 0;
    for (int i = 0; i < 3; ++i)
      if (f->layout_cursor[i] >= '0' && f->layout_cursor[i] <= '9') count = count * 10 + f->layout_cursor[i] - '0';
    char letter = f->layout_cursor[3];
    int n = count;
    switch (letter) {
      case 'L': fb_get_logicals(n, reinterpret_cast<int32_t*>(area)); break;
      case 'C': fb_get_chars(padded_field(text, count < 256 ? count : 255)); break;
      case 'W': fb_get_words(n, reinterpret_cast<int16_t*>(area)); break;
      case 'I': fb_get_ints(n, reinterpret_cast<int32_t*>(area)); break;
      case 'R': fb_get_reals(n, reinterpret_cast<float*>(area)); break;
      case 'D': fb_get_doubles(n, reinterpret_cast<double*>(area)); break;
      case 'S':
        for (int i = 0; i < count && i < 4; ++i) fb_get_string(padded_field(text, 255));
        break;
      default: {
        int32_t v;
        fb_get_int(v);
      }
    }
    if (f->group_left != 0 || status != 0) {
      // A refused group stays open; the singular getters take what is left.
      int32_t i32;
      float r;
      double d;
      int16_t w;
      fb_get_logical(i32);
      fb_get_char(padded_field(text, 1));
      fb_get_word(w);
      fb_get_int(i32);
      fb_get_real(r);
      fb_get_double(d);
      fb_get_string(padded_field(text, 10));
      break;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratch_path();
  if (!write_fuzz_input(path, data, size)) return 0;

  int number = 0, mode = 1, status = 0;
  fb_open_seq(number, padded_view(path), mode, status);
  if (status == 0) {
    std::vector<void*> items(12 * 999);
    alignas(8) static char pool[512];
    for (auto& p : items) p = pool;
    for (int k = 1; k <= 64; ++k) {
      int st = 0;
      fb_seek_record(&number, &k, &st);
      if (st != 0) break;
      // An empty given layout differs from any stored one: the record is
      // loaded and the read stops, so the getters walk the stored layout.
      fb_read_record_items(number, k, "", st, items.data(), 0);
      if (st == -25 || st == -23) break;
      fb_file* f = fb_file_of(number);
      std::string stored(f->layout, static_cast<std::size_t>(f->layout_length));
      read_items(number);
      if (fb_layout_item_count(stored.c_str()) >= 0)
        fb_read_record_items(number, k, stored.c_str(), st, items.data(), static_cast<int>(items.size()));
      int room = 0;
      fb_record_string_size(&number, &k, &room);
    }
    fb_close(number);
  }
  // Update mode: positioning at the end and one appended record.
  number = 0;
  mode = 3;
  status = 0;
  fb_open_seq(number, padded_view(path), mode, status);
  if (status == 0) {
    int k = 0, st = 0;
    char flag = ' ';
    int32_t v = 1;
    fb_write_record(&number, &k, "001C 002C 001I ", &st, &flag, "C", "N", &v);
    k = 1;
    fb_write_record(&number, &k, "001C 002C 001I ", &st, &flag, "C", "N", &v);
    fb_close(number);
  }
  ::unlink(path.c_str());

  // The same bytes as a zone's information file: reads by kind and id,
  // the free-record search, a reusing write and a delete.
  static std::string zone = [] {
    std::string d = "record_file_fuzz_zone_" + std::to_string(::getpid());
    plat_make_directory(d.c_str());
    plat_setenv("KVTZONE", d.c_str());
    return d;
  }();
  std::string inf = zone + "/zone.inf";
  if (!write_fuzz_input(inf, data, size)) return 0;
  char text[256];
  int r = 0;
  for (int i = 0; i < 16; ++i) {
    zone_read_SU(r, text, sizeof text);
    if (r <= 0) break;
  }
  r = 0;
  int v = 0;
  zone_read_CN(r, v);
  r = 0;
  zone_read_id(r, 7, text, sizeof text);
  r = 1;
  int room = 0;
  zone_value_size(r, room);
  int need = 0, any = 0, claim = 0;
  r = 0;
  zone_find_free(any, need, r, claim);
  r = -1;
  zone_write_SU(r, "fuzz");
  r = 0;
  zone_delete_CN(r);
  plat_remove(inf.c_str());
  return 0;
}

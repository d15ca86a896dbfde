// Opens arbitrary bytes as a direct record file and gets every record with
// the items of its stored layout, then appends, rewrites and closes it in
// update mode.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "records/core/fbcommon.h"
#include "runner/support/base.h"
#include "runner/support/fblength.h"
#include "runner/support/fbopend.h"
#include "runner/support/fbput.h"

namespace {
std::string scratch_path() {
  static std::string p = "direct_file_fuzz_" + std::to_string(::getpid()) + ".inf";
  return p;
}

// One variable per item of the layout, in storage of the right kind.
struct variables {
  std::vector<fb_item> items;
  std::vector<double> numbers;
  std::vector<char> texts;

  explicit variables(const char* layout) {
    fb_group g[FB_MAX_GROUPS];
    int n = fb_parse_groups(layout, g);
    std::size_t count = 0, text = 0;
    for (int i = 0; i < n; ++i) {
      if (g[i].letter == 'C' && g[i].count > 1)
        text += static_cast<std::size_t>(g[i].count);
      count += static_cast<std::size_t>(g[i].count);
    }
    numbers.assign(count + 1, 0.0);
    texts.assign(text + count + 1, 'x');
    std::size_t at_n = 0, at_t = 0;
    for (int i = 0; i < n; ++i) {
      const char l = g[i].letter;
      if (l == 'C' && g[i].count > 1) {
        items.push_back(fb_text_item(&texts[at_t], g[i].count));
        at_t += static_cast<std::size_t>(g[i].count);
        continue;
      }
      for (int c = 0; c < g[i].count; ++c) {
        void* p = &numbers[at_n++];
        switch (l) {
          case 'L': case 'I': items.push_back({p, 4, 'i'}); break;
          case 'W': items.push_back({p, 2, 'w'}); break;
          case 'R': items.push_back({p, 4, 'f'}); break;
          case 'D': items.push_back({p, 8, 'd'}); break;
          default: items.push_back(fb_text_item(&texts[at_t++], 1)); break;
        }
      }
    }
  }
};

// The layout text stored after the header, or a default (untyped files
// hold none).
std::string stored_layout(const uint8_t* data, size_t size) {
  std::size_t end = 160;
  while (end < size && end < 160 + 64 && data[end] != 0) ++end;
  if (end == 160) return "001I 002C ";
  return std::string(reinterpret_cast<const char*>(data) + 160, end - 160);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratch_path();
  if (!write_fuzz_input(path, data, size)) return 0;
  const std::string layout = stored_layout(data, size);

  for (int mode : {1, 3}) {
    int number = 0, status = 0;
    fb_open_direct(number, path, mode, layout, status);
    if (status != 0) continue;
    fb_file* f = fb_file_of(number);
    variables v(f->layout);
    int count = 0, st = 0;
    fb_record_count(number, count, st);
    for (int k = 0; k <= count && k <= 4096; ++k) {
      st = 0;
      fb_get_record_items(number, k, st, v.items);
      if (st == -25) break;
    }
    if (mode == 3) {
      for (int k : {1, count + 1, count + 3, 0}) {
        st = 0;
        fb_put_record_items(number, k, st, v.items);
      }
      // Items put one by one into a record begun past the end.
      int k = count + 5;
      st = 0;
      fb_begin_direct_record(number, k, st);
      fb_put_chars("ab");
      fb_put_int(1);
      fb_put_string("s");
      double x[2] = {1, 2};
      int two = 2;
      fb_put_doubles(two, x);
      fb_record_number(number, k, st);
    }
    fb_close(number);
  }
  ::unlink(path.c_str());
  return 0;
}

// Typed putters into a record begun by number: the group checks of typed
// and untyped direct files, block 0, strings, and the layout a typed
// sequential record builds as its items arrive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/status.h"
#include "records/core/fbcommon.h"
#include "runner/support/fblength.h"
#include "runner/support/fbput.h"
#include "tests/runner/support/direct_file.h"
#include "tests/support/scratch.h"

namespace {
// Begins record k of the open file n; its status.
int begin(int n, int k) {
  int st = 0;
  fb_begin_direct_record(n, k, st);
  return st;
}

long cursor_offset(int n) {
  fb_file* f = fb_file_of(n);
  return f->cursor - f->buffer;
}
}  // namespace

TEST(Putters, TypedDirectRecordFollowsTheLayout) {
  scratch_dir d;
  std::string p = d.path("t.inf");
  int st;
  int n = open_direct(p, 3, "2C 1I 1D", st);
  ASSERT_EQ(begin(n, 1), 0);
  int own = 0;
  {
    fb_status_scope scope(fb_file_of(n), own);
    EXPECT_EQ(fb_put_chars("abc"), ST_TOO_BIG);  // 3 into a group of 2
    EXPECT_EQ(own, ST_TOO_BIG);
  }
  EXPECT_EQ(cursor_offset(n), 0);
  EXPECT_EQ(fb_put_int(7), ST_WRONG_TYPE);  // the group of 2 C is open
  EXPECT_EQ(fb_put_char("a"), 0);
  EXPECT_EQ(fb_put_chars("bc"), ST_TOO_BIG);  // one C left
  EXPECT_EQ(fb_put_char("b"), 0);
  EXPECT_EQ(fb_put_string("s"), ST_WRONG_TYPE);  // no S group in a direct file
  EXPECT_EQ(fb_put_int(-2), 0);
  EXPECT_EQ(fb_put_double(0.25), 0);
  EXPECT_EQ(fb_put_double(0.5), ST_BEYOND_END);  // no group left
  EXPECT_EQ(cursor_offset(n), 14);
  EXPECT_EQ(fb_file_of(n)->last_error, ST_BEYOND_END);
  int count = -1;
  fb_record_count(n, count, st);  // flushes the record put
  EXPECT_EQ(count, 1);
  fb_close(n);
  rec_bytes r{false, {}};
  r.raw("ab").i32(-2).f64(0.25);
  EXPECT_EQ(read_file(p), direct_file(false, "002C 001I 001D ", 14, 1, r.b));
}

TEST(Putters, PluralFormsAndByteOrder) {
  scratch_dir d;
  std::string p = d.file("big.inf", direct_file(true, "002L 002W 002I 002R 002D ", 38, 0, ""));
  int st;
  int n = open_direct(p, 3, "2L 2W 2I 2R 2D", st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(begin(n, 1), 0);
  int32_t l[2] = {3, 2};  // lowest bit only
  int16_t w[2] = {-1, 258};
  int32_t i[2] = {1, -1};
  float f[2] = {1.5f, -2};
  double x[2] = {0.125, 1e300};
  int two = 2, three = 3;
  EXPECT_EQ(fb_put_logicals(two, l), 0);
  EXPECT_EQ(fb_put_words(three, w), ST_TOO_BIG);
  EXPECT_EQ(fb_put_words(two, w), 0);
  EXPECT_EQ(fb_put_ints(two, i), 0);
  EXPECT_EQ(fb_put_reals(two, f), 0);
  EXPECT_EQ(fb_put_doubles(two, x), 0);
  fb_close(n);
  rec_bytes r{true, {}};
  r.byte(1).byte(0).i16(-1).i16(258).i32(1).i32(-1).f32(1.5f).f32(-2).f64(0.125).f64(1e300);
  EXPECT_EQ(read_file(p), direct_file(true, "002L 002W 002I 002R 002D ", 38, 1, r.b));
}

TEST(Putters, UntypedRecordsAndBlockZero) {
  scratch_dir d;
  std::string p = d.file("u.inf", direct_header(false, 160 + 128, 160, 0, 0) + std::string(128, '\0'));
  int st;
  int n = open_direct(p, 3, "1I 1C", st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(begin(n, 1), 0);
  EXPECT_EQ(fb_put_chars("abcd"), 0);  // any letters within R = 5
  EXPECT_EQ(fb_put_word(1), ST_BEYOND_END);
  EXPECT_EQ(fb_put_string(std::string(255, ' ')), 0);  // a length byte 0
  EXPECT_EQ(fb_put_char("z"), ST_BEYOND_END);
  // Block 0 takes any items within its 128 bytes, never more. (The begin
  // hands back the file's last failure, the refused put above.)
  EXPECT_EQ(begin(n, 0), ST_BEYOND_END);
  EXPECT_EQ(fb_put_string(std::string(256, 's')), ST_TOO_BIG);
  EXPECT_EQ(fb_put_string(std::string(120, 's') + "   "), 0);  // 121 bytes
  EXPECT_EQ(fb_put_double(1), ST_BEYOND_END);
  EXPECT_EQ(fb_put_chars("1234567"), 0);
  EXPECT_EQ(fb_put_char("8"), ST_BEYOND_END);
  EXPECT_EQ(cursor_offset(n), 128);
  fb_close(n);
  std::string b = read_file(p);
  ASSERT_EQ(b.size(), 160u + 128 + 5);
  EXPECT_EQ(b.substr(160, 128), std::string(1, '\x78') + std::string(120, 's') + "1234567");
  EXPECT_EQ(b.substr(288), std::string("abcd") + std::string(1, '\0'));
  // The template of an untyped file follows the caller's layout too.
  n = open_direct(p, 3, "1I 1C", st);
  ASSERT_EQ(begin(n, 3), 0);
  fb_close(n);
  EXPECT_EQ(read_file(p).substr(293, 5), std::string("\xff\xff\xff\x7f*", 5));
}

// The putters' sequential case: the record's layout is built from the
// items as they arrive and written with the record.
TEST(Putters, TypedSequentialRecordBuildsItsLayout) {
  scratch_dir d;
  std::string p = d.path("seq.inf");
  const int n = 40;
  fb_file* f = fb_make_current(n);
  ASSERT_NE(f, nullptr);
  f->stream = plat_stream_open(p.c_str(), "w+b");
  ASSERT_EQ(fb_new_header(f), 0);
  f->buffer = static_cast<unsigned char*>(std::calloc(1, 128));
  f->cursor = f->buffer;
  f->buffer_capacity = 128;
  f->mode = 2;
  f->position = 160;
  f->position_state = 1;
  f->flags |= FB_OPEN;
  int st = 0, number = n;
  fb_begin_record(number, st);
  ASSERT_EQ(st, 0);
  int32_t two[2] = {1, 2};
  int k = 2;
  EXPECT_EQ(fb_put_ints(k, two), 0);
  EXPECT_EQ(fb_put_int(3), 0);
  EXPECT_EQ(fb_put_string("hi "), 0);
  std::string many(300, 'm');
  EXPECT_EQ(fb_put_chars(many), 0);  // the buffer grows
  // Groups 4 to 12 alternate; a 13th is refused.
  for (int g = 4; g <= 12; ++g) EXPECT_EQ(g % 2 ? fb_put_char("c") : fb_put_word(int16_t(g)), 0) << g;
  EXPECT_EQ(fb_put_int(13), ST_BAD_SYNTAX);
  EXPECT_EQ(fb_put_word(99), 0);  // the 12th group grows
  ASSERT_EQ(fb_close(n), 0);
  std::string layout = "003I 001S 300C 001W 001C 001W 001C 001W 001C 001W 001C 002W ";
  std::string body = layout + std::string(1, '\0');
  rec_bytes items{false, {}};
  items.i32(1).i32(2).i32(3).byte(2).raw("hi").raw(many);
  for (int g = 4; g <= 12; ++g) g % 2 ? (void)items.raw("c") : (void)items.i16(g);
  items.i16(99);
  body += items.b;
  std::string b = read_file(p);
  ASSERT_EQ(b.size(), 160 + 4 + body.size());
  EXPECT_EQ(le16(b, 160), static_cast<int>(body.size()));
  EXPECT_EQ(b.substr(164), body);
  EXPECT_EQ(le32(b, 16), 1);
}

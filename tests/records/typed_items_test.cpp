// Item layouts and typed items: normalisation, every type letter in both
// byte orders, group rules, strings with fill, string room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/status.h"
#include "records/rw_seq.h"
#include "tests/records/record_bytes.h"
#include "tests/support/scratch.h"

namespace {
// Passes n as 0 and returns the number fb_open_seq puts there. A failed open is only an EXPECT, so
// the test carries on with whatever n holds. Here mode 1 reads files already written, 2 starts a
// new one and 3 adds to an existing one.
int open_file(const std::string& path, int mode) {
  int n = 0, st = 0;
  fb_open_seq(n, padded_view(path), mode, st);
  EXPECT_EQ(st, 0) << path;
  return n;
}

// Already in normalised form, seven groups of five characters with the last blank included,
// because a read compares this text with the stored one exactly. The group order is also the order
// of the value arguments in the calls below.
const char* ALL = "001L 001C 001W 001I 001R 001D 001S ";

// The body of an ALL record written by hand.
std::string all_body(bool big) {
  rec_bytes b{big, {}};
  // The values are uneven in their bytes, so a wrong byte order shows, and -2.25e300 lies outside
  // the range of a float. The string is stored as a length byte and its characters.
  b.text0(ALL).byte(1).byte('q').i16(-12345).i32(-7654321).f32(1.5f).f64(-2.25e300).byte(3).raw("abc");
  return b.b;
}
}  // namespace

TEST(ItemLayout, FreeFormTextsNormalise) {
  struct {
    const char* in;
    const char* out;
    int status;
  } cases[] = {
      {"3C,1I 4R", "003C 001I 004R ", 0},
      {"C", "001C ", 0},
      {"0C", "001C ", 0},
      {"  2x1D, 12D", "002D 012D ", 0},
      {"1C X 2I", "001C ", ST_BAD_SYNTAX},
      {"999S", "999S ", 0},
      {"1000S", "", ST_BAD_SYNTAX},
      {"1L 2L 3L 4L 5L 6L 7L 8L 9L 10L 11L 12L", "001L 002L 003L 004L 005L 006L 007L 008L 009L 010L 011L 012L ", 0},
      {"1L 2L 3L 4L 5L 6L 7L 8L 9L 10L 11L 12L 13L",
       "001L 002L 003L 004L 005L 006L 007L 008L 009L 010L 011L 012L ", ST_TOO_BIG},
      {"1i", "", ST_BAD_SYNTAX},  // lower case is no type letter
  };
  for (auto& c : cases) {
    // Twelve groups of five characters and the terminator: 12 * 5 + 1 = 61.
    char out[61];
    EXPECT_EQ(fb_make_layout_status(c.in, out), c.status) << c.in;
    // The text is checked on failure too: groups before the bad one stay in out, and parsing stops
    // there, so "1C X 2I" gives "001C " without the 2I.
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(ItemLayout, FailuresReachTheCurrentFile) {
  scratch_install s;
  int n = open_file(s.work() + "/l.rec", 2);
  int st = 0;
  {
    // The scope ties st to the file only inside this block; the checks after it need the scope
    // ended, since status_var must no longer point to the local st.
    fb_status_scope scope(fb_make_current(n), st);
    char out[61];
    fb_make_layout("1C X", out);
    EXPECT_STREQ(out, "001C ");
  }
  EXPECT_EQ(st, ST_BAD_SYNTAX);
  EXPECT_EQ(fb_file_of(n)->last_error, ST_BAD_SYNTAX);
  EXPECT_EQ(fb_file_of(n)->status_var, nullptr);
  fb_close(n);
}

TEST(TypedItems, EveryLetterInBothByteOrders) {
  scratch_install s;
  for (bool big : {false, true}) {
    std::string p = s.work() + (big ? "/be.rec" : "/le.rec");
    std::string body = all_body(big);
    write_file(p, seq_header(big, 160, 1) + seq_record(big, body, 0));
    int n = open_file(p, 1), k = 1, st = 0;
    // Starts at 9 so that the 1 expected below can only come from the read.
    int32_t l = 9, i = 0;
    char c = 0, text[256];
    int16_t w = 0;
    float r = 0;
    double d = 0;
    fb_read_record(&n, &k, ALL, &st, &l, &c, &w, &i, &r, &d, text);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(w, -12345);
    EXPECT_EQ(i, -7654321);
    EXPECT_EQ(r, 1.5f);
    EXPECT_EQ(d, -2.25e300);
    EXPECT_STREQ(text, "abc");
    fb_close(n);

    // Our writer puts the same bytes in a file of that order.
    std::string q = p + ".w";
    // A header with no records fixes the byte order; mode 3 must then keep to it when it appends.
    write_file(q, seq_header(big, 160, 0));
    n = open_file(q, 3);
    k = 0;
    int32_t two = 2;  // lowest bit clear: stored as 0
    fb_write_record(&n, &k, ALL, &st, &two, &c, &w, &i, &r, &d, "abc");
    EXPECT_EQ(st, 0);
    // Lowest bit set: stored as 1, so the second record equals the handwritten body.
    int32_t three = 3;
    k = 0;
    fb_write_record(&n, &k, ALL, &st, &three, &c, &w, &i, &r, &d, "abc");
    fb_close(n);
    std::string got = read_file(q);
    std::string zero_l = body;
    // The L byte follows the 35 characters of the layout and their zero, at offset 36.
    zero_l[std::strlen(ALL) + 1] = 0;
    EXPECT_EQ(got.substr(160, 4 + body.size()), seq_record(big, zero_l, 0)) << big;
    // The body has 60 bytes, so the second record starts at 160 + 4 + 60 = 224, and its head
    // carries the 60 as the length of the record before.
    EXPECT_EQ(got.substr(160 + 4 + body.size()), seq_record(big, body, static_cast<int>(body.size()))) << big;
  }
}

TEST(TypedItems, GettersFollowTheGroupsOfTheLayout) {
  scratch_install s;
  std::string p = s.work() + "/g.rec";
  rec_bytes b{false, {}};
  b.text0("002R 001I 001S ").f32(1.0f).f32(2.0f).i32(42).byte(5).raw("hello");
  write_file(p, seq_header(false, 160, 1) + seq_record(false, b.b, 0));
  int n = open_file(p, 1), k = 1, st = 0;
  float r1 = 0, r2 = 0;
  int32_t i = 0;
  char text[8];
  fb_read_record(&n, &k, "002R 001I 001S ", &st, &r1, &r2, &i, text);
  ASSERT_EQ(st, 0);
  // The read leaves the cursor at the first item again.
  fb_status_scope scope(fb_make_current(n), st);
  int32_t v = -1;
  fb_get_int(v);  // the group is R
  EXPECT_EQ(st, ST_WRONG_TYPE);
  EXPECT_EQ(v, -1);
  st = 0;
  int two = 2;
  float rs[2];
  // Succeeds because the refused fb_get_int left the cursor on the R group; taking both reals
  // moves it on to I.
  fb_get_reals(two, rs);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(rs[1], 2.0f);
  fb_get_int(v);
  EXPECT_EQ(v, 42);
  char small[3];
  fb_get_string(padded_field(small, 3));  // too short: first characters, -32
  EXPECT_EQ(st, ST_TOO_BIG);
  EXPECT_EQ(std::string(small, 3), "hel");
  st = 0;
  // Shows that the shortened string still used up its group.
  fb_get_int(v);  // beyond the last group
  EXPECT_EQ(st, ST_BEYOND_END);
  // The string again into a longer field: blank-filled.
  k = 1;
  fb_read_record(&n, &k, "002R 001I 001S ", &st, &r1, &r2, &i, text);
  // Groups can only be taken in order, so the reals and the integer go first to reach the string.
  fb_get_reals(two, rs);
  fb_get_int(v);
  char wide[8];
  fb_get_string(padded_field(wide, 8));
  EXPECT_EQ(std::string(wide, 8), "hello   ");
  // A stored layout that the given text only normalises to: -31.
  fb_read_record(&n, &k, "2R 1I 1S", &st, &r1, &r2, &i, text);
  EXPECT_EQ(st, ST_BAD_SYNTAX);
  fb_close(n);
}

TEST(TypedItems, StringGetterTakesItsGroupBeforeItsText) {
  scratch_install s;
  std::string p = s.work() + "/t.rec";
  rec_bytes b{false, {}};
  b.text0("001I 001S ").i32(-1).byte(100).raw("ab");  // the text runs past the record
  write_file(p, seq_header(false, 160, 1) + seq_record(false, b.b, 0));
  int n = open_file(p, 1), k = 1, st = 0;
  int32_t v = 0;
  char text[256];
  fb_read_record(&n, &k, "001I 001S ", &st, &v, text);
  EXPECT_EQ(st, ST_BEYOND_END);
  // Items ahead of the failing one are still delivered.
  EXPECT_EQ(v, -1);
  st = 0;
  fb_status_scope scope(fb_make_current(n), st);
  char field[4] = {'u', 'u', 'u', 'u'};
  fb_get_string(padded_field(field, 4));  // the open group is I
  EXPECT_EQ(st, ST_WRONG_TYPE);
  st = 0;
  v = 0;
  fb_get_int(v);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(v, -1);
  fb_get_string(padded_field(field, 4));  // beyond the record: not taken
  EXPECT_EQ(st, ST_BEYOND_END);
  EXPECT_EQ(std::string(field, 4), "uuuu");
  st = 0;
  fb_get_int(v);  // the S group is still open
  EXPECT_EQ(st, ST_WRONG_TYPE);
  fb_close(n);
}

TEST(TypedItems, ACorruptLayoutNeverReadsBeyondTheRecord) {
  scratch_install s;
  std::string p = s.work() + "/c.rec";
  rec_bytes b{false, {}};
  // The layout promises 999 doubles, but the record holds the 8 bytes of one.
  b.text0("999D ").f64(1.0);
  write_file(p, seq_header(false, 160, 1) + seq_record(false, b.b, 0));
  int n = open_file(p, 1), k = 1, st = 0;
  double d[999] = {};
  fb_read_record(&n, &k, "001D ", &st, d);  // layout differs: -31, record loaded
  EXPECT_EQ(st, ST_BAD_SYNTAX);
  st = 0;
  fb_status_scope scope(fb_make_current(n), st);
  fb_get_double(d[0]);
  EXPECT_EQ(d[0], 1.0);
  fb_get_double(d[1]);
  EXPECT_EQ(st, ST_BEYOND_END);
  // 998 is what the layout still promises after the first double, so only the record's length can
  // rule the request out.
  int many = 998;
  fb_get_doubles(many, d);
  EXPECT_EQ(st, ST_BEYOND_END);
  fb_close(n);
}

TEST(TypedItems, StringsWithFillAndTheirRoom) {
  scratch_install s;
  std::string p = s.work() + "/s.rec";
  int n = open_file(p, 2), k = 0, st = 0;
  std::string filled = std::string(200, 't') + std::string(40, '\1');
  char flag = ' ';
  fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", filled.c_str());
  // Fill alone, with no text before it: the length byte is stored as 1, not 0, as checked at r2.
  std::string fill_only(80, '\1');
  k = 0;
  fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", fill_only.c_str());
  // One more than the 255 that a length byte can hold.
  std::string long_text(256, 'x');
  k = 0;
  fb_write_record(&n, &k, "001S ", &st, long_text.c_str());
  EXPECT_EQ(st, ST_TOO_BIG);
  // Data past 255 bytes is kept whole.
  int32_t ints[100];
  for (int i = 0; i < 100; ++i) ints[i] = i * 1000;
  std::vector<const void*> addrs;
  for (auto& v : ints) addrs.push_back(&v);
  k = 0;
  // Takes one address per item, not one per group, hence the 100 pointers.
  fb_write_record_items(n, k, "100I", st, addrs.data(), 100);
  EXPECT_EQ(st, 0);
  // The refused string used no record number, so this fourth write is record 3.
  EXPECT_EQ(k, 3);
  fb_close(n);

  std::string b = read_file(p);
  // Header, record head, layout with its zero, then the three C characters: 183 is the length
  // byte.
  std::size_t r1 = 160 + 4 + 16 + 3;
  EXPECT_EQ(static_cast<unsigned char>(b[r1]), 200);
  EXPECT_EQ(b.substr(r1 + 1, 240), filled);
  // The first body is 16 + 3 + 1 + 240 = 260 bytes, which puts the second length byte at 447.
  std::size_t r2 = 160 + 4 + 260 + 4 + 16 + 3;
  EXPECT_EQ(b[r2], 1);
  EXPECT_EQ(b.substr(r2 + 1, 80), fill_only);

  n = open_file(p, 1);
  int size = 0;
  k = 2;
  fb_record_string_size(&n, &k, &size);
  // The length byte counts too: 1 + 80.
  EXPECT_EQ(size, 81);
  k = 4;
  fb_record_string_size(&n, &k, &size);
  // There is no record 4; the status comes back in size itself, as the call has no status
  // argument.
  EXPECT_EQ(size, ST_SHORT_READ);
  EXPECT_EQ(fb_file_of(n)->status_var, nullptr);
  int32_t back[100] = {};
  std::vector<void*> out;
  for (auto& v : back) out.push_back(&v);
  k = 3;
  fb_read_record_items(n, k, "100I", st, out.data(), 100);
  EXPECT_EQ(st, ST_BAD_SYNTAX);  // stored as "100I "
  fb_read_record_items(n, k, "100I ", st, out.data(), 100);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(back[99], 99000);
  fb_close(n);
}

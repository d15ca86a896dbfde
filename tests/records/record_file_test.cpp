// Record files on disk: header, records with their prefixes, rewrite in
// place, foreign byte order, the exit handler, failures of every kind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "base/status.h"
#include "records/rw_seq.h"
#include "tests/records/record_bytes.h"
#include "tests/support/scratch.h"

namespace {
// Pairs the file number with the status of one open, so a test can check a refused open as easily
// as a successful one.
struct opened {
  int number = 0;
  int status = 0;
};

// Passing 0 lets the library choose the number, which comes back through the reference into the
// result. A nonzero argument asks for that particular number, as the tests for reopening and for
// number 40 need.
opened open_seq(const std::string& path, int mode, int number = 0) {
  opened o;
  o.number = number;
  fb_open_seq(o.number, padded_view(path), mode, o.status);
  return o;
}

// Appends (k = 0) or rewrites (k > 0) a record "001C 002C 001I ".
int put_ci(int number, int& k, const char* code, int32_t value) {
  // The layout decides how many pointers must follow: one for the flag (001C), two for the code
  // letters (002C), one for the integer (001I). A mismatch would go unnoticed by the compiler. k
  // is updated through its address on success, so callers reset it to 0 before each append.
  int st = 0;
  char flag = ' ';
  fb_write_record(&number, &k, "001C 002C 001I ", &st, &flag, &code[0], &code[1], &value);
  return st;
}

// Builds the expected body by hand, independently of the writer: 15 layout characters and a NUL,
// one flag byte, two code letters and four value bytes make 23. With the 4-byte prefix such a
// record takes 27 bytes, the number behind most offsets below.
std::string ci_body(const char* code, int32_t v, bool big = false) {
  rec_bytes b{big, {}};
  b.text0("001C 002C 001I ").byte(' ').byte(code[0]).byte(code[1]).i32(v);
  return b.b;
}
}  // namespace

TEST(RecordFile, NewFileHeaderHasEveryFieldAndOrganisation) {
  scratch_install s;
  std::string p = s.work() + "/new.rec";
  opened o = open_seq(p, 2);
  ASSERT_EQ(o.status, 0);
  EXPECT_GT(o.number, 0);
  std::string b = read_file(p);
  // The size is checked before the close, so a header held back in a buffer until then would fail
  // here.
  ASSERT_EQ(b.size(), 160u);  // on disk at once
  EXPECT_EQ(fb_close(o.number), 0);
  b = read_file(p);
  ASSERT_EQ(b.size(), 160u);
  EXPECT_EQ(b.substr(0, 4), "ZELP");
  EXPECT_EQ(le32(b, 4), -1);
  EXPECT_EQ(le32(b, 8), 160);
  EXPECT_EQ(le32(b, 12), 160);
  EXPECT_EQ(le32(b, 16), 0);
  EXPECT_EQ(le32(b, 20), 0);
  EXPECT_EQ(b.substr(24, 128), std::string(128, '\0'));
  // Bytes 152 to 156. The fifth, at offset 156, is the mark that the exit handler sets to 1; a
  // normal close of a new file leaves it 0.
  EXPECT_EQ(b.substr(152, 5), std::string("\1\1\1\1\0", 5));
  EXPECT_EQ(b.substr(157, 3), std::string(3, '\0'));
}

TEST(RecordFile, AppendedRecordsCarryPrefixesAndReadBack) {
  scratch_install s;
  std::string p = s.work() + "/a.rec";
  opened o = open_seq(p, 2);
  ASSERT_EQ(o.status, 0);
  int k = 0;
  ASSERT_EQ(put_ci(o.number, k, "CN", 7), 0);
  EXPECT_EQ(k, 1);
  k = 0;
  int st = 0;
  char flag = ' ';
  const char* text = "hello";
  int n = o.number;
  // The layout is given in short form on purpose. The expected bytes below hold it as "001C 002C
  // 001S ", so the writer must bring it to the full form before storing it.
  fb_write_record(&n, &k, "1C 2C S", &st, &flag, "S", "U", text);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(fb_close(o.number), 0);

  std::string body1 = ci_body("CN", 7);
  // A text item is stored as a count byte followed by its characters, with no NUL: \5 and then
  // hello. The body is 16 + 1 + 2 + 1 + 5 = 25 bytes.
  std::string body2 = std::string("001C 002C 001S ", 15) + '\0' + " SU" + '\5' + "hello";
  // The header gives the offset of the last record's prefix, 160 + 4 + 23 = 187, and the count 2.
  // Each prefix also carries the body length of the record before it: 0 for the first record, 23
  // for the second.
  std::string expect = seq_header(false, 160 + 4 + 23, 2) + seq_record(false, body1, 0) + seq_record(false, body2, 23);
  EXPECT_EQ(read_file(p), expect);

  o = open_seq(p, 1);
  ASSERT_EQ(o.status, 0);
  char c[3] = {}, f1 = 0;
  int32_t v = 0;
  k = 1;
  n = o.number;
  fb_read_record(&n, &k, "001C 002C 001I ", &st, &f1, &c[0], &c[1], &v);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(v, 7);
  EXPECT_STREQ(c, "CN");
  // Reading record 1 leaves the file positioned at the record after it.
  EXPECT_EQ(fb_file_of(o.number)->record_number, 2);
  char out[256];
  k = 2;
  fb_read_record(&n, &k, "001C 002C 001S ", &st, &f1, &c[0], &c[1], out);
  EXPECT_EQ(st, 0);
  EXPECT_STREQ(out, "hello");
  // Record 3 and record 0 do not exist.
  for (int bad : {3, 0, -1}) {
    // Cleared on each round, so that an error left by the previous bad number cannot pass for this
    // one.
    st = 0;
    k = bad;
    fb_seek_record(&n, &k, &st);
    EXPECT_EQ(st, ST_SHORT_READ) << bad;
  }
  EXPECT_EQ(fb_close(o.number), 0);
  EXPECT_EQ(read_file(p), expect);  // a read-mode close writes nothing
}

// Open, pending and count asked by number, before, during and after the
// life of a file, leave the current file and the status variable alone.
TEST(RecordFile, QuestionsByNumberChangeNothing) {
  scratch_install s;
  opened o = open_seq(s.work() + "/q.rec", 2);
  ASSERT_EQ(o.status, 0);
  int k = 0;
  ASSERT_EQ(put_ci(o.number, k, "CN", 1), 0);
  int n = o.number, st = 0;
  // Begins a record without finishing it, which makes the file pending. The count expected below
  // stays at 1, because a begun record is not yet counted.
  fb_begin_record(n, st);
  ASSERT_EQ(st, 0);
  const int other = fb_free_number();
  // Makes a number other than the open file's current, and the next line plants a known status
  // address. A query that switched files internally without restoring both would be caught by the
  // checks after the loop.
  fb_make_current(other);
  fb_file_of(o.number)->status_var = &st;
  struct {
    const char* what;
    int number;
    bool open, pending;
    int count;
  } cases[] = {{"never opened", other, false, false, 0},
               {"no number", 0, false, false, 0},
               {"open with a record begun", o.number, true, true, 1}};
  for (auto& c : cases) {
    EXPECT_EQ(fb_is_open(c.number), c.open) << c.what;
    EXPECT_EQ(fb_is_pending(c.number), c.pending) << c.what;
    EXPECT_EQ(fb_header_count(c.number), c.count) << c.what;
  }
  EXPECT_EQ(fb_current.number, other);
  EXPECT_EQ(fb_file_of(o.number)->status_var, &st);
  EXPECT_EQ(fb_close(o.number), 0);
  EXPECT_FALSE(fb_is_open(o.number));
  EXPECT_FALSE(fb_is_pending(o.number));
  EXPECT_EQ(fb_header_count(o.number), 0);
}

// Body lengths here are 20 plus the text: 25, 31 and 25. The prefixes therefore start at 160, 189
// and 224, and the file ends at 253.
TEST(RecordFile, RewriteInPlaceKeepsLengthAndLaterAppendGoesLast) {
  scratch_install s;
  std::string p = s.work() + "/r.rec";
  opened o = open_seq(p, 2);
  int n = o.number, st = 0, k;
  char flag = ' ';
  const char* texts[] = {"first", "second text", "third"};
  for (const char* t : texts) {
    k = 0;
    fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", t);
    ASSERT_EQ(st, 0);
  }
  std::string before = read_file(p);
  // Too long for record 2's room: -32 and nothing written.
  k = 2;
  // Nineteen characters need a body of 39 bytes, but record 2 has 31. Growing it would run over
  // the prefix of record 3.
  fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", "second text, longer");
  EXPECT_EQ(st, ST_TOO_BIG);
  EXPECT_EQ(read_file(p), before);
  // Shorter: the record keeps its length, a NUL follows the new data.
  k = 2;
  fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", "2nd");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(fb_file_of(n)->header.record_count, 3);
  ASSERT_EQ(fb_close(n), 0);
  std::string after = read_file(p);
  ASSERT_EQ(after.size(), before.size());
  std::size_t r2 = 160 + 4 + 25;  // record 2's prefix
  // The length stays 31 although the new text needs only 23 bytes. Later records are found by
  // stepping over this length, so shrinking it would lose record 3.
  EXPECT_EQ(le16(after, r2), 31);
  EXPECT_EQ(le16(after, r2 + 2), 25);  // its own P
  // The literal is split after \3 because an octal escape takes up to three digits: "\32nd" would
  // begin with the single character \32 instead of a count of 3 followed by the digit 2.
  EXPECT_EQ(after.substr(r2 + 4 + 16, 8), std::string(" SU\3" "2nd\0", 8));
  EXPECT_EQ(le32(after, 8), 160 + 4 + 25 + 4 + 31);  // still the last record

  o = open_seq(p, 3);
  ASSERT_EQ(o.status, 0);
  n = o.number;
  k = 0;
  fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", "fourth");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(k, 4);
  ASSERT_EQ(fb_close(n), 0);
  std::string last = read_file(p);
  // The appended record starts where the old file ended, at 253, and the header's last offset must
  // move there from 224.
  std::size_t r4 = before.size();
  EXPECT_EQ(le32(last, 8), static_cast<int32_t>(r4));
  EXPECT_EQ(le32(last, 16), 4);
  EXPECT_EQ(le16(last, r4), 26);
  EXPECT_EQ(le16(last, r4 + 2), 25);  // P: the body length of record 3
}

TEST(RecordFile, RefusedWritesChangeNothing) {
  scratch_install s;
  std::string p = s.work() + "/w.rec";
  opened o = open_seq(p, 2);
  int k = 0;
  ASSERT_EQ(put_ci(o.number, k, "CN", 1), 0);
  ASSERT_EQ(fb_close(o.number), 0);
  std::string file = read_file(p);
  struct {
    int mode;
    int k;
    const char* layout;
    int expect;
  } cases[] = {
      {1, 0, "001C 002C 001I ", ST_WRONG_MODE},  // read mode
      {3, 1, "001C 001I ", ST_WRONG_TYPE},       // stored layout of another length
      {3, 0, "001C X 001I", ST_BAD_SYNTAX},      // a token without a letter
      {3, 2, "001C 002C 001I ", ST_SHORT_READ},  // no record 2 to rewrite
  };
  for (auto& c : cases) {
    // Each case opens the file afresh, so its mode applies and no error state carries over from
    // the case before.
    o = open_seq(p, c.mode);
    ASSERT_EQ(o.status, 0);
    int n = o.number, kk = c.k, st = 0;
    char flag = ' ', code[2] = {'T', 'B'};
    int32_t v = 9;
    fb_write_record(&n, &kk, c.layout, &st, &flag, &code[0], &code[1], &v);
    EXPECT_EQ(st, c.expect) << c.layout << " k " << c.k;
    EXPECT_EQ(fb_file_of(n)->last_error, c.expect);
    // A refused write must leave the caller's k as it was; for an append it stays 0 rather than
    // taking the number the record would have had.
    EXPECT_EQ(kk, c.k);
    EXPECT_EQ(fb_close(n), 0);
    EXPECT_EQ(read_file(p), file) << c.layout << " k " << c.k;
  }
  // A layout of the same length with other letters replaces the stored one.
  o = open_seq(p, 3);
  int n = o.number, st = 0;
  k = 1;
  char flag = ' ', code[2] = {'E', 'C'};
  float r = 2.5f;
  // This passes where "001C 001I " was refused because 001R takes as many layout characters as
  // 001I, and a real as many bytes as an integer, so the record's size is unchanged.
  fb_write_record(&n, &k, "001C 002C 001R ", &st, &flag, &code[0], &code[1], &r);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(fb_close(n), 0);
  rec_bytes b{false, {}};
  b.text0("001C 002C 001R ").raw(" EC").f32(2.5f);
  EXPECT_EQ(read_file(p), seq_header(false, 160, 1) + seq_record(false, b.b, 0));
}

TEST(RecordFile, ExitHandlerMarksFilesLeftOpenForWriting) {
  scratch_install s;
  std::string w = s.work() + "/w.rec", r = s.work() + "/ro.rec";
  {
    opened o = open_seq(r, 2);
    int k = 0;
    put_ci(o.number, k, "CN", 1);
    fb_close(o.number);
  }
  std::string ro_before = read_file(r);
  // The handler runs only when a process ends, so a child is used. It must leave through
  // std::exit; std::_Exit, used for the setup failure, skips exit handlers.
  run_result res = run_in_child([&] {
    opened a = open_seq(w, 2);
    int k = 0;
    put_ci(a.number, k, "CN", 5);
    k = 0;
    put_ci(a.number, k, "CN", 6);
    opened b = open_seq(r, 1);
    if (a.status || b.status) std::_Exit(3);
    std::exit(0);  // the handler closes both
  });
  ASSERT_EQ(res.exit_code, 0);
  std::string b = read_file(w);
  ASSERT_EQ(b.size(), 160u + 2 * 27);
  // The mark shows that the file was closed by the handler and not by its user. Count and last
  // offset are still brought up to date: 2 records, the second at 160 + 27 = 187.
  EXPECT_EQ(b[156], 1);
  EXPECT_EQ(le32(b, 16), 2);
  EXPECT_EQ(le32(b, 8), 160 + 27);
  EXPECT_EQ(read_file(r), ro_before);

  // Creation clears the mark again.
  opened o = open_seq(w, 2);
  fb_close(o.number);
  EXPECT_EQ(read_file(w)[156], 0);
}

TEST(RecordFile, AnUpdateCloseWritesBackTheHeaderAsRead) {
  scratch_install s;
  std::string p = s.work() + "/h.rec";
  rec_bytes h{false, {}};
  // The fields get unusual values (7, 9, text with a NUL inside, 4, 5, 6) so that a close which
  // rebuilt the header from defaults, instead of keeping what it read, would differ.
  h.raw("ZELP").i32(7).i32(160).i32(160).i32(1).i32(9);
  h.b += std::string("text\0rest", 10) + std::string(118, 'z');
  h.byte(0).byte(0).byte(1).byte(1).byte(1).byte(4).byte(5).byte(6);
  std::string file = h.b + seq_record(false, ci_body("CN", 1), 0);
  write_file(p, file);
  opened o = open_seq(p, 1);
  ASSERT_EQ(o.status, 0);
  ASSERT_EQ(fb_close(o.number), 0);
  EXPECT_EQ(read_file(p), file);  // a read-mode close writes nothing

  o = open_seq(p, 3);
  ASSERT_EQ(o.status, 0);
  int k = 0;
  ASSERT_EQ(put_ci(o.number, k, "TB", 2), 0);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(fb_close(o.number), 0);
  std::string expect = file + seq_record(false, ci_body("TB", 2), 23);
  rec_bytes moved{false, {}};
  // Replaces bytes 8 to 19: the last offset becomes 187, the next field stays 160 and the count
  // becomes 2. Byte 156 was 1 in the file and stays so, since an update close does not clear it.
  moved.i32(160 + 27).i32(160).i32(2);
  expect.replace(8, 12, moved.b);
  expect[152] = expect[153] = 1;  // set again at every close; the rest as read
  EXPECT_EQ(read_file(p), expect);
}

TEST(RecordFile, ForeignFileIsReadAndAppendedInItsOwnOrder) {
  scratch_install s;
  std::string p = s.work() + "/be.rec";
  // The four bytes of the value all differ, so a missing or partial swap cannot give the right
  // number by chance.
  std::string b1 = ci_body("CN", 0x01020304, true);
  rec_bytes b2{true, {}};
  b2.text0("001C 002C 002I ").byte(' ').raw("CB").i32(-2).i32(70000);
  std::string file = seq_header(true, 160 + 4 + 23, 2) + seq_record(true, b1, 0) + seq_record(true, b2.b, 23);
  file[30] = 'x';  // the header text is kept as it was
  file[158] = 9;
  write_file(p, file);

  opened o = open_seq(p, 1);
  ASSERT_EQ(o.status, 0);
  EXPECT_TRUE(fb_file_of(o.number)->flags & FB_FOREIGN);
  int n = o.number, k = 2, st = 0;
  char f = 0, c[2];
  int32_t a = 0, bb = 0;
  fb_read_record(&n, &k, "001C 002C 002I ", &st, &f, &c[0], &c[1], &a, &bb);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(bb, 70000);
  k = 1;
  fb_read_record(&n, &k, "001C 002C 001I ", &st, &f, &c[0], &c[1], &a);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(a, 0x01020304);
  fb_close(n);

  o = open_seq(p, 3);
  ASSERT_EQ(o.status, 0);
  k = 0;
  ASSERT_EQ(put_ci(o.number, k, "TB", 0x0a0b0c0d), 0);
  EXPECT_EQ(k, 3);
  ASSERT_EQ(fb_close(o.number), 0);
  std::string after = read_file(p);
  // The value is passed in native order, yet the appended record must be big-endian like the rest.
  // Its prefix holds 27, the body length of record 2, which carries two integers (16 + 1 + 2 + 8).
  std::string expect = file + seq_record(true, ci_body("TB", 0x0a0b0c0d, true), 27);
  // The header at close: count and last offset, in the file's order.
  std::string h = seq_header(true, 160 + 4 + 23 + 4 + 27, 3);
  // Only the first 24 bytes are replaced, so the altered bytes at 30 and 158 remain in the
  // expected file and prove that they survive the close.
  expect.replace(0, 24, h.substr(0, 24));
  EXPECT_EQ(after, expect);
  EXPECT_EQ(after.substr(0, 4), "PLEZ");
  EXPECT_EQ(be32(after, 16), 3);
}

TEST(RecordFile, OpenFailuresReportTheirCodes) {
  scratch_install s;
  std::string w = s.work();
  write_file(w + "/bad.tag", std::string("ZELQ") + std::string(200, '\0'));
  write_file(w + "/short.rec", seq_header(false, 160, 0).substr(0, 100));
  write_file(w + "/empty.rec", seq_header(false, 160, 0));
  // The header claims 1000 records where the file has room for one; the next file puts its last
  // record at 5000, past the end. Opening for update must refuse both, as an append relies on
  // these fields.
  write_file(w + "/count.rec", seq_header(false, 160, 1000) + seq_record(false, ci_body("CN", 1), 0));
  write_file(w + "/last.rec", seq_header(false, 5000, 1) + seq_record(false, ci_body("CN", 1), 0));
  write_file(w + "/direct.rec", [] {
    std::string h = seq_header(false, 160, 0);
    h[154] = 0;
    return h;
  }());
  struct {
    std::string name;
    int mode;
    int expect;
  } cases[] = {
      {"bad.tag", 1, ST_NOT_RECORD_FILE}, {"short.rec", 1, ST_SHORT_READ},
      {"empty.rec", 1, ST_SHORT_READ},    {"missing.rec", 3, ST_NO_SUCH_FILE},
      {"empty.rec", 4, ST_WRONG_MODE},    {"direct.rec", 1, ST_WRONG_MODE},
      {"direct.rec", 3, ST_WRONG_MODE},   {"count.rec", 3, ST_NOT_RECORD_FILE},
      {"last.rec", 3, ST_NOT_RECORD_FILE}, {"", 1, ST_NO_SUCH_FILE},
      {".", 1, ST_NO_SUCH_FILE},  // a directory is no file
  };
  for (auto& c : cases) {
    opened o = open_seq(c.name.empty() ? std::string("    ") : w + "/" + c.name, c.mode);
    EXPECT_EQ(o.status, c.expect) << c.name << " mode " << c.mode;
    // A failed open still leaves an entry for its number, but one that is not open and holds no
    // pointer to the caller's status variable.
    fb_file* f = fb_file_of(o.number);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->flags & FB_OPEN);
    EXPECT_EQ(f->status_var, nullptr);
  }
  // Names: 128 characters refused, 127 plus trailing blanks accepted.
  std::string dir = w + "/";
  std::string name127 = dir + std::string(127 - dir.size(), 'n');
  // Refused for its length before a number is handed out, so the number stays 0, unlike the
  // failures above.
  opened o = open_seq(name127 + "x", 2);
  EXPECT_EQ(o.status, ST_WRONG_MODE);
  EXPECT_EQ(o.number, 0);
  o = open_seq(name127 + "   \t", 2);
  EXPECT_EQ(o.status, 0);
  EXPECT_STREQ(fb_file_of(o.number)->name, name127.c_str());
  // Open twice: -14; the failed opener's variable is not kept.
  opened again = open_seq(w + "/empty.rec", 1, o.number);
  EXPECT_EQ(again.status, ST_ALREADY_OPEN);
  EXPECT_EQ(fb_file_of(o.number)->status_var, nullptr);
  EXPECT_EQ(fb_close(o.number), 0);
  EXPECT_EQ(fb_close(o.number), ST_NOT_OPEN);
  EXPECT_EQ(fb_close(0), ST_NO_FILE_NUMBER);
  int zero = 0, st = 0;
  fb_seek_end(&zero, &st);
  EXPECT_EQ(st, ST_NO_FILE_NUMBER);
  int never = 999;
  fb_seek_end(&never, &st);
  EXPECT_EQ(st, ST_NOT_OPEN);
}

TEST(RecordFile, FreeNumbersFollowTheTable) {
  // The table of files outlives a single test, so whatever earlier tests left open must go before
  // the numbers can be predicted.
  fb_close_all_n();
  EXPECT_EQ(fb_free_number(), 1);
  scratch_install s;
  std::string p = s.work() + "/n.rec";
  opened first = open_seq(p, 2, 40);
  ASSERT_EQ(first.status, 0);
  // With 40 taken explicitly, the next number offered is neither 1 nor 41 but 33.
  EXPECT_EQ(fb_free_number(), 33);
  fb_close_all_n();
  std::vector<int> numbers;
  for (int i = 1; i <= 16; ++i) {
    opened o = open_seq(s.work() + "/n" + std::to_string(i), 2);
    ASSERT_EQ(o.status, 0);
    numbers.push_back(o.number);
  }
  EXPECT_EQ(numbers.front(), 1);
  EXPECT_EQ(numbers.back(), 16);
  EXPECT_EQ(fb_free_number(), 17);
  fb_close_all_n();
  // Closing everything at once sets the same mark at byte 156 as the exit handler, unlike
  // fb_close.
  EXPECT_EQ(read_file(s.work() + "/n1")[156], 1);
}

TEST(RecordFile, FailedWritesAreReportedAndLeaveTheHeaderSound) {
  // A header that cannot be written.
  opened full = open_seq("/dev/full", 2);
  EXPECT_EQ(full.status, ST_SHORT_WRITE);
  EXPECT_FALSE(fb_file_of(full.number)->flags & FB_OPEN);

  // A record that cannot be written, in a child limited in file size.
  scratch_install s;
  std::string p = s.work() + "/lim.rec";
  run_result r = run_in_child([&] {
    // Going over the size limit raises SIGXFSZ, which by default kills the process. Ignored, it
    // lets the write fail with an error that the library can report.
    std::signal(SIGXFSZ, SIG_IGN);
    opened o = open_seq(p, 2);
    int k = 0;
    if (put_ci(o.number, k, "CN", 1) != 0) std::_Exit(2);
    // Record 1 ends at 187. The long text needs 4 + 20 + 199 = 223 more bytes and crosses 220,
    // while a 27-byte record ends at 214 and still fits.
    struct rlimit lim = {220, 220};
    setrlimit(RLIMIT_FSIZE, &lim);
    int n = o.number, st = 0;
    char big[200];
    std::memset(big, 'a', sizeof big - 1);
    big[sizeof big - 1] = 0;
    char flag = ' ';
    k = 0;
    fb_write_record(&n, &k, "001C 002C 001S ", &st, &flag, "S", "U", big);
    if (st != ST_SHORT_WRITE) std::_Exit(3);
    if (fb_file_of(n)->header.record_count != 1) std::_Exit(4);
    k = 0;
    if (put_ci(n, k, "CN", 2) != 0) std::_Exit(5);  // fits: overwrites the torn record
    std::_Exit(fb_close(n) == 0 ? 0 : 6);
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string b = read_file(p);
  EXPECT_EQ(le32(b, 16), 2);
  EXPECT_EQ(le32(b, 8), 160 + 27);
  // Compares just the bytes of record 2, because remains of the torn write may follow it in the
  // file.
  EXPECT_EQ(b.substr(160 + 27, 27), seq_record(false, ci_body("CN", 2), 23));
}

TEST(RecordFile, CorruptChainsAreRefusedWithoutReadingOutside) {
  scratch_install s;
  std::string w = s.work();
  std::string good = seq_record(false, ci_body("CN", 1), 0);
  // A length of -4, if added to the position without a check, would bring the walk back to the
  // start of the same record.
  std::string negative = rec_bytes{false, {}}.i16(-4).i16(0).b + "abcd";
  // Seventy letters without a NUL: the layout has no end inside the record, and the reader must
  // stop there instead of searching on.
  std::string no_nul = seq_record(false, std::string(70, 'L'), 0);
  // The count byte \x64 announces 100 characters, but only two follow in the record.
  std::string long_s = seq_record(false, std::string("001S ", 5) + '\0' + '\x64' + "ab", 0);
  std::string zero = seq_record(false, "", 0);
  struct {
    std::string records;
    int k;
    int expect;
  } cases[] = {
      {good + negative, 2, ST_SHORT_READ},
      {negative + good, 2, ST_SHORT_READ},
      {good + no_nul, 2, ST_BAD_SYNTAX},
      {zero + good, 2, ST_NOT_FOUND},
      {good.substr(0, 20), 1, ST_SHORT_READ},
  };
  for (auto& c : cases) {
    std::string p = w + "/c.rec";
    write_file(p, seq_header(false, 160, 1) + c.records);
    opened o = open_seq(p, 1);
    ASSERT_EQ(o.status, 0);
    int n = o.number, k = c.k, st = 0;
    char f = 0, cc[2];
    int32_t v;
    fb_read_record(&n, &k, "001C 002C 001I ", &st, &f, &cc[0], &cc[1], &v);
    EXPECT_EQ(st, c.expect) << k;
    fb_close(n);
  }
  // A record of length 0 before the last stops the walk to the end: -23,
  // and an append writes nothing.
  {
    std::string p = w + "/z.rec";
    // The header itself is consistent: record 3 really starts at 160 + 27 + 4 = 191. The fault
    // lies in the chain, at the empty record 2, so opening succeeds and the walk to the end fails.
    std::string file = seq_header(false, 160 + 27 + 4, 3) + good + zero + seq_record(false, ci_body("CN", 2), 0);
    write_file(p, file);
    opened o = open_seq(p, 3);
    ASSERT_EQ(o.status, 0);
    int n = o.number, st = 0;
    fb_seek_end(&n, &st);
    EXPECT_EQ(st, ST_NOT_FOUND);
    int k = 0;
    EXPECT_EQ(put_ci(n, k, "CN", 3), ST_NOT_FOUND);
    EXPECT_EQ(k, 0);
    fb_close(n);
    EXPECT_EQ(read_file(p).size(), file.size());
  }
  // An S item longer than the rest of its record.
  std::string p = w + "/s.rec";
  write_file(p, seq_header(false, 160, 1) + long_s);
  opened o = open_seq(p, 1);
  int n = o.number, k = 1, st = 0;
  // The known content shows that the count is checked before copying: a refused item must leave
  // the caller's buffer as it was.
  char out[300] = "untouched";
  fb_read_record(&n, &k, "001S ", &st, out);
  EXPECT_EQ(st, ST_BEYOND_END);
  EXPECT_STREQ(out, "untouched");
  fb_close(n);
}

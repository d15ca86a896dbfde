// kvtvda31 on work files written by the tests.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vda/steps/step3_support.h"

using namespace step3_test;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The record as the console shows it: without its carriage-control
// character and with a line feed.
std::string on_console(const std::string& record) {
  // Three characters go: the first one and the closing carriage return and line feed. A record
  // must therefore hold at least these three.
  return record.substr(1, record.size() - 3) + "\n";
}

TEST(Step3, SurfaceFileByteForByte) {
  step3_run t;
  surface s2 = small_surface(1, 1, 2, 2, 5000);
  surface s1 = small_surface(2, 2, 3, 4, 1);  // 2 x 2 patches of IU = 3, IV = 4
  // S2 goes into the work files before S1 but must come out after it, because surfaces with a face
  // are written first.
  t.add_surface("S2", s2);
  t.add_surface("S1", s1);
  std::vector<segment> c1 = small_cons(2, 3, 7), c2 = small_cons(1, 2, 11), c3 = small_cons(1, 4, 13);
  t.add_cons("C1", "S1", c1);
  t.add_cons("C2", "S1", c2);
  t.add_cons("C3", "S1", c3);
  t.add_face("S1", {{"C1", "C2"}, {"C3"}});

  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string out = t.output();
  EXPECT_EQ(out, surface_text(s1, true, 1, {c1, c2, c3}) + surface_text(s2, false, 2));

  // The records spelled out.
  const std::string face_header = "    2     2   8      .000 * (TRIM FACE VDA  $    1)";
  const std::string plain_header = "    1     1   8      .000 * (FACE VDA  $    2)";
  // Checks the literals themselves: the two headers differ by the five characters of "TRIM ". With
  // its line end the longer one is 53 characters, the length compared below.
  EXPECT_EQ(face_header.size(), 51u);
  EXPECT_EQ(plain_header.size(), 46u);
  EXPECT_EQ(out.substr(0, 53), face_header + "\r\n");
  EXPECT_TRUE(contains(out, "\r\n" + plain_header + "\r\n"));
  EXPECT_TRUE(contains(out, "\r\n           3   (nombres de parametre globaux en u)\r\n"));
  EXPECT_TRUE(contains(out, "\r\n       -1.000000000000000\r\n"));                 // v(1)
  EXPECT_TRUE(contains(out, "\r\n    4     3   4      .000 *\r\n"));                  // patch header
  EXPECT_TRUE(contains(out, "\r\n    3     1   4      .000\r\n"));                    // segment header
  EXPECT_TRUE(contains(out, "\r\n   .100000000000000000E+01   .125000000000000000E+01   .150000000000000000E+01\r\n"));

  // Patches stored (0,0), (1,0), (0,1), (1,1) are written (0,0), (0,1), (1,0), (1,1).
  std::vector<std::size_t> at;
  // Visits the stored patches in the order they should be written and finds each by its first two
  // numbers, for example 201 and 201.25 for k = 2. The loop below then requires the positions to
  // rise.
  for (int k : {0, 2, 1, 3}) at.push_back(out.find(e26_18(1 + 100 * k) + e26_18(1 + 100 * k + 0.25)));
  for (std::size_t k = 0; k < at.size(); ++k) {
    ASSERT_NE(at[k], std::string::npos) << k;
    if (k) {
      EXPECT_LT(at[k - 1], at[k]);
    }
  }

  const std::string face_rec = face_line("S1", 3, 2, 2), surf_rec = surf_line("S2", 1, 1);
  // Compares the whole journal, so an extra or repeated record fails here too, while the console
  // checks look only for single lines.
  EXPECT_EQ(t.journal(), start_text() + face_rec + surf_rec + summary_text(1, 2, t.out_name));
  EXPECT_TRUE(contains(r.out, on_console(face_rec))) << r.out;
  EXPECT_TRUE(contains(r.out, on_console(surf_rec))) << r.out;
  EXPECT_TRUE(contains(r.out, " FACE =          1\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " SURF =          2\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Stop")) << r.out;
}

TEST(Step3, TwoFacesOnOneSurfaceAndFirstConsWins) {
  step3_run t;
  surface s1 = small_surface(1, 2, 2, 3, 1), s2 = small_surface(1, 1, 2, 2, 900);
  t.add_surface("S1", s1);
  t.add_surface("S2", s2);
  std::vector<segment> first = small_cons(1, 2, 3), again = small_cons(2, 2, 40), other = small_cons(1, 3, 50);
  t.add_cons("C1", "S1", first);
  t.add_cons("C1", "S1", again);  // the same name again: never used
  t.add_cons("C2", "S1", other);
  t.add_face("S1", {{"C1"}});
  // The curves must follow the order of the face, not of cons.vda: C2 was added after C1 but is
  // expected before it in the second block.
  t.add_face("S1", {{"C2", "C1"}});

  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.output(), surface_text(s1, true, 1, {first}) + surface_text(s1, true, 2, {other, first}) +
                            surface_text(s2, false, 3));
  EXPECT_EQ(t.journal(), start_text() + face_line("S1", 1, 1, 2) + face_line("S1", 2, 1, 2) +
                             surf_line("S2", 1, 1) + summary_text(2, 3, t.out_name));
}

TEST(Step3, NoFacesAndNoSurfaces) {
  step3_run t;
  // An earlier surface file must be emptied even by a run that has no surface to write.
  write_file(t.out_name, "old contents\r\n");
  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(file_exists(t.out_name));
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(t.journal(), start_text() + summary_text(0, 0, t.out_name));
  EXPECT_TRUE(contains(r.out, " FACE =          0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, " SURF =          0\n")) << r.out;
}

TEST(Step3, OutputNameWithABlankInADirectory) {
  step3_run t;
  std::filesystem::create_directories(t.s.work() + "/my dir");
  t.out_name = t.s.work() + "/my dir/out.srf";
  surface s1 = small_surface(1, 1, 2, 2, 1);
  t.add_surface("S1", s1);
  // The journal is shared with the steps before, so this record must still stand in front of what
  // step 3 appends.
  write_file(t.s.zone() + "/vda.jou", " earlier record\r\n");

  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(t.s.work() + "/my dir/out.srf"), surface_text(s1, false, 1));
  const std::string shown = t.s.work() + "/mydir/out.srf";
  EXPECT_EQ(t.journal(), " earlier record\r\n" + start_text() + surf_line("S1", 1, 1) + summary_text(0, 1, shown));
  EXPECT_TRUE(contains(r.out, "--- output file kvt  ---> " + shown + "\n")) << r.out;
}

TEST(Step3, PatchTableBeyond1501) {
  step3_run t;
  // The surface has 3004 patches, and the comparison covers the complete text, so no patch or
  // parameter may be dropped when the count in u passes 1501.
  surface wide = small_surface(1502, 2, 2, 2, 0);
  t.add_surface("WIDE", wide);
  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.output(), surface_text(wide, false, 1));
}

// A full table: the overflow records, exit code 0, no summary.
TEST(Step3, TableOverflows) {
  // Two cases fill the same table in different ways, so what picks the input and table gives only
  // the name expected in the message.
  struct overflow_case {
    const char* what;
    std::string table;
    int limit, value;
  };
  for (const overflow_case& c : {overflow_case{"cnom", "cnom", 1500, 1501},
                                 overflow_case{"face on record 50001", "tsurf", 50000, 50001},
                                 overflow_case{"50001 surfaces", "tsurf", 50000, 50001}}) {
    SCOPED_TRACE(c.what);
    step3_run t;
    const std::string what = c.what;
    if (what == "cnom") {
      t.add_surface("S1", small_surface(1, 1, 2, 2, 1));
      std::vector<std::string> names;
      for (int k = 0; k < 1501; ++k) names.push_back("C" + std::to_string(k));
      t.add_face("S1", {names});
    } else {
      // Every record names the same empty surface block.
      t.data.i(0).r(0.0).r(1.0);
      // Surfaces of 0 x 0 patches that share one block at record 1 let the index reach 50001
      // entries while data.vda stays tiny.
      for (int k = 1; k <= 50001; ++k) t.surf += surf_record("S" + std::to_string(k), 1, 0, 0);
      if (what == "face on record 50001") {
        // With this face the table overflows before any output. Without it the surfaces are
        // written one after another, and 50000 of them are out when the limit is met.
        t.add_cons("C1", "S50001", small_cons(1, 2, 1));
        t.add_face("S50001", {{"C1"}});
      }
    }
    run_result r = t.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string second = " Table : " + c.table + " maxi :" + int_field(c.limit, 11) + " , " +
                               int_field(c.value, 11);
    const std::string j = t.journal();
    const std::string tail = " " + std::string(" erreur tab") + "\r\n " + second + "\r\n";
    // Must come before the substr below: with a shorter journal the unsigned difference would wrap
    // round to a huge position.
    ASSERT_GE(j.size(), tail.size());
    // The overflow records must be the last ones in the journal, with no summary after them.
    EXPECT_EQ(j.substr(j.size() - tail.size()), tail);
    EXPECT_FALSE(contains(j, "end step 3"));
    EXPECT_TRUE(contains(r.out, second + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Stop - Program terminated.")) << r.out;
    EXPECT_FALSE(contains(r.out, "end step 3")) << r.out;
    if (what == "50001 surfaces") {
      // Number 50000 still fits its five columns and is the last one the table allows. The next
      // check looks for stars, which a Fortran field shows when a number is too wide.
      EXPECT_TRUE(contains(t.output(), "(FACE VDA  $50000)\r\n"));
      EXPECT_FALSE(contains(t.output(), "$****"));
    } else {
      EXPECT_EQ(t.output(), "");
    }
  }
}

// Failures of the record I/O: exit code 1 with what was written before.
TEST(Step3, FailuresKeepWhatWasWritten) {
  for (const char* what : {"missing CONS", "missing surface", "record beyond data.vda", "negative patch order",
                           "face cut short", "coefficients cut short", "CONS beyond data.vda",
                           "huge patch orders"}) {
    SCOPED_TRACE(what);
    step3_run t;
    const std::string w = what;
    // Every case starts with the same good face on S1, whose block is known exactly. The failure
    // then comes from what is added after it.
    surface s1 = small_surface(1, 1, 2, 2, 1);
    t.add_surface("S1", s1);
    std::vector<segment> c1 = small_cons(1, 2, 5);
    t.add_cons("C1", "S1", c1);
    t.add_face("S1", {{"C1"}});
    if (w == "missing CONS") t.add_face("S1", {{"C1", "C9"}});
    if (w == "missing surface") t.add_face("S9", {{"C1"}});
    if (w == "record beyond data.vda") {
      t.surf += surf_record("S2", 100000, 1, 1);
      t.add_face("S2", {{"C1"}});
    }
    if (w == "negative patch order") {
      surface bad = small_surface(1, 1, 2, 2, 7);
      bad.patches[0].iu = -2;
      t.add_surface("S2", bad);
      t.add_face("S2", {{"C1"}});
    }
    // The counts announce more names than follow: after 1 and 2 the file ends with a single C1.
    if (w == "face cut short") t.face += face_name("S1") + face_count(1) + face_count(2) + "C1\r\n";
    // It stays empty where the second face must leave no trace. With a missing CONS, for example,
    // C1 is found and C9 is not, and still not even the header is expected.
    std::string partial;  // what follows the first face when known exactly
    if (w == "CONS beyond data.vda") {
      // The curve starts one record past the end of data.vda. The surface is read without trouble,
      // so its whole block is expected and the curve's is missing.
      t.cons += cons_record("C9", t.data.records() + 1, "S1");
      t.add_face("S1", {{"C9"}});
      partial = surface_text(s1, true, 2);
    }
    if (w == "huge patch orders") {
      // 3 x IU x IV beyond 64 bits: the patch is written as far as data.vda goes.
      surface huge = small_surface(1, 1, 2, 2, 7);
      huge.patches[0].iu = huge.patches[0].iv = INT_MAX;
      // This surface is added last, so its coefficients end data.vda and reading stops exactly
      // where the text in partial ends.
      t.add_surface("S2", huge);
      t.add_face("S2", {{"C1"}});
      partial = surface_text(huge, true, 2);
    }
    if (w == "coefficients cut short") {
      // data.vda ends before the last z of the last patch written.
      surface cut = small_surface(2, 2, 2, 3, 40);
      t.add_surface("S2", cut);
      t.data.bytes.resize(t.data.bytes.size() - 8);
      t.add_face("S2", {{"C1"}});
      partial = surface_text(cut, true, 2);
      // Removes the last line of partial. The search starts before the closing line end and finds
      // the one before it. The line goes as a whole, although only its z is missing from the data.
      partial.resize(partial.rfind("\r\n", partial.size() - 3) + 2);
    }

    run_result r = t.run();
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_FALSE(r.err.empty());
    const std::string first = surface_text(s1, true, 1, {c1});
    const std::string out = t.output();
    ASSERT_GE(out.size(), first.size());
    EXPECT_EQ(out.substr(0, first.size()), first);
    // In these two cases how much of the second block gets written is left open, so only the first
    // face is compared.
    if (w != "record beyond data.vda" && w != "negative patch order") {
      EXPECT_EQ(out, first + partial);
    }
    // Every data.vda read goes through unit 11, the curves' too.
    if (w == "CONS beyond data.vda") {
      EXPECT_TRUE(contains(r.err, "unit 11")) << r.err;
    }
    EXPECT_FALSE(contains(t.journal(), "end step 3"));
  }
}

TEST(Step3, MissingWorkFile) {
  for (const char* name : {"vda.nom", "face.vda", "surf.vda", "cons.vda"}) {
    SCOPED_TRACE(name);
    step3_run t;
    // The files are written by hand and the program started through s, because t.run() would call
    // write() again and put the removed file back.
    t.write();
    std::filesystem::remove(t.s.tmp() + "/" + name);
    run_result r = t.s.run("kvtvda31");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, name)) << r.err;
    // A run that lacks a work file must stop before it creates the surface file.
    EXPECT_FALSE(file_exists(t.out_name));
  }
}

}  // namespace

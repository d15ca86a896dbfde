// The surface import from step 2 on: kvtvda01, optionally kvtvdas, then
// kvtvda31, on VDA-FS files written by the tests and on the sample files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vda/steps/step3_support.h"

using namespace step3_test;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Asks for kvtvdas even where a test runs without it, so the tests of this group run or skip
// together.
bool have_programs() {
  for (const char* p : {"kvtvda01", "kvtvdas", "kvtvda31"})
    if (!file_exists(program_path(p))) return false;
  return true;
}

// One import in its own scratch installation. A test that wants another out_name must set it
// before input() or input_text(), since the name reaches the programs through vda.nom, written
// there.
struct import_run {
  scratch_install s;
  std::string out_name = s.work() + "/part.srf";

  // vda.nom as step 1 leaves it for this input.
  void input(const std::string& vda_path) const {
    write_file(s.tmp() + "/vda.nom", vda_path + "\r\n" + out_name + "\r\n");
  }
  void input_text(const std::string& text) const {
    write_file(s.work() + "/part.vda", text);
    input(s.work() + "/part.vda");
  }
  // Runs the steps in order; stops at the first that does not end with 0.
  run_result run(bool associate) {
    std::vector<std::string> steps{"kvtvda01"};
    if (associate) steps.push_back("kvtvdas");
    steps.push_back("kvtvda31");
    run_result r;
    for (const std::string& p : steps) {
      // Each program overwrites r, so after a complete run r.out is the console text of kvtvda31
      // alone.
      r = s.run(p);
      if (r.exit_code != 0) {
        // Puts the program name in front, because the tests print r.err without knowing which step
        // stopped.
        r.err = p + ": " + r.err;
        return r;
      }
    }
    return r;
  }
  std::string output() const { return read_file(out_name); }
  std::string journal() const { return read_file(s.zone() + "/vda.jou"); }
};

// Two surfaces, CONS C1 twice (the first wins), two faces on S1.
struct part {
  surface s1 = small_surface(2, 2, 3, 4, 1);  // 2 x 2 patches, IU 3, IV 4
  surface s2 = small_surface(1, 3, 2, 2, 700);
  // The second C1 differs from the first in segment count, order and values, so a run that picked
  // the wrong one would give another surface file.
  std::vector<segment> c1 = small_cons(2, 3, 1), c1_again = small_cons(1, 2, 9), c2 = small_cons(1, 4, 20),
                       c3 = small_cons(3, 2, 30);

  // C3 is declared on S2 but used by F2 on S1. That mismatch is what makes the results with and
  // without kvtvdas differ.
  std::string text() const {
    vdafs_text v;
    v.header();
    v.line("$$ the part");
    v.surf("S 1", s1);  // the name squeezed: S1
    v.cons("C1", "S1", c1);
    v.cons("C2", "S1", c2);
    v.surf("S2", s2);
    v.cons("C3", "S2", c3);
    v.cons("C1", "S1", c1_again);
    v.face("F1", "S1", {{"C1", "C2"}});
    v.face("F2", "S1", {{"C3"}, {"C1"}});
    v.line("FIXTURE  = END");
    return v.text;
  }
};

TEST(Step3EndToEnd, StepTwoFaces) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  part p;
  import_run t;
  t.input_text(p.text());
  run_result r = t.run(false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Faces come first, in input order and numbered from 1. S2 has no face, so it follows untrimmed
  // as number 3, and S1 is not repeated on its own.
  EXPECT_EQ(t.output(), surface_text(p.s1, true, 1, {p.c1, p.c2}) + surface_text(p.s1, true, 2, {p.c3, p.c1}) +
                            surface_text(p.s2, false, 3));
  // The summary counts 2 faces and 3 surface blocks: the second number includes the trimmed ones.
  const std::string j = t.journal();
  EXPECT_TRUE(contains(j, start_text() + face_line("S1", 2, 2, 2) + face_line("S1", 2, 2, 2) +
                              surf_line("S2", 1, 3) + summary_text(2, 3, t.out_name)))
      << j;
}

TEST(Step3EndToEnd, AssociatedFaces) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  part p;
  import_run t;
  t.input_text(p.text());
  // With kvtvdas in between, the curves end up under the surface their CONS names: C3 moves from
  // S1 to S2. Two trimmed blocks remain instead of three, hence the summary of 2 and 2.
  run_result r = t.run(true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // S1 holds C1, C2 and C1 again, which step 3 finds as the first C1.
  EXPECT_EQ(t.output(), surface_text(p.s1, true, 1, {p.c1, p.c2, p.c1}) + surface_text(p.s2, true, 2, {p.c3}));
  EXPECT_TRUE(contains(t.journal(), start_text() + face_line("S1", 3, 2, 2) + face_line("S2", 1, 1, 3) +
                                        summary_text(2, 2, t.out_name)));
}

TEST(Step3EndToEnd, NoSurfaces) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  for (bool associate : {false, true}) {
    SCOPED_TRACE(associate);
    vdafs_text v;
    v.header();
    v.line("FIXTURE  = END");
    import_run t;
    t.input_text(v.text);
    run_result r = t.run(associate);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The surface file is created even when there is nothing to put in it, and the summary still
    // appears, with both counts zero.
    EXPECT_TRUE(file_exists(t.out_name));
    EXPECT_EQ(t.output(), "");
    EXPECT_TRUE(contains(t.journal(), start_text() + summary_text(0, 0, t.out_name)));
  }
}

TEST(Step3EndToEnd, OutputNameWithABlank) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  part p;
  import_run t;
  std::filesystem::create_directories(t.s.work() + "/out dir");
  t.out_name = t.s.work() + "/out dir/part.srf";
  t.input_text(p.text());
  run_result r = t.run(true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.output(), surface_text(p.s1, true, 1, {p.c1, p.c2, p.c1}) + surface_text(p.s2, true, 2, {p.c3}));
  // The file itself lies under the real path with its blank. Only the name shown in the journal
  // and on the console has it squeezed out, "out dir" becoming "outdir".
  const std::string shown = t.s.work() + "/outdir/part.srf";
  EXPECT_TRUE(contains(t.journal(), summary_text(2, 2, shown)));
  EXPECT_TRUE(contains(r.out, "--- output file kvt  ---> " + shown + "\n")) << r.out;
}

// The tables of step 3 overflow on input read by step 2: a FACE of 1501
// CONS, and a FACE on the 50001st SURF.
TEST(Step3EndToEnd, TableOverflows) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  for (const std::string table : {"cnom", "tsurf"}) {
    SCOPED_TRACE(table);
    vdafs_text v;
    v.header();
    const surface tiny = small_surface(1, 1, 2, 2, 1);
    std::vector<std::string> names;
    if (table == "cnom") {
      v.surf("S1", tiny);
      // C0 to C1500 make 1501 names, one more than the table takes. No CONS is declared for them,
      // since the run is expected to stop on the full table and not on a missing curve.
      for (int k = 0; k < 1501; ++k) names.push_back("C" + std::to_string(k));
      v.face("F1", "S1", {names});
    } else {
      // The face names the last surface, so step 3 has to get past entry 50000 to reach it.
      for (int k = 1; k <= 50001; ++k) v.surf("S" + std::to_string(k), tiny);
      v.cons("C1", "S50001", small_cons(1, 2, 1));
      v.face("F1", "S50001", {{"C1"}});
    }
    v.line("FIXTURE  = END");
    import_run t;
    t.input_text(v.text);
    run_result r = t.run(false);
    // A full table still ends with exit code 0, so the overflow shows only in the journal, the
    // console text and the empty surface file.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string second = table == "cnom" ? " Table : cnom maxi :" + int_field(1500, 11) + " , " + int_field(1501, 11)
                                               : " Table : tsurf maxi :" + int_field(50000, 11) + " , " +
                                                     int_field(50001, 11);
    const std::string j = t.journal();
    // The journal record has a leading blank that the console line does not, so the blank is added
    // here and left out of second.
    EXPECT_TRUE(contains(j, start_text() + list_texts({" erreur tab"}) + " " + second + "\r\n")) << j.substr(0, 2000);
    EXPECT_FALSE(contains(j, "end step 3"));
    EXPECT_TRUE(contains(r.out, second + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Stop - Program terminated.")) << r.out;
    EXPECT_EQ(t.output(), "");
  }
}

TEST(Step3EndToEnd, SampleFiles) {
  if (!have_programs()) GTEST_SKIP() << "steps not built";
  struct sample {
    const char* name;
    std::string first_record;  // of the surface file, "" for an empty file
    std::string journal_record;
  };
  const sample samples[] = {
      {"SURF_FLAE0001.vda", "    1     2   8      .000 * (FACE VDA  $    1)\r\n",
       surf_line("FLAE0001", 1, 2)},
      {"CURVE_SP1.vda", "", ""},
      {"FC267.vda", "    1     1   8      .000 * (TRIM FACE VDA  $    1)\r\n", face_line("SR109", 6, 1, 1)},
      {"FC268.vda", "   16     1   8      .000 * (TRIM FACE VDA  $    1)\r\n", face_line("SR110", 4, 16, 1)},
  };
  int found = 0;
  for (const sample& c : samples) {
    const std::string path = sample_path(c.name);
    // A sample that is not installed is passed over. The test skips as a whole only if none of
    // them is found.
    if (path.empty() || !file_exists(path)) continue;
    ++found;
    SCOPED_TRACE(c.name);
    import_run t;
    t.input(path);
    run_result r = t.run(true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = t.output();
    const std::string j = t.journal();
    EXPECT_EQ(out.substr(0, c.first_record.size()), c.first_record);
    // Comparing a prefix of length zero succeeds for any output, so the sample that expects an
    // empty file needs this check of the whole text.
    if (c.first_record.empty()) {
      EXPECT_EQ(out, "");
    }
    // The expected record must follow the start banner directly, which makes it the first one step
    // 3 reports for the sample.
    EXPECT_TRUE(contains(j, start_text() + c.journal_record)) << j;
    EXPECT_TRUE(contains(j, "****  end step 3 ********")) << j;
  }
  if (!found) GTEST_SKIP() << "no sample files";
}

}  // namespace

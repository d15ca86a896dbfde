// End-to-end tests of kvtvda01 (step 2 of the VDA-FS surface import): the
// program run in a scratch installation on small VDA-FS texts, its work
// files checked byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vda/steps/step2_support.h"

using namespace step2_test;

namespace {

// Console of a run: the records shown while reading (each followed by a bare
// carriage return), then the three final count records.
std::string console(const std::vector<std::string>& shown, int surfs, int conses, int faces) {
  std::string out;
  for (const auto& s : shown) out += (out.empty() ? "" : "\n") + s + "\r";
  std::string end = console_counts(surfs, conses, faces);
  return out.empty() ? end : out + "\n" + end;
}

std::string surf_shown(int n) { return text(141) + i11(n); }
std::string face_shown(int n) { return text(130) + i11(n); }

// A SURF entity of nps x npt patches of orders iu x iv with distinct values,
// written as a VDA-FS text; its data.vda block is appended to `data`.
std::string surf_entity(const std::string& name, int nps, int npt, int iu, int iv, data_file& data, double base) {
  surface s;
  s.nps = nps;
  s.npt = npt;
  for (int k = 0; k <= nps; ++k) s.u.push_back(k);
  for (int k = nps + 1; k <= nps + npt + 1; ++k) s.v.push_back(k);
  for (int p = 0; p < nps * npt; ++p) s.patches.push_back(numbered_patch(iu, iv, base + p * 1000 + 0.5));
  add_surface(data, s);
  vdafs_text v;
  v.surf(name, s);
  return v.text;
}

TEST(Step2Run, SurfPatchesConsFaceAndJournals) {
  scratch_install s;
  data_file data;
  std::string vda = "PART = HEADER / 3\n"
                    "HEADER LINE = SURF / 1, 1, 0., 1.\n"
                    "C1 = CONS / S1, CV1, 0., 1., 1, 0., 1., 2, 1., 2., 3., 4.\n"
                    "FACE = FACE / S1, 1, 1, C1, 0., 1.\n";
  vda += surf_entity("SURF 1", 2, 3, 4, 4, data, 0);
  ASSERT_EQ(data.records(), 1u + 3 + 4 + 6 * (4 + 48));
  const std::size_t cons_first = data.records() + 1;
  vda += "C1 = CONS / SURF1, CV1, 0., 1., 1, 0., 1.,\n"
         "3, 1., 2., 3., 4., 5., 6.\n";
  data.i(1).i(3).i(1).i(4).i(0).r(1).r(4).r(2).r(5).r(3).r(6);
  vda += "F1 = FACE / SURF1, 2, 3, C1, 0., 1., C2, 0., 1., C3, 0., 1., 1, C4, 0., 1.\n";

  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.data, data.bytes);
  // Little-endian records: the integer 6 (patches), the reals 0.0 and 1.0.
  EXPECT_EQ(o.data.substr(0, 24), std::string("\x06\0\0\0\0\0\0\0"
                                               "\0\0\0\0\0\0\0\0"
                                               "\0\0\0\0\0\0\xf0\x3f",
                                               24));
  EXPECT_EQ(o.surf, surf_record("SURF1", 1, 2, 3));
  EXPECT_EQ(o.cons, cons_record("C1", static_cast<int>(cons_first), "SURF1"));
  EXPECT_EQ(o.face, face_name("SURF1") + face_count(2) + face_count(3) + face_name("C1") + face_name("C2") +
                        face_name("C3") + face_count(1) + face_name("C4"));
  EXPECT_EQ(o.r.out, console({surf_shown(1), face_shown(1)}, 1, 1, 1));
  EXPECT_EQ(o.journal, journal_block(1, 1, 1));
  EXPECT_EQ(o.tmp_journal, "");

  // The journal grows with every run; the work files are made anew.
  outcome again = run_on(s, vda);
  ASSERT_EQ(again.r.exit_code, 0) << again.r.err;
  EXPECT_EQ(again.data, data.bytes);
  EXPECT_EQ(again.surf, o.surf);
  EXPECT_EQ(again.journal, journal_block(1, 1, 1) + journal_block(1, 1, 1));
}

TEST(Step2Run, HeaderBlocksAndComments) {
  scratch_install s;
  const std::string vda =
      card("$$ see HEADER / 2", 1) +                                      // a comment, not a header
      card("X = SURF / 1, 1, 0., 1., 0., 1., 2, 2,", 2) +                 // read after the comment
      card("1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.", 3) +                 //
      card("PART = HEADER / 3", 4) +                                      // skips three records
      card("Y = SURF / 1, 1, 0., 1., 0., 1., 2, 2,", 5) +                 //
      card("F = FACE / X, 1, 1, CONS0001, 0., 1.", 6) +                   //
      card("$$ 1., 2.", 7) +                                              //
      card("C = CONS / X, CV, 0., 1., 1, 0., 1., 2, 1.,2.,3.,4. $$ end", 8) +  // $$ in the middle
      card("PARTS = HEADERS / 1", 9) +                                    // not a header keyword
      card("F2 = FACE / X, 1, 1, CONS0001, 0., 1.", 10);
  data_file data;
  data.i(1).r(0).r(1).r(0).r(1).i(2).i(2).i(4).i(0);
  // x, y, z of (1,1), (1,2), (2,1), (2,2) from x(1,1) x(2,1) x(1,2) x(2,2) ...
  data.r(1).r(5).r(9).r(3).r(7).r(11).r(2).r(6).r(10).r(4).r(8).r(12);
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.data, data.bytes);
  EXPECT_EQ(o.surf, surf_record("X", 1, 1, 1));
  EXPECT_EQ(o.cons, "");
  // The FACE listing CONS0001 is read as a FACE.
  EXPECT_EQ(o.face, face_name("X") + face_count(1) + face_count(1) + face_name("CONS0001"));
  EXPECT_EQ(o.r.out, console({surf_shown(1), face_shown(1)}, 1, 0, 1));

  // End of file inside a header block ends the loop normally.
  outcome h = run_on(s, card("P = HEADER / 20", 1) + card("X = SURF / 1", 2));
  EXPECT_EQ(h.r.exit_code, 0) << h.r.err;
  EXPECT_EQ(h.surf, "");
  EXPECT_EQ(h.data, "");
}

TEST(Step2Run, KeywordIsTheFirstWordAfterTheEqualSign) {
  scratch_install s;
  const std::string vda =
      "A = SURFACE / 1, 1, 0., 1., 0., 1., 2, 2,\n"  // not SURF
      "B = CURVE / SURF, CONS, FACE\n"                                                       // not an entity of step 2
      "C1 = CONS / SURF01, CV1, 0., 1., 1, 0., 1., 2, 1., 2., 3., 4.\n"                     // SURF in a name
      "S SURF  LONGNAME = SURF/1,1,0.,1.,0.,1.,2,2,\n1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.\n"
      "FC = FACE / SURFLONGNAME, 1, 1, SURF 01 X, 0., 1.\n"
      "G = FACE 1, 1\n";  // no "/": not treated, nothing written
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.cons, cons_record("C1", 1, "SURF01"));
  EXPECT_EQ(o.surf, surf_record("SSURFLON", 10, 1, 1));
  EXPECT_EQ(o.face, face_name("SURFLONG") + face_count(1) + face_count(1) + face_name("SURF01X"));
}

TEST(Step2Run, ConsNamesAfterACommentAndListContinuations) {
  scratch_install s;
  const std::string col72 = std::string(62, ' ') + "0., 1., 1";  // a comma in column 72 follows
  ASSERT_EQ(col72.size(), 71u);
  const std::string vda = "C1 = CONS /\n"
                          "$$ a comment, with a comma\n"
                          "S1, CV1,\n" +
                          col72 + ",\n" +
                          "0., 1., 2,\n"
                          "           \n"  // a blank rest continues the list
                          "1., 2., 3., 4.\n"
                          "V = SURF / 1, 1, 1.5, 2E3, -.5, .25D+01, 2, 2,\n"
                          "1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12\n";  // 12: an integer, exit code 1
  outcome o = run_on(s, vda);
  EXPECT_EQ(o.r.exit_code, 1);
  data_file data;
  data.i(1).i(2).i(1).i(4).i(0).r(1).r(3).r(2).r(4);
  // The value types: 1.5, 2E3, -.5 and .25D+01 are reals, 2 an integer.
  // The patch is not written: its last coefficient is not a real. What was
  // written before stays.
  data.i(1).r(1.5).r(2000).r(-0.5).r(2.5);
  EXPECT_EQ(o.data, data.bytes);
  EXPECT_EQ(o.cons, cons_record("C1", 1, "S1"));
}

TEST(Step2Run, DegeneratePatchNotesAndTheCounterGoesOn) {
  scratch_install s;
  const std::string vda = "BAD = SURF / 1, 2, 0., 1., 0., 1., 2.,\n"
                          "2, 2, 1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.,\n"
                          "1, 3, 1., 2., 3., 4., 5., 6., 7., 8., 9.\n"
                          "GOOD = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.\n";
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  // BAD leaves 1 + 5 + (4 + 12) records; GOOD starts after them.
  EXPECT_EQ(o.data.size(), 8u * (22 + 21));
  EXPECT_EQ(o.surf, surf_record("GOOD", 23, 1, 1));
  const std::string note1 = " Entity not treated ";
  const std::string note2 = " Degenerate surface   npolu,npolv " + i11(1) + " " + i11(3);
  EXPECT_EQ(o.tmp_journal, rec(note1) + rec(note2) + rec(" *************************"));
  EXPECT_EQ(o.r.out, note1.substr(1) + "\n" + note2.substr(1) + "\n" + surf_shown(1) + "\r\n" +
                         console_counts(1, 0, 0));
}

// Records read while a reader looks for its next comma: a header count with
// blanks between its digits, a CONS whose names follow a record without a
// comma and a comment, a FACE whose values continue after a record without
// any comma (that record counts as one delimiter step, the next record's
// text from column 1 is the next item).
TEST(Step2Run, RecordsReadWhileLookingForTheNextComma) {
  scratch_install s;
  std::string vda = "P = HEADER / 1 1\n";  // 11 records skipped
  for (int k = 0; k < 11; ++k) vda += "X = FACE / S, 1, 1, C, 0., 1.\n";
  vda += "C = CONS /\n"
         "no comma on this record\n"
         "$$, a comment\n"
         "S 1, CV,\n"
         "0., 1., 1, 0., 1., 1, 5., 6.\n"
         "F = FACE / S1, 1, 2, C1,\n"
         "no delimiter here\n"
         ", 0., C2, 7., 7.\n";
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.data, data_file().i(1).i(1).i(1).i(4).i(0).r(5).r(6).bytes);
  EXPECT_EQ(o.cons, cons_record("C", 1, "S1"));
  EXPECT_EQ(o.face, face_name("S1") + face_count(1) + face_count(2) + face_name("C1") + face_name("0."));
  EXPECT_EQ(o.journal, journal_block(0, 1, 1));
}

TEST(Step2Run, LimitsBeyondTheOldTables) {
  scratch_install s;
  data_file data;
  // A patch of orders 22 x 23 and a segment of order 442.
  std::string vda = surf_entity("BIG", 1, 1, 22, 23, data, 0);
  vda += "C = CONS / BIG, CV, 0., 1., 1, 0., 1., 442,\n";
  data.i(1).i(442).i(1).i(4).i(0);
  for (int k = 0; k < 442; ++k) vda += std::to_string(k) + ".,\n";
  for (int k = 0; k < 442; ++k) vda += std::to_string(k + 1000) + (k < 441 ? ".,\n" : ".\n");
  for (int k = 0; k < 442; ++k) data.r(k).r(k + 1000);
  // More than 10000 parameters.
  const std::size_t big_first = data.records() + 1;
  vda += surf_entity("WIDE", 10000, 1, 2, 2, data, 0);
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.data, data.bytes);
  EXPECT_EQ(o.surf, surf_record("BIG", 1, 1, 1) + surf_record("WIDE", static_cast<int>(big_first), 10000, 1));
}

// A patch or segment with more coefficients than a reader holds at once is
// refused with a report: exit code 1, no index record.
TEST(Step2Run, PatchesAndSegmentsBeyondWhatAReaderHoldsAreRefused) {
  struct row {
    std::string head;
    std::size_t values;
    const char* report;
  };
  const row rows[] = {
      {"S1 = SURF / 1, 1, 0., 1., 0., 1., 600, 600,", 3 * 600 * 600, "SURF patch of orders 600 x 600"},
      {"C1 = CONS / S1, K1, 0., 1., 1, 0., 1., 600000,", 2 * 600000, "CONS segment of order 600000"},
  };
  for (const row& c : rows) {
    scratch_install s;
    std::string vda = c.head + "\n";
    for (std::size_t k = 0; k < c.values; k += 20) vda += "1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,1.,\n";
    vda += "1.\n";
    outcome o = run_on(s, vda);
    EXPECT_EQ(o.r.exit_code, 1) << c.head;
    EXPECT_NE(o.r.err.find(c.report), std::string::npos) << o.r.err;
    EXPECT_EQ(o.surf + o.cons, "") << c.head;
  }
}

TEST(Step2Run, EntitiesThatCannotBeTreatedLeaveNoIndexRecord) {
  scratch_install s;
  const std::string vda =
      "S1 = SURF / 1, 1, 0., 1., 0., 1.\n"                         // the patch orders are missing
      "S2 = SURF / 50000, 40000, 0., 1.\n"                         // counts beyond the list
      "S3 = SURF / 1., 1, 0., 1., 0., 1., 2, 2, 1.,2.,3.,4.\n"     // a count written as a real
      "S4 = SURF / 1, 1, 0., 1., 0, 1., 2, 2, 1.,2.,3.,4.\n"       // a parameter written as an integer
      "C1 = CONS / S, CV, 0., 1., 2, 0., 1., 2.\n"                 // segment orders missing
      "F1 = FACE / S, 0, 1, C, 0., 1.\n"                           // no loop
      "F2 = FACE / S, 2, 1, C, 0., 1., 0,\n"                        // last loop without a name
      "F3 = FACE / S, 1, -1, C, 0., 1.\n";                         // a negative count
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.surf, "");
  EXPECT_EQ(o.cons, "");
  EXPECT_EQ(o.face, "");
  // S1 wrote its count and parameters; C1 its segment count.
  data_file data;
  data.i(1).r(0).r(1).r(0).r(1).i(2);
  EXPECT_EQ(o.data, data.bytes);
  EXPECT_EQ(o.r.out, console_counts(0, 0, 0));
  EXPECT_EQ(o.journal, journal_block(0, 0, 0));
}

TEST(Step2Run, ExitCodes) {
  struct row {
    const char* what;
    std::string vda;
    int code;
  };
  const std::vector<row> rows = {
      {"integer read from 2e3", "S = SURF / 2e3, 1, 0., 1.\n", 1},
      {"empty value", "S = SURF / 1,, 1\n", 1},
      {"list cut by the end of file", "S = SURF / 1, 1,\n", 1},
      {"coefficients missing", "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 1., 2.\n", 1},
      {"integer coefficient", "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12\n", 1},
      {"header count not a number", "P = HEADER / many\n", 1},
      {"end of file looking for a CONS name", "C = CONS / S\n", 1},
      {"FACE count not a number", "F = FACE / S, x, 1\n", 1},
      {"no entity at all", "nothing here\n", 0},
      {"empty file", "", 0},
  };
  scratch_install s;
  for (const auto& r : rows) {
    outcome o = run_on(s, r.vda);
    EXPECT_EQ(o.r.exit_code, r.code) << r.what << "\n" << o.r.err;
  }
}

TEST(Step2Run, MissingInputsAndScratchFiles) {
  scratch_install s;
  // No vda.nom: stop, exit code 0, nothing written.
  run_result r = s.run("kvtvda01");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos);
  EXPECT_FALSE(file_exists(s.tmp() + "/data.vda"));
  // vda.nom without records: exit code 1.
  write_file(s.tmp() + "/vda.nom", "");
  EXPECT_EQ(s.run("kvtvda01").exit_code, 1);
  // A VDA-FS file that does not open: exit code 1, the work files emptied.
  write_file(s.tmp() + "/surf.vda", "OLD\r\n");
  outcome o = run_on_file(s, s.work() + "/missing.vda");
  EXPECT_EQ(o.r.exit_code, 1);
  EXPECT_EQ(o.surf, "");
  EXPECT_TRUE(file_exists(s.tmp() + "/data.vda"));
  // Values stay private: a file named tmpname in the current directory is
  // neither used nor removed.
  write_file(s.work() + "/tmpname", "someone else's");
  outcome t = run_on(s, "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.\n");
  EXPECT_EQ(t.r.exit_code, 0);
  EXPECT_EQ(read_file(s.work() + "/tmpname"), "someone else's");
  // A journal that cannot be opened is left out; the console still shows
  // the counts.
  s.set_env("KVTZONE", s.path("no/such/zone"));
  outcome j = run_on(s, "nothing\n");
  EXPECT_EQ(j.r.exit_code, 0) << j.r.err;
  EXPECT_EQ(j.r.out, console_counts(0, 0, 0));
}

TEST(Step2Run, CrLfRecordsNulBytesAndLongLines) {
  scratch_install s;
  std::string vda = "S = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\r\n1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.\r\n";
  vda += std::string("junk\0= SURF\0", 12) + "\n";
  vda += "L = CONS / S, CV, 0., 1., 1, 0., 1., 1, 5., 6." + std::string(200, ' ') + "IGNORED, 7.\n";
  outcome o = run_on(s, vda);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  EXPECT_EQ(o.surf, surf_record("S", 1, 1, 1));
  EXPECT_EQ(o.cons, cons_record("L", 22, "S"));
}

TEST(Step2Run, SampleFiles) {
  struct row {
    const char* file;
    int surfs, conses, faces;
  };
  const row rows[] = {{"SURF_FLAE0001.vda", 1, 0, 0},
                      {"CURVE_SP1.vda", 0, 0, 0},
                      {"FC267.vda", 1, 6, 1},
                      {"FC268.vda", 1, 4, 1}};
  for (const auto& r : rows) {
    const std::string path = sample_path(r.file);
    if (path.empty()) GTEST_SKIP() << "no sample files";
    scratch_install s;
    outcome o = run_on_file(s, path);
    ASSERT_EQ(o.r.exit_code, 0) << r.file << "\n" << o.r.err;
    EXPECT_EQ(o.journal, journal_block(r.surfs, r.conses, r.faces)) << r.file;
    auto lines = [](const std::string& t) {
      std::size_t n = 0;
      for (char c : t) n += c == '\n';
      return n;
    };
    EXPECT_EQ(lines(o.surf), static_cast<std::size_t>(r.surfs)) << r.file;
    EXPECT_EQ(lines(o.cons), static_cast<std::size_t>(r.conses)) << r.file;
  }
}

TEST(Step2Run, SampleSurfaceContents) {
  const std::string path = sample_path("SURF_FLAE0001.vda");
  if (path.empty()) GTEST_SKIP() << "no sample files";
  scratch_install s;
  outcome o = run_on_file(s, path);
  ASSERT_EQ(o.r.exit_code, 0) << o.r.err;
  // 1 x 2 patches: count, 2 + 3 parameters, patch 3 x 4 and patch 3 x 3.
  EXPECT_EQ(o.data.size(), 8u * (1 + 5 + 4 + 36 + 4 + 27));
  EXPECT_EQ(o.surf, surf_record("FLAE0001", 1, 1, 2));
  const std::string face267 = sample_path("FC267.vda");
  outcome f = run_on_file(s, face267);
  EXPECT_EQ(f.face, face_name("SR109") + face_count(2) + face_count(4) + face_name("CN260") + face_name("CN261") +
                        face_name("CN262") + face_name("CN263") + face_count(2) + face_name("CN264") +
                        face_name("CN266"));
}

}  // namespace

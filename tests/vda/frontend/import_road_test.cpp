// Whole imports: step 1 answered on standard input, then step 2, the face
// association and step 3 for surfaces; the curve conversion of step 1 for
// curves. Outputs compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch.h"
#include "tests/vda/frontend/frontend_support.h"

namespace {

// Texts of the step-2 text file, at their trimmed length.
std::string texte(int n) { return shipped_text("texte.en", n); }

// Right-justifies n in the 11-column integer field of the expected records: int11(141) is eight
// blanks and "141". The text must not exceed 11 characters, which holds for every 32-bit int,
// since -2147483648 fills the field exactly.
std::string int11(int n) {
  std::string s = std::to_string(n);
  return std::string(11 - s.size(), ' ') + s;
}

// Step 1 itself is not looked for: tests that convert curves need nothing more and do not ask
// here, while the surface tests skip when one of these three programs is absent.
bool have_steps() {
  for (const char* p : {"kvtvda01", "kvtvdas", "kvtvda31"})
    if (!file_exists(program_path(p))) return false;
  return true;
}

// Runs the whole surface import of input (a name in the work directory)
// into output; every step must end with exit code 0.
void import_surfaces(const scratch_install& inst, const std::string& input, const std::string& output) {
  // The three answers are the input name, 1 for surfaces and the output name. A failed ASSERT
  // leaves only this helper, so the calling test still goes on to its own checks.
  run_result r = inst.run("kvtvdamn", input + "\n1\n" + output + "\n");
  ASSERT_EQ(r.exit_code, 0) << input << "\n" << r.out << r.err;
  // These programs get no input of their own: each works on what the runs before it left in the
  // same installation, so neither the order nor inst may change between runs.
  for (const char* p : {"kvtvda01", "kvtvdas", "kvtvda31"}) {
    r = inst.run(p);
    ASSERT_EQ(r.exit_code, 0) << p << " on " << input << "\n" << r.out << r.err;
  }
}

// The header announces one record, so the line after it is skipped although it reads like a CURVE.
// S1 carries the face F1, trimmed by C1, while S2 has no face; together they cover both kinds of
// block in the output. All coefficients of x come first, then those of y, then those of z.
const std::string TINY =
    "TINY     = HEADER / 1\n"
    "any header text = CURVE / 1\n"
    "S1       = SURF / 1, 1, 0., 1., 0., 1.,\n"
    " 2, 2,\n"
    " 0., 1., 0., 0.,\n"
    " 0., 0., 1., 0.,\n"
    " 0., 0., 0., 0.5\n"
    "C1       = CONS / S1, K1, 0., 1., 1, 0., 1.,\n"
    " 2,\n"
    " 0., 1.,\n"
    " 0., 0.5\n"
    "F1       = FACE / S1, 1, 1, C1, 0., 1.\n"
    "S2       = SURF / 1, 1, 0., 1., 0., 1.,\n"
    " 2, 2,\n"
    " 1., 1., 0., 0.,\n"
    " 0., 0., 2., 0.,\n"
    " -1., 0., 0., 0.\n"
    "TINY     = END\n";

// The mantissa lies below one, so 1 is written as .1 with exponent +01. The leading blanks belong
// to the field: three fields are joined without a separator to make a record, and a minus sign
// takes the place of one blank.
const std::string ZERO_E = "   .000000000000000000E+00";
const std::string ONE_E = "   .100000000000000000E+01";

// Serves both surfaces of TINY in both directions, because each has a single patch running from 0
// to 1 and therefore two global parameters. A surface with more patches or other limits would need
// its own records.
std::string parameters(const char* direction) {
  return crlf_records({" " + int11(2) + "   (nombres de parametre globaux en " + direction + ")",
                       "   0.000000000000000E+000", "        1.000000000000000"});
}

TEST(ImportRoad, SurfaceImportThroughEveryStep) {
  if (!have_steps()) GTEST_SKIP() << "steps 2 and 3 are not built";
  scratch_install inst;
  write_file(inst.work() + "/tiny.vda", TINY);
  import_surfaces(inst, "tiny.vda", "tiny.kvt");

  // Points are regrouped as x, y, z, and the two coefficient indexes change places. S1 lists the
  // points (0,0,0), (1,0,0), (0,1,0), (0,0,.5); the file has the third before the second. S2 is
  // reordered the same way: (1,0,-1), (0,2,0), (1,0,0), (0,0,0). The trimming curve C1 stands
  // between them as two points (0,0,0) and (1,.5,0), its third coordinate filled with zero.
  const std::string expected =
      crlf_records({"    1     1   8      .000 * (TRIM FACE VDA  $    1)"}) + parameters("u") + parameters("v") +
      crlf_records({"    2     2   4      .000 *", ZERO_E + ZERO_E + ZERO_E, ZERO_E + ONE_E + ZERO_E,
                    ONE_E + ZERO_E + ZERO_E, ZERO_E + ZERO_E + "   .500000000000000000E+00",
                    "    2     1   4      .000", ZERO_E + ZERO_E + ZERO_E,
                    ONE_E + "   .500000000000000000E+00" + ZERO_E,
                    "    1     1   8      .000 * (FACE VDA  $    2)"}) +
      parameters("u") + parameters("v") +
      crlf_records({"    2     2   4      .000 *", ONE_E + ZERO_E + "  -.100000000000000000E+01",
                    ZERO_E + "   .200000000000000000E+01" + ZERO_E, ONE_E + ZERO_E + ZERO_E,
                    ZERO_E + ZERO_E + ZERO_E});
  EXPECT_EQ(read_file(inst.work() + "/tiny.kvt"), expected);

  const std::string stars = " *************************";
  // TINY holds two SURF, one CONS and one FACE, which gives 2, 1 and 1. The journal carries this
  // block twice, once inside the step 2 banner and once after it, so one string serves both
  // places.
  const std::string counts = crlf_records({" " + texte(141) + int11(2), " " + texte(129) + int11(1),
                                           " " + texte(130) + int11(1)});
  // S1 is listed as a FACE with its one trimming curve and S2 as a plain SURF, yet the closing
  // total of 2 surfaces includes S1. The whole journal is compared, so a changed banner or blank
  // line in any step shows up here.
  EXPECT_EQ(read_file(inst.zone() + "/vda.jou"),
            crlf_records({" **** VDA INTERFACE ******", " DATA IN  <-  tiny.vda", " DATA OUT ->  tiny.kvt", stars,
                          stars, " ****** step 2 ***********", stars}) +
                counts + crlf_records({stars, " ****  end step 2 ********", stars}) + counts +
                crlf_records({stars, " ****** step 3 ***********", stars,
                              "  FACE S1       nbcons " + int11(1) + " nu= " + int11(1) + " nv=" + int11(1),
                              "  SURF S2       nu= " + int11(1) + " nv=" + int11(1), stars, "   ",
                              "  FACE =" + int11(1), "  SURF =" + int11(2), "  ",
                              " --- output file kvt  ---> tiny.kvt", " --- output file info ---> vda.jou ", "   ",
                              stars, " ****  end step 3 ********", stars}));
}

// Curves: a header block (whose records are skipped even when they look
// like entities), comments in column 1, an entity named HEADER1, a CONS
// that names a curve CURVE001, and "$$" inside a name.
const std::string CURVES =
    "DEMO     = HEADER / 2\n"
    "C9       = CURVE / 1, 0., 1., 2, 9., 9., 9., 9., 9., 9.\n"
    "anything\n"
    "$$ C8 = CURVE / 1, 0., 1., 2, 8., 8., 8., 8., 8., 8.\n"
    "HEADER1  = CURVE / 1, 0., 1.,\n"
    " 2,\n"
    " 1., 2.5,\n"
    " -1.5, 0.,\n"
    " 3.25D0, 1.E-3\n"
    "CN1      = CONS / S1, CURVE001, 0., 1., 1, 0., 1., 2, 0., 1., 0., 1.\n"
    "C$$2     = CURVE / 2, 0., 1., 2.,\n"
    " 3, 1., 0., 0., 0., 1., 0., 0., 0., 1.,\n"
    " 2, -1., 1., 1.E10, -2., 0.5, 0.\n"
    "DEMO     = END\n";

TEST(ImportRoad, CurveImportWritesSegmentBlocks) {
  scratch_install inst;
  write_file(inst.work() + "/curves.vda", CURVES);
  // The answer 2 makes step 1 convert the curves itself, so this test runs without the other
  // programs.
  run_result r = inst.run("kvtvdamn", "curves.vda\n2\ncurves.txt\n");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each value takes 25 columns and three make a record. HEADER1 lists x = 1, 2.5, then y = -1.5,
  // 0, then z = 3.25, .001; its block therefore reads (1, -1.5, 3.25) and (2.5, 0, .001).
  const std::string one = "        .100000000000D+01";
  const std::string zero = "        .000000000000D+00";
  EXPECT_EQ(read_file(inst.work() + "/curves.txt"),
            crlf_records({"   2   1   4      .000 *", one + "       -.150000000000D+01        .325000000000D+01",
                          "        .250000000000D+01" + zero + "        .100000000000D-02",
                          "   3   1   4      .000 *", one + zero + zero, zero + one + zero, zero + zero + one,
                          "   2   1   4      .000 *",
                          "       -.100000000000D+01        .100000000000D+11        .500000000000D+00",
                          one + "       -.200000000000D+01" + zero}));
  // The count is rewritten in place: each count record is followed by the
  // cursor going two lines up.
  const std::string count = textg(165).substr(1);
  // The count shows 1 and 2 as the two curves are converted, each followed by the move upwards,
  // and the final 2 is printed without one so that it stays on the screen. The console drops the
  // first character of text 165, which the journal keeps.
  EXPECT_EQ(r.out, console_start() + prompt(160) + prompt(161) + textg(166) + "\n \n" + count + "     1\n\x1b[2A\n" +
                       count + "     2\n\x1b[2A\n" + count + "     2\n");
  // The count is of CURVE entities, not of segments: three blocks were written, one for HEADER1
  // and two for C$$2, but the journal says 2.
  EXPECT_EQ(read_file(inst.zone() + "/vda.jou"),
            crlf_records({" **** VDA INTERFACE ******", " DATA IN  <-  curves.vda", " DATA OUT ->  curves.txt",
                          " *************************", textg(165) + "     2"}));
  // The values of the last entity stay in the scratch file.
  EXPECT_EQ(read_file(inst.tmp() + "/kvttmp.vda"),
            crlf_records({" 2", " 0.", " 1.", " 2.", " 3", " 1.", " 0.", " 0.", " 0.", " 1.", " 0.", " 0.", " 0.", " 1.",
                          " 2", " -1.", " 1.", " 1.E10", " -2.", " 0.5", " 0." + std::string(40, ' ')}));
}

// NSEG and its NSEG + 1 parameters are one list-directed statement: a value
// of the list holding two numbers or a repeat gives them to the items in
// order, and what the statement does not take of its last record is
// dropped before the segments.
TEST(ImportRoad, CurveCountAndParametersAreOneStatement) {
  // The six values 1 to 6 are x = 1, 2, y = 3, 4 and z = 5, 6, so the records read 1 3 5 and 2 4
  // 6. A list read one item too far or too short would shift these numbers.
  const std::string segment = "   2   1   4      .000 *\r\n"
                              "        .100000000000D+01        .300000000000D+01        .500000000000D+01\r\n"
                              "        .200000000000D+01        .400000000000D+01        .600000000000D+01\r\n";
  // With one segment the statement wants three items: the count and two parameters. In the first
  // list "1 0." supplies two of them. In the second, 3*0.5 offers three values where two are
  // wanted, and in the third the 7. is left over; both surpluses are dropped, so the next value
  // read is the order 2.
  for (const char* list : {"1 0., 1., 2,", "1, 3*0.5, 2,", "1, 0. 1. 7., 2,"}) {
    scratch_install inst;
    write_file(inst.work() + "/c.vda", std::string("C1 = CURVE / ") + list + " 1., 2., 3., 4., 5., 6.\n");
    run_result r = inst.run("kvtvdamn", "c.vda\n2\nc.txt\n");
    ASSERT_EQ(r.exit_code, 0) << list << ": " << r.err;
    EXPECT_EQ(read_file(inst.work() + "/c.txt"), segment) << list;
  }
}

TEST(ImportRoad, CurveFilesWithoutCurvesOrEndingInAHeader) {
  // A file with no CURVE, a header that promises five records but has one before the end of the
  // file, and an empty file. None of them is an error: the run ends with 0 and reports a count of
  // 0.
  for (const char* input : {"S1 = SURF / 1, 1, 0., 1., 0., 1.\n", "H = HEADER / 5\nonly one\n", ""}) {
    scratch_install inst;
    write_file(inst.work() + "/in.vda", input);
    run_result r = inst.run("kvtvdamn", "in.vda\n2\nout.txt\n");
    ASSERT_EQ(r.exit_code, 0) << input << r.err;
    EXPECT_EQ(read_file(inst.work() + "/out.txt"), "") << input;
    // No curve was converted, so no intermediate count and no cursor movement appear, only the
    // final one.
    EXPECT_EQ(r.out, console_start() + prompt(160) + prompt(161) + textg(166) + "\n \n" + textg(165).substr(1) +
                         "     0\n")
        << input;
    EXPECT_NE(read_file(inst.zone() + "/vda.jou").find(textg(165) + "     0\r\n"), std::string::npos) << input;
  }
}

// Segments of an order above 441 are converted whole.
TEST(ImportRoad, CurveOfAHighOrder) {
  // Order 500 needs 1500 values: 1499 ones and a closing 2, one per line. Since z comes last in
  // the list, the 2 must land in the last field of the last record, which shows that no value was
  // lost or moved on the way.
  std::string vda = "BIG      = CURVE / 1, 0., 1.,\n 500,\n";
  for (int k = 0; k < 1499; ++k) vda += " 1.,\n";
  vda += " 2.\n";
  scratch_install inst;
  write_file(inst.work() + "/big.vda", vda);
  run_result r = inst.run("kvtvdamn", "big.vda\n2\nbig.txt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string out = read_file(inst.work() + "/big.txt");
  // One heading record and 500 coefficient records.
  EXPECT_EQ(record_count(out), 501);
  EXPECT_EQ(out.substr(0, 26), " 500   1   4      .000 *\r\n");
  // Three fields of 25 columns and the line end make 77 characters.
  EXPECT_EQ(out.substr(out.size() - 77), "        .100000000000D+01        .100000000000D+01        .200000000000D+01\r\n");
}

// Malformed lists end the program through the record I/O facility: the
// segments written before stay, the journal gets no count.
TEST(ImportRoad, MalformedCurveListsEndWithCodeOne) {
  // Each entry breaks the list at a different place, and each is appended to a correct curve, so
  // that the program is already past one good entity when it fails.
  const char* bad[] = {
      "C1 = CURVE / 1, 0., 1., 2, 1., x, 1., 1., 1., 1.\n",  // not a number
      "C1 = CURVE / 1, 0., 1.,\n",                            // end of input in the list
      "C1 = CURVE / 1, 0., 1., 2, 1., 1.\n",                  // fewer values than the counts
      "C1 = CURVE 1, 0., 1., 2, 1., 1., 1., 1., 1., 1.\n",    // no "/"
      "C1 = CURVE / 1, 0., 1., 400000, 1., 1., 1.\n",         // an order beyond what a segment holds
  };
  for (const char* input : bad) {
    scratch_install inst;
    write_file(inst.work() + "/in.vda", std::string("C0 = CURVE / 1, 0., 1., 2, 1., 1., 1., 1., 1., 1.\n") + input);
    run_result r = inst.run("kvtvdamn", "in.vda\n2\nout.txt\n");
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_NE(r.err, "") << input;
    // The three records are the heading and two coefficients of C0; nothing of the malformed curve
    // may reach the file.
    EXPECT_EQ(record_count(read_file(inst.work() + "/out.txt")), 3) << input;
    EXPECT_EQ(read_file(inst.zone() + "/vda.jou").find(textg(165)), std::string::npos) << input;
  }
}

TEST(ImportRoad, DemonstrationPartOfTheDefaultInstallation) {
  if (!have_steps()) GTEST_SKIP() << "steps 2 and 3 are not built";
  scratch_install inst;
  write_file(inst.work() + "/demo.vda", read_file(source_path("default/samples/demo.vda")));
  import_surfaces(inst, "demo.vda", "demo.kvt");
  const std::string jou = read_file(inst.zone() + "/vda.jou");
  EXPECT_NE(jou.find("  FACE =" + int11(1) + "\r\n  SURF =" + int11(2) + "\r\n"), std::string::npos) << jou;
  EXPECT_NE(read_file(inst.work() + "/demo.kvt").find("(TRIM FACE VDA  $    1)"), std::string::npos);

  // A second installation keeps the journal and work files of the surface import out of the curve
  // checks.
  scratch_install curves;
  write_file(curves.work() + "/demo.vda", read_file(source_path("default/samples/demo.vda")));
  run_result r = curves.run("kvtvdamn", "demo.vda\n2\ndemo.txt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(curves.zone() + "/vda.jou").find(textg(165) + "     5\r\n"), std::string::npos);
  EXPECT_EQ(record_count(read_file(curves.work() + "/demo.txt")), 4 * 3 + 2 + 3 + 2);
}

TEST(ImportRoad, SampleFiles) {
  if (sample_path("CURVE_SP1.vda").empty()) GTEST_SKIP() << "no sample files";
  // Only the surface imports depend on the other programs; the curve conversion below is checked
  // even when they are not built.
  if (have_steps()) {
    for (const char* name : {"SURF_FLAE0001.vda", "CURVE_SP1.vda", "FC267.vda", "FC268.vda"}) {
      // These imports are checked for exit codes and for the presence of the output, not for its
      // contents.
      scratch_install inst;
      import_surfaces(inst, sample_path(name), "out.kvt");
      EXPECT_TRUE(file_exists(inst.work() + "/out.kvt")) << name;
    }
  }
  scratch_install inst;
  run_result r = inst.run("kvtvdamn", sample_path("CURVE_SP1.vda") + "\n2\nsp1.txt\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // One CURVE of four segments of orders 5, 3, 2 and 4: per coefficient
  // its x, y and z, though the file lists all x, then all y, then all z.
  EXPECT_EQ(read_file(inst.work() + "/sp1.txt"),
            crlf_records({"   5   1   4      .000 *",
                          "        .000000000000D+00        .000000000000D+00        .300000000000D+02",
                          "        .638891754000D+02        .644750980000D+01        .000000000000D+00",
                          "       -.514652710000D+02        .569390259000D+02       -.600000000000D+02",
                          "        .770936432000D+02       -.235717163000D+02        .400000000000D+02",
                          "       -.485175476000D+02        .318518070000D+01       -.100000000000D+02",
                          "   3   1   4      .000 *",
                          "        .410000000000D+02        .430000000000D+02        .000000000000D+00",
                          "       -.915313700000D+00        .311755676000D+02       -.200000000000D+02",
                          "        .419153137000D+02        .182443240000D+01        .150000000000D+02",
                          "   2   1   4      .000 *",
                          "        .820000000000D+02        .760000000000D+02       -.500000000000D+01",
                          "        .290000000000D+02       -.210000000000D+02       -.500000000000D+01",
                          "   4   1   4      .000 *",
                          "        .111000000000D+03        .550000000000D+02       -.100000000000D+02",
                          "        .265623550000D+02       -.192350578000D+02        .300000000000D+02",
                          "       -.108701935000D+02       -.773120193000D+02       -.300000000000D+02",
                          "       -.106921616000D+02        .495470734000D+02        .100000000000D+02"}));
  // The four segments belong to one entity, so the count is 1.
  EXPECT_NE(read_file(inst.zone() + "/vda.jou").find(textg(165) + "     1\r\n"), std::string::npos);
}

}  // namespace

// kvtvdas on work files written by the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/work_records.h"

using namespace vda_fixture;

namespace {

// Checks how kvtvdas joins CONS records to surfaces by name and writes the groups to face.vda. A
// test collects records in cons and surf, and run() writes both files before it starts the
// program, so records added later count only in the next run. The result is read back and compared
// byte for byte with text from face_group. An old face.vda is put in place by the test itself.
struct faces_run {
  scratch_install s;
  std::string cons, surf;

  void add_cons(const std::string& name, const std::string& surface) { cons += cons_record(name, 7, surface); }
  void add_surf(const std::string& name) { surf += surf_record(name, 1, 1, 1); }
  run_result run() {
    write_file(s.tmp() + "/cons.vda", cons);
    write_file(s.tmp() + "/surf.vda", surf);
    return s.run("kvtvdas");
  }
  std::string face() const { return read_file(s.tmp() + "/face.vda"); }
};

TEST(Faces, OneFacePerSurfaceInSurfaceOrder) {
  faces_run t;
  t.add_cons("C1", "S1");
  t.add_cons("C2", "S2");
  t.add_cons("C3", "S1");
  t.add_cons("C4", "S7");  // no such surface: dropped
  for (const char* s : {"S2", "S1", "S3"}) t.add_surf(s);
  write_file(t.s.tmp() + "/face.vda", face_group("OLD", {{"X"}}));

  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Groups follow surf.vda and the names inside a group follow cons.vda. S3 has no CONS and so
  // gets no group, and nothing of the OLD group may remain.
  const std::string expected = face_group("S2", {{"C2"}}) + face_group("S1", {{"C1", "C3"}});
  EXPECT_EQ(t.face(), expected);
  // A name record of 10 bytes and two counts of 14 make 38, so this checks the fixture's own
  // layout against literal text.
  EXPECT_EQ(expected.substr(0, 38), "S2      \r\n           1\r\n           1\r\n");

  // Running it again gives the same file.
  r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.face(), expected);
}

TEST(Faces, NamesCompareOnAllEightCharactersAndDuplicateSurfaces) {
  faces_run t;
  t.add_cons("C1", "SURF0001");
  // Differs from SURF0001 only in the eighth character, which is a blank after padding.
  t.add_cons("C2", "SURF000");
  t.add_cons("C3", "SURF0001");
  for (const char* s : {"SURF0001", "SURF000", "SURF0001"}) t.add_surf(s);
  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(t.face(), face_group("SURF0001", {{"C1", "C3"}}) + face_group("SURF000", {{"C2"}}) +
                          face_group("SURF0001", {{"C1", "C3"}}));
}

TEST(Faces, EmptyConsFileEmptiesFaceFile) {
  faces_run t;
  t.add_surf("S1");
  write_file(t.s.tmp() + "/face.vda", face_group("S1", {{"C1"}}));
  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(file_exists(t.s.tmp() + "/face.vda"));
  EXPECT_EQ(t.face(), "");
}

// Beyond the tables of the original layout: 20000 surfaces, 50000 CONS,
// 100 CONS on a surface. Nothing is cut.
TEST(Faces, LargeTablesGrow) {
  faces_run t;
  std::vector<std::string> many;
  for (int k = 0; k < 150; ++k) {
    many.push_back("M" + std::to_string(k));
    t.add_cons(many.back(), "BIG");
  }
  for (int k = 0; k < 50100; ++k) t.add_cons("K" + std::to_string(k), "T" + std::to_string(k % 20050));
  t.add_surf("BIG");
  for (int k = 0; k < 20050; ++k) t.add_surf("T" + std::to_string(k));
  run_result r = t.run();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected = face_group("BIG", {many});
  for (int k = 0; k < 20050; ++k) {
    std::vector<std::string> loop;
    // CONS c went to surface c % 20050, so T0 holds K0, K20050 and K40100. T0 to T9999 get three
    // names, the rest two.
    for (int c = k; c < 50100; c += 20050) loop.push_back("K" + std::to_string(c));
    expected += face_group("T" + std::to_string(k), {loop});
  }
  EXPECT_EQ(t.face(), expected);
}

TEST(Faces, Failures) {
  {
    SCOPED_TRACE("record number not an integer");
    faces_run t;
    t.add_cons("C1", "S1");
    // The bad number still fills its ten columns, so the surface name stays in place.
    t.cons += "C2      1.5E+00   S1      \r\n";
    t.add_surf("S1");
    write_file(t.s.tmp() + "/face.vda", face_group("S1", {{"C1"}}));
    run_result r = t.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(t.face(), "");
  }
  for (const char* missing : {"cons.vda", "surf.vda"}) {
    SCOPED_TRACE(missing);
    faces_run t;
    t.add_cons("C1", "S1");
    t.add_surf("S1");
    // Written by hand because run() would write the removed file again.
    write_file(t.s.tmp() + "/cons.vda", t.cons);
    write_file(t.s.tmp() + "/surf.vda", t.surf);
    std::filesystem::remove(t.s.tmp() + "/" + missing);
    const std::string old = face_group("S1", {{"C1"}});
    write_file(t.s.tmp() + "/face.vda", old);
    run_result r = t.s.run("kvtvdas");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.find(missing) != std::string::npos) << r.err;
    EXPECT_EQ(t.face(), old);  // left as step 2 wrote it
  }
}

}  // namespace

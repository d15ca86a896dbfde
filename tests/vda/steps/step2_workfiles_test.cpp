// The work-file helpers shared by the steps: records written byte for byte
// and read back.
#include <gtest/gtest.h>

#include <string>

#include "base/import/recio.h"
#include "tests/support/scratch.h"
#include "tests/vda/steps/step2_support.h"
#include "vda/steps/workfiles.h"

using namespace step2_test;

namespace {

// The files of these tests all go through this one unit number, so a test closes it before the
// next open.
constexpr int UNIT = 21;

class Workfiles : public ::testing::Test {
 protected:
  scratch_install s;
  std::string file(const char* name) { return s.tmp() + "/" + name; }
  // The default status serves both a file that is not there yet and the reopening of one just
  // written. A failed ASSERT_EQ returns from this helper, not from the calling test.
  void open(const std::string& path, io_open_status st = OPEN_UNKNOWN) {
    io_open_spec spec;
    spec.status = st;
    ASSERT_EQ(io_open(UNIT, path, spec, IO_STATUS), IO_OK);
  }
};

TEST_F(Workfiles, IndexFilesRoundTrip) {
  open(file("surf.vda"));
  surf_vda_write(UNIT, "SURF0001", 123, 2, 30000);
  io_close(UNIT);
  // The numbers stand right-justified with no separator: in the closing 230000, nps 2 takes the
  // last of its five columns and npt 30000 follows at once, filling its own five.
  EXPECT_EQ(read_file(file("surf.vda")), rec("SURF0001       123 0    230000"));
  open(file("surf.vda"));
  char name[8];
  int first = 0, nps = 0, npt = 0;
  ASSERT_EQ(surf_vda_read(UNIT, padded_field(name), first, nps, npt), IO_OK);
  EXPECT_EQ(std::string(name, 8), "SURF0001");
  EXPECT_EQ(first, 123);
  EXPECT_EQ(nps, 2);
  EXPECT_EQ(npt, 30000);
  // The file holds a single record, so this second read meets the end, which comes back as IO_END.
  EXPECT_EQ(surf_vda_read_name(UNIT, padded_field(name), IO_EOF), IO_END);
  io_close(UNIT);

  open(file("cons.vda"));
  cons_vda_write(UNIT, "CN1     ", 45, "SR1     ");
  io_close(UNIT);
  EXPECT_EQ(read_file(file("cons.vda")), rec("CN1             45SR1     "));
  open(file("cons.vda"));
  char surface[8];
  ASSERT_EQ(cons_vda_read_surface(UNIT, padded_field(name), padded_field(surface)), IO_OK);
  EXPECT_EQ(std::string(name, 8) + std::string(surface, 8), "CN1     SR1     ");
  // Goes back to the one record, so that the second reader, which takes the number 45 instead of
  // the surface name, gets the same line.
  io_rewind(UNIT);
  ASSERT_EQ(cons_vda_read(UNIT, padded_field(name), first), IO_OK);
  EXPECT_EQ(first, 45);
  io_close(UNIT);

  open(file("face.vda"));
  face_vda_write_name(UNIT, "SR1     ");
  face_vda_write_count(UNIT, 1);
  face_vda_write_count(UNIT, 2);
  face_vda_write_name(UNIT, "CN1     ");
  face_vda_write_name(UNIT, "CN2     ");
  io_close(UNIT);
  EXPECT_EQ(read_file(file("face.vda")),
            face_name("SR1") + face_count(1) + face_count(2) + face_name("CN1") + face_name("CN2"));
  open(file("face.vda"));
  int m = 0, n = 0;
  ASSERT_EQ(face_vda_read_name(UNIT, padded_field(name)), IO_OK);
  ASSERT_EQ(face_vda_read_count(UNIT, m), IO_OK);
  ASSERT_EQ(face_vda_read_count(UNIT, n), IO_OK);
  // One comparison checks both values and their order: 1 and 2 give 12, while swapped counts would
  // give 21.
  EXPECT_EQ(m * 10 + n, 12);
  io_close(UNIT);
}

TEST_F(Workfiles, DataRecordsAndVdaNom) {
  io_open_spec direct;
  direct.status = OPEN_NEW;
  direct.access = ACCESS_DIRECT;
  direct.record_length = DATA_VDA_RECORD;
  ASSERT_EQ(io_open(UNIT, file("data.vda"), direct, IO_STATUS), IO_OK);
  int counter = 0;
  data_vda_put_int(UNIT, counter, 4);
  data_vda_put_real(UNIT, counter, 1.0);
  data_vda_put_int(UNIT, counter, -2);
  // Each put moves the counter on by one, and the reads below show that records are numbered from
  // 1: after three puts, record 3 holds -2.
  EXPECT_EQ(counter, 3);
  int i = 0;
  double d = 0;
  ASSERT_EQ(data_vda_get_int(UNIT, 3, i), IO_OK);
  ASSERT_EQ(data_vda_get_real(UNIT, 2, d), IO_OK);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(d, 1.0);
  // Three records were written, so record 4 lies past the end, and the failure comes back as a
  // status to compare.
  EXPECT_NE(data_vda_get_int(UNIT, 4, i, IO_STATUS), IO_OK);
  io_close(UNIT);
  EXPECT_EQ(read_file(file("data.vda")), data_file().i(4).r(1.0).i(-2).bytes);

  open(file("vda.nom"));
  vda_nom_write(UNIT, "/in/put.vda   ", std::string(130, 'x'));
  io_close(UNIT);
  // The input name loses its three trailing blanks, and the output name is cut from 130 to 120
  // characters.
  EXPECT_EQ(read_file(file("vda.nom")), rec("/in/put.vda") + rec(std::string(120, 'x')));
}

TEST_F(Workfiles, JournalRecords) {
  open(file("vda.jou"));
  journal_step1(UNIT, "/in.vda  ", "out.kvt ");
  journal_curves(UNIT, "Curves:", 12);
  journal_degenerate(UNIT, 1, 3);
  journal_face(UNIT, "SR1     ", 4, 1, 2);
  journal_surf(UNIT, "SR2     ", 3, 5);
  journal_step3_end(UNIT, 1, 2, "out.kvt");
  journal_table_overflow_head(UNIT);
  journal_table_overflow(UNIT, "cnom", 1500, 1501);
  io_close(UNIT);
  const std::string stars = rec(" *************************");
  // The expected records stand in call order. The FACE record takes its last two arguments as nu
  // and nv, and the overflow record prints the limit 1500 before the count 1501.
  EXPECT_EQ(read_file(file("vda.jou")),
            rec(" **** VDA INTERFACE ******") + rec(" DATA IN  <-  /in.vda") + rec(" DATA OUT ->  out.kvt") + stars +
                rec("Curves:    12") + rec(" Entity not treated ") +
                rec(" Degenerate surface   npolu,npolv " + i11(1) + " " + i11(3)) +
                rec("  FACE SR1      nbcons " + i11(4) + " nu= " + i11(1) + " nv=" + i11(2)) +
                rec("  SURF SR2      nu= " + i11(3) + " nv=" + i11(5)) + stars + rec("   ") +
                rec("  FACE =" + i11(1)) + rec("  SURF =" + i11(2)) + rec("  ") +
                rec(" --- output file kvt  ---> out.kvt") + rec(" --- output file info ---> vda.jou ") + rec("   ") +
                stars + rec(" ****  end step 3 ********") + stars + rec("  erreur tab") +
                rec("  Table : cnom maxi :" + i11(1500) + " , " + i11(1501)));
}

}  // namespace

// A write that fails in any step of the import (a full file system, a file
// size limit) ends that step with exit code 1 and a report on standard
// error; no step ends with 0 after leaving a file empty or cut short.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "base/import/recio.h"
#include "tests/support/write_fault.h"
#include "tests/support/scratch.h"
#include "vda/frontend/step1.h"
#include "vda/steps/faces.h"
#include "vda/steps/step2.h"
#include "vda/steps/step3.h"

namespace {

// Surfaces of one 4 x 4 patch each, with a trimming curve and a face: the
// work files and the surface file outgrow 64 KB.
std::string surfaces(int count) {
  std::string t;
  for (int s = 0; s < count; ++s) {
    const std::string n = std::to_string(s);
    t += "S" + n + " = SURF / 1, 1, 0., 1., 0., 1.,\n 4, 4,\n";
    for (int k = 0; k < 48; ++k) t += " " + std::to_string(s) + "." + std::to_string(k) + (k < 47 ? ",\n" : "\n");
    t += "C" + n + " = CONS / S" + n + ", K" + n + ", 0., 1., 1, 0., 1.,\n 2, 0., 1., 0., 0.5\n";
    t += "F" + n + " = FACE / S" + n + ", 1, 1, C" + n + ", 0., 1.\n";
  }
  return t;
}

struct step_row {
  const char* program;
  int (*main)();
  const char* input;     // standard input
  const char* file;      // a file the report names
};

const step_row STEPS[] = {
    {"kvtvdamn", vda_step1_main, "part.vda\n1\nout.kvt\n", "vda.nom"},
    {"kvtvda01", vda_step2_main, "", "data.vda"},
    {"kvtvdas", vda_faces_main, "", "face.vda"},
    {"kvtvda31", vda_step3_main, "", "out.kvt"},
};

// A scratch installation holding the input and what the steps before
// `program` leave.
void prepare(scratch_install& s, const std::string& program) {
  write_file(s.work() + "/part.vda", surfaces(150));
  for (const step_row& step : STEPS) {
    if (program == step.program) return;
    run_result r = s.run(step.program, step.input);
    ASSERT_EQ(r.exit_code, 0) << step.program << ": " << r.err;
  }
}

TEST(ImportWriteFailures, EveryStepReportsAFullFileSystem) {
  for (const step_row& step : STEPS) {
    scratch_install s;
    prepare(s, step.program);
    run_result r = run_in_child(
        [&] {
          s.enter();
          io_init();
          plat_write_fault_after(0, ENOSPC);
          std::exit(step.main());
        },
        step.input);
    EXPECT_EQ(r.exit_code, 1) << step.program << ": " << r.err;
    EXPECT_NE(r.err.find("I/O error in"), std::string::npos) << step.program << ": " << r.err;
    EXPECT_NE(r.err.find(step.file), std::string::npos) << step.program << ": " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << step.program << ": " << r.err;
  }
}

// The programs themselves under a file size limit (SIGXFSZ ignored, so that
// the write fails with EFBIG).
TEST(ImportWriteFailures, EveryProgramReportsAFileSizeLimit) {
  for (const step_row& step : STEPS) {
    scratch_install s;
    prepare(s, step.program);
    run_result r = s.run("/bin/bash", step.input,
                         {"-c", "ulimit -f 0 && trap '' XFSZ && exec \"$0\"", program_path(step.program)});
    EXPECT_EQ(r.exit_code, 1) << step.program << ": " << r.err;
    EXPECT_NE(r.err.find(step.file), std::string::npos) << step.program << ": " << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << step.program << ": " << r.err;
  }
  // A surface file cut at 64 KB is reported, not left behind as a success.
  scratch_install s;
  prepare(s, "kvtvda31");
  run_result r = s.run("/bin/bash", "", {"-c", "ulimit -f 64 && trap '' XFSZ && exec \"$0\"", program_path("kvtvda31")});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("out.kvt"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(s.work() + "/out.kvt").size(), 65536u);
}

}  // namespace

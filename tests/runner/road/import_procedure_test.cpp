// The import run by a procedure: kvtbatch runs the import procedure of the
// default installation, which starts the four import programs in a private
// temporary directory with timing on. Its surface file must be the one the
// four programs write when they are run one after the other by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/zone.h"
#include "tests/runner/timing_lines.h"
#include "tests/support/scratch.h"

namespace {

const char* const STEPS[] = {"kvtvdamn", "kvtvda01", "kvtvdas", "kvtvda31"};
const std::string ANSWERS = "demo.vda\n1\ndemo.kvt\n";

bool have_programs() {
  for (const char* p : {"kvtbatch", "kvtvdamn", "kvtvda01", "kvtvdas", "kvtvda31"})
    if (!file_exists(program_path(p))) return false;
  return true;
}

// An installation with the demonstration part in its work directory.
void put_demo_part(const scratch_install& inst) {
  write_file(inst.work() + "/demo.vda", read_file(source_path("default/samples/demo.vda")));
}

// An installation set up as the main command sets up its run directory:
// the default installation's import procedure, the programs on its EXE
// path, private temporary directories under KVTTMP, timing on.
void set_up_for_the_procedure(scratch_install& inst) {
  inst.set_time_limit(60);
  inst.unset_env("KVTTMPDIR");
  inst.set_env("KVTTIME", "on");
  std::filesystem::copy_file(source_path("default/home/proc/vdaimport.prc"), inst.procdata() + "/vdaimport.prc");
  for (const char* p : STEPS) std::filesystem::copy_file(program_path(p), inst.exe() + "/" + p);
  put_demo_part(inst);
}

// The surface file of the four programs run by hand.
std::string direct_surface_file() {
  scratch_install inst;
  put_demo_part(inst);
  for (const char* p : STEPS) {
    run_result r = inst.run(p, p == STEPS[0] ? ANSWERS : "");
    EXPECT_EQ(r.exit_code, 0) << p << "\n" << r.out << r.err;
  }
  return read_file(inst.work() + "/demo.kvt");
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(directory)) return names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
  return names;
}

// The profile block a run shows: the header, then the CPU line and one
// line per step, each of one call.
void expect_profile_of_the_four_steps(const std::string& out, const std::string& header) {
  std::size_t at = out.rfind("\n" + header + "\n");
  ASSERT_NE(at, std::string::npos) << out;
  std::vector<std::string> lines = lines_of(out.substr(at + header.size() + 2));
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    profile_line p;
    ASSERT_TRUE(parse_profile_line(line, p)) << line;
    EXPECT_EQ(p.count, 1) << line;
    names.push_back(p.name);
  }
  ASSERT_EQ(names.size(), 5u) << out;
  EXPECT_EQ(names[0], "CPU");
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CPU", "kvtvda01", "kvtvda31", "kvtvdamn", "kvtvdas"}));
}

}  // namespace

TEST(ImportProcedure, TheSurfaceFileOfTheDirectRun) {
  if (!have_programs()) GTEST_SKIP() << "the programs are not built";
  std::string expected = direct_surface_file();
  ASSERT_NE(expected, "");

  scratch_install inst;
  set_up_for_the_procedure(inst);
  run_result r = inst.run("kvtbatch", ANSWERS, {"vdaimport"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(inst.work() + "/demo.kvt"), expected);
  EXPECT_NE(read_file(inst.zone() + "/vda.jou").find("demo.kvt"), std::string::npos);
  expect_profile_of_the_four_steps(r.out, "###   vdaimport    ###");
  EXPECT_EQ(read_file(inst.zone() + "/kvtprof.clk"), r.out.substr(r.out.rfind("\n###   vdaimport    ###\n")));
  EXPECT_EQ(entries(inst.root() + "/tmproot"), std::vector<std::string>{}) << "the private directory is removed";
}

TEST(ImportProcedure, AnswersFromAPendingRequestOfTheZone) {
  if (!have_programs()) GTEST_SKIP() << "the programs are not built";
  std::string expected = direct_surface_file();

  scratch_install inst;
  set_up_for_the_procedure(inst);
  run_result w = run_in_child([&] {
    inst.enter();
    int n = 0;
    zone_write_SU(n, "1 demo.kvt 0.0 2 3 0 demo.vda 1");
    std::exit(n > 0 ? 0 : 2);
  });
  ASSERT_EQ(w.exit_code, 0) << w.err;
  run_result r = inst.run("kvtbatch", "", {"vdaimport", "request"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(inst.work() + "/demo.kvt"), expected);
  run_result state = run_in_child([&] {
    inst.enter();
    int n = 0;
    char text[256];
    zone_read_SU(n, text, sizeof text);
    std::printf("%s", n > 0 ? text : "<none>");
  });
  EXPECT_EQ(state.out, "1 demo.kvt 0.0 2 3 0 demo.vda 2") << "the request is marked done";

  // No request left: step 1 stops, and the run ends without the later steps.
  std::filesystem::remove(inst.work() + "/demo.kvt");
  r = inst.run("kvtbatch", "", {"vdaimport", "request"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(file_exists(inst.work() + "/demo.kvt"));
  EXPECT_EQ(r.out.find("step 3"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(inst.zone() + "/kvttime.clk").find("kvtvda01"), std::string::npos);
}

// A step of the procedure that ends with a failure fails the run: the
// runner shows the step's report (left in erreur.tmp), copies it to
// standard error (the private directory holds no info.err) and ends with
// exit code 3 before the later steps. A stop asked for is no failure.
TEST(ImportProcedure, AFailedStepFailsTheRun) {
  if (!have_programs()) GTEST_SKIP() << "the programs are not built";
  struct failing_step {
    const char* what;
    std::function<void(scratch_install&)> set_up;
    std::vector<std::string> args;
    std::string input;  // step 1's answers
    const char* program;  // the step that fails, the last one run
    std::string report;   // a line of its report
  };
  const std::string not_a_record_file(300, 'j');
  const failing_step cases[] = {
      {"step 1 whose answers end early", [](scratch_install&) {}, {"vdaimport"}, "demo.vda\n", "kvtvdamn",
       "I/O error in READ on the console: error -1, end of file"},
      {"step 1 on a zone.inf that is not a record file",
       [&](scratch_install& inst) { write_file(inst.zone() + "/zone.inf", not_a_record_file); },
       {"vdaimport", "request"}, "", "kvtvdamn", "(status -27); no request is taken"},
      {"step 2 on a value it cannot read",
       [](scratch_install& inst) {
         std::string part = read_file(inst.work() + "/demo.vda");
         write_file(inst.work() + "/demo.vda", part + "BAD      = SURF / 1, 1, 0., 1., 0., x\n");
       },
       {"vdaimport"}, ANSWERS, "kvtvda01", "I/O error in READ on an internal record: error 6, bad value in input"},
      {"step 3 under a file size limit",
       [](scratch_install& inst) {
         const std::string real = inst.path("real-kvtvda31");
         std::filesystem::rename(inst.exe() + "/kvtvda31", real);
         inst.program("kvtvda31", "ulimit -f 1 && trap '' XFSZ && exec " + real);
       },
       {"vdaimport"}, ANSWERS, "kvtvda31", "(File too large)"},
  };
  for (const failing_step& c : cases) {
    scratch_install inst;
    set_up_for_the_procedure(inst);
    c.set_up(inst);
    run_result r = inst.run("kvtbatch", c.input, c.args);
    EXPECT_EQ(r.exit_code, 3) << c.what << "\n" << r.out << r.err;
    const std::string failure = "The following error(s) occurred in program " + std::string(c.program) + "\n";
    EXPECT_NE(r.out.find(failure), std::string::npos) << c.what << "\n" << r.out;
    const std::size_t at = r.err.find(failure);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.report, at), std::string::npos) << c.what << "\n" << r.err;
    // The steps up to the failed one ran, none after it.
    const std::string timing = read_file(inst.zone() + "/kvttime.clk");
    bool after = false;
    for (const char* step : STEPS) {
      EXPECT_EQ(timing.find(step) != std::string::npos, !after) << c.what << ": " << step << "\n" << timing;
      if (std::string(step) == c.program) after = true;
    }
    if (c.args.size() > 1) {
      EXPECT_EQ(read_file(inst.zone() + "/zone.inf"), not_a_record_file) << c.what;
    }
  }

  // The answer 0 stops step 1: no failure, and the run ends with 0.
  scratch_install inst;
  set_up_for_the_procedure(inst);
  run_result r = inst.run("kvtbatch", "demo.vda\n0\n", {"vdaimport"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("occurred in program"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

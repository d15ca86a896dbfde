// Program timing and the time profile: the time lines of a timed run, the
// zone's timing file, and the profile summed from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runner/profile.h"
#include "tests/runner/timing_lines.h"
#include "tests/runner/runner_install.h"

namespace {

// The profile that prof_summary writes for a planted timing file: what it
// printed, what it appended, and its standard error.
struct summary {
  std::string out, appended, err;
};
summary summary_of(const std::string& timing_file) {
  runner_install s;
  write_file(s.zone() + "/kvttime.clk", timing_file);
  run_result r = run_in_child([&] {
    s.enter();
    prof_summary();
  });
  std::string profile = s.zone() + "/kvtprof.clk";
  return {r.out, file_exists(profile) ? read_file(profile) : "<none>", r.err};
}

// The header a run of "job <digit>" writes.
bool job_header(const std::string& line) {
  return line.size() == 18 && line.compare(0, 10, "###   job ") == 0 && line[10] >= '0' && line[10] <= '9' &&
         line.compare(11, 7, "    ###") == 0;
}

// The timing file of a run of twenty quick programs, whole.
bool whole_timing_file(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  if (lines.size() != 22 || !text.ends_with("\n") || !job_header(lines[0])) return false;
  for (int i = 1; i <= 20; i++)
    if (!timing_line(lines[i], "quick", "  ", nullptr)) return false;
  return timing_line(lines[21], "CPU", " ", nullptr);
}

// Exactly n profile blocks of such runs, each whole: an empty line, the
// header, the CPU line and the line of the twenty calls (the total and the
// sum of the lines may differ in their last digit, so either comes first).
bool whole_blocks(const std::string& text, int n) {
  std::vector<std::string> lines = lines_of(text);
  if (lines.size() != static_cast<std::size_t>(4 * n) || !text.ends_with("\n")) return false;
  for (int b = 0; b < n; b++) {
    const std::string* l = &lines[static_cast<std::size_t>(4 * b)];
    profile_line x, y;
    if (!l[0].empty() || !job_header(l[1]) || !parse_profile_line(l[2], x) || !parse_profile_line(l[3], y))
      return false;
    if (x.name != "CPU") std::swap(x, y);
    if (x.name != "CPU" || x.count != 1 || x.percent != 100.0 || y.name != "quick" || y.count != 20) return false;
  }
  return true;
}

}  // namespace

TEST(Timing, TimeLinesAtDebugLevelOne) {
  runner_install s;
  s.set_env("KVTDEBUG", "1");
  s.set_env("KVTTIME", "on");
  s.program("quick", "exit 0\n");
  s.procedure("job", "kvtexecut quick\nkvtcall sub\nkvtexecut_exe quick\n");
  s.procedure("sub", "kvtexecut quick\nkvtexecut_exe quick\n");
  run_result r = s.batch({"job"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Before each start its path, after it its time, indented by the call
  // depth for execut and not for execut_exe.
  std::vector<std::string> indents;
  std::string path_line = "### " + s.exe() + "/quick ###";
  std::vector<std::string> out = lines_of(r.out);
  for (std::size_t i = 0; i < out.size(); i++) {
    std::string indent;
    if (!timing_line(out[i], "quick", "  ", &indent)) continue;
    indents.push_back(indent);
    EXPECT_EQ(out[i - 1], path_line);
  }
  EXPECT_EQ(indents, (std::vector<std::string>{"", "  ", "", ""})) << r.out;

  // The timing file: the header, one line per program, the total.
  std::vector<std::string> clk = lines_of(read_file(s.zone() + "/kvttime.clk"));
  ASSERT_EQ(clk.size(), 6u);
  EXPECT_EQ(clk[0], "###   job    ###");
  double sum = 0;
  for (int i = 1; i <= 4; i++) {
    double seconds = 0;
    EXPECT_TRUE(timing_line(clk[i], "quick", "  ", nullptr, &seconds)) << clk[i];
    sum += seconds;
  }
  double total = 0;
  ASSERT_TRUE(timing_line(clk[5], "CPU", " ", nullptr, &total)) << clk[5];
  EXPECT_NEAR(total, sum, 1e-5);
}

TEST(Profile, RunsOfProgramsOfKnownDuration) {
  runner_install s;
  s.set_env("KVTTIME", "on");
  s.program("a", "sleep 0.1\n");
  s.program("b", "sleep 0.5\n");
  s.procedure("job", "kvtexecut a\nkvtexecut b\nkvtexecut a\n");
  std::string blocks;
  for (int run = 0; run < 2; run++) {
    run_result r = s.batch({"job"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], "###   job    ###");
    profile_line cpu, b, a;
    ASSERT_TRUE(parse_profile_line(out[2], cpu)) << out[2];
    ASSERT_TRUE(parse_profile_line(out[3], b)) << out[3];
    ASSERT_TRUE(parse_profile_line(out[4], a)) << out[4];
    EXPECT_EQ(cpu.name, "CPU");
    EXPECT_EQ(cpu.percent, 100.0);
    EXPECT_EQ(cpu.count, 1);
    EXPECT_EQ(cpu.calls, "call ");
    EXPECT_EQ(b.name, "b");
    EXPECT_EQ(b.count, 1);
    EXPECT_GE(b.seconds, 0.5);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.calls, "calls");
    EXPECT_GE(a.seconds, 0.2);
    EXPECT_NEAR(a.percent + b.percent, 100.0, 0.02);
    EXPECT_NEAR(cpu.seconds, a.seconds + b.seconds, 0.11);
    blocks += r.out;
    // The profile file gets the block that was shown, one per run.
    EXPECT_EQ(read_file(s.zone() + "/kvtprof.clk"), blocks);
  }
}

TEST(Profile, PlantedTimingFiles) {
  const std::string header = "###   job x    ###\n";
  const std::string long_header = "###   " + std::string(300, 'h') + " 7 9   ###\n";
  const std::string long_name = std::string(100, 'n');
  struct {
    const char* what;
    std::string timing, profile;
  } cases[] = {
      {"three programs", header + "a 1.000000  \nb 2.000000  \na 3.000000  \nCPU 6.000000 \n",
       "\n" + header +
           "***  100.00 %       6.0 s     1 call  <CPU>\n"
           "***   66.67 %       4.0 s     2 calls <a>\n"
           "***   33.33 %       2.0 s     1 call  <b>\n"},
      {"equal totals: the exchange moves P behind Q", header + "P 2.0\nQ 2.0\nR 5.0\n",
       "\n" + header +
           "***    0.00 %       5.0 s     1 call  <R>\n"
           "***    0.00 %       2.0 s     1 call  <Q>\n"
           "***    0.00 %       2.0 s     1 call  <P>\n"},
      {"the exchange sort with the total last", header + "P 2.0\nQ 2.0\nR 5.0\nCPU 9.0\n",
       "\n" + header +
           "***  100.00 %       9.0 s     1 call  <CPU>\n"
           "***   55.56 %       5.0 s     1 call  <R>\n"
           "***   22.22 %       2.0 s     1 call  <P>\n"
           "***   22.22 %       2.0 s     1 call  <Q>\n"},
      {"a 300-character header is one line", long_header + "a 1.5  \nCPU 1.5 \n",
       "\n" + long_header +
           "***  100.00 %       1.5 s     1 call  <a>\n"
           "***  100.00 %       1.5 s     1 call  <CPU>\n"},
      {"a total of 0", header + "a 0.000000  \nCPU 0.000000 \n",
       "\n" + header +
           "***    0.00 %       0.0 s     1 call  <a>\n"
           "***    0.00 %       0.0 s     1 call  <CPU>\n"},
      {"a 100-character name", header + long_name + " 2.0\nCPU 4.0\n",
       "\n" + header +
           "***  100.00 %       4.0 s     1 call  <CPU>\n"
           "***   50.00 %       2.0 s     1 call  <" + long_name + ">\n"},
      {"reading stops at a word where a number should be", header + "a 1.0\nb x\nc 2.0\n",
       "\n" + header + "***    0.00 %       1.0 s     1 call  <a>\n"},
      {"only the header", header, "\n" + header},
      {"an empty file", "", "\n"},
  };
  for (const auto& c : cases) {
    summary r = summary_of(c.timing);
    EXPECT_EQ(r.out, c.profile) << c.what;
    EXPECT_EQ(r.appended, c.profile) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // A sum beyond single precision stays at its largest value, the lines
  // keep their form whatever the width of the numbers, and a total that
  // sums to 0 gives every share as 0.00.
  summary wide = summary_of(header + "big 3e38\nbig 3e38\nCPU 1e-3\nsmall 3e34\nCPU -1e-3\n");
  EXPECT_EQ(wide.out, "\n" + header +
                          "***    0.00 %  340282346638528859811704183484516925440.0 s     2 calls <big>\n"
                          "***    0.00 %  30000001227554362788892595812564992.0 s     1 call  <small>\n"
                          "***    0.00 %       0.0 s     2 calls <CPU>\n");
}

TEST(Profile, FilesThatCannotBeOpened) {
  runner_install s;
  run_result r = run_in_child([&] {
    s.enter();
    prof_summary();
  });
  EXPECT_EQ(r.err, "*** Cannot open file " + s.zone() + "/kvttime.clk\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(s.zone() + "/kvtprof.clk"));

  write_file(s.zone() + "/kvttime.clk", "###   x   ###\nCPU 1.0 \n");
  std::filesystem::create_directories(s.zone() + "/kvtprof.clk");
  r = run_in_child([&] {
    s.enter();
    prof_summary();
  });
  EXPECT_EQ(r.err, "*** Cannot open file " + s.zone() + "/kvtprof.clk\n");
  EXPECT_EQ(r.out, "");
}

TEST(Profile, TimedRunsAtOnceKeepTheirFilesWhole) {
  runner_install s;
  s.set_env("KVTTIME", "on");
  s.program("quick", "exit 0\n");
  std::string body;
  for (int i = 0; i < 20; i++) body += "kvtexecut quick\n";
  s.procedure("job", body);
  constexpr int RUNNERS = 4;
  for (int round = 0; round < 3; round++) {
    std::vector<run_result> results(RUNNERS);
    std::vector<std::thread> threads;
    for (int i = 0; i < RUNNERS; i++)
      threads.emplace_back([&, i] { results[i] = s.batch({"job", std::to_string(i)}); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(whole_blocks(r.out, 1)) << r.out;
    }
    std::string clk = read_file(s.zone() + "/kvttime.clk");
    EXPECT_EQ(clk.find('\0'), std::string::npos);
    EXPECT_TRUE(whole_timing_file(clk)) << clk;
  }
  std::string profile = read_file(s.zone() + "/kvtprof.clk");
  EXPECT_EQ(profile.find('\0'), std::string::npos);
  EXPECT_TRUE(whole_blocks(profile, 3 * RUNNERS)) << profile;
}

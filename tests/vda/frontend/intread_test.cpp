// Step 1 without anybody at the terminal: the trigger $TMP/int.tmp, the
// zone's SU requests, $TMP/intread.tmp and the request marked done.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/import/charfuns.h"
#include "records/zone.h"
#include "tests/support/scratch.h"
#include "tests/vda/frontend/frontend_support.h"
#include "vda/frontend/intread.h"

namespace {

// The header announces no records and no entity follows, so an import of this part leaves an empty
// output file and the tests see only the handling of requests.
const std::string PART = "PART = HEADER / 0\n";

// Writes the texts as SU records of the zone (in a child process, so that
// the zone store's state stays out of the test process).
void write_requests(const scratch_install& inst, const std::vector<std::string>& texts) {
  // The child's exit code is the only way back for a failure: 2 stands for a record that could not
  // be stored, and the check below turns it into a test failure.
  run_result r = run_in_child([&] {
    inst.enter();
    for (const auto& t : texts) {
      // Zero asks for a new record and the store puts its number into n, so n must be reset for
      // each text. A number above zero names an existing record to replace, as the "rewritten"
      // case further down does.
      int n = 0;
      zone_write_SU(n, t.c_str());
      if (n <= 0) std::exit(2);
    }
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Every live SU record of the zone, in order: "<number>:<text>".
std::vector<std::string> read_requests(const scratch_install& inst) {
  run_result r = run_in_child([&] {
    inst.enter();
    int n = 0;
    // Each call is given the number of the record read last and moves n on to the next live one; n
    // no longer above zero marks the end. Deleted records are passed over, so the numbers printed
    // may have gaps.
    for (;;) {
      char text[256];
      zone_read_SU(n, text, sizeof text);
      if (n <= 0) break;
      std::printf("%d:%s\n", n, text);
    }
  });
  std::vector<std::string> out;
  std::size_t at = 0;
  // Relies on the child ending each record with a newline, so that find always has an end to
  // return.
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    out.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The file's presence is what counts, so it is left empty. Step 1 removes it, which means each run
// in request mode needs a new one.
void trigger(const scratch_install& inst) { write_file(inst.tmp() + "/int.tmp", ""); }

// What the console shows when every answer comes from intread.tmp.
std::string console_of_request() { return console_start() + prompt(160) + prompt(161); }

TEST(InterfaceRequest, RequestModeImportsAndMarksTheRequestDone) {
  scratch_install inst;
  write_file(inst.work() + "/ori/test.vda", PART);
  // Word 1 is the type, word 2 the output, word 5 the interface, word 7 the input and word 8 the
  // state, 1 for pending and 2 for done. The first record that has all eight words, interface 3
  // and state 1 is the fourth. The fifth qualifies too but must stay pending, as one run takes one
  // request.
  write_requests(inst, {
                           "1 other.kvt 0.0 2 2 0 ori/test.vda 1",  // another interface
                           "1 short.kvt 0.0 2 3 0 ori/test.vda",    // 7 words
                           "3 done.kvt 0.0 2 3 0 ori/test.vda 2",   // done
                           "1   ./test1.kvt  0.0 2 3\t0 ori/test.vda    1  nine ten eleven",
                           "1 later.kvt 0.0 2 3 0 ori/test.vda 1",
                       });
  trigger(inst);
  // Standard input is empty, so a question put to the terminal would meet the end of input and end
  // the run with code 1.
  run_result r = step1(inst, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, console_of_request());
  EXPECT_FALSE(file_exists(inst.tmp() + "/int.tmp"));
  EXPECT_EQ(read_file(inst.tmp() + "/intread.tmp"),
            "SURFIN  ori/test.vda\r\nSURFOUT ./test1.kvt\r\nTYPE S\r\nSELECT\r\n");
  EXPECT_EQ(read_file(inst.tmp() + "/vda.nom"), crlf_records({"ori/test.vda", "./test1.kvt"}));
  EXPECT_EQ(read_file(inst.work() + "/test1.kvt"), "");
  EXPECT_EQ(read_file(inst.zone() + "/vda.jou"),
            crlf_records({" **** VDA INTERFACE ******", " DATA IN  <-  ori/test.vda", " DATA OUT ->  ./test1.kvt",
                          " *************************"}));
  // Rewritten with single blanks and state 2; the words after the tenth
  // are lost; nothing else changed.
  EXPECT_EQ(read_requests(inst), (std::vector<std::string>{
                                     "1:1 other.kvt 0.0 2 2 0 ori/test.vda 1",
                                     "2:1 short.kvt 0.0 2 3 0 ori/test.vda",
                                     "3:3 done.kvt 0.0 2 3 0 ori/test.vda 2",
                                     "4:1 ./test1.kvt 0.0 2 3 0 ori/test.vda 2 nine ten",
                                     "5:1 later.kvt 0.0 2 3 0 ori/test.vda 1",
                                 }));

  // The trigger was consumed: the next run asks at the terminal and deletes
  // intread.tmp.
  r = step1(inst, "0\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, console_start() + STOP_TEXT);
  EXPECT_FALSE(file_exists(inst.tmp() + "/intread.tmp"));
}

TEST(InterfaceRequest, TypeWordChoosesSurfacesOrCurves) {
  struct type_case {
    const char* word;
    const char* line;
  };
  // Type 3 imports surfaces just as type 1 does in the test above. The other two words, 2 and one
  // that is not a number, both lead to curves.
  for (const type_case c : {type_case{"3", "TYPE S"}, type_case{"2", "TYPE C"}, type_case{"x", "TYPE C"}}) {
    scratch_install inst;
    write_file(inst.work() + "/in.vda", PART);
    write_requests(inst, {std::string(c.word) + " out.txt 0.0 2 3 0 in.vda 1"});
    trigger(inst);
    run_result r = step1(inst, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(inst.tmp() + "/intread.tmp"),
              std::string("SURFIN  in.vda\r\nSURFOUT out.txt\r\n") + c.line + "\r\nSELECT\r\n");
    const bool surfaces = std::string(c.line) == "TYPE S";
    // Only surfaces have later steps, so only they leave the file with the names for them.
    EXPECT_EQ(file_exists(inst.tmp() + "/vda.nom"), surfaces) << c.word;
    // Curves: the conversion ran (its count is journalled).
    EXPECT_EQ(read_file(inst.zone() + "/vda.jou").find(textg(165)) != std::string::npos, !surfaces);
    EXPECT_EQ(read_requests(inst), std::vector<std::string>{"1:" + std::string(c.word) +
                                                            " out.txt 0.0 2 3 0 in.vda 2"});
  }
}

// A request longer than 199 characters comes back whole: its last words
// are kept when it is rewritten.
TEST(InterfaceRequest, LongRequestKeepsItsLastWords) {
  scratch_install inst;
  write_file(inst.work() + "/in.vda", PART);
  const std::string nine(100, '9'), ten(90, 't');
  // The first eight words and their blanks take 29 characters, so 29 + 100 + 1 + 90 = 220. Cut at
  // 199, the request would keep only 69 of the 90 letters of its tenth word.
  const std::string request = "1 out.kvt 0.0 2 3 0 in.vda 1 " + nine + " " + ten;
  ASSERT_EQ(request.size(), 220u);
  write_requests(inst, {request});
  trigger(inst);
  run_result r = step1(inst, "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_requests(inst), std::vector<std::string>{"1:1 out.kvt 0.0 2 3 0 in.vda 2 " + nine + " " + ten});
}

TEST(InterfaceRequest, TriggerWithoutPendingRequestStopsBeforeAnyQuestion) {
  scratch_install inst;
  // One request is already done and the other is for another interface, so neither may be taken.
  write_requests(inst, {"1 a.kvt 0.0 2 3 0 in.vda 2", "1 b.kvt 0.0 2 2 0 in.vda 1"});
  write_file(inst.tmp() + "/intread.tmp", "left as it was\r\n");
  trigger(inst);
  // These answers would make a complete import if they were read. The output holding nothing but
  // the stop text shows that step 1 did not fall back to the terminal.
  run_result r = step1(inst, "in.vda\n1\nx.kvt\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, STOP_TEXT);
  EXPECT_FALSE(file_exists(inst.tmp() + "/int.tmp"));
  EXPECT_EQ(read_file(inst.tmp() + "/intread.tmp"), "left as it was\r\n");
  EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou"));
}

// A zone store that refuses to be read is told from one that holds no
// request left: step 1 reports the status and the file and ends with a
// failure (exit code 1, the report in erreur.tmp), leaving zone.inf as it
// was; no request left keeps its quiet stop.
TEST(InterfaceRequest, ARefusedZoneStoreIsAFailureNotAnEmptyOne) {
  struct store_case {
    const char* what;
    std::string zone_inf;  // its bytes; "" for no file at all
    int status;            // reported; 0: the quiet stop
  };
  const store_case cases[] = {
      {"not a record file", std::string(300, 'j'), -27},
      {"shorter than its header", "ZELP", -25},
      {"no zone.inf", "", 0},
  };
  for (const store_case& c : cases) {
    scratch_install inst;
    write_file(inst.work() + "/in.vda", PART);
    const std::string zone_inf = inst.zone() + "/zone.inf";
    if (!c.zone_inf.empty()) write_file(zone_inf, c.zone_inf);
    trigger(inst);
    run_result r = step1(inst, "in.vda\n1\nx.kvt\n");
    EXPECT_FALSE(file_exists(inst.tmp() + "/int.tmp")) << c.what;
    EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou")) << c.what;
    EXPECT_FALSE(file_exists(inst.zone() + "/zone.lck")) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
      EXPECT_EQ(r.out, STOP_TEXT) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_FALSE(file_exists(inst.tmp() + "/erreur.tmp")) << c.what;
      EXPECT_FALSE(file_exists(zone_inf)) << c.what;
      continue;
    }
    const std::string report = "kvtvdamn: the requests of the zone cannot be read from " + zone_inf + " (status " +
                               std::to_string(c.status) + "); no request is taken\n";
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, report) << c.what;
    EXPECT_EQ(read_file(inst.tmp() + "/erreur.tmp"), report) << c.what;
    EXPECT_EQ(read_file(zone_inf), c.zone_inf) << c.what;
  }
}

// Answers from the request that do not work would come again and again:
// step 1 stops and the request stays pending.
TEST(InterfaceRequest, UnusableAnswersOfARequestStopAndLeaveItPending) {
  struct bad_case {
    std::string request;
    std::string console;
  };
  // In order: an input that does not exist, an output in a missing directory, an output that names
  // the input, and an output of 121 characters, one more than its field holds. The first fails
  // before the type is asked for, so its console lacks the two later prompts.
  const bad_case cases[] = {
      {"1 out.kvt 0.0 2 3 0 missing.vda 1", console_start() + textg(85) + "\n" + STOP_TEXT},
      {"1 no/dir/out.kvt 0.0 2 3 0 in.vda 1", console_of_request() + textg(84) + "\n" + STOP_TEXT},
      {"1 in.vda 0.0 2 3 0 in.vda 1", console_of_request() + textg(84) + "\n" + STOP_TEXT},
      {"1 " + std::string(121, 'o') + " 0.0 2 3 0 in.vda 1", console_of_request() + textg(84) + "\n" + STOP_TEXT},
  };
  for (const auto& c : cases) {
    scratch_install inst;
    write_file(inst.work() + "/in.vda", PART);
    write_requests(inst, {c.request});
    trigger(inst);
    run_result r = step1(inst, "");
    EXPECT_EQ(r.exit_code, 0) << c.request << r.err;
    EXPECT_EQ(r.out, c.console) << c.request;
    EXPECT_EQ(read_requests(inst), std::vector<std::string>{"1:" + c.request});
    // The answers were already laid out in this file when the run stopped, and it is left there;
    // the journal is not yet begun at that point.
    EXPECT_TRUE(file_exists(inst.tmp() + "/intread.tmp"));
    EXPECT_FALSE(file_exists(inst.zone() + "/vda.jou"));
    // Matters most for the request whose output is the input: opening it for writing would have
    // emptied the part.
    EXPECT_EQ(read_file(inst.work() + "/in.vda"), PART);
  }
}

TEST(InterfaceRequest, FailedHandOverLeavesTheRequestPending) {
  scratch_install inst;
  write_file(inst.work() + "/in.vda", PART);
  // Writing a file below vda.jou makes a directory of that name, so the journal cannot be opened
  // and the step fails after the answers were accepted.
  write_file(inst.zone() + "/vda.jou/x", "");
  write_requests(inst, {"1 out.kvt 0.0 2 3 0 in.vda 1"});
  trigger(inst);
  run_result r = step1(inst, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("pending"), std::string::npos) << r.err;
  EXPECT_EQ(read_requests(inst), std::vector<std::string>{"1:1 out.kvt 0.0 2 3 0 in.vda 1"});

  // A curve conversion that ends on a malformed list leaves it pending too.
  scratch_install curves;
  write_file(curves.work() + "/in.vda", "C1 = CURVE / 1, 0., 1., 2, 1., x, 1., 1., 1., 1.\n");
  write_requests(curves, {"2 out.txt 0.0 2 3 0 in.vda 1"});
  trigger(curves);
  r = step1(curves, "");
  // The state changes to done only after the work has succeeded, so a request that failed can be
  // taken again by a later run.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_requests(curves), std::vector<std::string>{"1:2 out.txt 0.0 2 3 0 in.vda 1"});
}

// intread_get on the lines of intread.tmp.
TEST(InterfaceRequest, ValuesAreFoundByTheirKey) {
  scratch_install inst;
  run_result r = run_in_child([&] {
    inst.enter();
    char value[40];
    int status = 0;
    // There is no intread.tmp yet: the status is not zero and the value comes back blank. The
    // field is padded with blanks, not ended by a null, hence the explicit length when printing.
    intread_get("TYPE", padded_field(value), status);
    std::printf("missing:%d:[%.*s]\n", status != 0, lentrim(padded_view(value, 40)), value);
    // TYPES must not answer for TYPE, and the first of two TYPE lines wins. Blanks before and
    // after a value go, those inside it stay. A key without a value, a key that is absent and a
    // last line without its line end all give a blank value with status 0, so a caller cannot tell
    // them apart by the status.
    write_file(inst.tmp() + "/intread.tmp",
               "TYPES X\r\nSURFIN    spaced  name  \r\nTYPE S\r\nSURFOUT\r\nTYPE C\r\nLAST no line end");
    for (const char* key : {"TYPE", "SURFIN", "SURFOUT", "SELECT", "LAST"}) {
      intread_get(key, padded_field(value), status);
      std::printf("%s:%d:[%.*s]\n", key, status, lentrim(padded_view(value, 40)), value);
    }
  });
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "missing:1:[]\n"
            "TYPE:0:[S]\n"
            "SURFIN:0:[spaced  name]\n"
            "SURFOUT:0:[]\n"
            "SELECT:0:[]\n"
            "LAST:0:[]\n");
}

// intread_done rewrites exactly the request intread_init took.
TEST(InterfaceRequest, DoneLeavesTheZoneAloneWhenTheRequestIsGoneOrChanged) {
  struct change_case {
    const char* what;
    void (*change)();
    std::vector<std::string> after;
  };
  // Each change happens between taking the request and marking it done. The records expected
  // afterwards show that a deleted request is not brought back and a rewritten one keeps its new
  // text, still pending.
  const change_case cases[] = {
      {"deleted",
       [] {
         int n = 1;
         zone_delete_SU(n);
       },
       {"2:1 b.kvt 0.0 2 3 0 in.vda 1"}},
      {"rewritten",
       [] {
         int n = 1;
         zone_write_SU(n, "1 c.kvt 0.0 2 3 0 in.vda 1");
       },
       {"1:1 c.kvt 0.0 2 3 0 in.vda 1", "2:1 b.kvt 0.0 2 3 0 in.vda 1"}},
      {"unchanged", [] {}, {"1:1 a.kvt 0.0 2 3 0 in.vda 2", "2:1 b.kvt 0.0 2 3 0 in.vda 1"}},
  };
  for (const auto& c : cases) {
    scratch_install inst;
    write_requests(inst, {"1 a.kvt 0.0 2 3 0 in.vda 1", "1 b.kvt 0.0 2 3 0 in.vda 1"});
    trigger(inst);
    // Taking, changing and marking run in one child process, because intread_done must compare the
    // record with what intread_init took.
    run_result r = run_in_child([&] {
      inst.enter();
      int request = 0;
      intread_init(VDA_INTERFACE_CODE, request);
      if (request != 1) std::exit(2);
      c.change();
      // On success request keeps its number; when the record is gone or differs it comes back no
      // longer above zero, which the child prints as 0.
      intread_done(request, REQUEST_DONE);
      std::printf("%d\n", request > 0);
    });
    ASSERT_EQ(r.exit_code, 0) << c.what << r.err;
    const bool unchanged = std::string(c.what) == "unchanged";
    EXPECT_EQ(r.out, unchanged ? "1\n" : "0\n") << c.what;
    // A refusal is also reported on standard error, while the normal case prints nothing there.
    EXPECT_EQ(r.err.empty(), unchanged) << c.what << r.err;
    EXPECT_EQ(read_requests(inst), c.after) << c.what;
  }
}

}  // namespace

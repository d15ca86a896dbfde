// Writes that fail (a full file system, a file size limit, a close that
// reports a failure) end the program with exit code 1 and a report, also
// when the buffered records only go out at the close at the end of the
// program or after the stop.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/import/recio.h"
#include "base/import/recio_impl.h"
#include "tests/support/write_fault.h"
#include "tests/support/scratch.h"

namespace {

// The format is parsed once, on the first call, and the same object then serves every later write.
const io_format& fmt_a() {
  static const io_format a("(a)");
  return a;
}

// Writes n equal records of the given number of characters, through io_write without a status
// mode, so a failing write ends the process here.
void write_records(int unit, int n, std::size_t length) {
  const std::string text(length, 'r');
  for (int k = 0; k < n; ++k) io_write(unit, fmt_a(), {text});
}

// Each row runs in its own child, so an armed fault and an open unit 3 end with it. A body that
// calls std::exit(7) after the failing step tells a failure that ended the program (1) from one
// that was passed over (7).
TEST(RecioWriteFailures, EveryFailedWriteOrCloseEndsTheProgramWithCodeOne) {
  scratch_dir dir("recio-fail");
  const std::string p = dir.path("out.txt"), q = dir.path("other.txt");
  io_open_spec direct;
  direct.access = ACCESS_DIRECT;
  direct.record_length = 8;
  io_open_spec framed;
  framed.form = FORM_UNFORMATTED;
  struct row {
    const char* what;
    std::function<void()> body;
    // Only a part is compared because the message goes on after it; reason is looked for
    // separately in the same text.
    std::string report;  // part of standard error
    std::string reason;
    std::string out = "";
  };
  const std::string on_p = " on unit 3 (file \"" + p + "\"): error 10";
  const row rows[] = {
      {"records still buffered at the end of the program",
       [&] {
         plat_write_fault_after(0, ENOSPC);
         io_open(3, p, {});
         write_records(3, 3, 10);
       },
       "I/O error in CLOSE" + on_p, "No space left on device"},
      {"records still buffered at the stop",
       [&] {
         // The fault is armed before the open, yet the write of one short record passes, since it
         // only reaches the buffer. The stop then prints its line on standard output before the
         // failed close turns the exit code into 1.
         plat_write_fault_after(0, ENOSPC);
         io_open(3, p, {});
         write_records(3, 1, 10);
         io_stop();
       },
       "I/O error in CLOSE" + on_p, "No space left on device", "Stop - Program terminated.\n"},
      {"a write that fills the buffer",
       [&] {
         plat_write_fault_after(100, EFBIG);
         io_open(3, p, {});
         // 300 records of 1000 characters are more than the buffer holds, so the failure shows in
         // a WRITE, before any close.
         write_records(3, 300, 1000);
         std::exit(7);
       },
       "I/O error in WRITE" + on_p, "File too large"},
      {"a close",
       [&] {
         plat_write_fault_after(0, EIO);
         io_open(3, p, {});
         write_records(3, 1, 10);
         io_close(3);
         std::exit(7);
       },
       "I/O error in CLOSE" + on_p, "Input/output error"},
      {"a close that the file system fails",
       [&] {
         // Here the data goes out and the close call itself fails, so a unit that checked only its
         // writes would miss it.
         plat_close_fault(EIO);
         io_open(3, p, {});
         write_records(3, 1, 10);
       },
       "I/O error in CLOSE" + on_p, "Input/output error"},
      {"the unit opened again on another file",
       [&] {
         plat_write_fault_after(0, ENOSPC);
         io_open(3, p, {});
         write_records(3, 1, 10);
         // Opening unit 3 on q first closes p, so the report must name p, the file that lost its
         // record, and not q.
         io_open(3, q, {});
         std::exit(7);
       },
       "I/O error in CLOSE" + on_p, "No space left on device"},
      {"direct records",
       [&] {
         plat_write_fault_after(0, ENOSPC);
         io_open(3, p, direct);
         const double v = 1.0;
         // Each 8-byte value fills one record of record_length 8; the ten stay buffered, so the
         // report names CLOSE.
         for (int k = 1; k <= 10; ++k) io_write_direct(3, k, &v, 8);
       },
       "I/O error in CLOSE" + on_p, "No space left on device"},
      {"framed records",
       [&] {
         plat_write_fault_after(0, ENOSPC);
         io_open(3, p, framed);
         const int v = 4;
         io_write_unformatted(3, &v, 4);
       },
       "I/O error in CLOSE" + on_p, "No space left on device"},
      {"the console",
       [&] {
         // /dev/full refuses every write with ENOSPC. Exit code 9 marks a child that could not set
         // up its test, apart from the 1 of the report.
         if (!std::freopen("/dev/full", "w", stdout)) std::exit(9);
         io_write_list(UNIT_STDOUT, {"lost"});
       },
       "I/O error in WRITE on the console: error 10", "No space left on device"},
  };
  for (const row& c : rows) {
    run_result r = run_in_child(c.body);
    EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
  // In the status mode the failure is returned.
  run_result r = run_in_child([&] {
    plat_write_fault_after(0, ENOSPC);
    io_open(3, p, {});
    write_records(3, 1, 10);
    // With IO_STATUS the child lives on after the failed close and picks its own code: 7 for
    // IOERR_SYSTEM, 8 for another result. A 1 would mean that the failure still ended the program.
    std::exit(io_close(3, false, IO_STATUS) == IOERR_SYSTEM ? 7 : 8);
  });
  EXPECT_EQ(r.exit_code, 7) << r.err;
}

TEST(RecioWriteFailures, FileSizeLimitCutsTheFileAndIsReported) {
  scratch_dir dir("recio-fsize");
  const std::string p = dir.path("big.txt");
  run_result r = run_in_child([&] {
    // The default action of SIGXFSZ kills the process at the limit. With the signal ignored, the
    // write fails with EFBIG instead and the program can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(9);
    io_open(3, p, {});
    write_records(3, 2000, 98);  // 200 000 bytes, written at the end
  });
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("I/O error in CLOSE on unit 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  // The system accepts the bytes up to the limit and refuses the rest, so the file ends at exactly
  // 65536 bytes.
  EXPECT_EQ(read_file(p).size(), 65536u);
}

}  // namespace

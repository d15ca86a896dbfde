/*
 * Makes positioned writes and closes fail on demand by putting wrappers into plat_io. The two
 * public functions set the shared fault state and install both wrappers, which reach the real
 * calls through plat_io_system; with no fault set they pass results through.
 */
#include "tests/support/write_fault.h"

#include <bitset>
#include <cerrno>
#include <cstddef>

#include "platform/io_hooks.h"

namespace {

constexpr int TRACKED_FDS = 4096;

struct write_fault_state {
  std::int64_t budget = -1;  // bytes that may still be written; -1: no fault
  int write_error = 0;
  int close_error = 0;
  std::bitset<TRACKED_FDS> written;  // descriptors written since they were opened
};
write_fault_state fault;

ssize_t faulty_pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  if (fd >= 0 && fd < TRACKED_FDS) fault.written.set(static_cast<std::size_t>(fd));
  if (fault.budget == 0) {
    errno = fault.write_error;
    return -1;
  }
  // With a budget of 10, a write of 16 bytes is cut to 10 and returns short; the budget is then 0
  // and the next write fails.
  if (fault.budget > 0 && static_cast<std::uint64_t>(fault.budget) < n) n = static_cast<std::size_t>(fault.budget);
  ssize_t r = plat_io_system.pwrite(fd, buf, n, offset);
  if (r > 0 && fault.budget > 0) fault.budget -= r;
  return r;
}

int faulty_close(int fd) {
  int r = plat_io_system.close(fd);
  if (fd < 0 || fd >= TRACKED_FDS) return r;
  const bool was_written = fault.written.test(static_cast<std::size_t>(fd));
  // Cleared because the system may reuse the number for another file.
  fault.written.reset(static_cast<std::size_t>(fd));
  if (r == 0 && was_written && fault.close_error != 0) {
    errno = fault.close_error;
    return -1;
  }
  return r;
}

void install() {
  plat_io.pwrite = faulty_pwrite;
  plat_io.close = faulty_close;
}

}  // namespace

void plat_write_fault_after(std::int64_t bytes, int error) {
  fault.budget = bytes < 0 ? -1 : bytes;
  fault.write_error = error;
  install();
}

void plat_close_fault(int error) {
  fault.close_error = error;
  install();
}

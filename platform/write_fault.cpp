/*
 * Holds the failures to inject into writes and closes: a byte budget that plat_write_fault_allow
 * uses up, and an error number for closes. Descriptors are marked when written, so that a close
 * fault hits only those.
 */
#include "platform/write_fault.h"

#include <bitset>
#include <cerrno>

namespace {

constexpr int TRACKED_FDS = 4096;

struct write_fault_state {
  std::int64_t budget = -1;  // bytes that may still be written; -1: no fault
  int write_error = 0;
  int close_error = 0;
  std::bitset<TRACKED_FDS> written;  // descriptors written since they were opened
};
write_fault_state fault;

}  // namespace

void plat_write_fault_after(std::int64_t bytes, int error) {
  fault.budget = bytes < 0 ? -1 : bytes;
  fault.write_error = error;
}

void plat_close_fault(int error) { fault.close_error = error; }

std::size_t plat_write_fault_allow(int fd, std::size_t n) {
  if (fd >= 0 && fd < TRACKED_FDS) fault.written.set(static_cast<std::size_t>(fd));
  if (fault.budget < 0) return n;
  if (fault.budget == 0) {
    errno = fault.write_error;
    return 0;
  }
  // With a budget of 10, three writes of 6 bytes are allowed 6, then 4, then 0 with errno set.
  const std::size_t allowed =
      static_cast<std::uint64_t>(fault.budget) < n ? static_cast<std::size_t>(fault.budget) : n;
  fault.budget -= static_cast<std::int64_t>(allowed);
  return allowed;
}

bool plat_close_fault_hit(int fd) {
  if (fd < 0 || fd >= TRACKED_FDS) return false;
  const bool written = fault.written.test(static_cast<std::size_t>(fd));
  // The mark goes at the close, because the system may give the same number to the next file
  // opened.
  fault.written.reset(static_cast<std::size_t>(fd));
  if (!written || fault.close_error == 0) return false;
  errno = fault.close_error;
  return true;
}

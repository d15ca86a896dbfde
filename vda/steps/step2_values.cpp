#include "vda/steps/step2_values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/environ.h"
#include "base/import/recio.h"
#include "platform/process.h"
#include "platform/rawio.h"
#include "platform/fs.h"

namespace {

// About 9 MB of values in memory; blocks of about 576 KB in the file.
constexpr std::size_t DEFAULT_IN_MEMORY = std::size_t{1} << 20;
constexpr std::size_t DEFAULT_BLOCK = std::size_t{1} << 16;

struct values_settings {
  std::size_t in_memory = DEFAULT_IN_MEMORY;
  std::size_t block = DEFAULT_BLOCK;
  unsigned scratch_files = 0;  // made by this process, for unique names
};
values_settings settings;

[[noreturn]] void scratch_failed(const char* what, const std::string& where, int error) {
  io_error_exit("kvtvda01: the scratch file for the values of a long entity cannot be " + std::string(what) + " (" +
                where + ": " + std::strerror(error) + ")");
}

// A new file under a unique name in $TMP, its name removed at once.
int make_scratch() {
  const char* tmp = get_variable("TMP");
  const std::string dir = tmp ? tmp : "";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = dir + "/kvtvda01-values-" + std::to_string(plat_process_id()) + "-" +
                             std::to_string(settings.scratch_files++);
    const int fd = plat_create_exclusive(path.c_str());
    if (fd >= 0) {
      plat_remove(path.c_str());
      return fd;
    }
    if (errno != EEXIST) scratch_failed("made", dir, errno);
  }
  scratch_failed("made", dir, EEXIST);
}

}  // namespace

vda_values::vda_values() : limit_(settings.in_memory), in_memory_(settings.in_memory), block_(settings.block) {}

vda_values::~vda_values() { close_scratch(); }

void vda_values::set_limits(std::size_t in_memory, std::size_t block) {
  settings.in_memory = in_memory ? in_memory : DEFAULT_IN_MEMORY;
  settings.block = block ? block : DEFAULT_BLOCK;
}

void vda_values::close_scratch() {
  if (fd_ >= 0) plat_fd_close(fd_);  // nothing of it is kept
  fd_ = -1;
}

void vda_values::clear() {
  close_scratch();
  value_.clear();
  real_.clear();
  window_ = total_ = next_ = written_ = 0;
  in_memory_ = limit_ = settings.in_memory;
  block_ = settings.block;
  appending_ = true;
  block_others_.clear();
}

// The list outgrows memory: from now on it goes to the scratch file a
// block at a time, value_ holding the block being filled.
void vda_values::make_room() {
  if (fd_ < 0) {
    fd_ = make_scratch();
    limit_ = block_;
  }
  write_blocks(false);
}

// Writes the whole blocks held in memory (with partial, the last part block
// too) behind those written; what stays in memory starts at window_.
void vda_values::write_blocks(bool partial) {
  const std::size_t record = block_ * 9;
  std::size_t k = 0;
  while (k < value_.size() && (partial || value_.size() - k >= block_)) {
    const std::size_t n = std::min(block_, value_.size() - k);
    const std::size_t b = written_ / block_;
    const std::int64_t at = static_cast<std::int64_t>(b * record);
    if (plat_fd_pwrite_all(fd_, value_.data() + k, n * 8, at) != 0 ||
        plat_fd_pwrite_all(fd_, real_.data() + k, n, at + static_cast<std::int64_t>(block_ * 8)) != 0)
      scratch_failed("written", "in $TMP", errno);
    block_others_.push_back(static_cast<std::uint32_t>(
        std::count_if(real_.begin() + static_cast<long>(k), real_.begin() + static_cast<long>(k + n),
                      [](std::uint8_t t) { return t != REAL; })));
    written_ += n;
    k += n;
  }
  value_.erase(value_.begin(), value_.begin() + static_cast<long>(k));
  real_.erase(real_.begin(), real_.begin() + static_cast<long>(k));
  window_ = written_;
}

// Reads the values from `from` on into memory, at least n of them (no more
// than the list holds), and returns where value `from` stands there.
std::size_t vda_values::load(std::size_t from, std::size_t n) {
  if (appending_ && fd_ >= 0) write_blocks(true);
  appending_ = false;
  const std::size_t count = std::min(std::max(n, block_), total_ - from);
  value_.resize(count);
  real_.resize(count);
  const std::size_t record = block_ * 9;
  for (std::size_t k = 0; k < count;) {
    const std::size_t i = from + k;
    const std::size_t b = i / block_, in = i % block_;
    const std::size_t m = std::min(block_ - in, count - k);
    const std::int64_t at = static_cast<std::int64_t>(b * record);
    if (plat_fd_pread(fd_, value_.data() + k, m * 8, at + static_cast<std::int64_t>(in * 8)) !=
            static_cast<std::int64_t>(m * 8) ||
        plat_fd_pread(fd_, real_.data() + k, m, at + static_cast<std::int64_t>(block_ * 8 + in)) !=
            static_cast<std::int64_t>(m))
      scratch_failed("read back", "in $TMP", errno ? errno : EIO);
    k += m;
  }
  window_ = from;
  return 0;
}

bool vda_values::reals_ahead(std::size_t n) {
  std::size_t i = next_;
  const std::size_t end = next_ + n;
  while (i < end) {
    if (i - window_ < value_.size()) {
      const std::size_t stop = std::min(end, window_ + value_.size());
      const std::uint8_t* t = real_.data() + (i - window_);
      for (std::size_t k = i; k < stop; ++k, ++t)
        if (*t != REAL) return false;
      i = stop;
      continue;
    }
    // A whole block written to the file is judged by its count of values
    // that are not reals.
    const std::size_t b = i / block_;
    const std::size_t block_end = std::min((b + 1) * block_, total_);
    if (i % block_ == 0 && block_end <= end && b < block_others_.size()) {
      if (block_others_[b]) return false;
      i = block_end;
      continue;
    }
    load(i, std::min(end - i, block_));
  }
  return true;
}

void vda_values::append_run(const double* v, const bool* real, std::size_t n) {
  while (n > 0) {
    if (value_.size() == limit_) make_room();
    const std::size_t take = std::min(n, limit_ - value_.size());
    value_.insert(value_.end(), v, v + take);
    const std::size_t at = real_.size();
    real_.resize(at + take);
    for (std::size_t k = 0; k < take; ++k) real_[at + k] = real[k] ? REAL : INTEGER;
    total_ += take;
    v += take;
    real += take;
    n -= take;
  }
}

// The name's bytes go into the slot of a value and come out again by byte
// copies only: they are never taken as a number.
void vda_values::append_name(const char* name8) {
  if (value_.size() == limit_) make_room();
  value_.emplace_back();
  std::memcpy(&value_.back(), name8, 8);
  real_.push_back(NAME);
  ++total_;
}

bool vda_values::take_name(char* name8) {
  if (next_ >= total_) return false;
  const std::size_t k = at(next_);
  if (real_[k] != NAME) return false;
  std::memcpy(name8, &value_[k], 8);
  ++next_;
  return true;
}

const double* vda_values::ahead(std::size_t n) {
  if (n == 0) return value_.data();
  if (next_ - window_ > value_.size() || value_.size() - (next_ - window_) < n) load(next_, n);
  return value_.data() + (next_ - window_);
}

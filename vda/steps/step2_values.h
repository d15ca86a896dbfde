// The values of one entity's parameter list in step 2, in list order, as the
// value scanner typed them (integers are held exactly as doubles); the same
// store holds the group of one FACE (counts, and 8-character names kept as
// their bytes). The whole list is appended first; the readers then take the
// values in order.
//
// Up to a bound the list is held in memory. A longer list goes whole to a
// private scratch file in $TMP, removed as soon as it is made (it lives as
// long as the list, whatever way the program ends), and is read back
// through a window:
//   block b of the file  b * block * 9 bytes on: `block` doubles (8 bytes
//                        each, native order), then `block` type bytes
//                        (1 real, 0 integer, 2 name)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class vda_values {
 public:
  vda_values();
  ~vda_values();
  vda_values(const vda_values&) = delete;
  vda_values& operator=(const vda_values&) = delete;

  // A new, empty list.
  void clear();
  // Appends a value; all appends come before the first read.
  void append(double v, bool real) {
    if (value_.size() == limit_) make_room();
    value_.push_back(v);
    real_.push_back(real ? REAL : INTEGER);
    ++total_;
  }
  // Appends n values at once, real[k] telling the type of v[k]: what n
  // appends in turn do.
  void append_run(const double* v, const bool* real, std::size_t n);
  // An entity name of 8 characters, kept as its bytes.
  void append_name(const char* name8);

  std::size_t size() const { return total_; }
  std::size_t remaining() const { return total_ - next_; }
  // Status-mode reads: false when the list is exhausted or the value is of
  // the other type (a real never reads as an integer, nor an integer as a
  // real); nothing is taken then.
  bool take_int(int& v) {
    if (next_ >= total_) return false;
    const std::size_t k = at(next_);
    if (real_[k] != INTEGER) return false;
    v = static_cast<int>(value_[k]);
    ++next_;
    return true;
  }
  bool take_real(double& v) {
    if (next_ >= total_) return false;
    const std::size_t k = at(next_);
    if (real_[k] != REAL) return false;
    v = value_[k];
    ++next_;
    return true;
  }
  // The next value when it is a name: its 8 characters.
  bool take_name(char* name8);
  // True when the next n values (n no more than remaining()) are all reals.
  bool reals_ahead(std::size_t n);
  // The next n values (n no more than remaining() and VDA_PIECE_VALUES of
  // vdafs.h), side by side in memory until the next call; skip(n) passes
  // over them.
  const double* ahead(std::size_t n);
  void skip(std::size_t n) { next_ += n; }

  // For tests: values held in memory before a list goes to the scratch
  // file, and values per block of that file (both at least 1; 0 restores the
  // default). Takes effect at the next clear().
  static void set_limits(std::size_t in_memory, std::size_t block);

 private:
  static constexpr std::uint8_t INTEGER = 0, REAL = 1, NAME = 2;
  std::size_t at(std::size_t i) { return i - window_ < value_.size() ? i - window_ : load(i, 1); }
  void make_room();
  std::size_t load(std::size_t from, std::size_t n);
  void write_blocks(bool partial);
  void close_scratch();

  // In memory: the values window_ to window_ + value_.size() - 1: the whole
  // list, or while a long list is appended the part not yet written, or
  // while it is read the part read back last.
  std::vector<double> value_;
  std::vector<std::uint8_t> real_;
  std::size_t window_ = 0;
  std::size_t total_ = 0;
  std::size_t next_ = 0;
  std::size_t limit_;          // value_.size() that calls make_room
  std::size_t in_memory_;      // the bound for this list
  std::size_t block_;
  int fd_ = -1;                // the scratch file, or -1
  bool appending_ = true;
  std::size_t written_ = 0;    // values in the scratch file
  std::vector<std::uint32_t> block_others_;  // values other than reals per block written
};

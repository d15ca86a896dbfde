// scan_compare: the scan of plain numbers (io_scan_number) against the
// list-directed reading of one value (io_read_value_internal), on random
// decimal texts of the shapes a value list holds (sign or none, 1 to 22
// digits with the point anywhere or nowhere, leading zeros, an exponent of
// E with 1 to 4 digits or none, text after the number) and on every value
// of the given VDA-FS files. Wherever the scan takes a number it must end
// where the number ends and give the bits the reading gives. Prints the
// counts, how many the scan took, the time of each, and the first texts
// that differ; exit code 1 when any does.
//   scan_compare [COUNT] [FILE...]      COUNT random texts (default 10^8)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/import/recio.h"

namespace {

struct tally {
  long texts = 0, taken = 0, differences = 0;
};

class rng {
 public:
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_ = 88172645463325252ULL;
};

// A random text: the number, then what may follow it in a list.
std::string random_text(rng& r) {
  std::string t;
  const int sign = r.below(3);
  if (sign == 1) t += '-';
  if (sign == 2 && r.below(4) == 0) t += '+';
  const int digits = 1 + r.below(r.below(4) == 0 ? 22 : 17);
  const int point = r.below(5) == 0 ? -1 : r.below(digits + 1);
  const int zeros = r.below(6) == 0 ? r.below(digits + 1) : 0;
  for (int k = 0; k < digits; ++k) {
    if (k == point) t += '.';
    t += static_cast<char>('0' + (k < zeros ? 0 : r.below(10)));
  }
  if (point == digits) t += '.';
  if (r.below(3) != 0) {
    t += r.below(20) == 0 ? 'D' : 'E';
    const int es = r.below(3);
    if (es == 1) t += '-';
    if (es == 2) t += '+';
    const int ed = 1 + r.below(r.below(8) == 0 ? 5 : 2);
    for (int k = 0; k < ed; ++k) t += static_cast<char>('0' + (k == 0 && ed == 2 ? r.below(3) : r.below(10)));
  }
  static const char* const after[] = {"", ",", "  ,", " ", ",-1.5E+00,", "x"};
  t += after[r.below(6)];
  return t;
}

void compare(const std::string& t, tally& c) {
  ++c.texts;
  const char* b = t.data();
  const char* end = nullptr;
  double v = 0;
  const io_number_kind kind = io_scan_number(b, b + t.size(), end, v);
  if (kind == IO_NUMBER_NONE) return;
  ++c.taken;
  const std::string number(b, end);
  double expect = 0;
  int st = IO_OK;
  if (kind == IO_NUMBER_INT) {
    std::int32_t i = 0;
    st = io_read_value_internal(number, i, IO_STATUS);
    expect = i;
  } else {
    st = io_read_value_internal(number, expect, IO_STATUS);
  }
  const char* rest = end;
  const bool ends_right = rest == b + t.size() || *rest == ',' || *rest == ' ' || *rest == 'x' || *rest == 'D';
  if ((st != IO_OK || std::memcmp(&v, &expect, 8) != 0 || !ends_right) && ++c.differences <= 10)
    std::printf("DIFFERENT '%s': scanned '%s' as %a, read %a (status %d)\n", t.c_str(), number.c_str(), v, expect, st);
}

// The value texts of a VDA-FS file: the pieces between commas of its
// records (72 columns), blanks around them removed.
std::vector<std::string> file_values(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> out;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, std::min<std::size_t>(72, e - p));
    p = e + 1;
    for (std::size_t s = 0; s <= line.size();) {
      std::size_t c = line.find(',', s);
      if (c == std::string::npos) c = line.size();
      std::string item = line.substr(s, c - s);
      const std::size_t a = item.find_first_not_of(' ');
      if (a != std::string::npos) out.push_back(item.substr(a, item.find_last_not_of(' ') - a + 1));
      s = c + 1;
    }
  }
  return out;
}

// The time of each conversion over the texts (those the scan takes).
void time_both(const std::vector<std::string>& texts) {
  double sum = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    const char* end = nullptr;
    double v = 0;
    if (io_scan_number(t.data(), t.data() + t.size(), end, v) != IO_NUMBER_NONE) sum += v;
  }
  auto t1 = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    double v = 0;
    if (t.find_first_of(".E") != std::string::npos && io_read_value_internal(t, v, IO_STATUS) == IO_OK) sum += v;
  }
  auto t2 = std::chrono::steady_clock::now();
  const double n = static_cast<double>(texts.size());
  std::printf("  scan %.1f ns a text, general reading %.1f ns (checksum %g)\n",
              std::chrono::duration<double, std::nano>(t1 - t0).count() / n,
              std::chrono::duration<double, std::nano>(t2 - t1).count() / n, sum);
}

}  // namespace

int main(int argc, char** argv) {
  long count = 100000000;
  int first_file = 1;
  if (argc > 1 && std::strtol(argv[1], nullptr, 10) > 0) {
    count = std::strtol(argv[1], nullptr, 10);
    first_file = 2;
  }
  tally random;
  rng r;
  for (long k = 0; k < count; ++k) compare(random_text(r), random);
  std::printf("random texts: %ld, taken by the scan %ld, different %ld\n", random.texts, random.taken,
              random.differences);
  long differences = random.differences;
  for (int a = first_file; a < argc; ++a) {
    tally f;
    const std::vector<std::string> values = file_values(argv[a]);
    for (const std::string& t : values) compare(t, f);
    std::printf("%s: %ld values, taken by the scan %ld, different %ld\n", argv[a], f.texts, f.taken, f.differences);
    time_both(values);
    differences += f.differences;
  }
  return differences ? 1 : 0;
}

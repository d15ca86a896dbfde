// The leading significant digits of a binary value, correctly rounded from
// its exact value (half to even): the digits every E, D, F and list-directed
// editing shows.
//
// The first path counts the value's digits exactly (its bits against those
// of the smallest double at or above the next power of ten) and scales it
// by that power of ten held in 64 bits (its leading bits, cut off below):
// one 64 x 64-bit product gives the digits and 64 bits of the fraction
// after them with an error below 2 x 10^n + 1 of 2^-64, which decides the
// rounding unless the exact value lies that close below a half (about one
// value in 400 for 16 digits). Those take the second path, the same scaling
// held in 128 bits (an error below 2^-63), and what that cannot decide
// either, subnormals and the rare value whose digit count its first scaling
// misjudges twice take the general conversion of the standard library,
// which is exact for every value.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/import/recio_impl.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// 10^s ~ (hi:lo) x 2^exp2 with hi:lo in [2^127, 2^128), the bits below cut
// off: never above 10^s, below it by less than 2^-127 of it.
struct pow10_128 {
  u64 hi = 0, lo = 0;
  int exp2 = 0;
};

// The scalings a normal double needs for 1 to 17 digits: from 10^-309 up
// to 10^325.
constexpr int POW10_MIN = -310;
constexpr int POW10_MAX = 326;
constexpr int POW10_COUNT = POW10_MAX - POW10_MIN + 1;

// An unsigned integer of LIMBS 64-bit limbs (least significant first), for
// working out the table exactly at compile time.
constexpr int LIMBS = 20;
struct big {
  u64 limb[LIMBS] = {};
};

constexpr int bit_length(const big& b) {
  for (int k = LIMBS - 1; k >= 0; --k)
    if (b.limb[k]) return 64 * k + (64 - std::countl_zero(b.limb[k]));
  return 0;
}

constexpr void times10(big& b) {
  u64 carry = 0;
  for (u64& l : b.limb) {
    const u128 p = static_cast<u128>(l) * 10 + carry;
    l = static_cast<u64>(p);
    carry = static_cast<u64>(p >> 64);
  }
}

constexpr void divide5(big& b) {
  u64 rest = 0;
  for (int k = LIMBS - 1; k >= 0; --k) {
    const u128 v = (static_cast<u128>(rest) << 64) | b.limb[k];
    b.limb[k] = static_cast<u64>(v / 5);
    rest = static_cast<u64>(v % 5);
  }
}

// Bits from..from+63 of b (0 beyond its ends).
constexpr u64 bits_at(const big& b, int from) {
  u64 v = 0;
  for (int i = 0; i < 64; ++i) {
    const int bit = from + i;
    if (bit >= 0 && bit < 64 * LIMBS && ((b.limb[bit / 64] >> (bit % 64)) & 1)) v |= u64{1} << i;
  }
  return v;
}

// The leading 128 bits of b as an entry; exp2 counts the bits cut off.
constexpr pow10_128 leading_bits(const big& b, int extra_exp2) {
  const int shift = bit_length(b) - 128;
  pow10_128 e;
  e.lo = bits_at(b, shift);
  e.hi = bits_at(b, shift + 64);
  e.exp2 = shift + extra_exp2;
  return e;
}

constexpr std::array<pow10_128, POW10_COUNT> make_powers() {
  std::array<pow10_128, POW10_COUNT> t{};
  // 10^s for s >= 0, exactly.
  big p;
  p.limb[0] = 1;
  for (int s = 0; s <= POW10_MAX; ++s) {
    t[static_cast<std::size_t>(s - POW10_MIN)] = leading_bits(p, 0);
    times10(p);
  }
  // 10^-q = 2^-q / 5^q: floor(2^NB / 5^q), divided by 5 once per step
  // (the floors compose), keeps far more than 128 bits.
  constexpr int NB = 64 * (LIMBS - 1);
  big r;
  r.limb[LIMBS - 1] = 1;
  for (int q = 1; q <= -POW10_MIN; ++q) {
    divide5(r);
    t[static_cast<std::size_t>(-q - POW10_MIN)] = leading_bits(r, -NB - q);
  }
  return t;
}

constexpr std::array<pow10_128, POW10_COUNT> POWERS = make_powers();

// The powers of ten a normal double lies between: 10^CEIL_MIN is the first
// above the smallest normal, 10^CEIL_MAX the last below the largest.
constexpr int CEIL_MIN = -307;
constexpr int CEIL_MAX = 308;

// The bits of the smallest double at or above 10^k: positive doubles are in
// the order of their bits, so a value is at least 10^k exactly when its bits
// are at least these. The entry's leading 53 bits, one more when the bits
// after them or those the entry cut off are not all zero (the entries of
// 10^0 to 10^55 are exact: 5^55 fits 128 bits).
constexpr u64 ceiling_bits(int k) {
  const pow10_128& p = POWERS[static_cast<std::size_t>(k - POW10_MIN)];
  u64 top = p.hi >> 11;
  int exp2 = p.exp2 + 75;  // 10^k ~ top x 2^exp2
  const bool rest = (p.hi & 0x7ff) != 0 || p.lo != 0 || k < 0 || k > 55;
  if (rest && ++top == u64{1} << 53) {
    top >>= 1;
    ++exp2;
  }
  return (static_cast<u64>(exp2 + 52 + 1023) << 52) | (top & ((u64{1} << 52) - 1));
}

constexpr std::array<u64, CEIL_MAX - CEIL_MIN + 1> make_ceilings() {
  std::array<u64, CEIL_MAX - CEIL_MIN + 1> t{};
  for (int k = CEIL_MIN; k <= CEIL_MAX; ++k) t[static_cast<std::size_t>(k - CEIL_MIN)] = ceiling_bits(k);
  return t;
}

constexpr std::array<u64, CEIL_MAX - CEIL_MIN + 1> CEILINGS = make_ceilings();
static_assert(CEILINGS[0 - CEIL_MIN] == std::bit_cast<u64>(1.0));
static_assert(CEILINGS[22 - CEIL_MIN] == std::bit_cast<u64>(1e22));
// 0.1 and 10^23 as doubles lie above and below them.
static_assert(CEILINGS[-1 - CEIL_MIN] == std::bit_cast<u64>(0.1));
static_assert(CEILINGS[23 - CEIL_MIN] == std::bit_cast<u64>(1e23) + 1);

constexpr u64 TENS[] = {1ULL,
                        10ULL,
                        100ULL,
                        1000ULL,
                        10000ULL,
                        100000ULL,
                        1000000ULL,
                        10000000ULL,
                        100000000ULL,
                        1000000000ULL,
                        10000000000ULL,
                        100000000000ULL,
                        1000000000000ULL,
                        10000000000000ULL,
                        100000000000000ULL,
                        1000000000000000ULL,
                        10000000000000000ULL,
                        100000000000000000ULL,
                        1000000000000000000ULL};

constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The n decimal digits of v (v < 10^n, n at most 9) into out, with leading
// zeros.
void put_small(char* out, std::uint32_t v, int n) {
  char* p = out + n;
  while (p - out >= 2) {
    const std::uint32_t q = v / 100;
    p -= 2;
    std::memcpy(p, PAIRS + 2 * (v - q * 100), 2);
    v = q;
  }
  if (p > out) *--p = static_cast<char>('0' + v);
}

// The eight decimal digits of v (v < 10^8) as one store: its halves in
// the two 32-bit lanes of a word, then each lane split into pairs and each
// pair into digits, the divisions by 100 and by 10 done by multiplications
// on all lanes at once (exact for these ranges).
[[gnu::always_inline]] inline void put_eight(char* out, std::uint32_t v) {
  const std::uint32_t a = v / 10000;
  std::uint64_t x = a | (static_cast<std::uint64_t>(v - a * 10000) << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
  x = tens | ((x - tens * 10) << 8);
  x += 0x3030303030303030ULL;
  std::memcpy(out, &x, 8);
}

#if defined(__SSE2__)
// The sixteen decimal digits of v (v < 10^16) as one store: its four
// groups of four digits in the 32-bit lanes of a vector, each split into
// pairs in 16-bit lanes and each pair into digits in bytes, the divisions
// by 100 and by 10 done by multiplications on all lanes at once (exact for
// these ranges).
[[gnu::always_inline]] inline void put_sixteen(char* out, u64 v) {
  const u64 high = v / 100000000;
  const std::uint32_t low = static_cast<std::uint32_t>(v - high * 100000000);
  const std::uint32_t a = static_cast<std::uint32_t>(high) / 10000, c = low / 10000;
  const __m128i x = _mm_set_epi64x(static_cast<long long>(c | (static_cast<u64>(low - c * 10000) << 32)),
                                   static_cast<long long>(a | ((high - a * 10000) << 32)));
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi32(0x147B)), 3);
  const __m128i pairs =
      _mm_or_si128(hundreds, _mm_slli_epi32(_mm_sub_epi16(x, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100))), 16));
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(0x199A));
  const __m128i digits =
      _mm_or_si128(tens, _mm_slli_epi16(_mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10))), 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
}
#endif

// The n decimal digits of v (v < 10^n) into out, with leading zeros: the
// last eight apart from the others, so that the two run side by side.
[[gnu::always_inline]] inline void put_digits(char* out, u64 v, int n) {
  if (n < 8) return put_small(out, static_cast<std::uint32_t>(v), n);
  if (n == 8) return put_eight(out, static_cast<std::uint32_t>(v));
#if defined(__SSE2__)
  if (n == 16) return put_sixteen(out, v);
#endif
  const u64 high = v / 100000000;
  const std::uint32_t low = static_cast<std::uint32_t>(v - high * 100000000);
  if (n == 16) put_eight(out, static_cast<std::uint32_t>(high));
  else put_small(out, static_cast<std::uint32_t>(high), n - 8);
  put_eight(out + n - 8, low);
}

// The window of 128 bits of the 192-bit product m x (hi:lo) that starts
// `from` bits above its lowest (from between 1 and 127).
u128 product_window(u64 m, const pow10_128& p, int from) {
  const u128 low = static_cast<u128>(m) * p.lo;
  const u128 high = static_cast<u128>(m) * p.hi + static_cast<u64>(low >> 64);
  const u64 p0 = static_cast<u64>(low);
  // The product is below 2^181 (m below 2^53): shifted by 56 it fits 128
  // bits, and a window from 56 bits on is that shifted once more, the same
  // way whether it starts below bit 64 or above (as it does either way for
  // the digits of most values).
  if (from >= 56 && from < 120) return ((high << 8) | (p0 >> 56)) >> (from - 56);
  if (from >= 64) return high >> (from - 64);
  return (high << (64 - from)) | (p0 >> from);
}

// The n digits of a value scaled by 10^s whose integer part is digits,
// rounded up when up (added without a branch: either comes as often as the
// other), at out, and exp10; false when they are not n digits.
[[gnu::always_inline]] inline bool rounded_digits(u64 digits, bool up, int n, int s, char* out, int& exp10) {
  digits += static_cast<u64>(up);
  exp10 = n - s;
  if (digits == TENS[n]) {
    digits = TENS[n - 1];
    ++exp10;
  }
  if (digits < TENS[n - 1]) return false;
  put_digits(out, digits, n);
  return true;
}

// The second path: the n digits at out and exp10; false when it cannot
// decide (the caller then takes the general conversion). N: the count n when
// it is known here (the 16 digits of 8-byte reals), 0 when it is not.
template <int N>
[[gnu::always_inline]] inline bool wide_digits(double ax, int count, char* out, int& exp10) {
  const int n = N ? N : count;
  const u64 bits = std::bit_cast<u64>(ax);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  if (biased == 0 || biased == 0x7ff || n < 1 || n > 17) return false;
  const u64 m = (bits & ((u64{1} << 52) - 1)) | (u64{1} << 52);
  const int e2 = biased - 1075;  // ax = m x 2^e2
  // floor(log10(2^E)) for the leading bit's exponent E: the value has that
  // many digits before the point plus one, or one more.
  const int d0 = ((biased - 1023) * 78913) >> 18;
  int s = n - 1 - d0;
  for (int attempt = 0; attempt < 2; ++attempt, --s) {
    if (s < POW10_MIN || s > POW10_MAX) return false;
    const pow10_128& p = POWERS[static_cast<std::size_t>(s - POW10_MIN)];
    // ax x 10^s ~ product x 2^(e2 + exp2): `frac` bits after the point.
    const int frac = -(e2 + p.exp2);
    const int from = frac - 64;
    if (from < 1 || from > 127) return false;
    const u128 w = product_window(m, p, from);
    u64 digits = static_cast<u64>(w >> 64);
    const u64 fraction = static_cast<u64>(w);
    // The scaled value has one digit too many: scaled once more by 10.
    if (digits >= TENS[n]) continue;
    // The exact value lies in [digits + fraction, that + 2^-63).
    constexpr u64 HALF = u64{1} << 63;
    if (fraction >= HALF - 2 && fraction <= HALF) return false;
    return rounded_digits(digits, fraction > HALF, n, s, out, exp10);
  }
  return false;
}

// The first path: the n digits at out and exp10, from the digit count and
// one 64 x 64-bit product; false when it cannot decide (the caller then
// takes the second path). N as for wide_digits.
template <int N>
[[gnu::always_inline]] inline bool narrow_digits(double ax, int count, char* out, int& exp10) {
  const int n = N ? N : count;
  const u64 bits = std::bit_cast<u64>(ax);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  if (static_cast<unsigned>(biased - 1) >= 0x7fe || n < 1 || n > 17) return false;
  // floor(log10(2^E)) for the leading bit's exponent E, one more when the
  // value reaches the next power of ten: the value lies in [10^d, 10^(d+1)).
  const int d0 = ((biased - 1023) * 78913) >> 18;
  const int d = d0 + (bits >= CEILINGS[static_cast<std::size_t>(d0 + 1 - CEIL_MIN)]);
  // ax x 10^s lies in [10^(n-1), 10^n).
  const int s = n - 1 - d;
  if (s < POW10_MIN || s > POW10_MAX) return false;
  const pow10_128& p = POWERS[static_cast<std::size_t>(s - POW10_MIN)];
  // The mantissa with its leading bit on top: the product of the two
  // leading bits is at least 2^126, ax x 10^s ~ product x 2^-(64 + sh).
  const u64 m = (bits << 11) | (u64{1} << 63);
  const int sh = 1075 - biased - p.exp2 - 117;
  if (sh < 1 || sh > 63) return false;
  const u128 product = static_cast<u128>(m) * p.hi;
  const u64 high = static_cast<u64>(product >> 64), low = static_cast<u64>(product);
  u64 digits = high >> sh;
  const u64 fraction = (low >> sh) | (high << (64 - sh));
  // The exact fraction lies in [fraction, fraction + 2 x 10^n + 1) (2^-64
  // units): the entry's cut-off part is below 2^-63 of the product, the
  // bits below the window below one unit. Rounded up when the fraction is
  // above a half, down when it stays below one; the values within the error
  // below a half are not decided here.
  constexpr u64 HALF = u64{1} << 63;
  if (HALF - fraction < 2 * TENS[n] + 1) return false;
  return rounded_digits(digits, fraction > HALF, n, s, out, exp10);
}

template <int N>
bool fast_digits(double ax, int count, char* out, int& exp10) {
  return narrow_digits<N>(ax, count, out, exp10) || wide_digits<N>(ax, count, out, exp10);
}

bool round_digits_fast(double ax, int n, char* out, int& exp10) {
  if (n == 16) return fast_digits<16>(ax, n, out, exp10);
  return fast_digits<0>(ax, n, out, exp10);
}

}  // namespace

int round_digits_exact_into(double ax, int n, char* digits) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, n - 1);
  // buf: d[.ddd]e(+|-)xx
  const char* p = buf;
  int k = 0;
  digits[k++] = *p++;
  if (p < r.ptr && *p == '.') {
    ++p;
    while (p < r.ptr && *p != 'e') digits[k++] = *p++;
  }
  ++p;  // 'e'
  bool neg = *p == '-';
  ++p;
  int e = 0;
  while (p < r.ptr) e = e * 10 + (*p++ - '0');
  return (neg ? -e : e) + 1;
}

int round_digits_wide_into(double ax, int n, char* digits) {
  int exp10 = 0;
  if (n == 16 ? wide_digits<16>(ax, n, digits, exp10) : wide_digits<0>(ax, n, digits, exp10)) return exp10;
  return round_digits_exact_into(ax, n, digits);
}

bool round_digits_narrow_into(double ax, int n, char* digits, int& exp10) {
  return n == 16 ? narrow_digits<16>(ax, n, digits, exp10) : narrow_digits<0>(ax, n, digits, exp10);
}

int round_digits_into(double ax, int n, char* digits) {
  int exp10 = 0;
  if (round_digits_fast(ax, n, digits, exp10)) return exp10;
  return round_digits_exact_into(ax, n, digits);
}

namespace {

// The paths after the first, out of line, so that round_digits16_into
// keeps only the first.
[[gnu::noinline]] int round_digits_slow16_into(double ax, char* digits) {
  int exp10 = 0;
  if (wide_digits<16>(ax, 16, digits, exp10)) return exp10;
  return round_digits_exact_into(ax, 16, digits);
}

}  // namespace

int round_digits16_into(double ax, char* digits) {
  int exp10 = 0;
  if (narrow_digits<16>(ax, 16, digits, exp10)) return exp10;
  return round_digits_slow16_into(ax, digits);
}

void round_digits_exact(double ax, int n, decimal_digits& out) {
  std::memset(out.digits, '0', sizeof out.digits);
  out.exp10 = round_digits_exact_into(ax, n, out.digits);
  out.n = n;
}

void round_digits(double ax, int n, decimal_digits& out) {
  std::memset(out.digits, '0', sizeof out.digits);
  out.exp10 = round_digits_into(ax, n, out.digits);
  out.n = n;
}

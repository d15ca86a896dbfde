/*
 * Edits blank-padded texts in place, tests them as numbers and converts between numbers and text.
 * Trimming and left-adjusting look for the blank itself, whereas squeezing and word splitting
 * treat codes up to 32 as gaps. left_adjust is delete_chars applied to the leading blanks, and the
 * number test, the real conversion and the tool file name rely on it.
 */
#include "base/import/charfuns.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/forfile.h"
#include "base/import/format_real.h"

namespace {

bool above_blank(char c) { return static_cast<unsigned char>(c) > 32; }

}  // namespace

int lentrim(padded_view text) { return padded_trim_blanks(text); }

// The character is computed before result is written, so both may be the same place, as in upcase.
void upcase_char(char& result, const char& ch) { result = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

void upcase(padded_field text) {
  int n = lentrim(text);
  for (int i = 0; i < n; ++i) upcase_char(text.text[i], text.text[i]);
}

void delete_chars(padded_field text, const int& pos, const int& n) {
  if (n <= 0 || pos < 1 || pos > text.length) return;
  // 64-bit positions keep i + n from overflowing for a large n. Going from left to right reads
  // places not yet overwritten: "ABCDEF" with pos 2 and n 3 becomes "AEF" and three blanks.
  int64_t len = text.length;
  for (int64_t i = pos - 1; i < len; ++i) {
    int64_t from = i + n;
    text.text[i] = from < len ? text.text[from] : ' ';
  }
}

void left_adjust(padded_field text) {
  int lead = 0;
  while (lead < text.length && text.text[lead] == ' ') ++lead;
  if (lead == text.length) return;  // all blank
  delete_chars(text, 1, lead);
}

void squeeze_blanks(padded_field text, int& count) {
  constexpr int max_kept = 200;
  // kept cannot pass i, so packing in place overwrites only characters already read.
  int kept = 0;
  for (int i = 0; i < text.length && kept < max_kept; ++i)
    if (above_blank(text.text[i])) text.text[kept++] = text.text[i];
  if (kept < text.length) std::memset(text.text + kept, ' ', static_cast<std::size_t>(text.length - kept));
  count = kept;
}

int is_digit(const char& ch) { return ch >= '0' && ch <= '9' ? 1 : 0; }

int is_number(padded_view text, const int& real_flag) {
  char work[80];
  int w = text.length < 80 ? text.length : 80;
  padded_field f(work, w);
  if (w > 0) std::memcpy(work, text.text, static_cast<std::size_t>(w));
  left_adjust(f);
  upcase(f);
  int n = lentrim(f);
  if (n == 0) return 0;
  if (n == 1 && (work[0] == '.' || work[0] == '-' || work[0] == '+')) return 0;
  bool real = real_flag != 0;
  bool point_ok = real, exponent_ok = real, exponent_seen = false, digit_seen = false;
  for (int i = 0; i < n; ++i) {
    char c = work[i];
    if (c == '-' || c == '+') {
      // A sign may open the number or follow the exponent letter: as a real, "-1.5E+3" passes,
      // while "1-2" does not.
      if (i != 0 && work[i - 1] != 'D' && work[i - 1] != 'E') return 0;
    } else if (c == '.') {
      if (!point_ok || !exponent_ok) return 0;
      point_ok = false;
    } else if (c == 'D' || c == 'E') {
      if (!exponent_ok) return 0;
      exponent_ok = false;
      exponent_seen = true;
    } else if (is_digit(c)) {
      // Exponent digits do not count as digits of the number, so "E5" is refused and "2E5"
      // accepted as a real.
      if (!(real && exponent_seen)) digit_seen = true;
    } else {
      return 0;
    }
  }
  return digit_seen ? 1 : 0;
}

void digit_count_char(char& result, const int& n) {
  char buf[16];
  // A minus sign counts as a character: -12 gives '3'.
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  if (len > 9) len = 9;  // I9 writes nine asterisks
  result = static_cast<char>('0' + len);
}

void int_to_text(padded_field result, const int& n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  if (len > result.length) {
    if (result.length > 0) std::memset(result.text, '*', static_cast<std::size_t>(result.length));
    return;
  }
  padded_assign(result, std::string_view(buf, static_cast<std::size_t>(len)));
}

void real_to_text(padded_field result, const float& x, const int& d) {
  char work[30];
  float y = 0;
  format_real(x, d, padded_field(work, 30), y);
  padded_field f(work, 30);
  left_adjust(f);
  padded_assign(result, f.view());
}

int hex_to_int(padded_view text) {
  // "1F" gives 15 + 1 * 16 = 31, and "FFFFFFFF" gives -1. Leading blanks must be removed
  // beforehand: a blank counts as 32 - 48 = -16, so " 1" gives -255.
  uint32_t sum = 0, weight = 1;
  for (int i = lentrim(text) - 1; i >= 0; --i) {
    char c;
    upcase_char(c, text.text[i]);
    int32_t v = (c >= 'A' && c <= 'F') ? c - 'A' + 10 : static_cast<unsigned char>(c) - '0';
    sum += static_cast<uint32_t>(v) * weight;
    weight *= 16;  // wraps to 0 after eight digits
  }
  return static_cast<int>(sum);
}

void split_words(padded_view line, const int& nmax, padded_field* words, int& count) {
  int stored = 0;
  int n = lentrim(line);
  int i = 0;
  while (stored < nmax && i < n) {
    while (i < n && !above_blank(line.text[i])) ++i;
    // Control characters can remain behind the last word, since the trim removes blanks; stopping
    // here avoids storing an empty word.
    if (i == n) break;
    int start = i;
    while (i < n && above_blank(line.text[i])) ++i;
    padded_assign(words[stored++], std::string_view(line.text + start, static_cast<std::size_t>(i - start)));
  }
  count = stored;
  for (int k = stored; k < nmax; ++k) padded_blank(words[k]);
}

void outil_file_name(const int& n, padded_field name, padded_view suffix) {
  char text[200];
  std::string t = n > 0 ? "$KVTZONE/outil" + std::to_string(n) : std::string("$TMP/outil");
  t.append(suffix.text, static_cast<std::size_t>(suffix.length));
  padded_assign(padded_field(text, 200), t);
  int status = 0;
  // status is not passed on. A file that does not exist still leaves its expanded path in name.
  resolve_file_n(padded_view(text, 200), name, status);
  left_adjust(name);
}

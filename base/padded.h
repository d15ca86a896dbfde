// Padded fields: the form in which the import programs pass text. A field is
// the address and length of a fixed area, padded with blanks and not
// terminated. Services whose names end in _n take their texts as padded
// fields and their integers by reference.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A writable field.
struct padded_field {
  char* text = nullptr;
  int length = 0;

  padded_field() = default;
  padded_field(char* t, int n) : text(t), length(n) {}
  template <std::size_t N>
  padded_field(char (&a)[N]) : text(a), length(static_cast<int>(N)) {}
  padded_field(std::string& s) : text(s.data()), length(static_cast<int>(s.size())) {}

  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
  char& operator[](int i) const { return text[i]; }
};

// A read-only field: any padded field, a string literal or a string view.
struct padded_view {
  const char* text = "";
  int length = 0;

  padded_view() = default;
  padded_view(const char* t, int n) : text(t), length(n) {}
  padded_view(const padded_field& f) : text(f.text), length(f.length) {}
  padded_view(std::string_view s) : text(s.data()), length(static_cast<int>(s.size())) {}
  padded_view(const char* s) : text(s), length(static_cast<int>(std::strlen(s))) {}
  padded_view(const std::string& s) : text(s.data()), length(static_cast<int>(s.size())) {}

  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
  char operator[](int i) const { return text[i]; }
};

// n less the runs of eight blanks that end text[0..n): the padding of a
// field skipped eight bytes at a time.
inline int padded_skip_blank_runs(const char* text, int n) {
  constexpr std::uint64_t BLANKS = 0x2020202020202020ull;
  std::uint64_t word;
  while (n >= 8 && (std::memcpy(&word, text + n - 8, 8), word == BLANKS)) n -= 8;
  return n;
}

// Length without trailing blanks (code 32 only).
inline int padded_trim_blanks(padded_view f) {
  int n = padded_skip_blank_runs(f.text, f.length);
  while (n > 0 && f.text[n - 1] == ' ') --n;
  return n;
}

// Length without trailing characters of code 32 or less.
inline int padded_trim_controls(padded_view f) {
  int n = padded_skip_blank_runs(f.text, f.length);
  while (n > 0 && static_cast<unsigned char>(f.text[n - 1]) <= 32) --n;
  return n;
}

// The field's text without trailing characters of code 32 or less.
inline std::string_view padded_text(padded_view f) {
  return {f.text, static_cast<std::size_t>(padded_trim_controls(f))};
}

// Copies s into the field, cut at the field's length and blank-padded.
inline void padded_assign(padded_field f, std::string_view s) {
  std::size_t n = s.size() < static_cast<std::size_t>(f.length) ? s.size() : static_cast<std::size_t>(f.length);
  if (n) std::memmove(f.text, s.data(), n);
  if (static_cast<int>(n) < f.length) std::memset(f.text + n, ' ', f.length - n);
}

inline void padded_blank(padded_field f) {
  if (f.length > 0) std::memset(f.text, ' ', f.length);
}

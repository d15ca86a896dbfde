// Text handling shared by the runner's modules: the words of a procedure
// line, replacement and search in a line, leading integers and the first
// lines of a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Longest line of a command file with its line end, and longest procedure
// line after substitution; longer ones are refused (status 16).
constexpr std::size_t LINE_MAX_CHARS = 511;

// A word of a line and where it starts.
struct line_word {
  std::string_view text;
  std::size_t start;
};

// The words of text, separated by runs of blanks and line feeds (a tab or
// another control character is part of a word).
std::vector<line_word> split_words(std::string_view text);

// Every occurrence of pattern in text replaced by replacement, in one pass
// from left to right that goes on after each inserted replacement. False
// (text unchanged) when the result would be longer than limit characters.
bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement,
                 std::size_t limit = std::string::npos);

// Index of the first occurrence of pattern in text, or -1.
int find_substring(std::string_view text, std::string_view pattern);

// The leading decimal integer of text: characters of code 32 or less
// skipped, an optional sign, the digits; a value beyond the int range is
// clamped. False (value 0) when no digit follows.
bool leading_int(const char* text, int& value);

// The first n lines of a file, each without its line end (LF, or CR LF),
// read whole; 0, or -1 when the file cannot be opened. Fewer lines when the
// file has fewer.
int read_first_lines(const char* path, int n, std::vector<std::string>& lines);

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

// The next of those words from text[at] on, without building the list:
// true with the word in word and at moved past it, false when no word is
// left.
bool next_word(std::string_view text, std::size_t& at, line_word& word);

// Every occurrence of pattern in text replaced by replacement, in one pass
// from left to right that goes on after each inserted replacement. False
// (text unchanged) when the result would be longer than limit characters.
bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement,
                 std::size_t limit = std::string::npos);

// Appends text to out with every occurrence of pattern replaced, in the
// pass of replace_all (an empty pattern replaces nothing): for callers that
// write the result straight into a larger text or into a buffer they keep.
void append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                     std::string_view replacement);

// Index of the first occurrence of pattern in text, or -1.
int find_substring(std::string_view text, std::string_view pattern);

// A blank or one of \t \n \v \f \r.
inline bool is_white_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What read_int found.
enum int_found : int {
  INT_FOUND,         // a number within the int range
  INT_NO_DIGITS,     // no digit after the sign: value 0
  INT_OUT_OF_RANGE,  // a number beyond the int range: value clamped to it
};
// What read_int skips before the number.
enum int_blanks : int {
  SKIP_NOTHING,
  SKIP_WHITE_SPACE,  // is_white_space
  SKIP_CONTROL,      // every character of code 1 to 32
};

// The runner's one integer reader: the decimal integer at text[at], after
// the characters that skip names: an optional sign ('+' or '-'), then the
// digits. at is moved past the digits read. Callers choose what a missing
// number and one out of range mean.
int_found read_int(std::string_view text, std::size_t& at, int_blanks skip, int& value);

// The leading decimal integer of text by the rule of the run settings,
// the batch key, the menu choice and the add command: characters of code
// 32 or less skipped, a value beyond the int range clamped. False (value
// 0) when no digit follows, also for a null text.
bool leading_int(const char* text, int& value);

// The first n lines of a file, each without its line end (LF, or CR LF),
// read whole; 0, or -1 when the file cannot be opened. Fewer lines when the
// file has fewer.
int read_first_lines(const char* path, int n, std::vector<std::string>& lines);

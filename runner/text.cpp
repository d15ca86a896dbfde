#include "runner/text.h"

#include <climits>
#include <cstdio>

bool next_word(std::string_view text, std::size_t& at, line_word& word) {
  std::size_t i = at, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\n')) ++i;
  std::size_t b = i;
  while (i < n && text[i] != ' ' && text[i] != '\n') ++i;
  at = i;
  if (i == b) return false;
  word = {text.substr(b, i - b), b};
  return true;
}

std::vector<line_word> split_words(std::string_view text) {
  std::vector<line_word> words;
  std::size_t at = 0;
  for (line_word w; next_word(text, at, w);) words.push_back(w);
  return words;
}

void append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                     std::string_view replacement) {
  std::size_t from = 0;
  if (!pattern.empty())
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
      out.append(text.data() + from, at - from).append(replacement);
      from = at + pattern.size();
    }
  out.append(text.data() + from, text.size() - from);
}

bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement, std::size_t limit) {
  if (pattern.empty() || text.find(pattern) == std::string::npos) return text.size() <= limit;
  std::string result;
  append_replaced(result, text, pattern, replacement);
  if (result.size() > limit) return false;
  text = std::move(result);
  return true;
}

int find_substring(std::string_view text, std::string_view pattern) {
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int_found read_int(std::string_view text, std::size_t& at, int_blanks skip, int& value) {
  value = 0;
  const std::size_t n = text.size();
  std::size_t i = at;
  if (skip == SKIP_WHITE_SPACE)
    while (i < n && is_white_space(text[i])) ++i;
  if (skip == SKIP_CONTROL)
    while (i < n && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= 32) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= n || text[i] < '0' || text[i] > '9') return INT_NO_DIGITS;
  long long v = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (text[i] - '0');
  at = i;
  if (negative) v = -v;
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return v > INT_MAX || v < INT_MIN ? INT_OUT_OF_RANGE : INT_FOUND;
}

bool leading_int(const char* text, int& value) {
  value = 0;
  if (!text) return false;
  std::size_t at = 0;
  return read_int(text, at, SKIP_CONTROL, value) != INT_NO_DIGITS;
}

int read_first_lines(const char* path, int n, std::vector<std::string>& lines) {
  lines.clear();
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::string line;
  bool open_line = false;
  int c;
  while (static_cast<int>(lines.size()) < n && (c = std::getc(f)) != EOF) {
    open_line = true;
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
    open_line = false;
  }
  // Keeps a last line that has no LF; a CR at its end stays, since it is dropped only before an
  // LF.
  if (open_line && static_cast<int>(lines.size()) < n) lines.push_back(line);
  std::fclose(f);
  return 0;
}

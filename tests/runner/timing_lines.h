// Readers of the runner's timing texts for the tests: the lines of the
// timing file and of the profile, taken apart by their fixed forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Digits, a point and six digits: a number written with "%f".
inline bool f_number(std::string_view s) {
  std::size_t point = s.find('.');
  if (point == 0 || point == std::string_view::npos || s.size() - point - 1 != 6) return false;
  for (std::size_t i = 0; i < s.size(); i++)
    if (i != point && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

// A timing line "<name> %f" and the blanks after it (two for a program,
// one for the CPU line), with as many blanks before as in indent.
inline bool timing_line(std::string_view line, std::string_view name, std::string_view tail, std::string* indent,
                        double* seconds = nullptr) {
  std::size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos || (b > 0 && !indent)) return false;
  if (indent) *indent = std::string(line.substr(0, b));
  line.remove_prefix(b);
  if (line.size() < name.size() + 1 + tail.size() || line.substr(0, name.size()) != name ||
      line[name.size()] != ' ' || line.substr(line.size() - tail.size()) != tail)
    return false;
  std::string_view number = line.substr(name.size() + 1, line.size() - name.size() - 1 - tail.size());
  if (!f_number(number)) return false;
  if (seconds) *seconds = std::stod(std::string(number));
  return true;
}

// A profile line "***  %6.2f %%  %8.1f s %5d call%c <%s>" of ordinary
// widths, taken apart.
struct profile_line {
  double percent = 0, seconds = 0;
  int count = 0;
  std::string calls, name;
};
inline bool parse_profile_line(const std::string& line, profile_line& p) {
  if (line.size() < 40 || line.compare(0, 5, "***  ") != 0 || line.compare(11, 4, " %  ") != 0 ||
      line.compare(23, 3, " s ") != 0 || line.compare(31, 5, " call") != 0 || line.compare(37, 2, " <") != 0 ||
      line.back() != '>')
    return false;
  try {
    p.percent = std::stod(line.substr(5, 6));
    p.seconds = std::stod(line.substr(15, 8));
    p.count = std::stoi(line.substr(26, 5));
  } catch (...) {
    return false;
  }
  p.calls = line.substr(32, 5);
  p.name = line.substr(39, line.size() - 40);
  return true;
}

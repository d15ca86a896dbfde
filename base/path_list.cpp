/*
 * Splits a list in one pass, skipping separators and then scanning to the next one.
 */
#include "base/path_list.h"

namespace {

bool is_list_separator(char c) { return c == ' ' || c == ',' || c == ';'; }

}  // namespace

std::vector<path_list_element> path_list_elements(const std::string& list) {
  std::vector<path_list_element> out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_list_separator(list[i])) ++i;
    if (i >= list.size()) break;
    std::size_t j = i;
    while (j < list.size() && !is_list_separator(list[j])) ++j;
    // end is one past the text: " a,;b" gives {a, 2} and {b, 5}.
    out.push_back({list.substr(i, j - i), j});
    i = j;
  }
  return out;
}

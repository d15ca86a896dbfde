// Path lists, as the path variables and the search lists of names hold them:
// directory names between blanks, commas and semicolons (a run of them
// separates once; separators at either end are dropped).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct path_list_element {
  std::string text;  // the directory name
  std::size_t end;   // where it ends in the list
};

// The elements of the list, in order.
std::vector<path_list_element> path_list_elements(const std::string& list);

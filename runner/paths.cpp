/*
 * Turns configured names into path strings by having the resolver or expander fill a blank-padded
 * field, then trimming it.
 */
#include "runner/paths.h"

#include <vector>

#include "base/expand.h"
#include "base/forfile.h"
#include "base/status.h"

std::string resolved_path(std::string_view name, int& status, int field) {
  std::vector<char> out(static_cast<std::size_t>(field), ' ');
  status = 0;
  resolve_file_n(name, padded_field(out.data(), field), status);
  // A text that did not fit is dropped; after other statuses the field's text is returned for the
  // caller to judge.
  if (status == WF_TOOLONG || status == ST_TOO_BIG) return std::string();
  return std::string(padded_text(padded_view(out.data(), field)));
}

std::string expanded_path(std::string_view name, int& status) {
  std::vector<char> out(PATH_FIELD, ' ');
  status = 0;
  expand_path_n(name, padded_field(out.data(), PATH_FIELD), status);
  return std::string(padded_text(padded_view(out.data(), PATH_FIELD)));
}

bool configured_path(std::string_view name, std::string& path) {
  int status = 0;
  path = expanded_path(name, status);
  // Clears the placeholder, so callers ignoring the result see an empty path.
  if (status != ST_OK) path.clear();
  return !path.empty();
}

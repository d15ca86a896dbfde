/*
 * Lets the resolver and the expander write into a blank-filled field of fixed width, then trims
 * the result into a string. configured_path adds a status check to expanded_path, and both $TMP
 * helpers go through it before touching the disk. env_value instead expands into one shared static
 * buffer.
 */
#include "runner/paths.h"

#include <vector>

#include "base/expand.h"
#include "base/forfile.h"
#include "base/status.h"
#include "platform/fs.h"

namespace {

constexpr int ENV_BUFFER = 512;

// env_value's result, valid until its next call.
char env_buffer[ENV_BUFFER];

}  // namespace

std::string resolved_path(std::string_view name, int& status, int field) {
  std::vector<char> out(static_cast<std::size_t>(field), ' ');
  status = 0;
  resolve_file_n(name, padded_field(out.data(), field), status);
  // Other failures keep their text, so status must be checked even when the string is not empty.
  if (status == WF_TOOLONG || status == ST_TOO_BIG) return std::string();
  return std::string(padded_text(padded_view(out.data(), field)));
}

std::string expanded_path(std::string_view name, int& status, int field) {
  std::vector<char> out(static_cast<std::size_t>(field), ' ');
  status = 0;
  expand_path_n(name, padded_field(out.data(), field), status);
  return std::string(padded_text(padded_view(out.data(), field)));
}

bool configured_path(std::string_view name, std::string& path, int field) {
  int status = 0;
  path = expanded_path(name, status, field);
  // A failed expansion may still leave text, so the status decides.
  if (status != ST_OK) path.clear();
  return !path.empty();
}

void remove_in_tmp(const char* name) {
  std::string path;
  if (configured_path(std::string("$TMP/") + name, path)) plat_remove(path.c_str());
}

std::string existing_in_tmp(const char* name) {
  std::string path;
  if (!configured_path(std::string("$TMP/") + name, path) || !plat_exists(path.c_str())) return std::string();
  return path;
}

const char* env_value(std::string_view name) {
  // An empty name returns before the buffer is touched.
  if (name.empty() || expand_path_reference(name, env_buffer, ENV_BUFFER) != ST_OK || env_buffer[0] == '\0')
    return nullptr;
  return env_buffer;
}

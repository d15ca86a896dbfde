// Configured names turned into paths and values: the resolution of a name
// that may hold $NAME and ?LIST references, the expansion of one that must
// name a real place, files of the run's $TMP, and the value of a
// configuration variable.
#pragma once

#include <string>
#include <string_view>

// Room of the resolver's output field, terminator included.
constexpr int PATH_FIELD = 512;

// The name resolved (searched on its list when it holds a '?'), trimmed;
// the resolver's status in status. Empty when the resolver leaves no
// usable text (a name or a file part too long for the field).
std::string resolved_path(std::string_view name, int& status, int field = PATH_FIELD);

// The name expanded ($NAME references and separators), trimmed, whatever
// the expansion's status (in status); a placeholder stands for an
// undefined variable. Empty when the name does not fit the field.
std::string expanded_path(std::string_view name, int& status, int field = PATH_FIELD);

// The name expanded, trimmed: false when it names no real place (a
// placeholder put in for an undefined variable, a failed expansion, a
// result that does not fit the field, an empty result).
bool configured_path(std::string_view name, std::string& path, int field = PATH_FIELD);

// Deletes $TMP/<name> (the result is not looked at); nothing when $TMP
// names no real place.
void remove_in_tmp(const char* name);
// The path of $TMP/<name> when that file exists, else "".
std::string existing_in_tmp(const char* name);

// The value of a configuration variable (expanded, trailing blanks
// removed) in a buffer valid until the next call, or null when it is
// undefined or empty.
const char* env_value(std::string_view name);

// Configured names turned into paths: the resolution of a name that may
// hold $NAME and ?LIST references, and the expansion of one that must name
// a real place.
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
std::string expanded_path(std::string_view name, int& status);

// The name expanded, trimmed: false when it names no real place (a
// placeholder put in for an undefined variable, a failed expansion, an
// empty result).
bool configured_path(std::string_view name, std::string& path);

// Name expansion: $NAME, $(NAME), ${NAME} stand for the value of the
// configuration variable NAME, ?NAME, ?(NAME), ?{NAME} for the search-path
// list NAME; "$$" and "??" for a literal '$' and '?'. Values holding
// references are expanded in turn. An undefined name is replaced by a
// placeholder (from KVTNULL, else "Undefined_NAME") and reported as -43,
// which leaves a usable text; every other failure leaves the field as it
// was.
#pragma once

#include "base/padded.h"

// Nesting depth of values holding references beyond which the expansion
// stops with -31 (a value that refers to itself).
constexpr int EXPAND_MAX_NESTING = 16;
// Longest placeholder text.
constexpr int PLACEHOLDER_MAX = 511;

// Expands the blank-padded field buffer of length characters in place; the
// result leaves the field's last character blank. Status (also the result):
// 0, -31, -32, -41 or -43.
int expchaine(char* buffer, int& status, int length);
// expchaine, then every run of '/' and '\' becomes one '/' and "/./" one
// '/'.
int expand_path(char* buffer, int& status, int length);
// The trimmed input, blank-padded into out and expanded there; -32 (out
// unchanged) when it is longer than out.
void expchaine_n(padded_view in, padded_field out, int& status);
void expand_path_n(padded_view in, padded_field out, int& status);
// The same on a NUL-terminated text in a buffer of capacity bytes; the
// result is the status. expand_path_string needs one spare place: a text of
// capacity - 1 characters or more gives -42, the buffer unchanged.
int expand_string(char* buffer, int capacity);
int expand_path_string(char* buffer, int capacity);

// True when expand_path changes nothing in text but the removal of its
// trailing characters of code 32 or less: it holds no reference ('$' or
// '?'), no '\\', no NUL, and no '/' followed by '/' or "./".
bool expands_to_itself(std::string_view text);

// What expand_path_string gives for the text "$" + name in buffer (the
// status, and the text in buffer): a name that ends no reference early
// whose value expands to itself is copied without the general expander.
int expand_path_reference(std::string_view name, char* buffer, int capacity);

// A text as messages and traces show it: its first 80 characters and "..."
// when it is longer.
std::string shown_text(std::string_view text);

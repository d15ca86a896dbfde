// File-name resolution: a name that may hold $NAME and ?NAME references
// becomes the path of an existing file, searching the directories of a path
// list when a component of the name holds a '?' (?LIST/file). The padded
// forms of the listing and of the existence test.
#pragma once

#include "base/dirfuns.h"
#include "base/padded.h"

// Longest trimmed name resolve_file_n takes (resolve_file: 381).
constexpr int RESOLVE_NAME_MAX = 383;

// out: the resolved path, blank-padded. status: 0; -21 no such file (out
// still holds a usable path); -32; -42; or the expansion's failure (-31,
// -32, -41, -42), out then not usable; -43 a placeholder was put in.
void resolve_file_n(padded_view name, padded_field out, int& status);
// The same on a NUL-terminated text in buffer (capacity bytes); also -44 for
// a '?' component with no file part. The result is the status.
int resolve_file(char* buffer, int capacity);
// Searches the directories of the list part's expansion for the file text
// of the field (its first file_length characters); the field receives the
// found path, or the path in the first directory with -21.
void search_path(const char* list_part, padded_field file, int& status, int list_length, int file_length);

// 0 when the expanded name matches an entry, -21 when not, -32 for a
// trimmed name over 127 characters, or the expansion's failure.
void file_exists_n(padded_view name, int& status);
// Padded forms of the listing. A null handle gives -12; names_next_n frees
// the list at its end (handle cleared, field blanked, -12) and passes over a
// name longer than the field (field blanked, -32).
void dir_list_n(name_list*& handle, padded_view pattern, int& status);
void names_count_n(name_list* const& handle, int& count, int& status);
void names_next_n(name_list*& handle, padded_field name, int& status);
void names_free_n(name_list*& handle, int& status);

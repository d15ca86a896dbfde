// Directory services: wildcard listings into name lists, the two wildcard
// matchers, existence tests, the current directory, directory tests and
// creation. Paths use '/' as separator; the directory services accept '\'
// too and normalise it to '/'.
#pragma once

#include <cstdint>

// The result of a directory listing, read by position. The list is a
// temporary guarded block and each name a separate temporary block owned by
// the list; slots from count on are null.
struct name_list {
  int16_t capacity;  // slots allocated
  int16_t count;     // names held
  int16_t position;  // index of the next name names_next hands out
  char** names;
};

// Slots of a new listing, and the growth step of a full one.
constexpr int NAME_LIST_STEP = 50;
// The capacity field is 16 bits: a listing never holds more names than
// this, and one that holds this many may have been cut.
constexpr int NAME_LIST_MAX = 32767 / NAME_LIST_STEP * NAME_LIST_STEP;

// 1 when at least one entry matches path (wildcards allowed in its last
// component), else 0.
int file_exists(const char* path);

// The entries of the pattern's directory that match its last component, in
// listing order ("." and ".." first, then byte order), each prefixed with its
// directory and '/' unless the directory is ".". Never null, except when no
// memory is left even for an empty list.
name_list* dir_list(const char* pattern);
// count, or -1 for a null list.
int names_count(const name_list* list);
// The next name (owned by the list), or null at the end or for a null list.
const char* names_next(name_list* list);
// 0 after freeing the list and its names; -1 for a null list.
int names_free(name_list* list);

// Case-insensitive one-pass matching: '*' one or more characters, '?' one
// character, '#' one or more digits, "##" a literal '#'. 1 match, 0 not.
int match_name(const char* pattern, const char* name);
// Backtracking matching: '*' any run (also empty), '?' one character; with
// case_flag 0 letters compare without case. 1 match, 0 not.
int match_wild(const char* pattern, const char* name, int case_flag);

// Fills buffer (at least 127 bytes) with the current working directory, cut
// to 126 characters; the result points after its last '/'.
char* current_dir_name(char* buffer);

// 1 when path names an existing directory, else 0. The plain forms
// normalise every run of '/' and '\' to one '/'.
int is_directory(const char* path);
int is_directory_raw(const char* path);
// 0 when the directory exists afterwards (created or already there), -1
// otherwise.
int make_directory(const char* path);
int make_directory_raw(const char* path);
// Creates every missing directory of path; 0 when the whole path is a
// directory at the end, -1 on failure. The first component is taken as
// existing (the root of an absolute path, the first directory of a relative
// one).
int make_directory_path(const char* path);

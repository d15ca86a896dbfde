/*
 * Lists directory entries that match a wildcard pattern, and tests for and creates directories
 * through the platform layer. dir_list splits the pattern at its last '/', filters the entries
 * with dir_list_match and collects copies in a name_list; the caller walks it with names_next and
 * ends with names_free. file_exists is such a listing with a shortcut for plain names. The plain
 * directory functions normalise separators and hand over to their raw forms, which use the path as
 * it stands.
 */
#include "base/dirfuns.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/malloc.h"
#include "base/variant.h"
#include "platform/fs.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// path with every run of '/' and '\' written as one '/'.
std::string normalise_separators(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    if (is_separator(*p)) {
      // The character before is read from the source, so a mixed run such as "\/" also gives one
      // '/'; p == path keeps the first character from looking before the string.
      if (p == path || !is_separator(p[-1])) out += '/';
    } else {
      out += *p;
    }
  }
  return out;
}

name_list* new_name_list(int capacity) {
  auto* list = static_cast<name_list*>(Wmalloc(sizeof(name_list)));
  if (!list) return nullptr;
  list->capacity = 0;
  list->count = 0;
  list->position = 0;
  list->names = nullptr;
  // If the slots cannot be allocated the list is still valid with capacity 0, and add_name tries
  // again at the first name.
  if (capacity > 0) {
    list->names = static_cast<char**>(Wmalloc(static_cast<unsigned>(capacity) * sizeof(char*)));
    if (list->names) {
      list->capacity = static_cast<int16_t>(capacity);
      for (int i = 0; i < capacity; ++i) list->names[i] = nullptr;
    }
  }
  return list;
}

// Adds a copy of name; false when the list cannot take it (no memory, or
// the list at its largest size).
bool add_name(name_list* list, const std::string& name) {
  if (list->count >= list->capacity) {
    // An int, because the 16-bit field could not hold one step too many: from 32750 (655 steps of
    // 50) grown becomes 32800 and the name is refused.
    int grown = list->capacity + NAME_LIST_STEP;
    if (grown > NAME_LIST_MAX) return false;
    void* slots = list->names ? Wrealloc(list->names, grown * static_cast<int>(sizeof(char*)))
                              : Wmalloc(static_cast<unsigned>(grown) * sizeof(char*));
    if (!slots) return false;
    list->names = static_cast<char**>(slots);
    for (int i = list->capacity; i < grown; ++i) list->names[i] = nullptr;
    list->capacity = static_cast<int16_t>(grown);
  }
  auto* copy = static_cast<char*>(Wmalloc(static_cast<unsigned>(name.size() + 1)));
  if (!copy) return false;
  std::memcpy(copy, name.c_str(), name.size() + 1);
  // Counted only once the copy exists, so every slot below count holds a name even after a
  // failure.
  list->names[list->count++] = copy;
  return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

name_list* dir_list(const char* pattern) {
  while (*pattern && static_cast<unsigned char>(*pattern) <= 32) ++pattern;
  if (!*pattern) return new_name_list(0);
  name_list* list = new_name_list(NAME_LIST_STEP);
  if (!list) return nullptr;

  const char* slash = std::strrchr(pattern, '/');
  std::string directory = slash ? std::string(pattern, slash) : std::string(".");
  const char* name_pattern = slash ? slash + 1 : pattern;
  // An empty directory part is the root of an absolute path.
  const char* listed = directory.empty() ? "/" : directory.c_str();

  std::vector<std::string> entries;
  // A directory that cannot be listed gives an empty list, not null.
  if (plat_list_directory(listed, entries) != 0) return list;
  bool prefix = directory != ".";
  for (const std::string& entry : entries) {
    if (!dir_list_match(name_pattern, entry.c_str())) continue;
    if (!add_name(list, prefix ? directory + '/' + entry : entry)) break;
  }
  list->position = 0;
  return list;
}

int names_count(const name_list* list) { return list ? list->count : -1; }

const char* names_next(name_list* list) {
  if (!list || list->position < 0 || list->position >= list->count) return nullptr;
  return list->names[list->position++];
}

int names_free(name_list* list) {
  if (!list) return -1;
  for (int i = 0; i < list->count; ++i) Wfree(list->names[i]);
  if (list->names) Wfree(list->names);
  Wfree(list);
  return 0;
}

int file_exists(const char* path) {
  // A last component without wildcards that names an entry exactly matches
  // itself under either matcher: no listing is needed for it.
  const char* text = path;
  while (*text && static_cast<unsigned char>(*text) <= 32) ++text;
  const char* slash = std::strrchr(text, '/');
  const char* last = slash ? slash + 1 : text;
  if (*last && !std::strpbrk(last, "*?#") && plat_exists(text)) return 1;
  name_list* list = dir_list(path);
  // A null list counts as -1, so it gives 0 here, and names_free accepts it.
  int found = names_count(list) > 0;
  names_free(list);
  return found;
}

int match_name(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  // Set while a '*' is waiting: the characters it takes are settled by the next digit run or
  // literal, or by the end of the pattern. Nothing is retried, so "*b" fails on "abab": the star
  // stops at the first 'b' and "ab" is left over.
  bool star = false;
  while (*p && *n) {
    char c = *p;
    if (c == '*') {
      star = true;
      ++p;
      continue;
    }
    if (c == '?') {
      ++p;
      ++n;
      continue;
    }
    if (c == '#' && p[1] != '#') {
      ++p;
      if (star) {
        // The waiting star needs at least one character, so the digit run may not start right
        // here. "v*#" matches "vab12" but not "v12".
        if (is_digit(*n)) return 0;
        while (*n && !is_digit(*n)) ++n;
        if (!*n) return 0;
        star = false;
      } else if (!is_digit(*n)) {
        return 0;
      }
      while (is_digit(*n)) ++n;
      continue;
    }
    p += c == '#' ? 2 : 1;  // "##" is a literal '#'
    char literal = lower(c);
    if (star) {
      if (lower(*n) == literal) return 0;
      while (*n && lower(*n) != literal) ++n;
      if (!*n) return 0;
      ++n;
      star = false;
    } else {
      if (lower(*n) != literal) return 0;
      ++n;
    }
  }
  // The pattern must be used up; a star still waiting takes the rest of the name. "ab*" fails on
  // "ab", because the name ends before the star is reached.
  return !*p && (!*n || star) ? 1 : 0;
}

// Iterative form of the backtracking match: on a mismatch the last '*' takes
// one more character, which tries the same tails as the recursive definition
// without its exponential cost.
int match_wild(const char* pattern, const char* name, int case_flag) {
  if (!pattern || !name) return 1;
  auto same = [case_flag](char a, char b) { return a == b || (case_flag == 0 && upper(a) == upper(b)); };
  const char* p = pattern;
  const char* n = name;
  const char* star_p = nullptr;
  const char* star_n = nullptr;
  while (*n) {
    if (*p == '*') {
      // The star first takes nothing; both positions are kept for a retry. Only the latest star
      // needs remembering.
      star_p = p++;
      star_n = n;
    } else if (*p && (*p == '?' || same(*p, *n))) {
      ++p;
      ++n;
    } else if (star_p) {
      // "*b" on "abab": the first 'b' matches but leaves "ab", so the star is extended until the
      // last 'b' ends the name.
      p = star_p + 1;
      n = ++star_n;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p ? 0 : 1;
}

char* current_dir_name(char* buffer) {
  std::string cwd;
  if (plat_current_directory(cwd) != 0) cwd.clear();
  std::size_t n = cwd.size() < 126 ? cwd.size() : 126;
  std::memcpy(buffer, cwd.data(), n);
  buffer[n] = '\0';
  // Searched in the cut text. Without a '/' the whole buffer is the result; for the root it is an
  // empty string.
  char* last = std::strrchr(buffer, '/');
  return last ? last + 1 : buffer;
}

int is_directory_raw(const char* path) { return plat_is_directory(path) ? 1 : 0; }

int is_directory(const char* path) { return is_directory_raw(normalise_separators(path).c_str()); }

int make_directory_raw(const char* path) {
  // The result is ignored, because a directory that is already there counts as success; the test
  // that follows decides.
  plat_make_directory(path);
  return plat_is_directory(path) ? 0 : -1;
}

int make_directory(const char* path) { return make_directory_raw(normalise_separators(path).c_str()); }

int make_directory_path(const char* path) {
  std::string text = normalise_separators(path);
  bool first_run = true;
  bool creating = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    // The first '/' ends the component taken as existing: "/a/b/c" goes on with "/a" and "/a/b",
    // "a/b/c" with "a/b". The last component is handled after the loop.
    if (first_run) {
      first_run = false;
      continue;
    }
    std::string so_far = text.substr(0, i);
    if (!creating) {
      if (is_directory_raw(so_far.c_str())) continue;
      // Below a missing directory nothing can exist, so the remaining levels are created without
      // testing first.
      creating = true;
    }
    if (make_directory_raw(so_far.c_str()) != 0) return -1;
  }
  if (is_directory(text.c_str())) return 0;
  return make_directory_raw(text.c_str());
}

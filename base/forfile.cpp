#include "base/forfile.h"

#include <cstring>
#include <string>

#include "base/expand.h"
#include "base/kvterr.h"
#include "base/path_list.h"
#include "base/status.h"

namespace {

constexpr int LIST_FIELD = 768;
constexpr int LIST_PART_MAX = 384;
constexpr int EXISTS_NAME_MAX = 127;
constexpr int PATTERN_FIELD = 128;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where a name splits into list part and file part: the last component that
// holds a '?'. list_end is the length of the list part and file_start the
// start of the file part (the name's length when the component is the
// last); false when no component holds a '?'.
bool split_list_name(std::string_view name, std::size_t& list_end, std::size_t& file_start) {
  // In "?TXT/texte.$KVTLANG" the '?' is at 0 and the next separator at 4, so list_end is 4 and
  // file_start 5. With several '?' components the earlier ones stay in the list part and are
  // expanded with it.
  std::size_t q = name.rfind('?');
  if (q == std::string_view::npos) return false;
  std::size_t sep = q;
  while (sep < name.size() && !is_separator(name[sep])) ++sep;
  list_end = sep;
  file_start = sep < name.size() ? sep + 1 : name.size();
  return true;
}

std::string trimmed(padded_view f) { return std::string(padded_text(f)); }

}  // namespace

void search_path(const char* list_part, padded_field file, int& status, int list_length, int file_length) {
  if (file_length > file.length) file_length = file.length;
  padded_field field(file.text, file_length);
  if (list_length > LIST_PART_MAX) {
    status = WF_TOOLONG;
    return;
  }
  expand_path(field.text, status, field.length);
  if (status != ST_OK) return;
  std::string file_text = trimmed(field);

  int list_chars = static_cast<int>(strnlen(list_part, static_cast<std::size_t>(list_length < 0 ? 0 : list_length)));
  char list[LIST_FIELD];
  padded_assign(padded_field(list, LIST_FIELD), std::string_view(list_part, static_cast<std::size_t>(list_chars)));
  expand_path(list, status, LIST_FIELD);
  if (status != ST_OK) return;
  std::string list_text = trimmed(padded_view(list, LIST_FIELD));

  // The traces of the search are built only when somebody sees them.
  const bool traced = trace_seen() != 0;
  if (traced) trace_hook(("SEARCHING for '" + file_text + "' in '" + shown_text(list_text) + "'").c_str());

  std::string first;
  bool have_first = false;
  for (const path_list_element& e : path_list_elements(list_text)) {
    const std::string& element = e.text;
    if (!have_first) {
      first = element;
      have_first = true;
    }
    std::string directory = element;
    if (!directory.empty() && is_separator(directory.back())) directory.pop_back();
    std::string candidate = directory + "/" + file_text;
    if (static_cast<int>(candidate.size()) > field.length) {
      status = ST_TOO_BIG;
      return;
    }
    if (file_exists(candidate.c_str())) {
      if (traced) trace_hook(("  -'" + candidate + "' -> Exists").c_str());
      padded_assign(field, candidate);
      status = ST_OK;
      return;
    }
    if (traced) trace_hook(("  -'" + candidate + "' -> Not found").c_str());
  }
  if (have_first) {
    std::string fallback = first + "/" + file_text;
    if (static_cast<int>(fallback.size()) > field.length) {
      status = ST_TOO_BIG;
      return;
    }
    padded_assign(field, fallback);
  }
  status = ST_NO_SUCH_FILE;
}

void resolve_file_n(padded_view name, padded_field out, int& status) {
  status = ST_OK;
  std::string text = trimmed(name);
  if (static_cast<int>(text.size()) > RESOLVE_NAME_MAX) {
    status = WF_TOOLONG;
    return;
  }
  std::size_t list_end = 0, file_start = 0;
  if (split_list_name(text, list_end, file_start) && file_start < text.size()) {
    std::string_view file_part = std::string_view(text).substr(file_start);
    // Equal length is refused too, because the expansion needs the field's last place blank.
    if (static_cast<int>(file_part.size()) >= out.length) {
      status = ST_TOO_BIG;
      return;
    }
    padded_assign(out, file_part);
    search_path(text.c_str(), out, status, static_cast<int>(list_end), out.length);
    return;
  }
  // A name that ends with its '?' component, such as "?LIB", also comes here and is expanded like
  // plain text.
  expand_path_n(text, out, status);
  // A failed expansion leaves no usable path: its status is passed on.
  if (status != ST_OK && status != ST_UNDEFINED) return;
  if (!file_exists(trimmed(out).c_str())) status = ST_NO_SUCH_FILE;
}

int resolve_file(char* buffer, int capacity) {
  if (capacity <= 0) return ST_TOO_BIG;
  // The copy keeps the list part readable after the file part is written over the start of buffer.
  std::string text(buffer, strnlen(buffer, static_cast<std::size_t>(capacity)));
  if (static_cast<int>(text.size()) > RESOLVE_NAME_MAX - 2) return WF_TOOLONG;
  std::size_t list_end = 0, file_start = 0;
  if (!split_list_name(text, list_end, file_start)) {
    int status = expand_path_string(buffer, capacity);
    // A placeholder ends the work here without a test on the disk, whereas resolve_file_n goes on
    // to test the path.
    if (status != ST_OK) return status;
    return file_exists(buffer) ? ST_OK : ST_NO_SUCH_FILE;
  }
  if (file_start >= text.size()) return ST_NO_FILE_PART;
  // The search works in capacity - 1 places so that the terminator always
  // fits; a path that would fill the whole buffer is refused (-32).
  padded_field field(buffer, capacity - 1);
  std::string_view file_part = std::string_view(text).substr(file_start);
  if (static_cast<int>(file_part.size()) >= field.length) return ST_TOO_BIG;
  padded_assign(field, file_part);
  int status = ST_OK;
  search_path(text.c_str(), field, status, static_cast<int>(list_end), field.length);
  // The field has capacity - 1 places, so end is a valid index even when the path fills it. The
  // buffer is terminated after a failed search too.
  int end = padded_trim_controls(field);
  buffer[end] = '\0';
  return status;
}

void file_exists_n(padded_view name, int& status) {
  int n = padded_trim_controls(name);
  if (n > EXISTS_NAME_MAX) {
    status = ST_TOO_BIG;
    return;
  }
  char field[PATTERN_FIELD];
  padded_assign(padded_field(field, PATTERN_FIELD), std::string_view(name.text, static_cast<std::size_t>(n)));
  expand_path(field, status, PATTERN_FIELD);
  // A path with a placeholder is tested like any other, and the outcome replaces ST_UNDEFINED.
  if (status != ST_OK && status != ST_UNDEFINED) return;
  status = file_exists(trimmed(padded_view(field, PATTERN_FIELD)).c_str()) ? ST_OK : ST_NO_SUCH_FILE;
}

void dir_list_n(name_list*& handle, padded_view pattern, int& status) {
  char field[PATTERN_FIELD];
  expand_path_n(padded_text(pattern), padded_field(field, PATTERN_FIELD), status);
  if (status != ST_OK && status != ST_UNDEFINED) return;
  int n = padded_trim_controls(padded_view(field, PATTERN_FIELD));
  if (n > PATTERN_FIELD - 1) n = PATTERN_FIELD - 1;
  // The handle is overwritten without a release, so a list it still holds must be freed
  // beforehand. A failed expansion returns earlier and leaves the handle as it was.
  handle = dir_list(std::string(field, static_cast<std::size_t>(n)).c_str());
  status = ST_OK;
}

// status is written on failure and left alone on success, here and in names_next_n and
// names_free_n, so the caller must clear it first.
void names_count_n(name_list* const& handle, int& count, int& status) {
  if (!handle) {
    count = 0;
    status = ST_NOT_OPEN;
    return;
  }
  count = names_count(handle);
}

void names_next_n(name_list*& handle, padded_field name, int& status) {
  if (!handle) {
    status = ST_NOT_OPEN;
    return;
  }
  const char* next = names_next(handle);
  if (!next) {
    // A loop that runs to the end needs no names_free_n; that call is for leaving early, and after
    // the end it reports ST_NOT_OPEN.
    names_free(handle);
    handle = nullptr;
    padded_blank(name);
    status = ST_NOT_OPEN;
    return;
  }
  if (static_cast<int>(std::strlen(next)) > name.length) {
    padded_blank(name);
    status = ST_TOO_BIG;
    return;
  }
  padded_assign(name, next);
}

void names_free_n(name_list*& handle, int& status) {
  if (!handle) {
    status = ST_NOT_OPEN;
    return;
  }
  names_free(handle);
  handle = nullptr;
}

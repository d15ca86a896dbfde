#include "base/expand.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/environ.h"
#include "base/kvterr.h"
#include "base/status.h"

namespace {

constexpr int SHOWN_MAX = 80;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Length of the field's text: up to a NUL, then without trailing characters
// of code 32 or less.
int text_length(const char* buffer, int length) {
  if (length <= 0) return 0;
  const void* nul = std::memchr(buffer, '\0', static_cast<std::size_t>(length));
  int n = nul ? static_cast<int>(static_cast<const char*>(nul) - buffer) : length;
  n = padded_skip_blank_runs(buffer, n);
  while (n > 0 && static_cast<unsigned char>(buffer[n - 1]) <= 32) --n;
  return n;
}

// A message about the input: prefix + the input as shown + suffix. The input
// shown shortened takes "..." before the suffix.
std::string about_input(const char* prefix, std::string_view input, const char* suffix) {
  return std::string(prefix) + shown_text(input) + suffix;
}

// A bare name ends at its own mark but not at the other one: $A$B is two references, while $A?B
// asks for the variable A?B.
bool ends_name(char c, char own) {
  return c == own || std::strchr("/\\ .,;{()}", c) != nullptr;
}

// The placeholder of an undefined name.
std::string placeholder(const std::string& name) {
  const char* null_value = get_variable("KVTNULL");
  std::string text;
  if (null_value) {
    text = null_value;
    // The first '$' of KVTNULL marks the place of the name: "<$>" with the name FOO gives "<FOO>".
    std::size_t dollar = text.find('$');
    if (dollar != std::string::npos) text.replace(dollar, 1, name);
  } else {
    text = "Undefined_" + name;
  }
  if (text.size() > static_cast<std::size_t>(PLACEHOLDER_MAX)) text.resize(PLACEHOLDER_MAX);
  return text;
}

int expand_nested(char* buffer, int& status, int length, int depth);

// Expands one reference whose name is name ('$' or '?' kind) into the output
// at position at, with room places left. Returns the places the value takes,
// or -1 with status set on failure.
int put_reference(char kind, const std::string& name, std::string_view input, char* out, int at, int room,
                  int length, int depth, int& status) {
  const char* value = kind == '$' ? get_variable(name.c_str()) : get_path(name.c_str());
  std::string text;
  if (value) {
    text = value;
    // The trace names where the value came from: built only when seen.
    if (trace_seen()) {
      char origin[ORIGIN_SIZE];
      if (kind == '$')
        variable_origin(origin, name.c_str(), value);
      else
        path_origin(origin, name.c_str(), value);
      std::string line = "  - " + name + " = '" + shown_text(text) + "' " + origin;
      trace_hook(line.c_str());
    }
  } else {
    std::string line = (kind == '$' ? "Undefined variable : '$" : "Undefined path : '?") + name + "'";
    warning_hook(line.c_str());
    status = ST_UNDEFINED;
    text = placeholder(name);
  }
  int value_length = static_cast<int>(text.size());
  if (value_length > room) {
    if (kind == '$') {
      trace_hook(about_input(" expchaine(", input, ") : buffer is too small !").c_str());
    } else {
      warning_hook(about_input(" expchaine(", input, ") : buffer too small !").c_str());
    }
    status = ST_TOO_BIG;
    return -1;
  }
  std::memcpy(out + at, text.data(), text.size());
  if (text.find_first_of("$?") == std::string::npos) return value_length;

  // The value holds references: expand it where it stands, in the room left.
  std::memset(out + at + value_length, ' ', static_cast<std::size_t>(length - at - value_length));
  int inner = 0;
  expand_nested(out + at, inner, room, depth + 1);
  if (inner != 0 && inner != ST_UNDEFINED) {
    status = inner;
    return -1;
  }
  if (inner == ST_UNDEFINED) status = ST_UNDEFINED;
  int expanded = text_length(out + at, room);
  return expanded > 0 ? expanded : 1;
}

int expand_nested(char* buffer, int& status, int length, int depth) {
  status = ST_OK;
  if (length <= 0) return status;
  int input_length = text_length(buffer, length);
  // Depth is 0 at the public entry, so level 16 is still expanded and level 17 refused; this stops
  // a variable whose value names itself.
  if (depth > EXPAND_MAX_NESTING) {
    std::string_view shown(buffer, static_cast<std::size_t>(input_length));
    warning_hook(about_input(" expchaine(", shown, ") : too many nested references !").c_str());
    status = ST_BAD_SYNTAX;
    return status;
  }
  char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(input_length) + 1));
  char* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
  if (!copy || !out) {
    std::free(copy);
    std::free(out);
    status = ST_NO_MEMORY;
    return status;
  }
  std::memcpy(copy, buffer, static_cast<std::size_t>(input_length));
  copy[input_length] = '\0';
  std::memset(out, ' ', static_cast<std::size_t>(length));
  std::string_view input(copy, static_cast<std::size_t>(input_length));

  // One place is held back so that the field ends in a blank. A text that fills the field
  // completely therefore fails with ST_TOO_BIG even without references.
  int room = length - 1;
  int at = 0;
  int result = ST_OK;
  int i = 0;
  while (i < input_length && result != -1) {
    char c = copy[i];
    // Doubled marks are handled before names: "$$HOME" gives "$HOME", which is not scanned again
    // in this pass.
    if ((c != '$' && c != '?') || (i + 1 < input_length && copy[i + 1] == c)) {
      // An ordinary character, or "$$" / "??" for the character itself.
      bool doubled = c == '$' || c == '?';
      if (room <= 0) {
        if (doubled) warning_hook(about_input(" expchaine(", input, ") : buffer too small !").c_str());
        status = ST_TOO_BIG;
        result = -1;
        break;
      }
      out[at++] = c;
      --room;
      i += doubled ? 2 : 1;
      continue;
    }
    // A reference: its name.
    int start = i + 1;
    int end;
    int next;
    char open = start < input_length ? copy[start] : '\0';
    if (open == '(' || open == '{') {
      // The first closing bracket ends the name, so characters that end a bare name may stand
      // inside: ${A.B} asks for A.B, while $A.B asks for A and leaves ".B" in the text.
      const char* close = static_cast<const char*>(
          std::memchr(copy + start + 1, open == '(' ? ')' : '}', static_cast<std::size_t>(input_length - start - 1)));
      if (!close) {
        trace_hook(about_input(" expchaine(", input, ") : syntax error !").c_str());
        status = ST_BAD_SYNTAX;
        result = -1;
        break;
      }
      start += 1;
      end = static_cast<int>(close - copy);
      next = end + 1;
    } else {
      end = start;
      while (end < input_length && !ends_name(copy[end], c)) ++end;
      next = end;
    }
    std::string name(copy + start, static_cast<std::size_t>(end - start));
    int taken = put_reference(c, name, input, out, at, room, length, depth, status);
    if (taken < 0) {
      result = -1;
      break;
    }
    at += taken;
    room -= taken;
    i = next;
  }
  if (result != -1) std::memcpy(buffer, out, static_cast<std::size_t>(length));
  std::free(copy);
  std::free(out);
  return status;
}

// Rewrites the separators of the field's text in place (the text only
// shrinks, so it is rewritten from the left over itself).
void normalise_separators(char* buffer, int length) {
  int n = text_length(buffer, length);
  int at = 0;
  int i = 0;
  while (i < n) {
    if (!is_separator(buffer[i])) {
      buffer[at++] = buffer[i++];
      continue;
    }
    buffer[at++] = '/';
    while (i < n && is_separator(buffer[i])) {
      ++i;
      if (i + 1 < n && buffer[i] == '.' && is_separator(buffer[i + 1])) i += 2;
    }
  }
  std::memset(buffer + at, ' ', static_cast<std::size_t>(length - at));
}

}  // namespace

std::string shown_text(std::string_view text) {
  if (text.size() <= static_cast<std::size_t>(SHOWN_MAX)) return std::string(text);
  return std::string(text.substr(0, SHOWN_MAX)) + "...";
}

bool expands_to_itself(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '$' || c == '?' || c == '\\' || c == '\0') return false;
    if (c == '/' && i + 1 < n && (text[i + 1] == '/' || (text[i + 1] == '.' && i + 2 < n && text[i + 2] == '/')))
      return false;
  }
  return true;
}

int expand_path_reference(std::string_view name, char* buffer, int capacity) {
  const std::size_t n = name.size();
  if (capacity <= 0) return ST_TOO_BIG;
  if (n + 2 >= static_cast<std::size_t>(capacity)) return WF_TOOLONG;
  buffer[0] = '$';
  std::memcpy(buffer + 1, name.data(), n);
  buffer[n + 1] = '\0';
  // The direct way needs a name that the reference takes whole, a lookup
  // without side effects (TMP may make its directory) and no trace to
  // show; every other case, an undefined name included, takes the general
  // expander, which looks the name up again.
  bool whole = n > 0 && name != "TMP";
  for (std::size_t i = 0; whole && i < n; ++i)
    whole = static_cast<unsigned char>(name[i]) > 32 && !ends_name(name[i], '$');
  if (whole && !trace_seen()) {
    if (const char* value = get_variable(buffer + 1)) {
      std::size_t length = std::strlen(value);
      if (length < static_cast<std::size_t>(capacity) && expands_to_itself(std::string_view(value, length))) {
        while (length > 0 && static_cast<unsigned char>(value[length - 1]) <= 32) --length;
        std::memmove(buffer, value, length);
        buffer[length] = '\0';
        return ST_OK;
      }
    }
  }
  return expand_path_string(buffer, capacity);
}

int expchaine(char* buffer, int& status, int length) { return expand_nested(buffer, status, length, 0); }

int expand_path(char* buffer, int& status, int length) {
  expchaine(buffer, status, length);
  if (status != ST_OK && status != ST_UNDEFINED) return status;
  if (length > 0) normalise_separators(buffer, length);
  return status;
}

namespace {

void expand_into(padded_view in, padded_field out, int& status, bool path) {
  int n = padded_trim_controls(in);
  if (n > out.length) {
    status = ST_TOO_BIG;
    return;
  }
  padded_assign(out, std::string_view(in.text, static_cast<std::size_t>(n)));
  if (path)
    expand_path(out.text, status, out.length);
  else
    expchaine(out.text, status, out.length);
}

int expand_terminated(char* buffer, int capacity, bool path) {
  if (capacity <= 0) return ST_TOO_BIG;
  int n = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(capacity)));
  if (path && n >= capacity - 1) return WF_TOOLONG;
  // Blanks overwrite the terminator and whatever lay behind it, so that old bytes cannot be taken
  // for text once the buffer is treated as a padded field.
  std::memset(buffer + n, ' ', static_cast<std::size_t>(capacity - n));
  int status = ST_OK;
  if (path)
    expand_path(buffer, status, capacity);
  else
    expchaine(buffer, status, capacity);
  int end = text_length(buffer, capacity);
  // The text can still fill the buffer when it came without a NUL and the expansion failed; its
  // last character then gives way to the terminator.
  if (end > capacity - 1) end = capacity - 1;
  buffer[end] = '\0';
  return status;
}

}  // namespace

void expchaine_n(padded_view in, padded_field out, int& status) { expand_into(in, out, status, false); }

void expand_path_n(padded_view in, padded_field out, int& status) { expand_into(in, out, status, true); }

int expand_string(char* buffer, int capacity) { return expand_terminated(buffer, capacity, false); }

int expand_path_string(char* buffer, int capacity) { return expand_terminated(buffer, capacity, true); }

#include "platform/env.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// The process environment once this module has changed it: the array that
// environ points at (count entries, then a null pointer), and beside it
// each entry's text as this module put it there and the bytes it allocated
// for it (0 for a text it did not make: the one the process started with,
// or one the C library's setenv made). A text of this module is rewritten
// in place while its value fits and is freed when its variable goes, so
// that memory does not grow with the number of assignments (the C
// library's setenv keeps every value it was ever given). Entries keep
// their places: a changed variable stays where it was, a new one goes at
// the end, a removed one closes up the others, as with the C library's
// setenv and unsetenv. Plain memory without destructors: environ stays
// valid until the process has ended, exit handlers included.
struct environment_store {
  char** published = nullptr;
  char** text = nullptr;
  std::size_t* room = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;  // entries the arrays hold, the null pointer not counted
};
environment_store the_environment;

// Slack for a value that grows (a counter gaining a digit).
constexpr std::size_t ROOM_STEP = 32;

// True while environ is this module's array as it left it: nothing past
// this module (setenv, putenv, unsetenv, clearenv, an assignment of
// environ) has changed it since.
bool in_step() {
  const environment_store& e = the_environment;
  if (!e.published || environ != e.published || e.published[e.count]) return false;
  for (std::size_t i = 0; i < e.count; ++i)
    if (e.published[i] != e.text[i]) return false;
  return true;
}

// Room for n entries; false without memory (nothing changed then).
bool reserve(std::size_t n) {
  environment_store& e = the_environment;
  if (n <= e.capacity) return true;
  std::size_t capacity = e.capacity ? e.capacity : 16;
  while (capacity < n) capacity *= 2;
  char** published = static_cast<char**>(std::malloc((capacity + 1) * sizeof(char*)));
  char** text = static_cast<char**>(std::malloc(capacity * sizeof(char*)));
  std::size_t* room = static_cast<std::size_t*>(std::malloc(capacity * sizeof(std::size_t)));
  if (!published || !text || !room) {
    std::free(published);
    std::free(text);
    std::free(room);
    return false;
  }
  if (e.published) {
    std::memcpy(published, e.published, (e.count + 1) * sizeof(char*));
    std::memcpy(text, e.text, e.count * sizeof(char*));
    std::memcpy(room, e.room, e.count * sizeof(std::size_t));
  }
  const bool shown = e.published && environ == e.published;
  std::free(e.published);
  std::free(e.text);
  std::free(e.room);
  e.published = published;
  e.text = text;
  e.room = room;
  e.capacity = capacity;
  if (shown) environ = published;
  return true;
}

// Takes environ as it now is (at the first change, or after a change made
// past this module). Texts of this module that it no longer holds are
// freed.
bool adopt_environ() {
  environment_store& e = the_environment;
  std::size_t n = 0;
  while (environ && environ[n]) ++n;
  // Copied first: environ may be this module's own array, which the C
  // library's unsetenv closes up in place.
  std::vector<char*> current(environ, environ + n);
  if (!reserve(n)) return false;
  std::vector<char*> ours;
  std::vector<std::size_t> ours_room;
  for (std::size_t i = 0; i < e.count; ++i)
    if (e.room[i]) {
      ours.push_back(e.text[i]);
      ours_room.push_back(e.room[i]);
    }
  for (std::size_t i = 0; i < n; ++i) {
    e.published[i] = e.text[i] = current[i];
    e.room[i] = 0;
    for (std::size_t k = 0; k < ours.size(); ++k)
      if (ours_room[k] && ours[k] == current[i]) {
        e.room[i] = ours_room[k];
        ours_room[k] = 0;
      }
  }
  for (std::size_t k = 0; k < ours.size(); ++k)
    if (ours_room[k]) std::free(ours[k]);
  e.count = n;
  e.published[n] = nullptr;
  environ = e.published;
  return true;
}

bool valid_name(const char* name) { return name && *name && !std::strchr(name, '='); }

bool holds_name(const char* text, std::string_view name) {
  return std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '=';
}

}  // namespace

const char* plat_getenv(const char* name) { return std::getenv(name); }

int plat_setenv(const char* name, const char* value) {
  if (!valid_name(name) || !value) return -1;
  if (!in_step() && !adopt_environ()) return -1;
  environment_store& e = the_environment;
  const std::string_view n(name);
  const std::size_t value_length = std::strlen(value);
  const std::size_t needed = n.size() + 1 + value_length + 1;
  std::size_t i = 0;
  while (i < e.count && !holds_name(e.text[i], n)) ++i;
  if (i < e.count && e.room[i] >= needed) {
    // The value may lie inside the text it replaces.
    std::memmove(e.text[i] + n.size() + 1, value, value_length + 1);
    return 0;
  }
  if (i == e.count && !reserve(e.count + 1)) return -1;
  const std::size_t room = (needed + ROOM_STEP - 1) / ROOM_STEP * ROOM_STEP;
  char* text = static_cast<char*>(std::malloc(room));
  if (!text) return -1;
  std::memcpy(text, name, n.size());
  text[n.size()] = '=';
  std::memcpy(text + n.size() + 1, value, value_length + 1);
  if (i < e.count) {
    // Freed only now: the value may have been read from it.
    if (e.room[i]) std::free(e.text[i]);
  } else {
    e.published[++e.count] = nullptr;
  }
  e.published[i] = e.text[i] = text;
  e.room[i] = room;
  return 0;
}

int plat_unsetenv(const char* name) {
  if (!valid_name(name)) return -1;
  if (!in_step() && !adopt_environ()) return -1;
  environment_store& e = the_environment;
  const std::string_view n(name);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < e.count; ++i) {
    if (holds_name(e.text[i], n)) {
      if (e.room[i]) std::free(e.text[i]);
      continue;
    }
    e.published[kept] = e.text[i];
    e.text[kept] = e.text[i];
    e.room[kept] = e.room[i];
    ++kept;
  }
  e.count = kept;
  e.published[kept] = nullptr;
  return 0;
}

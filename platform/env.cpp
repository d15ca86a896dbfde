#include "platform/env.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// An entry of the environment: its "NAME=VALUE" text and the bytes this
// module allocated for it (0 for a text it did not make: the one the
// process started with, or one the C library's setenv made).
struct env_entry {
  char* text;
  std::size_t room;
};

// The process environment once this module has changed it: the array that
// environ points at (ended by a null pointer) and its entries. A text of
// this module is rewritten in place while its value fits and is freed when
// its variable goes, so that memory does not grow with the number of
// assignments (the C library's setenv keeps every value it was given).
// Entries keep their places: a changed variable stays where it was, a new
// one goes at the end, a removed one closes up the others, as with the C
// library's setenv and unsetenv.
struct environment_store {
  std::vector<char*> published{nullptr};
  std::vector<env_entry> entries;
};
environment_store the_environment;

// Slack for a value that grows (a counter gaining a digit).
constexpr std::size_t ROOM_STEP = 32;

bool in_step() {
  environment_store& e = the_environment;
  if (environ != e.published.data() || e.published.size() != e.entries.size() + 1 || e.published.back()) return false;
  for (std::size_t i = 0; i < e.entries.size(); ++i)
    if (e.published[i] != e.entries[i].text) return false;
  return true;
}

// Takes environ as it now is (first use, or a change made past this
// module: the C library's setenv, putenv, unsetenv or clearenv). Texts of
// this module that it no longer holds are freed.
void adopt_environ() {
  environment_store& e = the_environment;
  std::vector<env_entry> old = std::move(e.entries);
  e.entries.clear();
  e.published.clear();
  for (char** p = environ; p && *p; ++p) {
    env_entry entry{*p, 0};
    for (env_entry& o : old)
      if (o.room && o.text == *p) {
        entry.room = o.room;
        o.room = 0;
      }
    e.entries.push_back(entry);
    e.published.push_back(*p);
  }
  e.published.push_back(nullptr);
  for (const env_entry& o : old)
    if (o.room) std::free(o.text);
  environ = e.published.data();
}

bool valid_name(const char* name) { return name && *name && !std::strchr(name, '='); }

bool holds_name(const char* text, std::string_view name) {
  return std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '=';
}

}  // namespace

const char* plat_getenv(const char* name) { return std::getenv(name); }

int plat_setenv(const char* name, const char* value) {
  if (!valid_name(name) || !value) return -1;
  if (!in_step()) adopt_environ();
  environment_store& e = the_environment;
  const std::string_view n(name);
  const std::size_t value_length = std::strlen(value);
  const std::size_t needed = n.size() + 1 + value_length + 1;
  std::size_t i = 0;
  while (i < e.entries.size() && !holds_name(e.entries[i].text, n)) ++i;
  if (i < e.entries.size() && e.entries[i].room >= needed) {
    // The value may lie inside the text it replaces.
    std::memmove(e.entries[i].text + n.size() + 1, value, value_length + 1);
    return 0;
  }
  const std::size_t room = (needed + ROOM_STEP - 1) / ROOM_STEP * ROOM_STEP;
  char* text = static_cast<char*>(std::malloc(room));
  if (!text) return -1;
  std::memcpy(text, name, n.size());
  text[n.size()] = '=';
  std::memcpy(text + n.size() + 1, value, value_length + 1);
  if (i < e.entries.size()) {
    if (e.entries[i].room) std::free(e.entries[i].text);
    e.entries[i] = {text, room};
    e.published[i] = text;
    return 0;
  }
  e.entries.push_back({text, room});
  e.published.back() = text;
  e.published.push_back(nullptr);
  environ = e.published.data();
  return 0;
}

int plat_unsetenv(const char* name) {
  if (!valid_name(name)) return -1;
  if (!in_step()) adopt_environ();
  environment_store& e = the_environment;
  const std::string_view n(name);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < e.entries.size(); ++i) {
    if (holds_name(e.entries[i].text, n)) {
      if (e.entries[i].room) std::free(e.entries[i].text);
      continue;
    }
    e.entries[kept] = e.entries[i];
    e.published[kept] = e.published[i];
    ++kept;
  }
  e.entries.resize(kept);
  e.published.resize(kept + 1);
  e.published[kept] = nullptr;
  environ = e.published.data();
  return 0;
}

/*
 * Converts between an int and the text of an "outil" file name, and builds names and paths from
 * such a number. The int packs two parts as minor x 10000 + major, and the text shows major first:
 * 20013 gives "outil13.2", which outil_number reads back as 20013. The other three functions
 * return pointers into the shared state, so a caller that needs two results of the same function
 * copies the first.
 */
#include "runner/support/crenom.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/expand.h"

namespace {
constexpr int PATH_ROOM = 1024;

// The buffers handed back, one per function.
struct crenom_state {
  std::string number_text;
  std::string name;
  char path[PATH_ROOM] = {};
};
crenom_state state;

// Reads an int the way %d does: leading white space, a sign, digits. The
// position after it, or null when no digit follows; overflow sets too_big.
const char* read_int(const char* p, int64_t& value, bool& too_big) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    // Stops adding digits once v is past INT32_MAX, so a long run of digits cannot overflow int64;
    // the rest are still skipped.
    if (v <= INT32_MAX) v = v * 10 + (*p - '0');
  }
  v = negative ? -v : v;
  if (v > INT32_MAX || v < INT32_MIN) too_big = true;
  value = v;
  return p;
}

std::string number_text(int number) {
  // No digits for 0: the name is plain "outil", which outil_number turns back into 0.
  if (number == 0) return "";
  char buf[32];
  const int major = number % 10000, minor = number / 10000;
  if (minor != 0)
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
  else
    std::snprintf(buf, sizeof buf, "%d", major);
  return buf;
}

std::string name_of(int number, const char* suffix) {
  return "outil" + number_text(number) + (suffix ? suffix : "");
}
}  // namespace

int outil_number(const char* name) {
  if (!name || !*name) return 0;
  const char* p = std::strstr(name, "outil");
  // Directories before "outil" are skipped; without that word the number is read from the start,
  // so "13.2" also gives 20013.
  p = p ? p + 5 : name;
  int64_t major = 0, minor = 0;
  bool too_big = false;
  p = read_int(p, major, too_big);
  // Without digits after the dot minor stays 0: "outil13.dat" gives 13.
  if (p && *p == '.') read_int(p + 1, minor, too_big);
  const int64_t n = minor * 10000 + major;
  if (too_big || n > INT32_MAX || n < INT32_MIN) return -1;
  return static_cast<int>(n);
}

const char* outil_number_text(int number) {
  state.number_text = number_text(number);
  return state.number_text.c_str();
}

const char* outil_name(int number, const char* suffix) {
  state.name = name_of(number, suffix);
  return state.name.c_str();
}

const char* outil_path(int number, const char* suffix) {
  // Number 0 goes under $TMP, other numbers under $KVTZONE; the variable is then expanded in the
  // same buffer.
  std::snprintf(state.path, PATH_ROOM, "%s/%s", number != 0 ? "$KVTZONE" : "$TMP", name_of(number, suffix).c_str());
  expand_path_string(state.path, PATH_ROOM);
  return state.path;
}

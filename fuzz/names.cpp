// Arbitrary bytes as names, patterns and fields for the name expansion, the
// wildcard matchers, the resolution along path lists and the listings.
//
// Input: an operation byte, a length byte (the field or buffer size), then
// the text. Nothing is created or deleted. Every guarded block must be back
// when an input is done.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/dirfuns.h"
#include "base/environ.h"
#include "base/expand.h"
#include "base/forfile.h"
#include "base/kvterr.h"
#include "base/malloc.h"

namespace {

// Stays -1 until set_up has run, which is how the entry point knows to call it for the first input
// only.
int baseline = -1;

void ignore(const char*) {}

void set_up() {
  char home[] = "/tmp/kvtfuzznXXXXXX";
  if (!mkdtemp(home)) std::abort();
  // Static because the exit handler below captures nothing and still needs the path. It is
  // constructed before that handler is registered, so it is destroyed only after the handler has
  // run.
  static std::string root = home;
  std::string config = root + "/config";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(root + "/a");
  std::FILE* f = std::fopen((config + "/environ.cfg").c_str(), "wb");
  if (!f) std::abort();
  std::fprintf(f, "[var]\nCFG = $A/cfg\n[path]\nENV = %s\nLIST = %s/a, %s/b;;\n", config.c_str(), root.c_str(),
               root.c_str());
  std::fclose(f);
  std::FILE* g = std::fopen((root + "/a/file.txt").c_str(), "wb");
  if (g) std::fclose(g);
  std::atexit([] { std::filesystem::remove_all(root); });
  setenv("KVTHOME", home, 1);
  setenv("KVTTMPDIR", home, 1);
  setenv("KVTZONE", home, 1);
  setenv("A", "$B/x", 1);
  setenv("B", "y", 1);
  // SELF names itself, and LOOP1 and LOOP2PATH name each other, so expansion also meets
  // definitions that never come to an end.
  setenv("SELF", "<${SELF}>", 1);
  setenv("LOOP1", "$LOOP2?LOOP2", 1);
  setenv("LOOP2PATH", "$LOOP1", 1);
  setenv("R", root.c_str(), 1);
  set_quiet(1);
  warning_hook = ignore;
  trace_hook = ignore;
  fatal_hook = ignore;
  get_variable("NOT_IN_THE_PROCESS_ENVIRONMENT");  // loads the configuration once
  // Taken last, so that whatever loading the configuration keeps allocated counts as baseline and
  // not as left behind by the first input.
  baseline = total_memory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (baseline < 0) set_up();
  if (size < 2) return 0;
  int op = data[0] % 8;
  int length = data[1];
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  // Exactly length characters, 0 to 255, padded with blanks and cut without a terminator: length 5
  // with the text "ab" gives "ab" and three blanks.
  std::string field(static_cast<std::size_t>(length), ' ');
  std::memcpy(field.data(), text.data(), text.size() < field.size() ? text.size() : field.size());
  std::string terminated = text.substr(0, text.find('\0'));
  int status = 0;
  switch (op) {
    case 0:
      expchaine(field.data(), status, length);
      break;
    case 1:
      expand_path(field.data(), status, length);
      break;
    case 2: {
      // The extra byte stays zero because at most length bytes are copied, so the string is
      // terminated even when the text is cut.
      std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
      std::memcpy(buffer.data(), terminated.data(), terminated.size() < buffer.size() - 1 ? terminated.size() : buffer.size() - 1);
      expand_path_string(buffer.data(), length);
      resolve_file(buffer.data(), length);
      break;
    }
    case 3:
    case 4: {
      // A byte of value 1 parts pattern from name; without one, the whole text is the pattern and
      // the name is empty.
      std::size_t split = terminated.find('\x01');
      std::string pattern = terminated.substr(0, split);
      std::string name = split == std::string::npos ? "" : terminated.substr(split + 1);
      if (op == 3)
        match_name(pattern.c_str(), name.c_str());
      else
        match_wild(pattern.c_str(), name.c_str(), length & 1);
      break;
    }
    case 5:
      resolve_file_n(text, field, status);
      break;
    case 6: {
      name_list* handle = nullptr;
      dir_list_n(handle, text, status);
      // The remainder keeps the field length within 0 to 15, inside this array. The loop ends only
      // once the handle is null.
      char name[16];
      while (handle) names_next_n(handle, padded_field(name, length % 16), status);
      break;
    }
    case 7:
      file_exists_n(text, status);
      break;
  }
  if (total_memory() != baseline) std::abort();
  return 0;
}

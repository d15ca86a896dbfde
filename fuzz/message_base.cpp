// Loads arbitrary bytes as a message file, fresh and merged, and works on
// the base a little: lookups, provenances, changes, storing and releasing.
//
// Syntax errors go to the fatal hook. The harness's hook returns instead of
// ending the process: load_messages releases everything it owns before it
// calls the hook and returns when the hook does, so nothing is left behind.
// Every guarded block must be back when an input is done.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/environ.h"
#include "base/kvterr.h"
#include "base/malloc.h"
#include "base/messages.h"

namespace {

int fatal_count = 0;
void fatal_returns(const char*) { fatal_count++; }

const char* INPUT = "message_base.input";
const char* STORED = "message_base.stored";

int baseline = -1;

// A minimal installation, so that conditions on variables that the process
// environment lacks can be looked up in the configuration.
void set_up() {
  char home[] = "/tmp/kvtfuzzXXXXXX";
  if (!mkdtemp(home)) std::abort();
  std::string config = std::string(home) + "/config";
  std::string tmp = std::string(home) + "/tmp";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(tmp);
  static std::string root = home;
  std::atexit([] { std::filesystem::remove_all(root); });
  std::FILE* f = std::fopen((config + "/environ.cfg").c_str(), "wb");
  if (!f) std::abort();
  std::fprintf(f, "[var]\nFUZZ_CONFIG = 1\n[path]\nENV = %s\n", config.c_str());
  std::fclose(f);
  setenv("KVTHOME", home, 1);
  setenv("KVTTMPDIR", tmp.c_str(), 1);
  setenv("KVTZONE", tmp.c_str(), 1);
  setenv("FUZZ_DEFINED", "yes", 1);
  set_quiet(1);
  fatal_hook = fatal_returns;
  get_variable("FUZZ_NOT_IN_THE_PROCESS_ENVIRONMENT");  // loads the configuration once
  baseline = data_base_memory();
}

void work_on(dyn_storage* base) {
  char origin[RECORD_ORIGIN_SIZE];
  for (int s = 0; section_name(base, static_cast<uint16_t>(s)); s++) {
    uint16_t section = static_cast<uint16_t>(s);
    for (int n = 0;; n++) {
      const char* text = get_entry(base, section, static_cast<uint16_t>(n));
      if (!text) break;
      record_origin(origin, base, text);
      const char* eq = std::strchr(text, '=');
      if (!eq) continue;
      std::string key(text, static_cast<size_t>(eq - text));
      while (!key.empty() && static_cast<unsigned char>(key.back()) <= 32) key.pop_back();
      size_t b = 0;
      while (b < key.size() && static_cast<unsigned char>(key[b]) <= 32) b++;
      key = key.substr(b);
      const char* value = get_value(base, section, key.c_str());
      if (value) record_origin(origin, base, value);
      if (n % 3 == 0) set_parameter(base, section, (key + " = +;+x").c_str());
      if (n % 5 == 1) remove_parameter(base, section, key.c_str());
      get_value(base, section, key.c_str());
    }
  }
  store_messages(base, STORED);
  store_file_messages(base, INPUT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (baseline < 0) set_up();
  std::FILE* f = std::fopen(INPUT, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  dyn_storage* fresh = load_messages(nullptr, INPUT);
  if (fresh) {
    work_on(fresh);
    free_base(fresh);
  }

  // Rewrite the input: store_file_messages above may have changed it.
  f = std::fopen(INPUT, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  dyn_storage* base = new_base();
  if (base) {
    load_messages(base, INPUT);
    load_messages(base, INPUT);  // a second time: every value refers to the first
    work_on(base);
    free_base(base);
  }

  if (data_base_memory() != baseline) __builtin_trap();  // a guarded block was left behind
  return 0;
}

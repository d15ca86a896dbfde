#include "base/environ.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/env.h"

// The process-environment part of the lookups. The configuration files are
// not read yet: what the process environment does not hold is undefined.

const char* get_variable(const char* name) {
  if (std::strcmp(name, "TMP") == 0) return plat_getenv("KVTTMPDIR");
  return plat_getenv(name);
}

const char* get_path(const char* name) {
  std::string variable = std::string(name) + "PATH";
  return plat_getenv(variable.c_str());
}

int variable_origin(char* out, const char* name, const char* /*value*/) {
  out[0] = '\0';
  if (std::strcmp(name, "TMP") == 0) {
    if (!plat_getenv("KVTTMPDIR")) return -1;
    std::snprintf(out, ORIGIN_SIZE, "from environment variable KVTTMPDIR");
    return 0;
  }
  if (!plat_getenv(name)) return -1;
  std::snprintf(out, ORIGIN_SIZE, "from environment");
  return 0;
}

int path_origin(char* out, const char* name, const char* /*value*/) {
  out[0] = '\0';
  std::string variable = std::string(name) + "PATH";
  if (!plat_getenv(variable.c_str())) return -1;
  std::snprintf(out, ORIGIN_SIZE, "from environment '%s'", variable.c_str());
  return 0;
}

void load_environment() {}
dyn_storage* load_config_list(dyn_storage* base, const char*, const char*) { return base; }
int load_parameter_files(const char*, const char*) { return -1; }
int load_message_file(const char*, const char*) { return -1; }
const char* get_parameter(const char*, const char*) { return nullptr; }
const char* get_message(const char*, int) { return nullptr; }
int free_environment() { return 0; }
int free_parameters() { return 0; }
int free_messages() { return 0; }

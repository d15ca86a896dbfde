// The configuration environment: variables and search-path lists looked up
// first in the process environment and then in the environ.cfg chain
// (sections "var" and "path"), loaded on the first lookup that needs it;
// $TMP, the work zone's temporary directory numbered by the workzone.num
// counters; and the parameter and message bases loaded from files.
#pragma once

#include "base/dynamic.h"

// The variable's value, or null. Valid until the next lookup or change of
// the process environment (a caller that keeps it copies it).
const char* get_variable(const char* name);
// The search-path list name (NAMEPATH in the process environment, else the
// key name of section "path"), or null. Valid as get_variable's.
const char* get_path(const char* name);

// Provenance of a value for the expansion traces: 0 and the text in out, or
// -1 and out empty. out must hold ORIGIN_SIZE characters.
constexpr int ORIGIN_SIZE = 512;
int variable_origin(char* out, const char* name, const char* value);
int path_origin(char* out, const char* name, const char* value);

// Loads the environment base; every failure is fatal.
void load_environment();
// Merges list-element/name for every element of the path list, from the
// last to the first, into base (a fresh load while base is null); an empty
// base when nothing was loaded.
dyn_storage* load_config_list(dyn_storage* base, const char* list, const char* name);
// 0, or -1. Merge into the parameter base and the message base.
int load_parameter_files(const char* name, const char* list);
int load_message_file(const char* name, const char* directory);
// Lookups in the parameter and message bases; null when absent.
const char* get_parameter(const char* section, const char* key);
const char* get_message(const char* section, int n);
// Each releases its base; 0.
int free_environment();
int free_parameters();
int free_messages();

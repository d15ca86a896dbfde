/*
 * Gives both load texts as string literals, valid for the whole run.
 */
#include "base/environ.h"

const char* environment_loading_text() { return "LOADING ENVIRONMENT FILES ...."; }
const char* environment_loaded_text() { return "LOADING ENVIRONMENT FILES ....done."; }

/*
 * Gives both load texts as string literals, which callers must not free.
 */
#include "base/environ.h"

const char* environment_loading_text() { return "LOADING ENVIRONNMENT FILES ...."; }
const char* environment_loaded_text() { return "LOADING ENVIRONNMENT FILES ....done."; }

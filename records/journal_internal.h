// The tool store's internal operations, on the store engine.
#pragma once

#include <string>

#include "records/infostore.h"
#include "records/journal.h"

constexpr int OUTIL_KINDS = 8;
constexpr int OUTIL_LAST_TOOL = 998;

extern store_state outil_state;
extern store_desc outil_store;

// Forgets the open file and the copy without touching either, keeping the
// exit handler registered.
void outil_forget_state();

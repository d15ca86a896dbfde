// The tool store's internal operations, on the store engine.
#pragma once

#include <string>

#include "records/infostore.h"
#include "records/journal.h"

constexpr int OUTIL_KINDS = 8;
constexpr int OUTIL_LAST_TOOL = 998;

extern store_state outil_state;
extern store_desc outil_store;

const store_kind& outil_kind_at(int index);
// The file path of tool N (empty when refused) and its lock path.
const std::string& outil_build_path(int N);
const std::string& outil_lock_path(int N);
int outil_open(const int& N, int& status);
void outil_close(int& status);
// Takes and gives back tool N's lock: 0, or -21 when it cannot be taken.
int outil_lock(int N);
void outil_unlock(int N);
int outil_kind_of_code(const char* code);
int outil_find_next(int kind, int& n, int& status);
void outil_delete_kind(const int& N, int& r, int kind);
// Forgets the open file and the copy without touching either, keeping the
// exit handler registered.
void outil_forget_state();

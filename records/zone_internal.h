// The zone store's internal operations, on the store engine.
#pragma once

#include <string>

#include "records/infostore.h"
#include "records/zone.h"

constexpr int ZONE_KINDS = 14;
// The zone store's one file, as the engine's target.
constexpr int ZONE_TARGET = 1;

extern store_state zone_state;
extern store_desc zone_store;

// Builds the file and lock paths from the directory setting: 0, or the
// status refusing a path that would name another file.
int zone_build_paths();
const std::string& zone_lock_path();
void zone_delete_kind(int& r, int kind);
int zone_read_string(int kind, int& r, char* buffer, int size);
int zone_read_string_n(int kind, int& r, char* field, int length);
void zone_write_string(int kind, int& r, const char* text, int length);
void zone_read_int(int kind, int& r, int& v);
void zone_read_real(int kind, int& r, float& v);
void zone_read_pair(int kind, int& r, int& first, int& second);
void zone_write_int(int kind, int& r, int v);
void zone_write_real(int kind, int& r, float v);
void zone_write_pair(int kind, int& r, int first, int second);
// Forgets the open file and the copy without touching either (a forked
// child's fresh start), keeping the exit handler registered.
void zone_forget_state();

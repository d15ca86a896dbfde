// The tool store: one information file per tool, outil<N>.inf in the zone
// directory, guarded by outil<N>.lck, with the zone store's record layout,
// slots, flags, record-number argument, holds, access by id and copy in
// memory. N is a tool number from 1 to 998; any other number is refused
// with -32 before a file or a lock is touched.
//
// Kinds: PP (101) a point, IP (102) and ER (103) texts, CO, CS, CR (104 to
// 106) integer pairs, and numbered texts 0 to 99. By id a point is the 20
// bytes X, Y, Zmax, Zmin (32-bit reals), type (32-bit integer); on file it
// holds its type first.
//
// The module also owns the directory setting that the zone store uses.
#pragma once

#include "base/padded.h"

// The directory of both stores: set (cut after 129 characters, one
// trailing separator removed), reset to KVTZONE or ".", and read.
void outil_set_dir(const char* text);
void outil_reset_dir();
const char* outil_get_dir();

// Holds on one tool; a hold on another tool ends when one begins on N.
int outil_begin(const int& N, int& status);
void outil_begin_n(const int& N, int& status);
void outil_end(int& status);
void outil_end_n(int& status);
// Ends a hold and closes an open tool file. Also run at exit.
void outil_cleanup();

// Per kind.
void outil_read_PP(const int& N, int& r, float& X, float& Y, float& Zmax, float& Zmin, int& type);
void outil_write_PP(const int& N, int& r, const float& X, const float& Y, const float& Zmax, const float& Zmin,
                    const int& type);
void outil_delete_PP(const int& N, int& r);
#define OUTIL_TEXT_KIND(K)                                            \
  void outil_read_##K(const int& N, int& r, char* buffer, int size);  \
  void outil_read_##K##_n(const int& N, int& r, padded_field field);  \
  void outil_write_##K(const int& N, int& r, const char* text);       \
  void outil_write_##K##_n(const int& N, int& r, padded_view field);  \
  void outil_delete_##K(const int& N, int& r);
OUTIL_TEXT_KIND(IP)
OUTIL_TEXT_KIND(ER)
#undef OUTIL_TEXT_KIND
#define OUTIL_PAIR_KIND(K)                                                          \
  void outil_read_##K(const int& N, int& r, int& first, int& second);               \
  void outil_write_##K(const int& N, int& r, const int& first, const int& second);  \
  void outil_delete_##K(const int& N, int& r);
OUTIL_PAIR_KIND(CO)
OUTIL_PAIR_KIND(CS)
OUTIL_PAIR_KIND(CR)
#undef OUTIL_PAIR_KIND

// By id: 101 to 106 the kinds, 107 refused (-31) by read, write and delete
// and taken as the numbered kind by find; other ids the numbered texts of
// id modulo 100; -1 the whole file (delete).
int outil_read_id(const int& N, int& r, const int& id, char* buffer, int size);
void outil_read_id_n(const int& N, int& r, const int& id, padded_field field);
void outil_write_id(const int& N, int& r, const int& id, const char* text);
void outil_write_id_n(const int& N, int& r, const int& id, const char* value, int length);
void outil_delete_id(const int& N, int& r, const int& id);
void outil_find_id(const int& N, int& r, const int& id);
void outil_value_size(const int& N, int& r, int& size);
void outil_find_free(const int& N, const int& id, int& need, int& r, const int& claim);

// Marks every record after r deleted; r = 0 on success.
void outil_delete_after(const int& N, int& r);
// Removes the tool's file: 0, or the failure of the lock or the removal.
int outil_remove(const int& N);

// The copy in memory, of one tool at a time; a call for another tool moves
// it there (writing back what is pending).
void outil_memory_on(const int& N, int& status);
void outil_memory_off(int& status);
void outil_memory_write_back(int& status);
void outil_memory_free(int& status);
void outil_memory_load(const int& N, int& status);
int outil_memory_read(int& r, const int& id, char* buffer, int size);
void outil_memory_read_n(int& r, const int& id, padded_field field);
void outil_memory_store(const int& N, int& r, const int& id, const char* value, int length);
void outil_memory_delete(const int& N, int& r, const int& id);
// Prints the copy on standard output.
void outil_memory_dump();

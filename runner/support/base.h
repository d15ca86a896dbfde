// Whole records of an open direct record file by record number, driven by
// the file's item layout. Record 0 is block 0; record k (1 <= k <= count) is
// the R bytes at H + 128 + (k - 1) x R (see fbopend.h).
//
// The caller's variables come as items, one per layout item in layout order,
// except that a C group of more than one character takes one text item for
// the whole group:
//   L, I  int32        W  int16        R  float        D  double
//   C     a char (group of 1) or a text of room bytes (larger group)
// A get copies a C group's bytes as stored, no terminator added (the room
// must hold the group). A put copies a text up to its first NUL or its
// room, whichever comes first, and fills the rest of the group with zero
// bytes. A list of items that does not match the layout (count, kinds) is
// refused with -33 before anything is read or written.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

// One caller variable: its address, its bytes (the room of a text) and its
// kind: 'i' int32, 'w' int16, 'f' float, 'd' double, 'c' characters.
struct fb_item {
  void* address;
  int size;
  char kind;
};

inline fb_item fb_item_of(int32_t& v) { return {&v, 4, 'i'}; }
inline fb_item fb_item_of(int16_t& v) { return {&v, 2, 'w'}; }
inline fb_item fb_item_of(float& v) { return {&v, 4, 'f'}; }
inline fb_item fb_item_of(double& v) { return {&v, 8, 'd'}; }
inline fb_item fb_item_of(char& c) { return {&c, 1, 'c'}; }
template <std::size_t N>
fb_item fb_item_of(char (&text)[N]) {
  return {text, static_cast<int>(N), 'c'};
}
inline fb_item fb_item_of(fb_item item) { return item; }
// A text of room bytes at p.
inline fb_item fb_text_item(char* p, int room) { return {p, room, 'c'}; }
// A NUL-terminated text to put (never to get into).
inline fb_item fb_text_to_put(const char* text) {
  return {const_cast<char*>(text), static_cast<int>(std::strlen(text)) + 1, 'c'};
}

// Reads record n into the items. Status (written on failure only): -11 no
// control block; -12 not open; -13 a sequential file; -33 the items do not
// match the layout; -32 a text item's room smaller than its group; -23 n
// below 0 or above the record count; -25 the record could not be read
// whole; -26 a pending record could not be written first; an item that
// cannot be decoded (beyond block 0's 128 bytes: -34) is reported and the
// others are still decoded.
void fb_get_record_items(int& number, int& n, int& status, std::span<const fb_item> items);

// Makes record n the file's pending record, encoded from the items over a
// copy of the template record; the next flush writes it (the next get,
// put, count, record number or close). Records skipped by a put past the
// end are written at once as template records. Status: -11, -12, -33 as
// above; -13 sequential or opened for reading; -23 n below 0, or a record
// that would end beyond 2^31 - 1 bytes (nothing written); -26 a pending or
// skipped record could not be written.
void fb_put_record_items(int& number, int& n, int& status, std::span<const fb_item> items);

// The same with the variables listed: fb_get_record(number, n, status,
// name, count, ...), each an int32, int16, float, double, char, char array
// or fb_item.
template <typename... T>
void fb_get_record(int& number, int& n, int& status, T&&... vars) {
  const fb_item items[] = {fb_item_of(vars)..., fb_item{nullptr, 0, 0}};
  fb_get_record_items(number, n, status, std::span<const fb_item>(items, sizeof...(T)));
}
template <typename... T>
void fb_put_record(int& number, int& n, int& status, T&&... vars) {
  const fb_item items[] = {fb_item_of(vars)..., fb_item{nullptr, 0, 0}};
  fb_put_record_items(number, n, status, std::span<const fb_item>(items, sizeof...(T)));
}

// The per-kind accessors: each forwards to the generic operation with its
// kind's index.
#include <cstring>

#include "records/zone_internal.h"

#define ZONE_TEXT_KIND(K, I)                                                         \
  void zone_read_##K(int& r, char* buffer, int size) { zone_read_string(I, r, buffer, size); } \
  void zone_read_##K##_n(int& r, padded_field field) {                               \
    store_blank_after(field, zone_read_string_n(I, r, field.text, field.length));    \
  }                                                                                  \
  void zone_write_##K##_n(int& r, padded_view field) { zone_write_string(I, r, field.text, field.length); } \
  void zone_write_##K(int& r, const char* text) {                                    \
    zone_write_string(I, r, text, static_cast<int>(std::strlen(text)));              \
  }                                                                                  \
  void zone_delete_##K(int& r) { zone_delete_kind(r, I); }
// Each index is the kind's id less 100: PJ has id 101 and index 1, GE has id 108 and index 8.
ZONE_TEXT_KIND(PJ, 1)
ZONE_TEXT_KIND(PG, 2)
ZONE_TEXT_KIND(CM, 3)
ZONE_TEXT_KIND(SU, 4)
ZONE_TEXT_KIND(GE, 8)

#define ZONE_INT_KIND(K, I)                                             \
  void zone_read_##K(int& r, int& v) { zone_read_int(I, r, v); }        \
  void zone_write_##K(int& r, const int& v) { zone_write_int(I, r, v); } \
  void zone_delete_##K(int& r) { zone_delete_kind(r, I); }
ZONE_INT_KIND(CN, 5)
ZONE_INT_KIND(TB, 7)
ZONE_INT_KIND(DS, 11)
ZONE_INT_KIND(CH, 12)

void zone_read_EC(int& r, float& v) { zone_read_real(6, r, v); }
void zone_write_EC(int& r, const float& v) { zone_write_real(6, r, v); }
void zone_delete_EC(int& r) { zone_delete_kind(r, 6); }

// A failed read leaves first and second as the caller set them.
#define ZONE_PAIR_KIND(K, I)                                                                   \
  void zone_read_##K(int& r, int& first, int& second) { zone_read_pair(I, r, first, second); } \
  void zone_write_##K(int& r, const int& first, const int& second) { zone_write_pair(I, r, first, second); } \
  void zone_delete_##K(int& r) { zone_delete_kind(r, I); }
// Both rows have the pair layout with a value of 8 bytes; a row of another layout would not match
// the two integers passed here.
ZONE_PAIR_KIND(CB, 9)
ZONE_PAIR_KIND(RE, 10)

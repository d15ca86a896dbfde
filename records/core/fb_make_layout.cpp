/*
 * Turns free-form layout text into groups of three digits, a letter and a space, and reads such
 * groups back; "10I,R" becomes "010I 001R ". It also gives the width of an item and encodes it.
 */
#include <cstdio>
#include <cstring>

#include "base/status.h"
#include "records/core/fb_bytes.h"
#include "records/core/fbcommon.h"

// A count above 999 does not fit the group's three digits and is refused.
int fb_make_layout_status(const char* text, char* out) {
  out[0] = '\0';
  int groups = 0;
  const char* p = text ? text : "";
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != ',') ++p;
    long count = 0;
    const char* q = start;
    while (q < p && *q >= '0' && *q <= '9') {
      // Growth stops once the count passes 999, so a long run of digits cannot overflow yet is
      // still refused below.
      if (count <= 999) count = count * 10 + (*q - '0');
      ++q;
    }
    // A missing or zero count means one item.
    if (count == 0) count = 1;
    char letter = 0;
    for (q = start; q < p && !letter; ++q)
      if (std::strchr("LCIWRDS", *q) && *q) letter = *q;
    if (!letter || count > 999) return ST_BAD_SYNTAX;
    if (groups == FB_MAX_GROUPS) return ST_TOO_BIG;
    // Each group overwrites the zero byte of the one before. Twelve groups take 60 characters and
    // a final zero byte, hence the 61 of room.
    std::snprintf(out + 5 * groups, 6, "%03ld%c ", count, letter);
    ++groups;
  }
  return ST_OK;
}

char* fb_make_layout(const char* text, char* out) {
  int r = fb_make_layout_status(text, out);
  if (r != 0) fb_fail(fb_current.block, r);
  return out;
}

// The digits are not checked, so the text must be normalised already. The last group may lack its
// space.
int fb_parse_groups(const char* layout, fb_group out[FB_MAX_GROUPS]) {
  int n = 0;
  for (const char* p = layout; n < FB_MAX_GROUPS && std::strlen(p) >= 4; p += 5) {
    out[n].count = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    out[n].letter = p[3];
    ++n;
    // Stepping on by 5 from here would pass the end of the string.
    if (!p[4]) break;
  }
  return n;
}

int fb_item_width(char letter) {
  switch (letter) {
    case 'L': case 'C': return 1;
    case 'W': return 2;
    case 'I': case 'R': return 4;
    case 'D': return 8;
    // S lands here, since a string's size depends on its length byte.
    default: return 0;
  }
}

void fb_encode_item(unsigned char* p, char letter, const void* value, bool foreign) {
  switch (letter) {
    case 'L': *p = (*static_cast<const int32_t*>(value) & 1) ? 1 : 0; break;
    case 'C': *p = *static_cast<const unsigned char*>(value); break;
    case 'W': fb_store16(p, static_cast<uint16_t>(*static_cast<const int16_t*>(value)), foreign); break;
    case 'I': fb_store32(p, static_cast<uint32_t>(*static_cast<const int32_t*>(value)), foreign); break;
    case 'R': fb_put_f32(p, *static_cast<const float*>(value), foreign); break;
    case 'D': fb_put_f64(p, *static_cast<const double*>(value), foreign); break;
    default: break;
  }
}

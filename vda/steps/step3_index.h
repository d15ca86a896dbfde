// Name indexes of surf.vda and cons.vda for step 3.
//
// Each work file is read once, in order and only as far as a search needs:
// a name not yet seen makes the index read on from where it stopped. Every
// name keeps its first record (the first occurrence wins) and that record's
// position in the file (1 for the first record). A name that the file does
// not hold makes the read reach the end of the file in the fatal mode,
// which ends the program (exit code 1) after the records read so far.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

// An 8-character entity name as one key; all 8 characters count.
std::uint64_t entity_key(std::string_view name8);

struct surf_entry {
  int position = 0;  // record position in surf.vda, from 1
  int record = 0;    // first data.vda record of the surface
  int nps = 0;
  int npt = 0;
};

struct surf_index {
  int unit = 0;
  int count = 0;  // records read so far
  std::unordered_map<std::uint64_t, surf_entry> first;
};

struct cons_index {
  int unit = 0;
  int count = 0;
  std::unordered_map<std::uint64_t, int> first;  // name -> first data.vda record
};

// The first record of surf.vda (read "(A8,i10,i2,2I5)") named name8.
surf_entry surf_index_find(surf_index& index, std::string_view name8);
// The data.vda record of the first record of cons.vda (read "(A8,i10)")
// named name8.
int cons_index_find(cons_index& index, std::string_view name8);

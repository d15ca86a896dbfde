/*
 * Finds entities by name through a map in front of a sequential read. Records passed on the way to
 * a wanted name are stored too, so later searches for them need no reading.
 */
#include "vda/steps/step3_index.h"

#include <cstring>

#include "base/import/recio.h"
#include "vda/steps/workfiles.h"

std::uint64_t entity_key(std::string_view name8) {
  // Short names are padded with blanks, so "AB" matches "AB" followed by six blanks.
  char k[8];
  std::memset(k, ' ', sizeof k);
  std::memcpy(k, name8.data(), name8.size() < sizeof k ? name8.size() : sizeof k);
  std::uint64_t key;
  std::memcpy(&key, k, sizeof key);
  return key;
}

surf_entry surf_index_find(surf_index& index, std::string_view name8) {
  const std::uint64_t key = entity_key(name8);
  if (auto it = index.first.find(key); it != index.first.end()) return it->second;
  for (;;) {
    char name[ENTITY_NAME_LENGTH];
    int first = 0, nps = 0, npt = 0;
    // End of file in the fatal mode ends the program: the name is missing.
    surf_vda_read(index.unit, padded_field(name), first, nps, npt, IO_FATAL);
    ++index.count;
    const std::uint64_t k = entity_key(std::string_view(name, sizeof name));
    // try_emplace leaves an existing entry alone, while count has still advanced, so positions
    // stay true after duplicates.
    auto it = index.first.try_emplace(k, surf_entry{index.count, first, nps, npt}).first;
    if (k == key) return it->second;
  }
}

int cons_index_find(cons_index& index, std::string_view name8) {
  const std::uint64_t key = entity_key(name8);
  if (auto it = index.first.find(key); it != index.first.end()) return it->second;
  for (;;) {
    char name[ENTITY_NAME_LENGTH];
    int first = 0;
    cons_vda_read(index.unit, padded_field(name), first, IO_FATAL);
    ++index.count;
    const std::uint64_t k = entity_key(std::string_view(name, sizeof name));
    auto it = index.first.try_emplace(k, first).first;
    // A match is a new entry, since a known name would have returned before the loop.
    if (k == key) return it->second;
  }
}

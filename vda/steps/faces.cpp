#include "vda/steps/faces.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/import/recio.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int FACES_UNIT_CONS = 1;
constexpr int FACES_UNIT_SURF = 2;
constexpr int FACES_UNIT_FACE = 3;

struct cons_entry {
  char name[ENTITY_NAME_LENGTH];
  int next;  // the next CONS on the same surface, -1 at the end
};

// The CONS of one surface, chained in cons.vda order.
struct cons_chain {
  int first = -1;
  int last = -1;
  int count = 0;
};

}  // namespace

int vda_faces_main() {
  // Without its input the association cannot tell which faces there are: a
  // file that does not open ends the program, and face.vda stays as it was.
  open_work_file(FACES_UNIT_CONS, CONS_VDA_FILE, 1, "kvtvdas");
  open_work_file(FACES_UNIT_SURF, SURF_VDA_FILE, 1, "kvtvdas");
  open_work_file(FACES_UNIT_FACE, FACE_VDA_FILE, 2, "kvtvdas");

  std::vector<cons_entry> cons;
  std::unordered_map<std::uint64_t, cons_chain> by_surface;
  for (;;) {
    cons_entry c;
    char surface[ENTITY_NAME_LENGTH];
    if (cons_vda_read_surface(FACES_UNIT_CONS, padded_field(c.name), padded_field(surface), IO_EOF) == IO_END) break;
    c.next = -1;
    const int index = static_cast<int>(cons.size());
    cons.push_back(c);
    cons_chain& ch = by_surface[entity_key(std::string_view(surface, sizeof surface))];
    if (ch.last < 0)
      ch.first = index;
    else
      cons[static_cast<std::size_t>(ch.last)].next = index;
    ch.last = index;
    ++ch.count;
  }

  std::vector<char> surfaces;  // the names, 8 characters each, in surf.vda order
  for (;;) {
    char surface[ENTITY_NAME_LENGTH];
    if (surf_vda_read_name(FACES_UNIT_SURF, padded_field(surface), IO_EOF) == IO_END) break;
    surfaces.insert(surfaces.end(), surface, surface + sizeof surface);
  }

  for (std::size_t at = 0; at + ENTITY_NAME_LENGTH <= surfaces.size(); at += ENTITY_NAME_LENGTH) {
    const padded_view surface(&surfaces[at], ENTITY_NAME_LENGTH);
    auto it = by_surface.find(entity_key(surface.view()));
    if (it == by_surface.end()) continue;
    const cons_chain& ch = it->second;
    face_vda_write_name(FACES_UNIT_FACE, surface);
    face_vda_write_count(FACES_UNIT_FACE, 1);
    face_vda_write_count(FACES_UNIT_FACE, ch.count);
    for (int k = ch.first; k >= 0; k = cons[static_cast<std::size_t>(k)].next)
      face_vda_write_name(FACES_UNIT_FACE, padded_view(cons[static_cast<std::size_t>(k)].name, ENTITY_NAME_LENGTH));
  }
  return 0;
}

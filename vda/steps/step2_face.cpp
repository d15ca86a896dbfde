#include <cstring>
#include <string>
#include <vector>

#include "base/import/recio.h"
#include "vda/steps/step2.h"
#include "vda/steps/workfiles.h"

namespace {

// The text of the line between the delimiters at columns p1 and p2 (both
// excluded); empty when p2 is not after p1.
padded_view between(padded_view line, int p1, int p2) {
  if (p2 - 1 <= p1) return padded_view(line.text, 0);
  return padded_view(line.text + p1, p2 - 1 - p1);
}

// The group of one face, written only once it is complete.
struct face_group {
  std::vector<char> names;  // 8 characters each
  std::vector<int> counts;  // M, then N of each loop
  std::vector<int> order;   // per item: -1 a count, else the index of a name
};

void add_name(face_group& g, padded_view text) {
  char name[VDA_LINE_LENGTH];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, text.text, static_cast<std::size_t>(text.length));
  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  g.order.push_back(static_cast<int>(g.names.size() / ENTITY_NAME_LENGTH));
  g.names.insert(g.names.end(), name, name + ENTITY_NAME_LENGTH);
}

int read_count(padded_view text) {
  int n = 0;
  io_read_list_internal(text, {n}, IO_FATAL);
  return n;
}

}  // namespace

void vda_read_face(const int& in, const int& face_unit, padded_field line, int& keypos) {
  static constexpr char comma = ',';
  int p1 = 0;
  for (int i = keypos > 0 ? keypos - 1 : 0; i < line.length && !p1; ++i)
    if (line.text[i] == '/') p1 = i + 1;
  if (!p1) {
    keypos = 0;
    return;
  }
  static face_group g;
  g.names.clear();
  g.counts.clear();
  g.order.clear();

  int p2 = 0;
  next_delimiter(p1, p2, line, in, comma);
  add_name(g, between(line, p1, p2));

  p1 = p2;
  next_delimiter(p1, p2, line, in, comma);
  const int loops = read_count(between(line, p1, p2));
  // No loop: nothing of the face is written, it is not treated.
  if (loops < 1) {
    keypos = 0;
    return;
  }
  g.order.push_back(-1);
  g.counts.push_back(loops);

  for (int l = 1; l <= loops; ++l) {
    p1 = p2;
    next_delimiter(p1, p2, line, in, comma);
    const int n = read_count(between(line, p1, p2));
    // A negative count, or a last loop without a name: not treated.
    if (n < 0 || (l == loops && n < 1)) {
      keypos = 0;
      return;
    }
    g.order.push_back(-1);
    g.counts.push_back(n);
    for (int k = 1; k <= n; ++k) {
      p1 = p2;
      next_delimiter(p1, p2, line, in, comma);
      add_name(g, between(line, p1, p2));
      if (l == loops && k == n) break;  // the values after the last name are not read
      for (int s = 0; s < 2; ++s) {
        p1 = p2;
        next_delimiter(p1, p2, line, in, comma);
      }
    }
  }

  std::size_t c = 0;
  for (int item : g.order) {
    if (item < 0)
      face_vda_write_count(face_unit, g.counts[c++]);
    else
      face_vda_write_name(face_unit,
                          padded_view(g.names.data() + static_cast<std::size_t>(item) * ENTITY_NAME_LENGTH,
                                      ENTITY_NAME_LENGTH));
  }
}

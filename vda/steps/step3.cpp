#include "vda/steps/step3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/import/charfuns.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/steps/step3_write.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int STEP3_UNIT_DATA = 11;
constexpr int STEP3_UNIT_FACE = 12;
constexpr int STEP3_UNIT_SURF = 13;
constexpr int STEP3_UNIT_CONS = 14;
constexpr int STEP3_UNIT_OUT = 15;  // vda.nom, then the surface file

constexpr int MAX_FACE_CONS = 1500;
constexpr int MAX_SURF_POSITIONS = 50000;

// ---- name indexes of surf.vda and cons.vda
//
// Each work file is read once, in order and only as far as a search needs:
// a name not yet seen makes the index read on from where it stopped. Every
// name keeps its first record (the first occurrence wins) and that record's
// position in the file (1 for the first record). A name that the file does
// not hold makes the read reach the end of the file in the fatal mode,
// which ends the program (exit code 1) after the records read so far.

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
  std::unordered_map<std::uint64_t, int> first;  // name -> first data.vda record
};

// The first record of surf.vda (read "(A8,i10,i2,2I5)") named name8.
surf_entry surf_index_find(surf_index& index, std::string_view name8) {
  const std::uint64_t key = entity_key(name8);
  if (auto it = index.first.find(key); it != index.first.end()) return it->second;
  for (;;) {
    char name[ENTITY_NAME_LENGTH];
    int first = 0, nps = 0, npt = 0;
    surf_vda_read(index.unit, padded_field(name), first, nps, npt, IO_FATAL);
    ++index.count;
    const std::uint64_t k = entity_key(std::string_view(name, sizeof name));
    auto it = index.first.try_emplace(k, surf_entry{index.count, first, nps, npt}).first;
    if (k == key) return it->second;
  }
}

// The data.vda record of the first record of cons.vda (read "(A8,i10)")
// named name8.
int cons_index_find(cons_index& index, std::string_view name8) {
  const std::uint64_t key = entity_key(name8);
  if (auto it = index.first.find(key); it != index.first.end()) return it->second;
  for (;;) {
    char name[ENTITY_NAME_LENGTH];
    int first = 0;
    cons_vda_read(index.unit, padded_field(name), first, IO_FATAL);
    const std::uint64_t k = entity_key(std::string_view(name, sizeof name));
    auto it = index.first.try_emplace(k, first).first;
    if (k == key) return it->second;
  }
}

// ---- surface marks

void mark(std::vector<char>& marks, int position) {
  if (marks.size() < static_cast<std::size_t>(position)) marks.resize(static_cast<std::size_t>(position), 0);
  marks[static_cast<std::size_t>(position) - 1] = 1;
}

bool marked(const std::vector<char>& marks, int position) {
  return static_cast<std::size_t>(position) <= marks.size() && marks[static_cast<std::size_t>(position) - 1];
}

// Reports a full table: " erreur tab", then " Table : ", the first length
// characters of name, " maxi :", limit, " , ", value as two list-directed
// records on unit; the second record also on the console; then the stop
// (exit code 0).
[[noreturn]] void table_overflow(padded_view name, const int& length, const int& limit, const int& value,
                                 const int& unit) {
  const padded_view table(name.text, length < 0 ? 0 : (length > name.length ? name.length : length));
  journal_table_overflow_head(unit);
  journal_table_overflow(unit, table, limit, value);
  journal_table_overflow(UNIT_STDOUT, table, limit, value);
  io_stop();
}

}  // namespace

int vda_step3_main() {
  // The work files; step 3 cannot go on without any of them: one that does
  // not open ends the program like a failed read, before anything is written.
  data_vda_open(STEP3_UNIT_DATA, false);
  open_work_file(STEP3_UNIT_FACE, FACE_VDA_FILE, 1, "kvtvda31");
  open_work_file(STEP3_UNIT_SURF, SURF_VDA_FILE, 1, "kvtvda31");
  open_work_file(STEP3_UNIT_CONS, CONS_VDA_FILE, 1, "kvtvda31");
  open_work_file(STEP3_UNIT_OUT, VDA_NOM_FILE, 1, "kvtvda31");

  // The output name is the second record of vda.nom.
  char out_name[VDA_NOM_TEXT_MAX];
  vda_nom_read(STEP3_UNIT_OUT, padded_field(out_name), IO_FATAL);
  vda_nom_read(STEP3_UNIT_OUT, padded_field(out_name), IO_FATAL);
  io_close(STEP3_UNIT_OUT, false, IO_FATAL);
  int error = 0;
  openfile(STEP3_UNIT_OUT, padded_view(out_name, sizeof out_name), 2, error);
  if (error != 0)
    io_error_exit("kvtvda31: cannot create the surface file " +
                  std::string(padded_text(padded_view(out_name, sizeof out_name))));

  const int journal = free_unit();
  openfile(journal, IMPORT_JOURNAL_FILE, 3, error);
  if (error != 0) io_error_exit(std::string("kvtvda31: cannot open the journal ") + IMPORT_JOURNAL_FILE);
  journal_banner(journal, JOURNAL_STEP3);

  int written = 0;  // surfaces written, also the running number in the file
  int faces = 0;
  std::vector<char> marks;  // per surf.vda position: written as a face
  step3_buffers buffers;
  std::vector<char> cons_names;
  std::vector<int> cons_records;
  surf_index surfs;
  surfs.unit = STEP3_UNIT_SURF;
  cons_index cons;
  cons.unit = STEP3_UNIT_CONS;

  for (;;) {
    char surface[ENTITY_NAME_LENGTH];
    if (face_vda_read_name(STEP3_UNIT_FACE, padded_field(surface), IO_EOF) == IO_END) break;
    const padded_view surface_name(surface, sizeof surface);

    // The face's CONS names, all loops in order.
    cons_names.clear();
    int count = 0;
    int loops = 0;
    face_vda_read_count(STEP3_UNIT_FACE, loops, IO_FATAL);
    for (int l = 0; l < loops; ++l) {
      int n = 0;
      face_vda_read_count(STEP3_UNIT_FACE, n, IO_FATAL);
      for (int k = 0; k < n; ++k) {
        if (count == MAX_FACE_CONS) table_overflow("cnom", 4, MAX_FACE_CONS, count + 1, journal);
        char name[ENTITY_NAME_LENGTH];
        face_vda_read_name(STEP3_UNIT_FACE, padded_field(name), IO_FATAL);
        cons_names.insert(cons_names.end(), name, name + sizeof name);
        ++count;
      }
    }
    cons_records.clear();
    for (int k = 0; k < count; ++k)
      cons_records.push_back(cons_index_find(
          cons, std::string_view(&cons_names[static_cast<std::size_t>(ENTITY_NAME_LENGTH * k)], ENTITY_NAME_LENGTH)));

    const surf_entry s = surf_index_find(surfs, surface_name.view());
    if (s.position > MAX_SURF_POSITIONS) table_overflow("tsurf", 5, MAX_SURF_POSITIONS, s.position, journal);
    mark(marks, s.position);

    journal_face(journal, surface_name, count, s.nps, s.npt);
    journal_face(UNIT_STDOUT, surface_name, count, s.nps, s.npt);
    ++written;
    ++faces;
    step3_write_surface(STEP3_UNIT_DATA, STEP3_UNIT_OUT, s.record, s.nps, s.npt, "(TRIM FACE VDA  $", written,
                        buffers);
    for (int record : cons_records) step3_write_cons(STEP3_UNIT_DATA, STEP3_UNIT_OUT, record, buffers);
  }

  // The surfaces that no face used, in surf.vda order.
  io_rewind(STEP3_UNIT_SURF, IO_FATAL);
  for (int position = 1;; ++position) {
    char surface[ENTITY_NAME_LENGTH];
    int first = 0, nps = 0, npt = 0;
    if (surf_vda_read(STEP3_UNIT_SURF, padded_field(surface), first, nps, npt, IO_EOF) == IO_END) break;
    if (position > MAX_SURF_POSITIONS) table_overflow("tsurf", 5, MAX_SURF_POSITIONS, position, journal);
    if (marked(marks, position)) continue;
    mark(marks, position);
    const padded_view surface_name(surface, sizeof surface);
    journal_surf(journal, surface_name, nps, npt);
    journal_surf(UNIT_STDOUT, surface_name, nps, npt);
    ++written;
    step3_write_surface(STEP3_UNIT_DATA, STEP3_UNIT_OUT, first, nps, npt, "(FACE VDA  $", written, buffers);
  }

  // Summary, with the output name shown without any blank.
  int kept = 0;
  squeeze_blanks(padded_field(out_name), kept);
  const padded_view shown(out_name, kept < 0 ? 0 : (kept > VDA_NOM_TEXT_MAX ? VDA_NOM_TEXT_MAX : kept));
  journal_step3_end(journal, faces, written, shown, "  ");
  journal_step3_end(UNIT_STDOUT, faces, written, shown, " ");
  return 0;
}

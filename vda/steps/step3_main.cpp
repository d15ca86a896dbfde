/*
 * Builds the surface file from the work files in two passes. Each face.vda group gives one surface
 * followed by its trimming curves, both found by name through the indexes on the surf and cons
 * units. A second run over surf.vda then adds the surfaces that no face named. The marks, kept per
 * surf.vda position, tie the passes together, and one running number goes through both. Opening
 * failures, limits passed and reads that fail inside a group end the program.
 */
#include <string>
#include <string_view>
#include <vector>

#include "base/import/charfuns.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/steps/step3.h"
#include "vda/steps/step3_index.h"
#include "vda/steps/step3_write.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int UNIT_DATA = 11;
constexpr int UNIT_FACE = 12;
constexpr int UNIT_SURF = 13;
constexpr int UNIT_CONS = 14;
constexpr int UNIT_OUT = 15;  // vda.nom, then the surface file

constexpr int MAX_FACE_CONS = 1500;
constexpr int MAX_SURF_POSITIONS = 50000;

// Positions count from 1, so position 3 sets marks[2] and grows a shorter vector to 3 entries. A
// position of 0 must not come here: the index would wrap.
void mark(std::vector<char>& marks, int position) {
  if (marks.size() < static_cast<std::size_t>(position)) marks.resize(static_cast<std::size_t>(position), 0);
  marks[static_cast<std::size_t>(position) - 1] = 1;
}

// A position past the end of the vector was never marked, so it counts as unused without growing
// anything.
bool marked(const std::vector<char>& marks, int position) {
  return static_cast<std::size_t>(position) <= marks.size() && marks[static_cast<std::size_t>(position) - 1];
}

}  // namespace

int vda_step3_main() {
  // The work files; step 3 cannot go on without any of them: one that does
  // not open ends the program like a failed read, before anything is written.
  data_vda_open(UNIT_DATA, false);
  open_work_file(UNIT_FACE, FACE_VDA_FILE, 1, "kvtvda31");
  open_work_file(UNIT_SURF, SURF_VDA_FILE, 1, "kvtvda31");
  open_work_file(UNIT_CONS, CONS_VDA_FILE, 1, "kvtvda31");
  open_work_file(UNIT_OUT, VDA_NOM_FILE, 1, "kvtvda31");

  // The output name is the second record of vda.nom.
  char out_name[VDA_NOM_TEXT_MAX];
  // This read only moves past the input path; the next one overwrites it.
  vda_nom_read(UNIT_OUT, padded_field(out_name), IO_FATAL);
  vda_nom_read(UNIT_OUT, padded_field(out_name), IO_FATAL);
  // The unit is closed here because the next openfile uses the same number for the surface file.
  io_close(UNIT_OUT, false, IO_FATAL);
  int error = 0;
  openfile(UNIT_OUT, padded_view(out_name, sizeof out_name), 2, error);
  if (error != 0)
    io_error_exit("kvtvda31: cannot create the surface file " +
                  std::string(padded_text(padded_view(out_name, sizeof out_name))));

  const int journal = free_unit();
  openfile(journal, IMPORT_JOURNAL_FILE, 3, error);
  if (error != 0) io_error_exit(std::string("kvtvda31: cannot open the journal ") + IMPORT_JOURNAL_FILE);
  journal_banner(journal, JOURNAL_STEP3);

  int written = 0;  // surfaces written, also the running number in the file
  int faces = 0;
  int plain = 0;  // surfaces written without face
  std::vector<char> marks;  // per surf.vda position: written as a face
  step3_buffers buffers;
  std::vector<char> cons_names;
  std::vector<int> cons_records;
  surf_index surfs;
  surfs.unit = UNIT_SURF;
  cons_index cons;
  cons.unit = UNIT_CONS;

  for (;;) {
    char surface[ENTITY_NAME_LENGTH];
    // The end of the file is accepted only here, between two groups. Inside a group the reads are
    // fatal, so a cut-off face.vda is not taken for a complete one.
    if (face_vda_read_name(UNIT_FACE, padded_field(surface), IO_EOF) == IO_END) break;
    const padded_view surface_name(surface, sizeof surface);

    // The face's CONS names, all loops in order.
    cons_names.clear();
    int count = 0;
    int loops = 0;
    face_vda_read_count(UNIT_FACE, loops, IO_FATAL);
    for (int l = 0; l < loops; ++l) {
      int n = 0;
      face_vda_read_count(UNIT_FACE, n, IO_FATAL);
      for (int k = 0; k < n; ++k) {
        // Tested before the name is read: 1500 names pass, and the 1501st ends the program with
        // 1501 reported.
        if (count == MAX_FACE_CONS) table_overflow("cnom", 4, MAX_FACE_CONS, count + 1, journal);
        char name[ENTITY_NAME_LENGTH];
        face_vda_read_name(UNIT_FACE, padded_field(name), IO_FATAL);
        // Names are packed 8 characters apart with no terminator, so name k starts at 8 * k: the
        // third one takes bytes 16 to 23.
        cons_names.insert(cons_names.end(), name, name + sizeof name);
        ++count;
      }
    }
    cons_records.clear();
    for (int k = 0; k < count; ++k)
      cons_records.push_back(
          cons_index_find(cons, std::string_view(&cons_names[static_cast<std::size_t>(8 * k)], 8)));

    const surf_entry s = surf_index_find(surfs, surface_name.view());
    if (s.position > MAX_SURF_POSITIONS) table_overflow("tsurf", 5, MAX_SURF_POSITIONS, s.position, journal);
    // Marking twice changes nothing, so a surface named by two faces is written once for each of
    // them but never again in the second pass.
    mark(marks, s.position);

    journal_face(journal, surface_name, count, s.nps, s.npt);
    journal_face(UNIT_STDOUT, surface_name, count, s.nps, s.npt);
    // Raised before the write, so the first surface gets number 1.
    ++written;
    ++faces;
    step3_write_surface(UNIT_DATA, UNIT_OUT, s.record, s.nps, s.npt, "(TRIM FACE VDA  $", written, buffers);
    // Loop boundaries are not kept: loops of 4 and 3 curves come out as 7 curves in a row.
    for (int record : cons_records) step3_write_cons(UNIT_DATA, UNIT_OUT, record);
  }

  // The surfaces that no face used, in surf.vda order.
  io_rewind(UNIT_SURF, IO_FATAL);
  // The position counts the records read, skipped ones included, and has to agree with the
  // positions that surf_index_find gave for the marks.
  for (int position = 1;; ++position) {
    char surface[ENTITY_NAME_LENGTH];
    int first = 0, nps = 0, npt = 0;
    if (surf_vda_read(UNIT_SURF, padded_field(surface), first, nps, npt, IO_EOF) == IO_END) break;
    if (position > MAX_SURF_POSITIONS) table_overflow("tsurf", 5, MAX_SURF_POSITIONS, position, journal);
    if (marked(marks, position)) continue;
    mark(marks, position);
    ++plain;
    const padded_view surface_name(surface, sizeof surface);
    journal_surf(journal, surface_name, nps, npt);
    journal_surf(UNIT_STDOUT, surface_name, nps, npt);
    ++written;
    step3_write_surface(UNIT_DATA, UNIT_OUT, first, nps, npt, "(FACE VDA  $", written, buffers);
  }
  (void)plain;

  // Summary, with the output name shown without any blank.
  int kept = 0;
  // This changes out_name in place, which is possible only now that the file has been opened under
  // it.
  squeeze_blanks(padded_field(out_name), kept);
  const padded_view shown(out_name, kept < 0 ? 0 : (kept > VDA_NOM_TEXT_MAX ? VDA_NOM_TEXT_MAX : kept));
  journal_step3_end(journal, faces, written, shown, "  ");
  journal_step3_end(UNIT_STDOUT, faces, written, shown, " ");
  return 0;
}

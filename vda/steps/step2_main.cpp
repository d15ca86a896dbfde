/*
 * Turns a VDA-FS text into the work files of step 2. The input path comes from vda.nom; the main
 * loop then finds SURF, CONS and FACE statements by keyword and hands them to their readers, which
 * answer through keypos whether the entity was treated. The counts follow that answer and end up
 * in the import journal and on the console.
 */
#include <cstring>
#include <string>

#include "base/import/chtexg.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/steps/step2.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int TEXT_SURF = 141;
constexpr int TEXT_CONS = 129;
constexpr int TEXT_FACE = 130;

bool holds(padded_view line, const char* s) { return line.view().find(s) != std::string_view::npos; }

// column comes back 1-based, hence the - 1, and is set for the caller even when the keyword found
// is a different word.
bool keyword_is(padded_view line, std::string_view word, int& column) {
  int length = 0;
  if (!vda_keyword(line, column, length)) return false;
  return std::string_view(line.text + column - 1, static_cast<std::size_t>(length)) == word;
}

// One list-directed record of text n (at its trimmed length) and a count.
void count_record(const int& unit, int n, int count) {
  char text[70];
  int len = 0;
  chtext_e(n, padded_field(text, sizeof text), len);
  journal_count(unit, padded_view(text, len), count);
}

}  // namespace

int vda_step2_main() {
  static const io_format record("(A)");
  static const io_format header_count("(bn, i72)");

  // The input path from vda.nom.
  int error = 0;
  openfile(STEP2_UNIT_INPUT, VDA_NOM_FILE, 1, error);
  if (error != 0) io_stop();
  char path[200];
  vda_nom_read(STEP2_UNIT_INPUT, padded_field(path, sizeof path), IO_FATAL);
  io_close(STEP2_UNIT_INPUT);
  // This error is kept, not acted on, until the work files below have been emptied.
  int input_error = 0;
  openfile(STEP2_UNIT_INPUT, padded_view(path, sizeof path), 1, input_error);

  // data.vda anew, the index files emptied.
  data_vda_open(STEP2_UNIT_DATA, true);
  open_work_file(STEP2_UNIT_SURF, SURF_VDA_FILE, 2, "kvtvda01");
  open_work_file(STEP2_UNIT_CONS, CONS_VDA_FILE, 2, "kvtvda01");
  open_work_file(STEP2_UNIT_FACE, FACE_VDA_FILE, 2, "kvtvda01");
  // The work files are empty now, so that no later step reads an older run.
  if (input_error != 0)
    io_error_exit("kvtvda01: cannot open the VDA-FS file " +
                  std::string(padded_text(padded_view(path, sizeof path))));

  char text[VDA_LINE_LENGTH];
  const padded_field line(text, VDA_LINE_LENGTH);
  // counter is not reset between entities: the SURF and CONS readers carry it on, so their records
  // follow one another in data.vda.
  int counter = 0, surfs = 0, conses = 0, faces = 0;
  const int zero = 0;

  while (io_read(STEP2_UNIT_INPUT, record, {line}, IO_EOF) == IO_OK) {
    // One "$$" anywhere drops the whole record, including text in front of it.
    if (holds(line, "$$")) continue;
    int column = 0;
    if (keyword_is(line, "HEADER", column) && holds(line, "/")) {
      const int slash = static_cast<int>(line.view().find('/'));
      // Blanks everything up to and including the slash so that the field reads as a number: in
      // "X=HEADER/20" the slash is at index 8, nine characters go, and 20 records are skipped.
      std::memset(text, ' ', static_cast<std::size_t>(slash + 1));
      int n = 0;
      io_read_internal(line, header_count, {n}, IO_FATAL);
      bool end = false;
      for (int k = 0; k < n && !end; ++k) end = io_read(STEP2_UNIT_INPUT, record, {line}, IO_EOF) != IO_OK;
      // The text ended inside the header; leaving the loop still writes the counts.
      if (end) break;
      continue;
    }
    if (keyword_is(line, "SURF", column)) {
      // The reader gets a copy because it overwrites keypos with its answer. When a SURF is not
      // treated, control falls through to the tests below, and line may by then hold a
      // continuation record.
      int keypos = column;
      vda_read_surf(STEP2_UNIT_INPUT, STEP2_UNIT_SURF, STEP2_UNIT_DATA, line, keypos, zero, counter);
      if (keypos == 1) {
        ++surfs;
        count_record(UNIT_STDOUT, TEXT_SURF, surfs);
        gcompt_cr();
        continue;
      }
    }
    if (keyword_is(line, "CONS", column)) {
      int keypos = column;
      vda_read_cons(STEP2_UNIT_INPUT, STEP2_UNIT_CONS, STEP2_UNIT_DATA, line, keypos, counter);
      if (keypos == 1) {
        ++conses;
        continue;
      }
    }
    if (keyword_is(line, "FACE", column)) {
      int keypos = column;
      vda_read_face(STEP2_UNIT_INPUT, STEP2_UNIT_FACE, line, keypos);
      if (keypos != 0) {
        ++faces;
        count_record(UNIT_STDOUT, TEXT_FACE, faces);
        gcompt_cr();
        continue;
      }
    }
  }

  // The import journal.
  const int unit = free_unit();
  // Starts as an error so that having no free unit counts as a journal that did not open; the step
  // then goes on without it.
  int journal_error = 1;
  if (unit > 0) openfile(unit, IMPORT_JOURNAL_FILE, 3, journal_error);
  const bool journal = journal_error == 0;
  if (journal) {
    journal_banner(unit, JOURNAL_STEP2);
    count_record(unit, TEXT_SURF, surfs);
    count_record(unit, TEXT_CONS, conses);
    count_record(unit, TEXT_FACE, faces);
    journal_banner(unit, JOURNAL_END_STEP2);
  }
  const int numbers[3][2] = {{TEXT_SURF, surfs}, {TEXT_CONS, conses}, {TEXT_FACE, faces}};
  for (const auto& c : numbers) {
    if (journal) count_record(unit, c[0], c[1]);
    // The console gets the totals whether or not the journal opened.
    count_record(UNIT_STDOUT, c[0], c[1]);
  }
  return 0;
}

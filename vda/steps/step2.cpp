#include "vda/steps/step2.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_order.h"
#include "base/import/chtexg.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/steps/vdafs.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int STEP2_UNIT_INPUT = 11;
constexpr int STEP2_UNIT_DATA = 12;
constexpr int STEP2_UNIT_SURF = 13;
constexpr int STEP2_UNIT_CONS = 14;
constexpr int STEP2_UNIT_FACE = 15;

// Numbered texts of texte.$KVTLANG: the counts of treated entities.
constexpr int TEXT_SURF = 141;
constexpr int TEXT_CONS = 129;
constexpr int TEXT_FACE = 130;

// Working storage of the readers, reused from entity to entity.
struct step2_state {
  vda_values values;  // the current entity's value list
  vda_values face;    // the current FACE's group (names and counts), written
                      // only once it is complete
  data_vda_run run;   // data.vda records of a piece of an entity
};
step2_state state;

// A bare carriage return on the console, flushed.
void gcompt_cr() { io_console_raw("\r"); }

// The values of a list into the store: a plain number that the facility's
// fast conversion decides, with blanks around it, is taken where it stands
// and held with the others taken so, to go to the store together; every
// other text goes to vda_scan_value, after those held.
struct value_sink {
  static constexpr int HELD = 64;
  explicit value_sink(vda_values& v) : values(v) {}
  vda_values& values;
  double held[HELD];
  bool real[HELD];
  int n = 0;

  const char* quick(const char* from, const char* end) {
    if (n == HELD) flush();
    const char* after = nullptr;
    const io_number_kind kind = io_scan_number(from, end, after, held[n]);
    if (kind == IO_NUMBER_NONE) return nullptr;
    while (after < end && *after == ' ') ++after;
    if (after < end && *after != ',') return nullptr;
    // Its text holds "." or "E" exactly when it is a real.
    real[n++] = kind == IO_NUMBER_REAL;
    return after;
  }
  void value(padded_view text) {
    flush();
    vda_scan_value(text, values);
  }
  void flush() {
    values.append_run(held, real, static_cast<std::size_t>(n));
    n = 0;
  }
};

// Reads the value list that starts in `line` (and continues on the
// following records of the unit) into state.values, from its first value.
void vda_scan_values(const int& unit, padded_field line) {
  state.values.clear();
  value_sink sink(state.values);
  vda_value_list_of(unit, line, 0, sink);
  sink.flush();
}

// The entity name: the text of the line before its first "=", in a field of
// the line's length.
void name_before_equal(padded_view line, char (&name)[VDA_LINE_LENGTH]) {
  std::memset(name, ' ', sizeof name);
  const int eq = vda_column_of(line, 0, '=');
  if (eq > 1) std::memcpy(name, line.text, static_cast<std::size_t>(eq - 1));
}

// ---- SURF

// A patch of order below 2: console, $TMP/vda.jou.
void note_degenerate(int iu, int iv) {
  journal_degenerate(UNIT_STDOUT, iu, iv);
  const int unit = free_unit();
  int error = 1;
  if (unit > 0) openfile(unit, TMP_JOURNAL_FILE, 3, error);
  if (error != 0) return;  // no journal to note it in: the console has it
  journal_degenerate(unit, iu, iv);
  journal_stars(unit);
  io_close(unit);
}

// Each reader returns whether it treated its entity. keypos: the column of
// the entity keyword; counter: the number of the last data.vda record
// written.
bool vda_read_surf(const int& in, const int& surf_unit, const int& data_unit, padded_field line, int keypos,
                   const int& zero, int& counter) {
  const int first = counter;
  if (!vda_column_of(line, keypos > 0 ? keypos - 1 : 0, '/')) return false;
  char name[VDA_LINE_LENGTH];
  name_before_equal(line, name);

  const int first_slash = vda_column_of(line, 0, '/');
  std::memset(line.text, ' ', static_cast<std::size_t>(first_slash));
  vda_scan_values(in, line);
  vda_values& v = state.values;

  int nps = 0, npt = 0;
  if (!v.take_int(nps) || !v.take_int(npt)) return false;
  // Counts that no list can satisfy, or whose patch count does not fit the
  // file's 32-bit record: not treated, nothing written.
  if (nps < 0 || npt < 0) return false;
  const std::int64_t nparam = static_cast<std::int64_t>(nps) + npt + 2;
  const std::int64_t patches = static_cast<std::int64_t>(nps) * npt;
  if (nparam > static_cast<std::int64_t>(v.remaining()) || patches > INT_MAX) return false;
  if (!v.reals_ahead(static_cast<std::size_t>(nparam))) return false;

  data_vda_run& run = state.run;
  run.add_int(static_cast<int>(patches));
  for (std::int64_t k = 0; k < nparam; ++k) {
    double parameter = 0;
    v.take_real(parameter);
    run.add_real(parameter);
  }
  run.write(data_unit, counter);

  for (std::int64_t k = 0; k < patches; ++k) {
    int iu = 0, iv = 0;
    // A patch whose orders cannot be read (the list ended early): not
    // treated; the records written so far stay.
    if (!v.take_int(iu) || !v.take_int(iv)) return false;
    if (iu < 2 || iv < 2) {
      note_degenerate(iu, iv);
      return false;
    }
    const std::uint64_t n = static_cast<std::uint64_t>(iu) * static_cast<std::uint64_t>(iv);
    if (n > v.remaining() / 3) io_error_exit("kvtvda01: SURF patch coefficients missing");
    if (3 * n > VDA_PIECE_VALUES)
      io_error_exit("kvtvda01: SURF patch of orders " + std::to_string(iu) + " x " + std::to_string(iv) +
                    ": more than " + std::to_string(VDA_PIECE_VALUES / 3) + " coefficients in one patch");
    if (!v.reals_ahead(3 * n)) io_error_exit("kvtvda01: SURF patch coefficients not real");
    run.add_int(iv);
    run.add_int(iu);
    run.add_int(4);
    run.add_int(zero);
    // Written before the coefficients are fetched (which may read the
    // scratch file back and fail), as the records one by one were.
    run.write(data_unit, counter);
    const double* x = v.ahead(3 * n);
    const double* y = x + n;
    const double* z = y + n;
    unsigned char* out = run.add_records(3 * n);
    for (int i = 0; i < iu; ++i)
      for (int j = 0; j < iv; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(iu) + static_cast<std::size_t>(i);
        le_store_f64(out, x[at]);
        le_store_f64(out + DATA_VDA_RECORD, y[at]);
        le_store_f64(out + 2 * DATA_VDA_RECORD, z[at]);
        out += 3 * DATA_VDA_RECORD;
      }
    run.write(data_unit, counter);
    v.skip(3 * n);
  }

  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  surf_vda_write(surf_unit, padded_view(name, ENTITY_NAME_LENGTH), first + 1, nps, npt);
  return true;
}

// ---- CONS

// The next name of the list: from column `after` + 1 of the line to just
// before its first ",". A line without "," is followed by the next records
// (passing over those that begin with "$$") until one holds a ","; the name
// then starts in column 1. The line is blanked up to and including that
// comma.
void next_name(const int& in, padded_field line, int after, char (&name)[VDA_LINE_LENGTH]) {
  int comma = vda_column_of(line, 0, ',');
  while (!comma) {
    io_read_line(in, line, IO_FATAL);
    after = 0;
    if (line.length >= 2 && line.text[0] == '$' && line.text[1] == '$') continue;
    comma = vda_column_of(line, 0, ',');
  }
  std::memset(name, ' ', sizeof name);
  if (comma - 1 > after) std::memcpy(name, line.text + after, static_cast<std::size_t>(comma - 1 - after));
  std::memset(line.text, ' ', static_cast<std::size_t>(comma));
}

bool vda_read_cons(const int& in, const int& cons_unit, const int& data_unit, padded_field line, int& counter) {
  const int first = counter;
  const int slash = vda_column_of(line, 0, '/');
  if (!slash) return false;
  char name[VDA_LINE_LENGTH], surface[VDA_LINE_LENGTH], curve[VDA_LINE_LENGTH];
  name_before_equal(line, name);

  next_name(in, line, slash, surface);
  next_name(in, line, 0, curve);

  vda_scan_values(in, line);
  vda_values& v = state.values;

  double r = 0;
  int nseg = 0;
  if (!v.take_real(r) || !v.take_real(r) || !v.take_int(nseg)) return false;
  // A negative segment count describes no curve: not treated.
  if (nseg < 0) return false;
  const std::size_t nbreak = static_cast<std::size_t>(nseg) + 1;
  if (nbreak > v.remaining() || !v.reals_ahead(nbreak)) return false;
  v.skip(nbreak);

  data_vda_put_int(data_unit, counter, nseg);
  data_vda_run& run = state.run;
  for (int s = 0; s < nseg; ++s) {
    int iord = 0;
    // An order that cannot be read, or a negative one: not treated; the
    // records written so far stay.
    if (!v.take_int(iord) || iord < 0) return false;
    const std::uint64_t n = static_cast<std::uint64_t>(iord);
    if (n > v.remaining() / 2) io_error_exit("kvtvda01: CONS segment coefficients missing");
    if (2 * n > VDA_PIECE_VALUES)
      io_error_exit("kvtvda01: CONS segment of order " + std::to_string(iord) + ": more than " +
                    std::to_string(VDA_PIECE_VALUES / 2) + " coefficients in one segment");
    if (!v.reals_ahead(2 * n)) io_error_exit("kvtvda01: CONS segment coefficients not real");
    run.add_int(iord);
    run.add_int(1);
    run.add_int(4);
    run.add_int(0);
    run.write(data_unit, counter);
    const double* u = v.ahead(2 * n);
    const double* w = u + n;
    unsigned char* out = run.add_records(2 * n);
    for (std::uint64_t k = 0; k < n; ++k) {
      le_store_f64(out, u[k]);
      le_store_f64(out + DATA_VDA_RECORD, w[k]);
      out += 2 * DATA_VDA_RECORD;
    }
    run.write(data_unit, counter);
    v.skip(2 * n);
  }

  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  squeeze_name(padded_field(surface, VDA_LINE_LENGTH));
  cons_vda_write(cons_unit, padded_view(name, ENTITY_NAME_LENGTH), first + 1,
                 padded_view(surface, ENTITY_NAME_LENGTH));
  return true;
}

// ---- FACE

// The text of the line between the delimiters at columns p1 and p2 (both
// excluded); empty when p2 is not after p1.
padded_view between(padded_view line, int p1, int p2) {
  if (p2 - 1 <= p1) return padded_view(line.text, 0);
  return padded_view(line.text + p1, p2 - 1 - p1);
}

void add_name(vda_values& g, padded_view text) {
  char name[VDA_LINE_LENGTH];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, text.text, static_cast<std::size_t>(text.length));
  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  g.append_name(name);
}

int read_count(padded_view text) {
  int n = 0;
  io_read_list_internal(text, {n}, IO_FATAL);
  return n;
}

bool vda_read_face(const int& in, const int& face_unit, padded_field line, int keypos) {
  static constexpr char comma = ',';
  int p1 = vda_column_of(line, keypos > 0 ? keypos - 1 : 0, '/');
  if (!p1) return false;
  vda_values& g = state.face;
  g.clear();

  int p2 = 0;
  next_delimiter(p1, p2, line, in, comma);
  add_name(g, between(line, p1, p2));

  p1 = p2;
  next_delimiter(p1, p2, line, in, comma);
  const int loops = read_count(between(line, p1, p2));
  // No loop: nothing of the face is written, it is not treated.
  if (loops < 1) return false;
  g.append(loops, false);

  for (int l = 1; l <= loops; ++l) {
    p1 = p2;
    next_delimiter(p1, p2, line, in, comma);
    const int n = read_count(between(line, p1, p2));
    // A negative count, or a last loop without a name: not treated.
    if (n < 0 || (l == loops && n < 1)) return false;
    g.append(n, false);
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

  while (g.remaining() > 0) {
    int count = 0;
    char name[ENTITY_NAME_LENGTH];
    if (g.take_int(count)) face_vda_write_count(face_unit, count);
    else if (g.take_name(name)) face_vda_write_name(face_unit, padded_view(name, ENTITY_NAME_LENGTH));
    else break;  // the group holds nothing else
  }
  g.clear();
  return true;
}

// One list-directed record of text n (at its trimmed length) and a count.
void count_record(const int& unit, int n, int count) {
  char text[70];
  int len = 0;
  chtext_e(n, padded_field(text, sizeof text), len);
  journal_count(unit, padded_view(text, len), count);
}

}  // namespace

void vda_scan_value(padded_view text, vda_values& values) {
  const char* p = text.text;
  const char* e = text.text + text.length;
  while (p < e && *p == ' ') ++p;
  while (e > p && e[-1] == ' ') --e;
  if (p == e) io_error_exit("kvtvda01: empty value in a parameter list");
  // Typed by its text: a "." or, failing that, an "E" makes a real.
  const char* q = p;
  while (q < e && *q != '.' && *q != 'E') ++q;
  const bool real = q < e;
  const std::string_view value(p, static_cast<std::size_t>(e - p));
  if (real) {
    double d = 0;
    io_read_value_internal(value, d, IO_FATAL);
    values.append(d, true);
  } else {
    int i = 0;
    io_read_value_internal(value, i, IO_FATAL);
    values.append(i, false);
  }
}

int vda_step2_main() {
  // The input path from vda.nom.
  int error = 0;
  openfile(STEP2_UNIT_INPUT, VDA_NOM_FILE, 1, error);
  if (error != 0) io_stop();
  char path[200];
  vda_nom_read(STEP2_UNIT_INPUT, padded_field(path, sizeof path), IO_FATAL);
  io_close(STEP2_UNIT_INPUT);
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
  int counter = 0, surfs = 0, conses = 0, faces = 0;
  const int zero = 0;

  while (io_read_line(STEP2_UNIT_INPUT, line, IO_EOF) == IO_OK) {
    // The values of the entity before are done with (their scratch file too).
    state.values.clear();
    state.face.clear();
    if (line.view().find("$$") != std::string_view::npos) continue;
    if (vda_is_header(line)) {
      if (!vda_skip_header(STEP2_UNIT_INPUT, line)) break;
      continue;
    }
    // A reader that did not treat its entity may have changed the line: the
    // next test looks at the line as it left it.
    int column = 0;
    if (vda_keyword_is(line, "SURF", column) &&
        vda_read_surf(STEP2_UNIT_INPUT, STEP2_UNIT_SURF, STEP2_UNIT_DATA, line, column, zero, counter)) {
      ++surfs;
      count_record(UNIT_STDOUT, TEXT_SURF, surfs);
      gcompt_cr();
      continue;
    }
    if (vda_keyword_is(line, "CONS", column) &&
        vda_read_cons(STEP2_UNIT_INPUT, STEP2_UNIT_CONS, STEP2_UNIT_DATA, line, counter)) {
      ++conses;
      continue;
    }
    if (vda_keyword_is(line, "FACE", column) && vda_read_face(STEP2_UNIT_INPUT, STEP2_UNIT_FACE, line, column)) {
      ++faces;
      count_record(UNIT_STDOUT, TEXT_FACE, faces);
      gcompt_cr();
      continue;
    }
  }

  // The import journal.
  const int unit = free_unit();
  int journal_error = 1;
  if (unit > 0) openfile(unit, IMPORT_JOURNAL_FILE, 3, journal_error);
  const bool journal = journal_error == 0;
  const int numbers[3][2] = {{TEXT_SURF, surfs}, {TEXT_CONS, conses}, {TEXT_FACE, faces}};
  if (journal) {
    journal_banner(unit, JOURNAL_STEP2);
    for (const auto& c : numbers) count_record(unit, c[0], c[1]);
    journal_banner(unit, JOURNAL_END_STEP2);
  }
  for (const auto& c : numbers) {
    if (journal) count_record(unit, c[0], c[1]);
    count_record(UNIT_STDOUT, c[0], c[1]);
  }
  return 0;
}

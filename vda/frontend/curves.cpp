#include "vda/frontend/curves.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/forfile.h"
#include "base/import/chtexg.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "platform/fs.h"
#include "vda/steps/vdafs.h"
#include "vda/steps/workfiles.h"

namespace {

constexpr int CURVE_SCRATCH_UNIT = 62;
constexpr const char* CURVE_SCRATCH_FILE = "$TMP/kvttmp.vda";
// The record the conversion reads: an 80-character line, of which columns 1
// to 72 are examined.
constexpr int CURVE_LINE = 80;

// Numbered texts of textg.$KVTLANG.
constexpr int TEXT_CURVES_START = 166;
constexpr int TEXT_CURVES_COUNT = 165;

// The scratch file's path, resolved at the first entity: it is re-created
// for every entity, and a resolution per entity would search the temporary
// directory each time.
struct curve_state {
  std::string scratch_path;
};
curve_state state;

const std::string& scratch_path() {
  if (state.scratch_path.empty()) {
    std::string out(1024, ' ');
    int status = 0;
    resolve_file_n(CURVE_SCRATCH_FILE, padded_field(out), status);
    out.resize(static_cast<std::size_t>(padded_trim_controls(out)));
    state.scratch_path = out;
  }
  return state.scratch_path;
}

std::string text_of(int n) {
  char text[200];
  int len = 0;
  chtext_g(n, text, len);
  return std::string(text, static_cast<std::size_t>(len));
}

// Opens the scratch file as a new file for writing (the previous one is
// deleted first) or for reading from its first record.
void open_scratch(io_open_status status) {
  if (status == OPEN_NEW) plat_remove(scratch_path().c_str());
  io_open_spec spec;
  spec.status = status;
  spec.form = FORM_FORMATTED;
  const int st = io_open(CURVE_SCRATCH_UNIT, scratch_path(), spec, IO_STATUS);
  if (st != IO_OK)
    io_error_exit("kvtvdamn: the curve scratch file " + scratch_path() + " cannot be opened (error " +
                  std::to_string(st) + ")");
}

// Converts one CURVE entity whose first record is in line; further records
// of its value list are read from the unit into line. Every value of the
// list goes to the scratch file as one record; the list starts after the
// first "/" of the line (in column 1 when there is none).
void vda_convert_curve(const int& unit, const float& zero, padded_field line) {
  static const io_format header("(3I4,F10.3,' *')");
  static const io_format coefficient("(3D25.12)");
  open_scratch(OPEN_NEW);
  const int slash = vda_column_of(padded_view(line.text, line.length < VDA_LINE_LENGTH ? line.length : VDA_LINE_LENGTH),
                                  0, '/');
  vda_value_list(
      unit, line, slash,
      [](padded_view value, void*) {
        static const io_format a("(A)");
        io_write(CURVE_SCRATCH_UNIT, a, {value.view()});
      },
      nullptr);
  io_close(CURVE_SCRATCH_UNIT);
  open_scratch(OPEN_OLD);

  // NSEG and the NSEG + 1 global parameters, which the curve file does not
  // keep: one statement, so that a record holding a repeat or more than one
  // value gives its values to the items in order.
  int nseg = 0;
  double parameter = 0;
  {
    io_list_read head(CURVE_SCRATCH_UNIT);
    head.read(nseg);
    head.read(parameter, static_cast<std::int64_t>(nseg) + 1);
  }

  // The coefficient tables grow with the order: every value is a record of
  // the scratch file, so they never hold more than the input gave.
  std::vector<double> x, y, z;
  for (int s = 0; s < nseg; ++s) {
    int iord = 0;
    io_read_list(CURVE_SCRATCH_UNIT, {iord});
    if (iord > static_cast<int>(VDA_PIECE_VALUES / 3))
      io_error_exit("kvtvdamn: CURVE segment of order " + std::to_string(iord) + ": more than " +
                    std::to_string(VDA_PIECE_VALUES / 3) + " coefficients in one segment");
    for (std::vector<double>* c : {&x, &y, &z}) {
      c->clear();
      for (int k = 0; k < iord; ++k) {
        double v = 0;
        io_read_list(CURVE_SCRATCH_UNIT, {v});
        c->push_back(v);
      }
    }
    io_write(CURVE_OUTPUT_UNIT, header, {iord, 1, 4, zero});
    for (int k = 0; k < iord; ++k) io_write(CURVE_OUTPUT_UNIT, coefficient, {x[k], y[k], z[k]});
  }
  io_close(CURVE_SCRATCH_UNIT);
}

// ESC [ 2 A as one list-directed console record: the cursor goes two lines
// up, so that the next count record overwrites this one.
void cursor_up2() { io_write_list(UNIT_STDOUT, {"\x1b[2A"}); }

// Converts the line's entity when its keyword is CURVE, counts it and shows
// the count in place.
void vda_curve_entity(padded_field line, const int& unit, int& count) {
  static const io_format count_format("(A,I6)");
  static const float zero = 0.0f;
  int column = 0;
  if (!vda_keyword_is(line, "CURVE", column)) return;
  vda_convert_curve(unit, zero, line);
  ++count;
  io_write(UNIT_STDOUT, count_format, {text_of(TEXT_CURVES_COUNT), count});
  cursor_up2();
}

}  // namespace

void vda_convert_curves() {
  static const io_format count_format("(A,I6)");
  io_write_list(UNIT_STDOUT, {text_of(TEXT_CURVES_START)});
  io_write_list(UNIT_STDOUT, {" "});

  char text[CURVE_LINE];
  const padded_field line(text, CURVE_LINE);
  int count = 0;
  for (;;) {
    // The record's first 72 columns, blanks after them.
    std::memset(text + VDA_LINE_LENGTH, ' ', CURVE_LINE - VDA_LINE_LENGTH);
    if (io_read_line(CURVE_INPUT_UNIT, padded_field(text, VDA_LINE_LENGTH), IO_EOF) == IO_END) break;
    if (vda_is_header(line)) {
      if (!vda_skip_header(CURVE_INPUT_UNIT, line)) break;
      continue;
    }
    // Comments: only a record whose first "$$" stands in column 1.
    if (text[0] == '$' && text[1] == '$') continue;
    vda_curve_entity(line, CURVE_INPUT_UNIT, count);
  }

  io_close(CURVE_OUTPUT_UNIT);
  io_close(CURVE_INPUT_UNIT);
  int error = 0;
  openfile(CURVE_INPUT_UNIT, IMPORT_JOURNAL_FILE, 3, error);
  if (error != 0)
    io_error_exit("kvtvdamn: the import journal " + std::string(IMPORT_JOURNAL_FILE) +
                  " cannot be opened (error " + std::to_string(error) + ")");
  const std::string counted = text_of(TEXT_CURVES_COUNT);
  io_write(UNIT_STDOUT, count_format, {counted, count});
  journal_curves(CURVE_INPUT_UNIT, counted, count);
  io_close(CURVE_INPUT_UNIT);
}

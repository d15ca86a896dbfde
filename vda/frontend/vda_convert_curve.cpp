#include <string>
#include <vector>

#include "base/forfile.h"
#include "base/import/recio.h"
#include "platform/fs.h"
#include "vda/frontend/curves.h"

namespace {

// The scratch file's path, resolved once: it is re-created for every
// entity, and a resolution per entity would search the temporary directory
// each time.
const std::string& scratch_path() {
  static const std::string path = [] {
    std::string out(1024, ' ');
    int status = 0;
    resolve_file_n(CURVE_SCRATCH_FILE, padded_field(out), status);
    out.resize(static_cast<std::size_t>(padded_trim_controls(out)));
    return out;
  }();
  return path;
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

// Every value of the entity's list, one per record of the scratch file: the
// text between two commas, blanks kept. The list starts after the first "/"
// of the line and goes on over the following records of the unit until a
// record whose rest after its last comma is not blank.
void write_values(const int& unit, padded_field line) {
  static const io_format a("(A)");
  const int end = line.length < CURVE_COLUMNS ? line.length : CURVE_COLUMNS;
  int start = 0;  // from 0
  for (int k = 0; k < end; ++k)
    if (line.text[k] == '/') {
      start = k + 1;
      break;
    }
  for (;;) {
    int p = start;
    while (p < end && line.text[p] != ',') ++p;
    if (p < end) {
      io_write(CURVE_SCRATCH_UNIT, a, {std::string_view(line.text + start, p - start)});
      if (p == end - 1) {
        io_read(unit, a, {line});
        start = 0;
      } else {
        start = p + 1;
      }
      continue;
    }
    bool blank = true;
    for (int k = start; k < end; ++k)
      if (line.text[k] != ' ') {
        blank = false;
        break;
      }
    if (blank) {
      io_read(unit, a, {line});
      start = 0;
      continue;
    }
    io_write(CURVE_SCRATCH_UNIT, a, {std::string_view(line.text + start, end - start)});
    return;
  }
}

}  // namespace

void vda_convert_curve(const int& unit, const float& zero, padded_field line) {
  static const io_format header("(3I4,F10.3,' *')");
  static const io_format coefficient("(3D25.12)");
  open_scratch(OPEN_NEW);
  write_values(unit, line);
  io_close(CURVE_SCRATCH_UNIT);
  open_scratch(OPEN_OLD);

  // NSEG and the NSEG + 1 global parameters, which the curve file does not
  // keep.
  int nseg = 0;
  io_read_list(CURVE_SCRATCH_UNIT, {nseg});
  double parameter = 0;
  for (long k = 0; k < static_cast<long>(nseg) + 1; ++k) io_read_list(CURVE_SCRATCH_UNIT, {parameter});

  // The coefficient tables grow with the order: every value is a record of
  // the scratch file, so they never hold more than the input gave.
  std::vector<double> x, y, z;
  for (int s = 0; s < nseg; ++s) {
    int iord = 0;
    io_read_list(CURVE_SCRATCH_UNIT, {iord});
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

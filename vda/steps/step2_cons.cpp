#include <cstdint>
#include <cstring>

#include "base/import/recio.h"
#include "vda/steps/step2.h"
#include "vda/steps/workfiles.h"

namespace {

int column_of(padded_view line, int from, char c) {
  for (int i = from; i < line.length; ++i)
    if (line.text[i] == c) return i + 1;
  return 0;
}

// The next name of the list: from column `after` + 1 of the line to just
// before its first ",". A line without "," is followed by the next records
// (passing over those that begin with "$$") until one holds a ","; the name
// then starts in column 1. The line is blanked up to and including that
// comma.
void next_name(const int& in, padded_field line, int after, char* name) {
  static const io_format record("(A)");
  int comma = column_of(line, 0, ',');
  while (!comma) {
    io_read(in, record, {line}, IO_FATAL);
    after = 0;
    if (line.length >= 2 && line.text[0] == '$' && line.text[1] == '$') continue;
    comma = column_of(line, 0, ',');
  }
  std::memset(name, ' ', VDA_LINE_LENGTH);
  if (comma - 1 > after) std::memcpy(name, line.text + after, static_cast<std::size_t>(comma - 1 - after));
  std::memset(line.text, ' ', static_cast<std::size_t>(comma));
}

}  // namespace

void vda_read_cons(const int& in, const int& cons_unit, const int& data_unit, padded_field line, int& keypos,
                   int& counter) {
  const int first = counter;
  const int slash = column_of(line, 0, '/');
  if (!slash) {
    keypos = 0;
    return;
  }
  char name[VDA_LINE_LENGTH], surface[VDA_LINE_LENGTH], curve[VDA_LINE_LENGTH];
  std::memset(name, ' ', sizeof name);
  const int eq = column_of(line, 0, '=');
  if (eq > 1) std::memcpy(name, line.text, static_cast<std::size_t>(eq - 1));

  next_name(in, line, slash, surface);
  next_name(in, line, 0, curve);

  keypos = 0;
  vda_scan_values(in, line);
  vda_values& v = vda_scratch();

  double r = 0;
  int nseg = 0;
  if (!v.take_real(r) || !v.take_real(r) || !v.take_int(nseg)) return;
  // A negative segment count describes no curve: not treated.
  if (nseg < 0) return;
  const std::size_t nbreak = static_cast<std::size_t>(nseg) + 1;
  if (nbreak > v.remaining() || !v.reals_ahead(nbreak)) return;
  v.next += nbreak;

  data_vda_put_int(data_unit, counter, nseg);
  for (int s = 0; s < nseg; ++s) {
    int iord = 0;
    // An order that cannot be read, or a negative one: not treated; the
    // records written so far stay.
    if (!v.take_int(iord) || iord < 0) return;
    const std::uint64_t n = static_cast<std::uint64_t>(iord);
    if (n > v.remaining() / 2 || !v.reals_ahead(2 * n))
      io_error_exit("kvtvda01: CONS segment coefficients missing or not real");
    data_vda_put_int(data_unit, counter, iord);
    data_vda_put_int(data_unit, counter, 1);
    data_vda_put_int(data_unit, counter, 4);
    data_vda_put_int(data_unit, counter, 0);
    const double* u = v.value.data() + v.next;
    const double* w = u + n;
    for (std::uint64_t k = 0; k < n; ++k) {
      data_vda_put_real(data_unit, counter, u[k]);
      data_vda_put_real(data_unit, counter, w[k]);
    }
    v.next += 2 * n;
  }

  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  squeeze_name(padded_field(surface, VDA_LINE_LENGTH));
  cons_vda_write(cons_unit, padded_view(name, ENTITY_NAME_LENGTH), first + 1,
                 padded_view(surface, ENTITY_NAME_LENGTH));
  keypos = 1;
}

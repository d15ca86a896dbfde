/*
 * Turns one SURF statement into data.vda records and one index record in surf.vda. The parameter
 * list is scanned into the shared scratch list and taken in order: nps, npt, the global reals,
 * then two orders and the coefficients of each patch. The index record comes last, so an entity
 * given up halfway leaves data.vda records that its own index entry never names.
 */
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "vda/steps/step2.h"
#include "vda/steps/workfiles.h"

namespace {

// from is 0-based but the result is a 1-based column; 0 is thus free to mean not found, and the
// result doubles as the length up to and including c.
int column_of(padded_view line, int from, char c) {
  for (int i = from; i < line.length; ++i)
    if (line.text[i] == c) return i + 1;
  return 0;
}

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

}  // namespace

void vda_read_surf(const int& in, const int& surf_unit, const int& data_unit, padded_field line, int& keypos,
                   const int& zero, int& counter) {
  const int first = counter;
  const int from = keypos > 0 ? keypos - 1 : 0;
  const int slash = column_of(line, from, '/');
  if (!slash) {
    keypos = 0;
    return;
  }
  char name[VDA_LINE_LENGTH];
  std::memset(name, ' ', sizeof name);
  const int eq = column_of(line, 0, '=');
  // The name must be copied before the statement head is blanked below. Without "=" it stays
  // blank.
  if (eq > 1) std::memcpy(name, line.text, static_cast<std::size_t>(eq - 1));

  // From here on an early return reports the entity as not treated.
  keypos = 0;
  const int first_slash = column_of(line, 0, '/');
  std::memset(line.text, ' ', static_cast<std::size_t>(first_slash));
  vda_scan_values(in, line);
  vda_values& v = vda_scratch();

  int nps = 0, npt = 0;
  if (!v.take_int(nps) || !v.take_int(npt)) return;
  // Counts that no list can satisfy, or whose patch count does not fit the
  // file's 32-bit record: not treated, nothing written.
  if (nps < 0 || npt < 0) return;
  // With nps 2 and npt 3 this gives 7 reals and 6 patches; 64 bits keep the sum and product from
  // overflowing.
  const std::int64_t nparam = static_cast<std::int64_t>(nps) + npt + 2;
  const std::int64_t patches = static_cast<std::int64_t>(nps) * npt;
  if (nparam > static_cast<std::int64_t>(v.remaining()) || patches > INT_MAX) return;
  if (!v.reals_ahead(static_cast<std::size_t>(nparam))) return;

  data_vda_put_int(data_unit, counter, static_cast<int>(patches));
  for (std::int64_t k = 0; k < nparam; ++k) data_vda_put_real(data_unit, counter, v.value[v.next++]);

  for (std::int64_t k = 0; k < patches; ++k) {
    int iu = 0, iv = 0;
    // A patch whose orders cannot be read (the list ended early): not
    // treated; the records written so far stay.
    if (!v.take_int(iu) || !v.take_int(iv)) return;
    if (iu < 2 || iv < 2) {
      note_degenerate(iu, iv);
      return;
    }
    const std::uint64_t n = static_cast<std::uint64_t>(iu) * static_cast<std::uint64_t>(iv);
    // Dividing tests for 3 * n values without multiplying first. Unlike the returns above, a
    // shortage here ends the program.
    if (n > v.remaining() / 3 || !v.reals_ahead(3 * n))
      io_error_exit("kvtvda01: SURF patch coefficients missing or not real");
    // The orders are written iv first, though the list gives iu first.
    data_vda_put_int(data_unit, counter, iv);
    data_vda_put_int(data_unit, counter, iu);
    data_vda_put_int(data_unit, counter, 4);
    data_vda_put_int(data_unit, counter, zero);
    const double* x = v.value.data() + v.next;
    const double* y = x + n;
    const double* z = y + n;
    // The list holds all x, then all y, then all z, with iu running fastest; the file gets x, y, z
    // together with iv running fastest. For iu 2 and iv 3, at takes 0, 2, 4, 1, 3, 5.
    for (int i = 0; i < iu; ++i)
      for (int j = 0; j < iv; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(iu) + static_cast<std::size_t>(i);
        data_vda_put_real(data_unit, counter, x[at]);
        data_vda_put_real(data_unit, counter, y[at]);
        data_vda_put_real(data_unit, counter, z[at]);
      }
    v.next += 3 * n;
  }

  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  surf_vda_write(surf_unit, padded_view(name, ENTITY_NAME_LENGTH), first + 1, nps, npt);
  keypos = 1;
}

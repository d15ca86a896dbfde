/*
 * Keeps one value list for all callers; check remaining() before calling reals_ahead.
 */
#include "vda/steps/step2.h"

vda_values& vda_scratch() {
  static vda_values values;
  return values;
}

bool vda_values::reals_ahead(std::size_t n) const {
  const std::uint8_t* k = real.data() + next;
  for (std::size_t i = 0; i < n; ++i)
    if (!k[i]) return false;
  return true;
}

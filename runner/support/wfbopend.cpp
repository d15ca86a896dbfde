/*
 * Expands a name into a blank-padded work field and opens the result, sending the original name
 * through resolve_file_n when the expanded text holds a comma.
 */
#include "runner/support/wfbopend.h"

#include <cstring>

#include "base/expand.h"
#include "base/forfile.h"
#include "base/status.h"
#include "runner/support/fbopend.h"

namespace {
constexpr int FIELD = 384;
}

void fb_open_direct_path(int& number, padded_view name, const int& mode, padded_view layout, int& status) {
  char work[FIELD];
  std::memset(work, ' ', sizeof work);
  expand_path_n(name, padded_field(work, FIELD), status);
  if (status != ST_OK && status != ST_UNDEFINED) return;
  const int n = padded_trim_controls(padded_view(work, FIELD - 1));
  if (std::memchr(work, ',', static_cast<std::size_t>(n))) {
    int r = ST_OK;
    resolve_file_n(name, padded_field(work, FIELD), r);
    status = r;
    // An undefined variable is accepted here once no comma is left; a name that still holds a list
    // is not opened.
    if (r == ST_UNDEFINED && !std::memchr(work, ',', static_cast<std::size_t>(padded_trim_controls(padded_view(work, FIELD - 1)))))
      status = ST_OK;
    else if (r != ST_OK)
      return;
  }
  fb_open_direct(number, padded_view(work, FIELD - 1), mode, layout, status);
}

#include "base/wfbdel.h"

#include <cstring>
#include <string>

#include "base/expand.h"
#include "base/forfile.h"
#include "base/status.h"
#include "platform/fs.h"

namespace {
constexpr int DELETE_FIELD = 383;
}

void remove_file(padded_view name, int& status) {
  status = ST_OK;
  char field[DELETE_FIELD + 1];
  padded_field out(field, DELETE_FIELD);
  expand_path_n(name, out, status);
  // Nothing is deleted unless the name expanded cleanly: a placeholder or a
  // half-expanded text never names the file the caller meant.
  if (status != ST_OK) return;
  if (std::memchr(field, ',', DELETE_FIELD)) {
    // The name referred to a path list of several directories: the file is
    // the one the search finds first.
    resolve_file_n(name, out, status);
    if (status != ST_OK) return;
  }
  std::string path(padded_text(out));
  if (plat_remove(path.c_str()) != 0) status = ST_NO_SUCH_FILE;
}

#include "runner/support/fblength.h"

#include "base/status.h"
#include "records/core/fbcommon.h"

namespace {
// Makes number the current file and, once it is open and its pending
// record written, sets out from it; failures in status.
template <typename Read>
void answer(int number, int& out, int& status, Read read) {
  fb_file* f = fb_make_current(number);
  if (!f) {
    status = ST_NO_FILE_NUMBER;
    return;
  }
  fb_status_scope scope(f, status);
  if (!(f->flags & FB_OPEN)) {
    fb_fail(f, ST_NOT_OPEN);
    return;
  }
  if (f->flags & FB_PENDING) {
    int r = fb_flush_record(f);
    if (r != 0) {
      fb_fail(f, r);
      return;
    }
  }
  out = read(f);
}
}  // namespace

void fb_record_count(const int& number, int& count, int& status) {
  answer(number, count, status, [](const fb_file* f) { return f->header.record_count; });
}

void fb_record_number(const int& number, int& record_number, int& status) {
  answer(number, record_number, status, [](const fb_file* f) { return f->record_number; });
}

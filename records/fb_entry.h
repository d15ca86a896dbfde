// The start of a call on an open record file by its number.
#pragma once

#include "base/status.h"
#include "records/core/fbcommon.h"

// What a call needs of its file.
enum fb_entry_need { FB_NEED_OPEN, FB_NEED_SEQUENTIAL };

// Makes number the current file and registers status on its control block
// for the lifetime of the entry. file() is that block when the call may go
// on, or null when it stops: status ST_NO_FILE_NUMBER when number names no
// block; ST_NOT_OPEN recorded on the block when the file is not open, or
// ST_WRONG_MODE when the call needs a sequential file and it is direct.
class fb_open_entry {
 public:
  fb_open_entry(int number, int& status, fb_entry_need need = FB_NEED_OPEN)
      : file_(fb_make_current(number)), scope_(file_, status) {
    if (!file_)
      status = ST_NO_FILE_NUMBER;
    else if (!(file_->flags & FB_OPEN))
      fb_fail(file_, ST_NOT_OPEN);
    else if (need == FB_NEED_SEQUENTIAL && file_->header.organisation == 0)
      fb_fail(file_, ST_WRONG_MODE);
    else
      ready_ = true;
  }
  fb_open_entry(const fb_open_entry&) = delete;
  fb_open_entry& operator=(const fb_open_entry&) = delete;

  fb_file* file() const { return ready_ ? file_ : nullptr; }

 private:
  fb_file* file_;
  fb_status_scope scope_;
  bool ready_ = false;
};

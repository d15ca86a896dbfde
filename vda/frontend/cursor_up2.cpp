/*
 * Writes the ANSI escape that moves a terminal cursor up two lines.
 */
#include "base/import/recio.h"
#include "vda/frontend/curves.h"

void cursor_up2() { io_write_list(UNIT_STDOUT, {"\x1b[2A"}); }

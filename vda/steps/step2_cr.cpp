/*
 * Returns the console cursor to the line start without a line feed.
 */
#include "base/import/recio.h"
#include "vda/steps/step2.h"

void gcompt_cr() { io_console_raw("\r"); }

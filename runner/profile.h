// The time profile of a timed run: the timing lines summed per program name
// into one line each (share of the run's total, seconds, number of calls),
// largest total first, appended as one block to $KVTZONE/kvtprof.clk and
// shown on standard output.
//
// Timing file ($KVTZONE/kvttime.clk):
//   "###   <joined command line>   ###\n"   header
//   "<program> <seconds>  \n"               one line per program started
//   "CPU <seconds> \n"                      the run's total
// Profile block (kvtprof.clk only grows):
//   "\n" and the header line as read, then per name
//   "***  %6.2f %%  %8.1f s %5d call%c <%s>\n"  (' ' for one call, 's' else)
#pragma once

#include <string>

// Reads the timing file and writes the profile; 0 in every case (a file
// that cannot be opened is named on standard error).
int prof_summary();

// The same for a timing file's text held in memory: the run's own lines,
// which no other runner of the zone can have changed. 0.
int prof_summary_of(const std::string& timing_text);

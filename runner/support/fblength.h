// The record count and current record number of an open record file,
// sequential or direct. A pending record is written first, so the answers
// include it. Failures in status (written on failure only): -11 no control
// block for the number; -12 not open; the failure of writing the pending
// record (-26).
#pragma once

// count := the header's record count (for a direct file records 1 to count;
// block 0 is not counted).
void fb_record_count(const int& number, int& count, int& status);
// record_number := the number of the record last read or put (0 before
// record 1 or at block 0; the last record after an update open).
void fb_record_number(const int& number, int& record_number, int& status);

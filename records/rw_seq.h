// Sequential record files: opening by mode, and whole typed records read,
// positioned, appended and rewritten from and into lists of item addresses.
#pragma once

#include "base/padded.h"
#include "records/core/fbcommon.h"

// Opens a sequential record file under number (0: a free number, written
// back). Mode 1 read, 2 create, 3 update. Failures in status.
void fb_open_seq(int& number, padded_view name, int& mode, int& status);

// Plain forms: number, record number and status by address; the items
// follow as one address per item, in layout order.
void fb_seek_record(int* number, int* k, int* status);
void fb_read_record(int* number, int* k, const char* layout, int* status, ...);
void fb_seek_end(int* number, int* status);
void fb_write_record(int* number, int* k, const char* layout, int* status, ...);
void fb_record_string_size(int* number, int* k, int* result);

// The same record operations with the item addresses in an array of
// n_items entries; items beyond the array are not touched.
void fb_read_record_items(int& number, int& k, const char* layout, int& status, void* const* items, int n_items);
void fb_write_record_items(int& number, int& k, const char* layout, int& status, const void* const* items,
                           int n_items);

// Number of items a layout text names (after normalisation), or a negative
// status when it cannot be normalised.
int fb_layout_item_count(const char* layout);

// Positions an open sequential file at the prefix of record k (steps of
// fb_seek_record without the current-file rule); 0 or a status code.
int fb_position_record(fb_file* f, int k);
// Positions an open sequential file behind its last record; 0 or a code.
int fb_position_end(fb_file* f);

// Binary byte streams on files: open with a C mode text, read, write, seek
// to an absolute offset, flush, size, close. Every call reports failure.
#pragma once

#include <cstddef>
#include <cstdint>

struct plat_stream;

// Opens path with a C stream mode ("rb", "r+b", "w+b"). Null on failure,
// also for a directory.
plat_stream* plat_stream_open(const char* path, const char* mode);
// Flushes and closes; 0, or -1 when a buffered write or the close failed.
int plat_stream_close(plat_stream* s);
// Bytes read (fewer at the end of the file or on error).
std::size_t plat_stream_read(plat_stream* s, void* into, std::size_t n);
// Bytes written (fewer on error).
std::size_t plat_stream_write(plat_stream* s, const void* from, std::size_t n);
// Moves to an absolute offset; 0 or -1 (also for a negative offset).
int plat_stream_seek(plat_stream* s, int64_t offset);
// Writes buffered data to the file; 0 or -1.
int plat_stream_flush(plat_stream* s);
// The file's size including data written but not yet flushed, or -1.
int64_t plat_stream_size(plat_stream* s);

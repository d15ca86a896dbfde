// Record files: the 160-byte "ZELP" header and its check against the file's
// size, the table of control blocks under small file numbers, the current
// file and its status variable, the first steps of every open, item layouts
// and their groups, record flush, begin, close and the exit handler, and the
// typed items (getters, and the bytes a putter stores). Byte order is in
// fb_bytes.h.
#pragma once

#include <cstdint>

#include "base/padded.h"
#include "platform/file_io.h"

constexpr int FB_HEADER_SIZE = 160;
constexpr int FB_LAYOUT_ROOM = 64;       // stored layout: at most 63 characters
constexpr int FB_MAX_GROUPS = 12;
constexpr int FB_MAX_BODY = 32767;
constexpr int FB_BLOCK0_BYTES = 128;     // block 0 (record 0) of a direct file

constexpr uint32_t FB_OPEN = 1;
constexpr uint32_t FB_FOREIGN = 2;
constexpr uint32_t FB_PENDING = 4;

// The header in memory, numbers in native order while the file is open.
struct fb_header {
  char tag[4];            // "ZELP"
  int32_t word4;          // unused, -1 at creation
  int32_t last_offset;    // sequential: last record's prefix; direct: end of the records
  int32_t data_start;     // first record (sequential) or block 0 (direct)
  int32_t record_count;
  int32_t word20;         // unused, 0 at creation
  char text[128];
  uint8_t set152, set153;
  uint8_t organisation;   // 1 sequential, 0 direct
  uint8_t typed;
  uint8_t exit_mark;      // 1: last closed by the exit handler
  uint8_t spare[3];
};

// Control block of one file number.
struct fb_file {
  int8_t mode = 0;        // 1 read, 2 create, 3 update
  int32_t last_error = 0;
  // The status variable of the entry point running on this file, or null.
  // It is set only for the duration of that call (see fb_status_scope), so
  // it never refers to a variable that has gone.
  int* status_var = nullptr;
  plat_stream* stream = nullptr;
  char name[128] = {};
  fb_header header = {};
  int32_t position = 0;
  int32_t record_number = 0;
  int32_t position_state = 0;   // 0 anywhere, 1 after a write, 2 after a seek
  int16_t put_length = 0, put_previous = 0;
  int16_t got_length = 0, got_previous = 0;
  unsigned char* buffer = nullptr;
  unsigned char* cursor = nullptr;
  unsigned char* template_record = nullptr;
  char layout[FB_LAYOUT_ROOM] = {};
  char* layout_cursor = nullptr;
  int16_t buffer_capacity = 0;
  int16_t layout_length = 0;
  char group_letter = 'X';
  int16_t group_left = 0;
  int16_t data_length = 0;
  uint32_t flags = 0;
  // A record start seen in the open sequential file: its number (0: none)
  // and prefix offset. Records are only appended or rewritten with their
  // length, so positioning walks on from it rather than from the data start.
  int32_t known_record = 0, known_offset = 0;
};

struct fb_file_block {
  fb_file_block* next = nullptr;
  int32_t number_base = 0;
  fb_file files[16];
};
// The table: blocks of 16 control blocks, newest first (fb_block_of adds
// them, fb_close_all releases them).
extern fb_file_block* fb_table_head;

struct fb_current_file {
  int number = 0;
  fb_file* block = nullptr;
};
extern fb_current_file fb_current;

// Bumped whenever the table is emptied, so that a scope never touches a
// released node.
extern unsigned fb_table_generation;

// Registers a status variable on a control block for the lifetime of the
// scope and restores the previous registration when the scope ends. Every
// entry point that names a file holds one; a caller that wants the
// failures of getters or putters that it calls itself in its own variable
// holds one around those calls.
class fb_status_scope {
 public:
  fb_status_scope(fb_file* f, int& status)
      : file_(f), previous_(f ? f->status_var : nullptr), generation_(fb_table_generation) {
    if (file_) file_->status_var = &status;
  }
  ~fb_status_scope() {
    if (file_ && generation_ == fb_table_generation) file_->status_var = previous_;
  }
  fb_status_scope(const fb_status_scope&) = delete;
  fb_status_scope& operator=(const fb_status_scope&) = delete;

 private:
  fb_file* file_;
  int* previous_;
  unsigned generation_;
};

// Makes n the current file; its control block or null.
fb_file* fb_make_current(int n);
// The first steps of every open: a number drawn when number is 0 (a
// failure to draw one is written back into number), made current. The
// control block, or null with status set to the failure.
fb_file* fb_open_number(int& number, int& status);
// The next steps, with the caller's status variable registered: a file
// already open or a mode outside 1 to 3 is refused (false, through
// fb_fail); otherwise the block takes the name (len characters, at most
// 127) and the mode, with its stream, buffers and flags reset.
bool fb_open_claim(fb_file* f, const char* name, int len, int mode);
// Undoes an open that failed after its claim: the stream closed, the
// buffers freed, the block no longer open; the failure recorded through
// fb_fail. Returns code.
int fb_open_failed(fb_file* f, int code);
// Records a failure on a block: last_error and the registered status
// variable. Returns code.
int fb_fail(fb_file* f, int code);

// File table.
fb_file* fb_file_of(int n);
fb_file_block* fb_block_of(int base);
int fb_free_number();
void fb_free_number_n(int& number, int& status);
// Questions on a file by number that neither make it current nor touch a
// status variable: whether it is open; whether a record is begun and not
// yet written; the header's record count as held while it is open (0 when
// it is not).
bool fb_is_open(int n);
bool fb_is_pending(int n);
int fb_header_count(int n);

// Header.
int fb_read_header(fb_file* f);
int fb_new_header(fb_file* f);
int fb_write_header(fb_file* f);
// The 160 bytes of a header in the file's byte order.
void fb_pack_header(const fb_header& h, bool foreign, unsigned char out[FB_HEADER_SIZE]);

// Records.
// Moves the file's stream to offset (0 to 2^31 - 1), noted as the position
// after a seek; false, the position unchanged, when offset is out of that
// range or the seek fails.
bool fb_seek_to(fb_file* f, int64_t offset);
// Offset of record k (1 or more) of a direct file: after block 0, records
// of data_length bytes.
inline int64_t fb_direct_offset(const fb_file* f, int64_t k) {
  return int64_t{f->header.data_start} + FB_BLOCK0_BYTES + (k - 1) * f->data_length;
}
int fb_flush_record(fb_file* f);
void fb_begin_record(int& number, int& status);
void fb_begin_direct_record(int& number, int& k, int& status);

// Closing.
int fb_close(int n);
void fb_close_n(int& number, int& status);
// Closes the stream of an open file without writing a pending record or the
// header, for a writer that has lost the right to write the file.
int fb_close_unwritten(int n);
void fb_close_all();
void fb_close_all_n();
[[noreturn]] void fb_abort();

// Item layouts: normalises a free-form layout text into out (room for 61
// characters); the result is out. Failures go to the current file.
char* fb_make_layout(const char* text, char* out);
// Same with an explicit status: 0, -31 or -32.
int fb_make_layout_status(const char* text, char* out);

// One group of a normalised layout: "%03d%c ".
struct fb_group {
  int count;
  char letter;
};
// The groups of a normalised layout, at most FB_MAX_GROUPS; their number.
int fb_parse_groups(const char* layout, fb_group out[FB_MAX_GROUPS]);
// Bytes of one item of a fixed-width letter (L C W I R D); 0 for any other.
int fb_item_width(char letter);
// Stores one item of a fixed-width letter at p in the file's byte order
// (foreign: reversed): value points to an int32 (L, I), int16 (W), float
// (R), double (D) or a character (C); an L item is one byte, 1 when the
// value's lowest bit is set. Any other letter stores nothing.
void fb_encode_item(unsigned char* p, char letter, const void* value, bool foreign);

// Checks the header against the file's size: the data start lies within
// the file and record_count records of each bytes fit between first and
// the end. 0; -25 when the size cannot be had; -27 for a data start past
// the end; short_code when the records do not fit.
int fb_check_extent(fb_file* f, int64_t first, int64_t each, int short_code);

// Opens the next group of a typed record's layout at its layout cursor
// (set): group_letter and group_left from it, the cursor moved past it.
// False, nothing changed, when no whole group is left.
bool fb_next_group(fb_file* f);

// Item getters on the current record of the current file.
void fb_get_logical(int32_t& value);
void fb_get_char(padded_field field);
void fb_get_word(int16_t& value);
void fb_get_int(int32_t& value);
void fb_get_real(float& value);
void fb_get_double(double& value);
void fb_get_string(padded_field field);
void fb_get_logicals(int& n, int32_t* values);
void fb_get_chars(padded_field field);
void fb_get_words(int& n, int16_t* values);
void fb_get_ints(int& n, int32_t* values);
void fb_get_reals(int& n, float* values);
void fb_get_doubles(int& n, double* values);
// One item of a fixed-width letter (L C W I R D) into the variable at value,
// of the kinds fb_encode_item takes, by the getter of that letter; false,
// nothing got, for any other letter.
bool fb_get_item(char letter, void* value);

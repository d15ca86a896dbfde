/*
 * Converts between the steps' values and the records of the work files and journals. Text records
 * go through fixed formats or list-directed writes, and a reader must use the same field widths as
 * the writer of its file. For data.vda the caller's counter holds the number of the last record
 * written: the single puts and data_vda_run both continue from it, so they can be mixed on one
 * file. Integers and reals are stored there little-endian, one value per record, with nothing in
 * the record telling which kind it is.
 */
#include "vda/steps/workfiles.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "base/forfile.h"
#include "base/import/fichfuns.h"
#include "base/wfbdel.h"

namespace {

// The result points into v's text, so it lives no longer than that text. The limit applies after
// trimming, so a cut text may still end in a blank.
std::string_view trimmed(padded_view v, int max = INT_MAX) {
  int n = padded_trim_blanks(v);
  if (n > max) n = max;
  return {v.text, static_cast<std::size_t>(n)};
}

// Only cuts and never pads: a shorter name gives a shorter view.
std::string_view name8(padded_view v) {
  return {v.text, static_cast<std::size_t>(v.length < ENTITY_NAME_LENGTH ? v.length : ENTITY_NAME_LENGTH)};
}

// Tested before the increment, since adding 1 to INT_MAX would be signed overflow.
void next_record(int& counter) {
  if (counter == INT_MAX) io_error_exit("data.vda: more records than a record number can hold");
  ++counter;
}

}  // namespace

// Blank filling makes "AB" and "AB" followed by six blanks give the same key. The bytes are taken
// in the machine's own order, so keys serve to compare for equality, not to sort names.
std::uint64_t entity_key(std::string_view name8) {
  char k[ENTITY_NAME_LENGTH];
  std::memset(k, ' ', sizeof k);
  std::memcpy(k, name8.data(), name8.size() < sizeof k ? name8.size() : sizeof k);
  std::uint64_t key;
  std::memcpy(&key, k, sizeof key);
  return key;
}

void open_work_file(const int& unit, const char* name, const int& mode, const char* program) {
  int error = 0;
  openfile(unit, name, mode, error);
  if (error != 0)
    io_error_exit(std::string(program) + (mode == 1 ? ": cannot open " : ": cannot create ") + name +
                  (mode == 1 ? " for reading" : ""));
}

void data_vda_open(const int& unit, bool anew) {
  char name[200];
  padded_blank(padded_field(name));  // a name that does not resolve leaves it blank
  int status = 0;
  resolve_file_n(DATA_VDA_FILE, padded_field(name), status);
  // Removed before the open below, which asks for a new file under the same name.
  if (anew) remove_file(padded_view(name, sizeof name), status);
  io_open_spec direct;
  if (anew) direct.status = OPEN_NEW;
  direct.access = ACCESS_DIRECT;
  direct.form = FORM_UNFORMATTED;
  direct.record_length = DATA_VDA_RECORD;
  io_open(unit, padded_text(padded_view(name, sizeof name)), direct, IO_FATAL);
}

void vda_nom_write(const int& unit, padded_view input_path, padded_view output_name) {
  static const io_format f("(a)");
  io_write(unit, f, {trimmed(input_path, VDA_NOM_TEXT_MAX)});
  io_write(unit, f, {trimmed(output_name, VDA_NOM_TEXT_MAX)});
}

int vda_nom_read(const int& unit, padded_field record, io_mode mode) {
  static const io_format f("(a)");
  return io_read(unit, f, {record}, mode);
}

// The cast keeps the bit pattern, so negative values survive the round trip: -1 is stored as four
// FF bytes.
void data_vda_put_int(const int& unit, int& counter, const int& value) {
  next_record(counter);
  unsigned char b[4];
  le_store32(b, static_cast<std::uint32_t>(value));
  io_write_direct(unit, counter, b, 4);
}

void data_vda_put_real(const int& unit, int& counter, const double& value) {
  next_record(counter);
  unsigned char b[8];
  le_store_f64(b, value);
  io_write_direct(unit, counter, b, 8);
}

// Returns the start of n uninitialized records and counts them as used at once. The pointer holds
// only until the next call that grows the run, which may move the storage.
unsigned char* data_vda_run::grow(std::size_t n) {
  if (capacity_ - size_ < n * DATA_VDA_RECORD) {
    // Starts at 32768 bytes and doubles until the request fits: 5000 records in an empty run need
    // 40000 bytes, so 65536 are taken.
    std::size_t grown = capacity_ ? 2 * capacity_ : 4096 * DATA_VDA_RECORD;
    while (grown - size_ < n * DATA_VDA_RECORD) grown *= 2;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
    // The first time there is no old storage to copy from.
    if (size_) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = grown;
  }
  unsigned char* at = bytes_.get() + size_;
  size_ += n * DATA_VDA_RECORD;
  return at;
}

unsigned char* data_vda_run::add_records(std::size_t n) { return grow(n); }

void data_vda_run::add_int(int value) {
  unsigned char* at = grow();
  le_store32(at, static_cast<std::uint32_t>(value));
  // The storage may hold leftovers of an earlier run, so the upper half has to be cleared
  // explicitly.
  le_store32(at + 4, 0);
}

void data_vda_run::add_real(double value) { le_store_f64(grow(), value); }

// With the counter at INT_MAX - 2 and 5 records, 2 are written, the counter reaches INT_MAX and
// next_record ends the program. An empty run writes nothing and leaves the counter alone.
void data_vda_run::write(const int& unit, int& counter) {
  const int n = count();
  // The records up to the largest number, then the report of the next.
  const int fits = counter > INT_MAX - n ? INT_MAX - counter : n;
  if (fits > 0) io_write_direct_run(unit, counter + 1, bytes_.get(), fits);
  counter += fits;
  // The capacity is kept, so the next run reuses the storage.
  size_ = 0;
  if (fits < n) next_record(counter);
}

int data_vda_get_int(const int& unit, const int& record, int& value, io_mode mode) {
  unsigned char b[4] = {0, 0, 0, 0};
  int st = io_read_direct(unit, record, b, 4, mode);
  // On any other status the caller's value stays as it was.
  if (st == IO_OK) value = static_cast<int>(le_load32(b));
  return st;
}

int data_vda_get_real(const int& unit, const int& record, double& value, io_mode mode) {
  unsigned char b[8] = {};
  int st = io_read_direct(unit, record, b, 8, mode);
  if (st == IO_OK) value = le_load_f64(b);
  return st;
}

void surf_vda_write(const int& unit, padded_view name, const int& first, const int& nps, const int& npt) {
  static const io_format f("(A8,I10,I2,2I5)");
  io_write(unit, f, {name8(name), first, 0, nps, npt});
}

int surf_vda_read(const int& unit, padded_field name, int& first, int& nps, int& npt, io_mode mode) {
  static const io_format f("(A8,i10,i2,2I5)");
  // Takes the two columns between first and nps, so that nps is read from columns 21 to 25 and npt
  // from 26 to 30.
  int zero = 0;
  return io_read(unit, f, {name, first, zero, nps, npt}, mode);
}

int surf_vda_read_name(const int& unit, padded_field name, io_mode mode) {
  static const io_format f("(A8)");
  return io_read(unit, f, {name}, mode);
}

void cons_vda_write(const int& unit, padded_view name, const int& first, padded_view surface) {
  static const io_format f("(A8, I10,A8)");
  io_write(unit, f, {name8(name), first, name8(surface)});
}

int cons_vda_read(const int& unit, padded_field name, int& first, io_mode mode) {
  static const io_format f("(A8,i10)");
  return io_read(unit, f, {name, first}, mode);
}

int cons_vda_read_surface(const int& unit, padded_field name, padded_field surface, io_mode mode) {
  static const io_format f("(A8,i10,A8)");
  // Read only to step over columns 9 to 18, as the surface name starts in column 19.
  int first = 0;
  return io_read(unit, f, {name, first, surface}, mode);
}

void face_vda_write_name(const int& unit, padded_view name) {
  static const io_format f("(a8)");
  io_write(unit, f, {name8(name)});
}

void face_vda_write_count(const int& unit, const int& count) { io_write_list(unit, {count}); }

int face_vda_read_name(const int& unit, padded_field name, io_mode mode) {
  static const io_format f("(A8)");
  return io_read(unit, f, {name}, mode);
}

int face_vda_read_count(const int& unit, int& count, io_mode mode) { return io_read_list(unit, {count}, mode); }

void journal_stars(const int& unit) { io_write_list(unit, {JOURNAL_STARS}); }

void journal_banner(const int& unit, padded_view title) {
  journal_stars(unit);
  io_write_list(unit, {title});
  journal_stars(unit);
}

void journal_count(const int& unit, padded_view text, const int& count) { io_write_list(unit, {text, count}); }

void journal_degenerate(const int& unit, const int& iu, const int& iv) {
  io_write_list(unit, {"Entity not treated "});
  io_write_list(unit, {"Degenerate surface   npolu,npolv ", iu, iv});
}

// Trimmed without a limit, so the journal shows the full path even where vda.nom holds only its
// first 120 characters.
void journal_step1(const int& unit, padded_view input_path, padded_view output_name) {
  io_write_list(unit, {JOURNAL_STEP1});
  io_write_list(unit, {"DATA IN  <-  ", trimmed(input_path)});
  io_write_list(unit, {"DATA OUT ->  ", trimmed(output_name)});
  journal_stars(unit);
}

void journal_curves(const int& unit, padded_view text, const int& count) {
  static const io_format f("(A,I6)");
  io_write(unit, f, {text, count});
}

void journal_face(const int& unit, padded_view name, const int& nbcons, const int& nps, const int& npt) {
  io_write_list(unit, {" FACE ", name8(name), " nbcons ", nbcons, " nu= ", nps, " nv=", npt});
}

void journal_surf(const int& unit, padded_view name, const int& nps, const int& npt) {
  io_write_list(unit, {" SURF ", name8(name), " nu= ", nps, " nv=", npt});
}

// The output name is written as given, unlike in journal_step1, so trimming it is up to the
// caller.
void journal_step3_end(const int& unit, const int& faces, const int& surfaces, padded_view output_name,
                       padded_view blank2) {
  journal_stars(unit);
  io_write_list(unit, {blank2});
  io_write_list(unit, {" FACE =", faces});
  io_write_list(unit, {" SURF =", surfaces});
  io_write_list(unit, {" "});
  io_write_list(unit, {"--- output file kvt  ---> ", output_name});
  io_write_list(unit, {"--- output file info ---> ", "vda.jou "});
  io_write_list(unit, {blank2});
  journal_banner(unit, JOURNAL_END_STEP3);
}

void journal_table_overflow_head(const int& unit) { io_write_list(unit, {" erreur tab"}); }

void journal_table_overflow(const int& unit, padded_view table, const int& limit, const int& value) {
  io_write_list(unit, {" Table : ", table, " maxi :", limit, " , ", value});
}

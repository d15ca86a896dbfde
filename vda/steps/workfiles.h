// Work files of the VDA-FS surface import and the import journal: the read
// and write helpers that the steps share. Every helper works on a unit of the
// record I/O facility that the caller opened; the file names below are the
// names the steps open.
//
//   vda.nom    $TMP/vda.nom   text, 2 records "(a)": input path, output name
//   data.vda   $TMP/data.vda  direct, 8-byte records: int32 LE + 4 zero
//                             bytes, or an IEEE double LE
//   surf.vda   $TMP/surf.vda  text, "(A8,I10,I2,2I5)": name, R, 0, NPS, NPT
//   cons.vda   $TMP/cons.vda  text, "(A8, I10,A8)": name, R, surface name
//   face.vda   $TMP/face.vda  text groups: "(a8)" surface name; M
//                             (list-directed); per loop N, then N "(a8)"
//   $TMP/vda.jou              notes on surfaces step 2 cannot treat
//   $KVTZONE/vda.jou          the import journal (a block per step)
//
// Readers take the statement mode of their call site and return the
// facility's status (IO_OK, IO_END or an error number).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/import/recio.h"
#include "base/padded.h"

// File names as the steps open them.
inline constexpr const char* VDA_NOM_FILE = "$TMP/vda.nom";
inline constexpr const char* DATA_VDA_FILE = "$TMP/data.vda";
inline constexpr const char* SURF_VDA_FILE = "$TMP/surf.vda";
inline constexpr const char* CONS_VDA_FILE = "$TMP/cons.vda";
inline constexpr const char* FACE_VDA_FILE = "$TMP/face.vda";
inline constexpr const char* TMP_JOURNAL_FILE = "$TMP/vda.jou";
inline constexpr const char* IMPORT_JOURNAL_FILE = "$KVTZONE/vda.jou";

// An entity name in the index files: 8 characters, blank-padded.
inline constexpr int ENTITY_NAME_LENGTH = 8;
// An entity name (its first 8 characters, blank-padded) as one key for the
// name indexes of the steps; all 8 characters count.
std::uint64_t entity_key(std::string_view name8);
// Record length of data.vda.
inline constexpr int DATA_VDA_RECORD = 8;
// Longest text vda.nom keeps of each name.
inline constexpr int VDA_NOM_TEXT_MAX = 120;

// ---- opening -------------------------------------------------------------
// Opens a work file on the unit with openfile: mode 1 to read it, 2 to make
// it anew. The step cannot go on without it: a file that does not open ends
// the program with "<program>: cannot open <name> for reading" (mode 1) or
// "<program>: cannot create <name>".
void open_work_file(const int& unit, const char* name, const int& mode, const char* program);
// Opens $TMP/data.vda on the unit: direct, unformatted, DATA_VDA_RECORD-byte
// records. anew: an older file is removed and a new one made; otherwise the
// file is opened as it is. A file that does not open ends the program.
void data_vda_open(const int& unit, bool anew);

// ---- vda.nom -------------------------------------------------------------
// Writes the two records: the input path and the output name, each trimmed
// (trailing blanks) and cut to 120 characters.
void vda_nom_write(const int& unit, padded_view input_path, padded_view output_name);
// Reads the next record with "(a)" into the field (cut or blank-padded).
int vda_nom_read(const int& unit, padded_field record, io_mode mode = IO_FATAL);

// ---- data.vda ------------------------------------------------------------
// Each put adds 1 to the record counter and writes that record.
void data_vda_put_int(const int& unit, int& counter, const int& value);
void data_vda_put_real(const int& unit, int& counter, const double& value);
// Records made side by side and written in one statement: the same
// records as the puts of their values in turn would write.
class data_vda_run {
 public:
  void add_int(int value);
  void add_real(double value);
  // Room for n more records at the end of the run, for reals put there
  // with le_store_f64 (each must be written).
  unsigned char* add_records(std::size_t n);
  int count() const { return static_cast<int>(size_ / DATA_VDA_RECORD); }
  // Writes the records after the counter, adds their number to it and
  // empties the run. A counter that would pass the largest record number
  // ends the program there, as the puts would.
  void write(const int& unit, int& counter);

 private:
  unsigned char* grow(std::size_t n = 1);
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};
// Reads record n as an integer (its first 4 bytes) or as a real.
int data_vda_get_int(const int& unit, const int& record, int& value, io_mode mode = IO_FATAL);
int data_vda_get_real(const int& unit, const int& record, double& value, io_mode mode = IO_FATAL);

// ---- surf.vda ------------------------------------------------------------
// "(A8,I10,I2,2I5)": name, first record, 0, NPS, NPT.
void surf_vda_write(const int& unit, padded_view name, const int& first, const int& nps, const int& npt);
// "(A8,i10,i2,2I5)" (the 0 is read and dropped). name: at least 8 characters.
int surf_vda_read(const int& unit, padded_field name, int& first, int& nps, int& npt, io_mode mode = IO_FATAL);
// "(A8)": the name only.
int surf_vda_read_name(const int& unit, padded_field name, io_mode mode = IO_FATAL);

// ---- cons.vda ------------------------------------------------------------
// "(A8, I10,A8)": CONS name, first record, surface name.
void cons_vda_write(const int& unit, padded_view name, const int& first, padded_view surface);
// "(A8,i10)": CONS name and first record.
int cons_vda_read(const int& unit, padded_field name, int& first, io_mode mode = IO_FATAL);
// "(A8,i10,A8)": CONS name and surface name (the record number is dropped).
int cons_vda_read_surface(const int& unit, padded_field name, padded_field surface, io_mode mode = IO_FATAL);

// ---- face.vda ------------------------------------------------------------
// A group: face_vda_write_name(surface), face_vda_write_count(M), then per
// loop face_vda_write_count(N) and N times face_vda_write_name(cons).
void face_vda_write_name(const int& unit, padded_view name);   // "(a8)"
void face_vda_write_count(const int& unit, const int& count);  // list-directed
int face_vda_read_name(const int& unit, padded_field name, io_mode mode = IO_FATAL);  // "(A8)"
int face_vda_read_count(const int& unit, int& count, io_mode mode = IO_FATAL);        // list-directed

// ---- journals ------------------------------------------------------------
inline constexpr const char* JOURNAL_STARS = "*************************";  // 25
inline constexpr const char* JOURNAL_STEP1 = "**** VDA INTERFACE ******";
inline constexpr const char* JOURNAL_STEP2 = "****** step 2 ***********";
inline constexpr const char* JOURNAL_END_STEP2 = "****  end step 2 ********";
inline constexpr const char* JOURNAL_STEP3 = "****** step 3 ***********";
inline constexpr const char* JOURNAL_END_STEP3 = "****  end step 3 ********";

// One list-directed record of 25 asterisks.
void journal_stars(const int& unit);
// 25 asterisks, the title, 25 asterisks (three list-directed records).
void journal_banner(const int& unit, padded_view title);
// One list-directed record: the text, then the count (text at its given
// length: pass a numbered text at its trimmed length).
void journal_count(const int& unit, padded_view text, const int& count);

// $TMP/vda.jou and the console: the two records on a degenerate patch,
// "Entity not treated " and "Degenerate surface   npolu,npolv " IU IV.
void journal_degenerate(const int& unit, const int& iu, const int& iv);

// Step 1: "**** VDA INTERFACE ******", "DATA IN  <-  " + input path,
// "DATA OUT ->  " + output name (both trimmed), 25 asterisks.
void journal_step1(const int& unit, padded_view input_path, padded_view output_name);
// Step 1, curves: "(A,I6)" the text and the number of curves converted.
void journal_curves(const int& unit, padded_view text, const int& count);

// Step 3: one record per face written and per surface written without face:
// " FACE ", name (8), " nbcons ", n, " nu= ", NPS, " nv=", NPT
void journal_face(const int& unit, padded_view name, const int& nbcons, const int& nps, const int& npt);
// " SURF ", name (8), " nu= ", NPS, " nv=", NPT
void journal_surf(const int& unit, padded_view name, const int& nps, const int& npt);
// The end of step 3's block: 25 asterisks; "  "; " FACE =" faces;
// " SURF =" surfaces; " "; "--- output file kvt  ---> " + output name
// (pass it with its blanks removed); "--- output file info ---> vda.jou ";
// "  "; 25 asterisks; "****  end step 3 ********"; 25 asterisks.
// blank2 is the text of the two records of two blanks ("  " in the journal,
// " " on the console).
void journal_step3_end(const int& unit, const int& faces, const int& surfaces, padded_view output_name,
                       padded_view blank2 = "  ");
// A step-3 table overflow: " erreur tab", then " Table : " name " maxi :"
// limit " , " value.
void journal_table_overflow_head(const int& unit);
void journal_table_overflow(const int& unit, padded_view table, const int& limit, const int& value);

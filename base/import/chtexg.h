// Numbered language texts: line n of a text file is text n. Each file is
// loaded once into one table shared by all files (10 files, 1000 lines of
// 70 characters), kept for the life of the process.
#pragma once

#include "base/padded.h"

// Text n of the file in the field (cut or blank-padded); len the length of
// the field's text without trailing blanks. A number the file has no line for gives
//   No text in file "<name>" at line <n>
// followed by (file not found) when this call found no file to load. An
// eleventh file, or more lines in all than the table holds, stops the
// program.
void chtext(padded_view file, const int& n, padded_field text, int& len);
// chtext on ?TXT/textg.$KVTLANG (general texts, step 1) and on
// ?TXT/texte.$KVTLANG (texts of step 2); each name is resolved once.
void chtext_g(const int& n, padded_field text, int& len);
void chtext_e(const int& n, padded_field text, int& len);

// Reads the lines of a text file (each read into 128 characters) into
// lines[0 .. max - 1], each cut or blank-padded to its element. count is the
// number read; status 0, 1 no such file, an opensq error (2 to 5), or -1 when
// the file has more than max lines (count is then max + 1). Elements not
// read stay unchanged.
void read_text_file(padded_view name, padded_field* lines, const int& max, int& count, int& status);
// read_text_file on the trimmed name searched on the CFG path list
// (?CFG/<name>).
void read_config_file(padded_view name, padded_field* lines, const int& max, int& count, int& status);

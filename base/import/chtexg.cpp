/*
 * Serves numbered lines of text files from one table shared by the whole process. The first chtext
 * call for a name reads the complete file through read_text_file; later calls find the entry and
 * copy a line. chtext_g and chtext_e resolve their file name once and then go through chtext. A
 * line that is not there yields a message text instead of a status, whereas a full table goes to
 * fatal_error1.
 */
#include "base/import/chtexg.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/forfile.h"
#include "base/import/charfuns.h"
#include "base/import/errfuns.h"
#include "base/import/fichfuns.h"
#include "base/import/recio.h"
#include "base/status.h"

namespace {

constexpr int MAX_FILES = 10;
constexpr int MAX_LINES = 1000;
constexpr int LINE_LENGTH = 70;
constexpr int READ_LENGTH = 128;
constexpr int NAME_FIELD = 200;

// The texts of every file loaded, kept for the life of the process. Line 0
// holds the text of the last failed lookup; line n of file k is
// line first[k] + n.
struct text_table {
  std::string names[MAX_FILES];
  int first[MAX_FILES] = {};
  int count[MAX_FILES] = {};
  int files = 0;
  char lines[MAX_LINES + 1][LINE_LENGTH];
};

text_table& table() {
  static text_table t;
  return t;
}

const char* const ROUTINE = "chtext (chtexg)";

// Line 0: No text in file "<name>" at line <n>[ (file not found)], cut to
// 70 characters.
void build_missing_text(char* line, std::string_view name, int n, bool not_found) {
  char field[30];
  // The number has the first 10 places and the note starts in the eleventh. A name of 43
  // characters or more pushes both past the 70 kept.
  std::memset(field, ' ', sizeof field);
  int_to_text(padded_field(field, 10), n);
  if (not_found) std::memcpy(field + 10, "(file not found)", 16);
  std::string text = "No text in file \"";
  text.append(name);
  text += "\" at line ";
  text.append(field, sizeof field);
  padded_assign(padded_field(line, LINE_LENGTH), text);
}

void chtext_on(std::string& resolved, bool& done, const char* name, const int& n, padded_field text, int& len) {
  if (!done) {
    resolved.assign(NAME_FIELD, ' ');
    int status = 0;
    resolve_file_n(name, resolved, status);
    // Set whatever the status, so a later change of a variable in the name has no effect.
    done = true;
  }
  chtext(resolved, n, text, len);
}

}  // namespace

void chtext(padded_view file, const int& n, padded_field text, int& len) {
  text_table& t = table();
  std::string_view name(file.text, static_cast<std::size_t>(lentrim(file)));
  int k = 0;
  while (k < t.files && t.names[k] != name) ++k;
  bool not_found = false;
  if (k == t.files) {
    if (k >= MAX_FILES) {
      std::string message = "Cannot load \"";
      message.append(name);
      message += "\" - maximum of % files only.";
      // The code below counts on this call not returning, since entry k would lie past the arrays.
      fatal_error1(ROUTINE, message, MAX_FILES);
    }
    // The entry is made before the file is read, so a file that cannot be opened stays listed with
    // no lines and is not tried again. Later lookups in it give the message without the "(file not
    // found)" note.
    t.files = k + 1;
    t.names[k] = name;
    t.first[k] = k == 0 ? 0 : t.first[k - 1] + t.count[k - 1];
    const int room = MAX_LINES - t.first[k];
    std::vector<padded_field> lines;
    lines.reserve(static_cast<std::size_t>(room));
    for (int i = 1; i <= room; ++i) lines.emplace_back(t.lines[t.first[k] + i], LINE_LENGTH);
    int count = 0, status = 0;
    read_text_file(name, lines.data(), room, count, status);
    if (status == -1) {
      std::string message = "Internal array \"texte\" too small (%) to load file \"";
      message.append(name);
      message += "\".";
      fatal_error1(ROUTINE, message, MAX_LINES);
    }
    t.count[k] = count;
    not_found = status != 0;
  }
  const char* line;
  if (n >= 1 && n <= t.count[k]) {
    line = t.lines[t.first[k] + n];
  } else {
    build_missing_text(t.lines[0], name, n, not_found);
    line = t.lines[0];
  }
  // len counts what the field holds, so that it never reaches past it.
  padded_assign(text, std::string_view(line, LINE_LENGTH));
  len = lentrim(text);
}

void chtext_g(const int& n, padded_field text, int& len) {
  // chtext_g and chtext_e need separate statics; with shared ones, the function called second
  // would read the file of the first.
  static std::string resolved;
  static bool done = false;
  chtext_on(resolved, done, "?TXT/textg.$KVTLANG", n, text, len);
}

void chtext_e(const int& n, padded_field text, int& len) {
  static std::string resolved;
  static bool done = false;
  chtext_on(resolved, done, "?TXT/texte.$KVTLANG", n, text, len);
}

void read_text_file(padded_view name, padded_field* lines, const int& max, int& count, int& status) {
  count = 0;
  status = 1;
  std::string resolved(NAME_FIELD, ' ');
  int st = 0;
  resolve_file_n(name, resolved, st);
  // No such file, or a name that does not fit its field.
  if (st == ST_NO_SUCH_FILE || st == ST_TOO_BIG || st == WF_TOOLONG) return;
  const int unit = free_unit();
  if (unit < 0) return;
  int error = 0;
  opensq(unit, resolved, 1, error);
  if (error != 0) {
    status = error;
    return;
  }
  static const io_format line_format("(a)");
  char line[READ_LENGTH];
  while (io_read(unit, line_format, {padded_field(line, READ_LENGTH)}, IO_STATUS) == IO_OK) {
    // Counting before the test lets a file of exactly max lines pass; status -1 comes with count
    // at max + 1.
    if (++count > max) {
      status = -1;
      break;
    }
    padded_assign(lines[count - 1], std::string_view(line, READ_LENGTH));
  }
  io_close(unit, false, IO_STATUS);
  if (status != -1) status = 0;
}

void read_config_file(padded_view name, padded_field* lines, const int& max, int& count, int& status) {
  // The file is searched on the CFG path list.
  std::string qualified = "?CFG/";
  qualified.append(name.text, static_cast<std::size_t>(lentrim(name)));
  // The prefix makes resolve_file_n take the name as the file part. A '?' inside the name itself
  // would move the split to that component.
  read_text_file(qualified, lines, max, count, status);
}

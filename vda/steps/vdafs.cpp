#include "vda/steps/vdafs.h"

#include <cstdint>
#include <cstring>

#include "base/import/recio.h"

namespace {

int examined(padded_view line) { return line.length < VDA_LINE_LENGTH ? line.length : VDA_LINE_LENGTH; }

// The walk of vda_value_list: every value's text to the sink.
struct sink_by_pointer {
  vda_value_sink sink;
  void* context;
  const char* quick(const char*, const char*) { return nullptr; }
  void value(padded_view text) { sink(text, context); }
};

}  // namespace

void vda_next_record(const int& unit, int length, std::string_view& record) {
  io_read_record(unit, length, record, IO_FATAL);
}

// Since the result counts from 1, it is also the index of the character after the match. In
// "A=B/C" the "=" gives 2, and passing 2 back resumes at "B".
int vda_column_of(padded_view line, int from, char c) {
  for (int i = from < 0 ? 0 : from; i < line.length; ++i)
    if (line.text[i] == c) return i + 1;
  return 0;
}

// For "H1 =HEADER/5" the "=" is at index 3 and the word runs from index 4 to 9, giving column 5
// and length 6.
bool vda_keyword(padded_view line, int& column, int& length) {
  const int n = examined(line);
  int i = 0;
  while (i < n && line.text[i] != '=') ++i;
  if (i == n) return false;
  ++i;
  while (i < n && line.text[i] == ' ') ++i;
  int j = i;
  while (j < n && line.text[j] != ' ' && line.text[j] != '/') ++j;
  column = i + 1;
  length = j - i;
  return true;
}

bool vda_keyword_is(padded_view line, std::string_view word, int& column) {
  int length = 0;
  if (!vda_keyword(line, column, length)) return false;
  return std::string_view(line.text + column - 1, static_cast<std::size_t>(length)) == word;
}

bool vda_is_header(padded_view line) {
  int column = 0;
  return vda_keyword_is(line, "HEADER", column) && vda_column_of(padded_view(line.text, examined(line)), 0, '/');
}

bool vda_skip_header(const int& unit, padded_field line) {
  static const io_format count_format("(bn, i72)");
  const padded_field columns(line.text, examined(line));
  const int slash = vda_column_of(columns, 0, '/');
  std::memset(line.text, ' ', static_cast<std::size_t>(slash));
  int n = 0;
  io_read_internal(columns, count_format, {n}, IO_FATAL);
  // The records passed over are not looked at: one character of each is
  // read.
  char skipped[1];
  for (int k = 0; k < n; ++k)
    if (io_read_line(unit, padded_field(skipped, 1), IO_EOF) != IO_OK) return false;
  return true;
}

// The whole rest of the field is blanked, not only up to 8: only the first
// 8 characters are ever used, and a field without leftovers is easier to read.
// Eight characters at a time: eight blanks are passed over and eight
// without a blank moved as one, as most of a name field is one or the
// other; in the others each character is stored where the kept ones have
// come to, and counted when it is kept (no branch on what the name holds).
void squeeze_name(padded_field name) {
  constexpr std::uint64_t BLANKS = 0x2020202020202020ULL, ONES = 0x0101010101010101ULL;
  int n = 0, i = 0;
  for (; i + 8 <= name.length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.text + i, 8);
    if (w == BLANKS) continue;
    const std::uint64_t x = w ^ BLANKS;  // a zero byte for each blank
    if (((x - ONES) & ~x & (ONES << 7)) == 0) {
      std::memcpy(name.text + n, &w, 8);
      n += 8;
      continue;
    }
    for (int k = i; k < i + 8; ++k) {
      const char c = name.text[k];
      name.text[n] = c;
      n += c != ' ';
    }
  }
  for (; i < name.length; ++i) {
    const char c = name.text[i];
    name.text[n] = c;
    n += c != ' ';
  }
  if (n < name.length) std::memset(name.text + n, ' ', static_cast<std::size_t>(name.length - n));
}

void next_delimiter(int& from, int& to, padded_field line, const int& unit, const char& delimiter) {
  to = vda_column_of(line, from, delimiter);
  if (to) return;
  io_read_line(unit, line, IO_FATAL);
  to = vda_column_of(line, 0, delimiter);
  from = 0;
}

void vda_value_list(const int& unit, padded_field line, int start, vda_value_sink sink, void* context) {
  sink_by_pointer by{sink, context};
  vda_value_list_of(unit, line, start, by);
}

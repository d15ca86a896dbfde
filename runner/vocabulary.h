// The vocabulary of the procedure language, one row per word. The
// preprocessor reads the procedure words of a .prc source and how each is
// written into the command file; the interpreter reads the command words
// of a command file and the command that runs each. Both keyword tables
// (preproc_word_table, command_table) are made from the rows at compile
// time, each in the order and with the codes of its own table, so that a
// word is added or changed in its row alone.
//
// A row: the procedure word (nullptr: none) and its code in
// preproc_word_table; the rule by which the preprocessor writes a
// statement of it; the command word (the word the rule writes, and the
// word of the command table when the row holds it) and its code in
// command_table (0: the rule writes a command word that another row
// holds); the handler of commands.cpp that runs a line of the command
// word. The rows stand in the order of the command table; the procedure
// words are ordered by their codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/support/keyword.h"

// How the preprocessor writes a statement that begins with a procedure
// word.
enum pp_rule : uint8_t {
  RULE_NONE,     // no procedure word: only the preprocessor's translations write the command word
  RULE_REPLACE,  // the statement, every occurrence of the procedure word replaced by the command word
  RULE_COPY,     // the same without its line end, the output sent to $TMP/poubel
  RULE_TOUCH,    // the command word, the statement's second word and 1
  RULE_RUN,      // the command word before the whole statement
  RULE_DROP,     // nothing
  RULE_LABEL,    // the label line as it is
  RULE_CLEAR,    // the command word with "cls"
  RULE_IF,       // the structured statements
  RULE_ELSE,
  RULE_ENDIF,
  RULE_DO,
  RULE_ENDDO,
};

// clang-format off
#define KVT_VOCABULARY(ROW)                                                                 \
  /*  procedure word   code  rule           command word       code  handler */            \
  ROW("kvtcopy",          4, RULE_COPY,     "copy",               1, cmd_shell)             \
  ROW("kvtdir",           2, RULE_REPLACE,  "dir",                1, cmd_shell)             \
  ROW("kvttype",          3, RULE_REPLACE,  "type",               1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "touch",              1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "cat",                1, cmd_shell)             \
  ROW("kvtchmod",         9, RULE_DROP,     "chmod",              1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "cp",                 1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "rm",                 1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "ls",                 1, cmd_shell)             \
  ROW(nullptr,            0, RULE_NONE,     "poi_init",           2, cmd_poi_init)          \
  ROW(nullptr,            0, RULE_NONE,     "poi_suiv",           3, cmd_poi_suiv)          \
  ROW("kvtgoto",         11, RULE_REPLACE,  "goto",               4, cmd_goto)              \
  ROW("kvtexit",         12, RULE_REPLACE,  "exit",               5, cmd_exit)              \
  ROW("kvtexecut_exe",   24, RULE_REPLACE,  "execut_exe",         6, cmd_execut_exe)        \
  ROW(nullptr,            0, RULE_NONE,     "compare",            7, cmd_compare)           \
  ROW(nullptr,            0, RULE_NONE,     "exist",              8, cmd_exist)             \
  ROW(nullptr,            0, RULE_NONE,     "poi_free",           9, cmd_poi_free)          \
  ROW(nullptr,            0, RULE_NONE,     "existdir",          10, cmd_existdir)          \
  ROW("kvtstop",         13, RULE_REPLACE,  "stop",              11, cmd_stop)              \
  ROW("kvtcall",         10, RULE_REPLACE,  "call",              12, cmd_call)              \
  ROW("kvtmv",            1, RULE_REPLACE,  "move",              13, cmd_move)              \
  ROW("kvtcreate",       21, RULE_REPLACE,  "create",            14, cmd_create)            \
  ROW("kvtconcat",       22, RULE_REPLACE,  "concat",            15, cmd_concat)            \
  ROW("kvtdel",           5, RULE_REPLACE,  "delete",            16, cmd_delete)            \
  ROW("kvtsystem",       23, RULE_REPLACE,  "system",            17, cmd_system)            \
  ROW("kvtpause",        25, RULE_REPLACE,  "pause",             18, cmd_pause)             \
  ROW(nullptr,            0, RULE_NONE,     "exist_nonvide",     19, cmd_exist_nonvide)     \
  ROW("kvtset",          19, RULE_REPLACE,  "set",               20, cmd_set)               \
  ROW("kvtread",         26, RULE_REPLACE,  "read",              21, cmd_read)              \
  ROW("kvtecho",          8, RULE_REPLACE,  "echo",              22, cmd_echo)              \
  ROW("kvtcreatea",      28, RULE_REPLACE,  "createa",           23, cmd_createa)           \
  ROW("kvtexecut",       29, RULE_REPLACE,  "execut",            24, cmd_execut)            \
  ROW("kvtadd",          30, RULE_REPLACE,  "add",               25, cmd_add)               \
  ROW("kvtnoerrsystem",  31, RULE_REPLACE,  "no_error_system",   26, cmd_no_error_system)   \
  ROW("kvtcd",           32, RULE_REPLACE,  "cd",                27, cmd_cd)                \
  ROW("kvttouch",         6, RULE_TOUCH,    "create",             0, nullptr)               \
  ROW("kvtrun",           7, RULE_RUN,      "call",               0, nullptr)               \
  ROW("kvtclear",        27, RULE_CLEAR,    "system",             0, nullptr)               \
  ROW("if",              14, RULE_IF,       nullptr,              0, nullptr)               \
  ROW("endif",           15, RULE_ENDIF,    nullptr,              0, nullptr)               \
  ROW("do",              16, RULE_DO,       nullptr,              0, nullptr)               \
  ROW("enddo",           17, RULE_ENDDO,    nullptr,              0, nullptr)               \
  ROW(":",               18, RULE_LABEL,    nullptr,              0, nullptr)               \
  ROW("else",            20, RULE_ELSE,     nullptr,              0, nullptr)
// clang-format on

// A row as the tables see it (the handler belongs to commands.cpp).
struct vocabulary_row {
  const char* procedure_word;
  int16_t procedure_code;
  pp_rule rule;
  const char* command_word;
  int16_t command_code;
};

#define KVT_VOCABULARY_ROW(procedure_word, procedure_code, rule, command_word, command_code, handler) \
  vocabulary_row{procedure_word, procedure_code, rule, command_word, command_code},
inline constexpr vocabulary_row vocabulary[] = {KVT_VOCABULARY(KVT_VOCABULARY_ROW)};
#undef KVT_VOCABULARY_ROW

namespace vocabulary_detail {

constexpr std::size_t count_procedure_words() {
  std::size_t n = 0;
  for (const vocabulary_row& r : vocabulary) n += r.procedure_word != nullptr;
  return n;
}

constexpr std::size_t count_command_words() {
  std::size_t n = 0;
  for (const vocabulary_row& r : vocabulary) n += r.command_code != 0;
  return n;
}

constexpr int16_t last_command_code() {
  int16_t last = 0;
  for (const vocabulary_row& r : vocabulary)
    if (r.command_code > last) last = r.command_code;
  return last;
}

// The row whose procedure code is code (every code from 1 to the number of
// procedure words has one; see the checks below).
constexpr const vocabulary_row& procedure_row(int16_t code) {
  for (const vocabulary_row& r : vocabulary)
    if (r.procedure_word && r.procedure_code == code) return r;
  return vocabulary[0];
}

}  // namespace vocabulary_detail

// The code of a word that preproc_word_table does not hold, and of one
// that command_table does not hold: one above the last word's.
inline constexpr int PREPROC_OTHER_WORD = static_cast<int>(vocabulary_detail::count_procedure_words()) + 1;
inline constexpr int COMMAND_OTHER_WORD = vocabulary_detail::last_command_code() + 1;

// The procedure words in the order of their codes, ended by the code of
// any other word.
inline constexpr auto preproc_word_table = [] {
  std::array<keyword_entry, vocabulary_detail::count_procedure_words() + 1> t{};
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    const auto code = static_cast<int16_t>(i + 1);
    t[i] = {code, vocabulary_detail::procedure_row(code).procedure_word};
  }
  t.back() = {static_cast<int16_t>(PREPROC_OTHER_WORD), nullptr};
  return t;
}();

// The command words in the order of the rows, ended by the code of any
// other word.
inline constexpr auto command_table = [] {
  std::array<keyword_entry, vocabulary_detail::count_command_words() + 1> t{};
  std::size_t i = 0;
  for (const vocabulary_row& r : vocabulary)
    if (r.command_code != 0) t[i++] = {r.command_code, r.command_word};
  t.back() = {static_cast<int16_t>(COMMAND_OTHER_WORD), nullptr};
  return t;
}();

// The command-table code of a command word; COMMAND_OTHER_WORD when no row
// holds it.
constexpr int command_code(std::string_view word) {
  for (const keyword_entry& e : command_table)
    if (e.name && word == e.name) return e.code;
  return COMMAND_OTHER_WORD;
}

namespace vocabulary_detail {

// No two rows share a word of a table: word gives a row's word, or null
// when the row holds none.
template <typename Word>
constexpr bool words_unique(Word word) {
  for (const vocabulary_row& a : vocabulary)
    for (const vocabulary_row& b : vocabulary)
      if (&a != &b && word(a) && word(b) && std::string_view(word(a)) == word(b)) return false;
  return true;
}

// Every procedure code from 1 on belongs to exactly one row, and no word
// stands in two rows.
constexpr bool procedure_codes_sound() {
  for (int16_t code = 1; code < PREPROC_OTHER_WORD; ++code) {
    int rows = 0;
    for (const vocabulary_row& r : vocabulary) rows += r.procedure_word && r.procedure_code == code;
    if (rows != 1) return false;
  }
  return words_unique([](const vocabulary_row& r) { return r.procedure_word; });
}

// The command codes run from 1 without a gap, in row order, and no two
// holding rows share a word.
constexpr bool command_codes_sound() {
  int16_t last = 0;
  for (const vocabulary_row& r : vocabulary) {
    if (r.command_code == 0) continue;
    if (r.command_code != last && r.command_code != last + 1) return false;
    last = r.command_code;
  }
  return words_unique([](const vocabulary_row& r) { return r.command_code ? r.command_word : nullptr; });
}

// Every command word a rule writes is held by a row, and a row holds a
// command word only when it has one; the rules that write one have one.
constexpr bool written_words_held() {
  for (const vocabulary_row& r : vocabulary) {
    if (r.command_code != 0 && !r.command_word) return false;
    if (r.command_word && command_code(r.command_word) == COMMAND_OTHER_WORD) return false;
    const bool writes = r.rule == RULE_REPLACE || r.rule == RULE_COPY || r.rule == RULE_TOUCH ||
                        r.rule == RULE_RUN || r.rule == RULE_CLEAR;
    if (writes && !r.command_word) return false;
    if ((r.rule == RULE_NONE) != (r.procedure_word == nullptr)) return false;
  }
  return true;
}

}  // namespace vocabulary_detail

static_assert(vocabulary_detail::procedure_codes_sound(), "procedure codes: each from 1 on in one row, words unique");
static_assert(vocabulary_detail::command_codes_sound(), "command codes: from 1 on in row order, words unique");
static_assert(vocabulary_detail::written_words_held(), "a command word written by a rule must be held by a row");

// The sizes and terminators the two tables have by definition.
static_assert(preproc_word_table.size() == 33 && PREPROC_OTHER_WORD == 33);
static_assert(command_table.size() == 36 && COMMAND_OTHER_WORD == 28);

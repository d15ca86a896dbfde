#include "runner/preproc.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "runner/reports.h"
#include "runner/statuses.h"
#include "runner/text.h"
#include "runner/vocabulary.h"

namespace {

// How each code of preproc_word_table is written, from the vocabulary's
// rows: its procedure word (the pattern the rule replaces), its rule and
// the command word the rule writes.
struct word_rule {
  std::string_view word;
  pp_rule how = RULE_NONE;
  std::string_view command;
};
constexpr auto rules = [] {
  std::array<word_rule, PREPROC_OTHER_WORD + 1> by_code{};
  for (const vocabulary_row& r : vocabulary)
    if (r.procedure_word)
      by_code[static_cast<std::size_t>(r.procedure_code)] = {
          r.procedure_word, r.rule, r.command_word ? std::string_view(r.command_word) : std::string_view()};
  return by_code;
}();

// The words of preproc_word_table as views with their lengths, so that a
// word that is a view into its line is looked up without copying it.
struct procedure_word {
  std::string_view text;
  int code;
};
constexpr auto procedure_words = [] {
  std::array<procedure_word, preproc_word_table.size() - 1> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = {preproc_word_table[i].name, preproc_word_table[i].code};
  return words;
}();

// keyword_lookup on preproc_word_table, for a word without NUL bytes: the
// code of the first entry equal to word, else the code of any other word.
int procedure_code(std::string_view word) {
  if (word.empty()) return preproc_word_table.back().code;
  // The length and the last character first: most words differ in them.
  for (const procedure_word& w : procedure_words)
    if (w.text.size() == word.size() && w.text.back() == word.back() && w.text == word) return w.code;
  return preproc_word_table.back().code;
}

// A loop's slot is written as one digit after '@', and an execution has ten slots.
constexpr int MAX_LOOPS = 10;

// The translation of one source file. The statement of a pass and the room
// its substitutions are built in are kept from line to line, so that a
// line allocates nothing once they have grown.
struct preproc_state {
  std::string out;
  std::string statement;
  std::string room;
  // Number of the next if, raised by 10 for block and one-line ifs alike, so that no two ifs share
  // a label.
  int if_counter = 0;
  std::vector<int> if_stack;  // open block ifs, innermost last (no limit)
  // Runs parallel to if_stack: both are pushed and popped together.
  std::vector<char> else_seen;
  int do_counter = 0;
  // Entries below loop_depth belong to the open loops; the index is the loop's slot.
  std::string loop_vars[MAX_LOOPS];
  int loop_numbers[MAX_LOOPS] = {};
  int loop_depth = 0;
  int oneline = 2;  // 2 new line, 1 a one-line if's command pending, 0 done
};

void append_number(std::string& out, int n) {
  char digits[16];
  auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

// Appends text and the number n.
std::string& append_numbered(std::string& out, std::string_view text, int n) {
  out.append(text);
  append_number(out, n);
  return out;
}

// Whether the command-file line appended to s.out from mark on (with its
// line end) fits; when it does not, it is taken back.
bool fits_from(preproc_state& s, std::size_t mark) {
  if (s.out.size() - mark <= LINE_MAX_CHARS) return true;
  s.out.resize(mark);
  return false;
}

// The first word of the statement; a word beginning with ':' is ':'.
std::string_view get_keyword(std::string_view statement) {
  std::size_t at = 0;
  line_word w{};
  if (!next_word(statement, at, w)) return {};
  return w.text[0] == ':' ? std::string_view(":") : w.text;
}

// Every open loop's variable name becomes its slot reference, in slot
// order.
bool preproc_loop_vars(preproc_state& s) {
  for (int i = 0; i < s.loop_depth; i++) {
    const std::string& name = s.loop_vars[i];
    if (s.statement.find(name) == std::string::npos) continue;
    const char ref[2] = {'@', static_cast<char>('0' + i)};
    s.room.clear();
    append_replaced(s.room, s.statement, name, std::string_view(ref, 2));
    s.statement.swap(s.room);
  }
  return s.statement.size() <= LINE_MAX_CHARS;
}

// 5 when the last word beginning with "if" or "do" begins with "if", 6
// when with "do", else 0.
int oneline_if_check(std::string_view command) {
  int status = 0;
  std::size_t at = 0;
  line_word w{};
  while (next_word(command, at, w)) {
    if (w.text.starts_with("if")) status = RS_ONELINE_IF;
    if (w.text.starts_with("do")) status = RS_ONELINE_DO;
  }
  return status;
}

// The test line is written as its words are read and taken back when the
// statement is refused.
int preproc_if(preproc_state& s) {
  s.oneline = 0;
  std::string_view statement = s.statement;
  std::size_t at = 0;
  line_word w{}, file{}, equals{}, second{}, next{};
  next_word(statement, at, w);  // "if"
  if (!next_word(statement, at, w)) return RS_NO_CONDITION_END;
  bool negate = w.text.starts_with("not");
  if (negate && !next_word(statement, at, w)) return RS_NO_CONDITION_END;
  const std::size_t mark = s.out.size();
  if (w.text.starts_with("exist")) {
    if (!next_word(statement, at, file)) return RS_NO_CONDITION_END;
    s.out.append(w.text).append(" ").append(file.text).append(" ");
  } else {
    if (!next_word(statement, at, equals) || !equals.text.starts_with("=")) return RS_NO_EQUALS;
    if (!next_word(statement, at, second)) return RS_NO_CONDITION_END;
    s.out.append("compare ").append(w.text).append(" ").append(second.text).append(" ");
  }
  s.out.append(negate ? " is " : " not ");
  int status = 0;
  const int n = s.if_counter;
  if (!next_word(statement, at, next)) {
    status = RS_NO_CONDITION_END;
  } else if (next.text.starts_with("then")) {
    append_numbered(s.out, " else_", n);
    s.out += '\n';
    if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
    s.if_stack.push_back(n);
    s.else_seen.push_back(0);
    s.if_counter += 10;
    return 0;
  } else {
    append_numbered(s.out, "endif_", n);
    s.out += '\n';
    if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
    if (int st = oneline_if_check(statement.substr(next.start)))
      status = st;
    else if (next.text == "else" || next.text == "endif")
      status = RS_ONELINE_IF;
    else if (next.text == "enddo")
      status = RS_ONELINE_DO;
  }
  if (status != 0) {
    s.out.resize(mark);
    return status;
  }
  // The command part becomes the statement of the line's next pass.
  s.statement.erase(0, next.start);
  s.if_counter += 10;
  s.oneline = 1;
  return 0;
}

int preproc_else(preproc_state& s) {
  s.oneline = 0;
  if (s.if_stack.empty()) return RS_NO_OPEN_IF;
  int n = s.if_stack.back();
  s.else_seen.back() = 1;
  append_numbered(s.out, "goto endif_", n);
  append_numbered(s.out, "\n:else_", n);
  s.out += '\n';
  return 0;
}

int preproc_endif(preproc_state& s) {
  s.oneline = 0;
  if (s.if_stack.empty()) return RS_NO_OPEN_IF;
  int n = s.if_stack.back();
  if (!s.else_seen.back()) append_numbered(s.out, ":else_", n).append("\n");
  append_numbered(s.out, ":endif_", n);
  s.out += '\n';
  s.if_stack.pop_back();
  s.else_seen.pop_back();
  return 0;
}

// A name that occurs inside a slot reference would destroy the references
// written for the loops around it.
bool loop_name_allowed(std::string_view name) {
  // The name "0" for a loop in slot 1 would turn an outer loop's "@0" into "@@1".
  bool digit = name.size() == 1 && name[0] >= '0' && name[0] <= '9';
  bool at_digit = name.size() == 2 && name[0] == '@' && name[1] >= '0' && name[1] <= '9';
  return name != "@" && !digit && !at_digit;
}

int preproc_do(preproc_state& s) {
  s.oneline = 0;
  line_word w[4] = {};
  std::size_t at = 0;
  for (line_word& word : w)
    if (!next_word(s.statement, at, word)) return RS_INCOMPLETE;
  if (s.loop_depth >= MAX_LOOPS) return RS_TOO_MANY_LOOPS;
  if (!loop_name_allowed(w[1].text)) return RS_BAD_LOOP_NAME;
  const int slot = s.loop_depth, n = s.do_counter;
  const std::size_t mark = s.out.size();
  s.out.append("poi_init ").append(w[3].text).append(" ");
  append_number(s.out, slot);
  s.out += '\n';
  if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
  append_numbered(s.out, ":do_", n);
  append_numbered(s.out, "\ncompare @", slot);
  append_numbered(s.out, " \"\" is enddo_", n);
  s.out += '\n';
  s.loop_vars[slot].assign(w[1].text);
  s.loop_numbers[slot] = n;
  s.loop_depth++;
  s.do_counter += 10;
  return 0;
}

int preproc_enddo(preproc_state& s) {
  s.oneline = 0;
  if (s.loop_depth == 0) return RS_NO_OPEN_LOOP;
  int slot = --s.loop_depth, n = s.loop_numbers[slot];
  s.loop_vars[slot].clear();
  append_numbered(s.out, "poi_suiv ", slot);
  append_numbered(s.out, "\ngoto do_", n);
  append_numbered(s.out, "\n:enddo_", n);
  append_numbered(s.out, "\npoi_free ", slot);
  s.out += '\n';
  return 0;
}

// Writes the closing label of a one-line if whose command was just
// translated.
void close_oneline_if(preproc_state& s) {
  if (s.oneline == 1) append_numbered(s.out, ":endif_", s.if_counter - 10).append("\n");
  s.oneline = 0;
}

// The statements of rows that translate into one line and close a pending
// one-line if. Each line is written straight into the command text and
// taken back when too long; a statement of the replace rule refused so is
// reported with its words replaced.
int translate_simple(preproc_state& s, const word_rule& rule) {
  const std::size_t mark = s.out.size();
  const std::string_view statement = s.statement;
  switch (rule.how) {
    case RULE_REPLACE:
      append_replaced(s.out, statement, rule.word, rule.command);
      if (s.out.size() - mark > LINE_MAX_CHARS) {
        s.statement.assign(s.out, mark);
        s.out.resize(mark);
        return RS_LINE_TOO_LONG;
      }
      break;
    case RULE_COPY:
      append_replaced(s.out, statement.substr(0, statement.size() - 1), rule.word, rule.command);
      s.out.append(" > $TMP/poubel \n");
      if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
      break;
    case RULE_TOUCH: {
      line_word w{};
      std::size_t at = 0;
      next_word(statement, at, w);
      if (!next_word(statement, at, w)) return RS_INCOMPLETE;
      s.out.append(rule.command).append(" ").append(w.text).append(" 1\n");
      if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
      break;
    }
    case RULE_RUN:
      s.out.append(" ").append(rule.command).append(" ").append(statement);
      if (!fits_from(s, mark)) return RS_LINE_TOO_LONG;
      break;
    case RULE_LABEL:
      s.out.append(statement);
      break;
    case RULE_CLEAR:
      s.out.append(" ").append(rule.command).append(" cls\n");
      break;
    default:  // RULE_DROP
      break;
  }
  close_oneline_if(s);
  return 0;
}

// The statement in s.statement: one pass, or two for a one-line if (the
// if, then its command part). shown is the line as the trace shows it.
int translate_line(preproc_state& s, std::string_view shown, int line_number, int level, int depth,
                   preproc_error& err) {
  s.oneline = 2;
  while (s.oneline > 0) {
    trace_line('P', depth, s.oneline == 2 ? shown : std::string_view(s.statement), line_number, level);
    int code = procedure_code(get_keyword(s.statement));
    int status = 0;
    if (!preproc_loop_vars(s)) {
      status = RS_LINE_TOO_LONG;
    } else if (code < 1 || code >= PREPROC_OTHER_WORD) {
      status = RS_UNKNOWN_WORD;
    } else {
      const word_rule& rule = rules[static_cast<std::size_t>(code)];
      switch (rule.how) {
        case RULE_IF: status = preproc_if(s); break;
        case RULE_ELSE: status = preproc_else(s); break;
        case RULE_ENDIF: status = preproc_endif(s); break;
        case RULE_DO: status = preproc_do(s); break;
        case RULE_ENDDO: status = preproc_enddo(s); break;
        default: status = translate_simple(s, rule); break;
      }
    }
    if (status != 0) {
      err.status = status;
      err.line_number = line_number;
      err.statement = s.statement;
      return status;
    }
  }
  return 0;
}

// The end of a line's statement: the first carriage return or NUL of text.
std::size_t statement_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\r' && text[i] != '\0') ++i;
  return i;
}

}  // namespace

int copy_file_times(const file_status& from, const char* to_path) {
  int ok = plat_set_times(to_path, from.atime_sec, from.atime_nsec, from.mtime_sec, from.mtime_nsec);
  if (ok == 0) return 0;
  std::printf("ok=%d  errno=%d\n", ok, errno);
  return -1;
}

int preproc_translate(std::string_view source, std::string_view os_host, int level, int depth, std::string& out,
                      preproc_error& err) {
  preproc_state s;
  // Room for the whole command file at once: translation rarely grows it
  // by half.
  s.out.reserve(source.size() + source.size() / 2 + 64);
  // Appended piece by piece: a literal + a temporary string draws g++ 12's
  // false -Wrestrict warning at -O3 (GCC bug 105329).
  s.out.append(":").append(os_host).append("\n");
  int line_number = 0;
  std::string shown;
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    std::string_view line = source.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? source.size() : end + 1;
    line_number++;
    // The text of the line ends at its first NUL, which is a character of
    // code 32 or less too.
    std::size_t b = 0;
    while (b < line.size() && line[b] != '\0' && static_cast<unsigned char>(line[b]) <= 32) b++;
    std::string_view rest = line.substr(b);
    rest = rest.substr(0, statement_end(rest));
    if (rest.empty() || rest[0] == '#' || rest.starts_with("kvtrem")) continue;
    s.statement.assign(rest);
    s.statement += '\n';
    if (level > 0) {
      shown.assign(line.substr(0, line.find('\0')));
      if (!shown.empty() && shown.back() == '\r') shown.pop_back();
      shown += '\n';
    }
    int status = translate_line(s, shown, line_number, level, depth, err);
    if (status != 0) return status;
  }
  s.out += ":fin_proc_kvt\n";
  out = std::move(s.out);
  return 0;
}

int preproc_file(const char* source_path, const char* ppp_path, int level, int depth, std::string* written) {
  std::string source;
  file_status times;
  if (plat_read_whole_file(source_path, source, times) != 0) proc_error("", 0, source_path, RS_NO_SUCH_FILE, 0);
  const char* host = plat_getenv("OS_HOST");
  std::string text;
  preproc_error err;
  if (preproc_translate(source, host ? host : "", level, depth, text, err) != 0)
    proc_error(err.statement, err.line_number, ppp_path, err.status, 1);
  // The source's times as they were when it was read: an edit made since
  // then makes the command file stale.
  std::string temporary;
  if (plat_write_temporary_beside(ppp_path, text, temporary) != 0) proc_error("", 0, ppp_path, RS_NO_SUCH_FILE, 1);
  copy_file_times(times, temporary.c_str());
  if (plat_rename(temporary.c_str(), ppp_path) != 0) {
    plat_remove(temporary.c_str());
    proc_error("", 0, ppp_path, RS_NO_SUCH_FILE, 1);
  }
  if (written) *written = std::move(text);
  return 0;
}

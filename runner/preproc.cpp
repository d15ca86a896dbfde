#include "runner/preproc.h"

#include <array>
#include <cerrno>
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
// rows: its rule and the command word the rule writes.
struct word_rule {
  pp_rule how = RULE_NONE;
  const char* command = nullptr;
};
constexpr auto rules = [] {
  std::array<word_rule, PREPROC_OTHER_WORD + 1> by_code{};
  for (const vocabulary_row& r : vocabulary)
    if (r.procedure_word) by_code[static_cast<std::size_t>(r.procedure_code)] = {r.rule, r.command_word};
  return by_code;
}();

constexpr int MAX_LOOPS = 10;

// The translation of one source file.
struct preproc_state {
  std::string out;
  int if_counter = 0;
  std::vector<int> if_stack;  // open block ifs, innermost last (no limit)
  std::vector<char> else_seen;
  int do_counter = 0;
  std::string loop_vars[MAX_LOOPS];
  int loop_numbers[MAX_LOOPS] = {};
  int loop_depth = 0;
  int oneline = 2;  // 2 new line, 1 a one-line if's command pending, 0 done
};

// Appends one command-file line (with its line end); false when too long.
bool emit(preproc_state& s, std::string_view line) {
  if (line.size() > LINE_MAX_CHARS) return false;
  s.out += line;
  return true;
}

std::string numbered(const char* text, int n) { return text + std::to_string(n); }

// The first word of the statement; a word beginning with ':' is ':'.
std::string get_keyword(std::string_view statement) {
  std::vector<line_word> w = split_words(statement);
  if (w.empty()) return std::string();
  if (w[0].text[0] == ':') return ":";
  return std::string(w[0].text);
}

// Every open loop's variable name becomes its slot reference, in slot
// order.
bool preproc_loop_vars(std::string& statement, const preproc_state& s) {
  for (int i = 0; i < s.loop_depth; i++) {
    char ref[3] = {'@', static_cast<char>('0' + i), '\0'};
    if (!replace_all(statement, s.loop_vars[i], ref)) return false;
  }
  return statement.size() <= LINE_MAX_CHARS;
}

// 5 when the last word beginning with "if" or "do" begins with "if", 6
// when with "do", else 0.
int oneline_if_check(std::string_view command) {
  int status = 0;
  for (const line_word& w : split_words(command)) {
    if (w.text.starts_with("if")) status = RS_ONELINE_IF;
    if (w.text.starts_with("do")) status = RS_ONELINE_DO;
  }
  return status;
}

int preproc_if(preproc_state& s, std::string& statement) {
  s.oneline = 0;
  std::vector<line_word> w = split_words(statement);
  std::size_t at = 1;
  if (at >= w.size()) return RS_NO_CONDITION_END;
  bool negate = w[at].text.starts_with("not");
  if (negate && ++at >= w.size()) return RS_NO_CONDITION_END;
  std::string line;
  if (w[at].text.starts_with("exist")) {
    if (at + 1 >= w.size()) return RS_NO_CONDITION_END;
    line = std::string(w[at].text) + " " + std::string(w[at + 1].text) + " ";
    at += 2;
  } else {
    if (at + 1 >= w.size() || !w[at + 1].text.starts_with("=")) return RS_NO_EQUALS;
    if (at + 2 >= w.size()) return RS_NO_CONDITION_END;
    line = "compare " + std::string(w[at].text) + " " + std::string(w[at + 2].text) + " ";
    at += 3;
  }
  line += negate ? " is " : " not ";
  if (at >= w.size()) return RS_NO_CONDITION_END;
  int n = s.if_counter;
  if (w[at].text.starts_with("then")) {
    line += numbered(" else_", n) + "\n";
    if (!emit(s, line)) return RS_LINE_TOO_LONG;
    s.if_stack.push_back(n);
    s.else_seen.push_back(0);
    s.if_counter += 10;
    return 0;
  }
  line += numbered("endif_", n) + "\n";
  if (line.size() > LINE_MAX_CHARS) return RS_LINE_TOO_LONG;
  std::string command = statement.substr(w[at].start);
  if (int st = oneline_if_check(command)) return st;
  std::string_view word = w[at].text;
  if (word == "else" || word == "endif") return RS_ONELINE_IF;
  if (word == "enddo") return RS_ONELINE_DO;
  emit(s, line);
  statement = command;
  s.if_counter += 10;
  s.oneline = 1;
  return 0;
}

int preproc_else(preproc_state& s) {
  s.oneline = 0;
  if (s.if_stack.empty()) return RS_NO_OPEN_IF;
  int n = s.if_stack.back();
  s.else_seen.back() = 1;
  emit(s, numbered("goto endif_", n) + "\n");
  emit(s, numbered(":else_", n) + "\n");
  return 0;
}

int preproc_endif(preproc_state& s) {
  s.oneline = 0;
  if (s.if_stack.empty()) return RS_NO_OPEN_IF;
  int n = s.if_stack.back();
  if (!s.else_seen.back()) emit(s, numbered(":else_", n) + "\n");
  emit(s, numbered(":endif_", n) + "\n");
  s.if_stack.pop_back();
  s.else_seen.pop_back();
  return 0;
}

// A name that occurs inside a slot reference would destroy the references
// written for the loops around it.
bool loop_name_allowed(std::string_view name) {
  bool digit = name.size() == 1 && name[0] >= '0' && name[0] <= '9';
  bool at_digit = name.size() == 2 && name[0] == '@' && name[1] >= '0' && name[1] <= '9';
  return name != "@" && !digit && !at_digit;
}

int preproc_do(preproc_state& s, const std::string& statement) {
  s.oneline = 0;
  std::vector<line_word> w = split_words(statement);
  if (w.size() < 4) return RS_INCOMPLETE;
  if (s.loop_depth >= MAX_LOOPS) return RS_TOO_MANY_LOOPS;
  if (!loop_name_allowed(w[1].text)) return RS_BAD_LOOP_NAME;
  int slot = s.loop_depth, n = s.do_counter;
  std::string lines = "poi_init " + std::string(w[3].text) + " " + std::to_string(slot) + "\n";
  if (lines.size() > LINE_MAX_CHARS) return RS_LINE_TOO_LONG;
  lines += numbered(":do_", n) + "\n";
  lines += "compare @" + std::to_string(slot) + " \"\" is " + numbered("enddo_", n) + "\n";
  s.out += lines;
  s.loop_vars[slot] = std::string(w[1].text);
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
  std::string d = std::to_string(slot);
  s.out += "poi_suiv " + d + "\n" + numbered("goto do_", n) + "\n" + numbered(":enddo_", n) + "\n" +
           "poi_free " + d + "\n";
  return 0;
}

// Writes the closing label of a one-line if whose command was just
// translated.
void close_oneline_if(preproc_state& s) {
  if (s.oneline == 1) emit(s, numbered(":endif_", s.if_counter - 10) + "\n");
  s.oneline = 0;
}

// The statements of rows that translate into one line and close a pending
// one-line if.
int translate_simple(preproc_state& s, const word_rule& rule, const std::string& word, std::string& statement) {
  switch (rule.how) {
    case RULE_REPLACE:
      replace_all(statement, word, rule.command);
      if (!emit(s, statement)) return RS_LINE_TOO_LONG;
      break;
    case RULE_COPY: {
      std::string text = statement.substr(0, statement.size() - 1);
      replace_all(text, word, rule.command);
      if (!emit(s, text + " > $TMP/poubel \n")) return RS_LINE_TOO_LONG;
      break;
    }
    case RULE_TOUCH: {
      std::vector<line_word> w = split_words(statement);
      if (w.size() < 2) return RS_INCOMPLETE;
      std::string line(rule.command);
      line.append(" ").append(w[1].text).append(" 1\n");
      if (!emit(s, line)) return RS_LINE_TOO_LONG;
      break;
    }
    case RULE_RUN: {
      std::string line(" ");
      line.append(rule.command).append(" ").append(statement);
      if (!emit(s, line)) return RS_LINE_TOO_LONG;
      break;
    }
    case RULE_LABEL:
      emit(s, statement);
      break;
    case RULE_CLEAR: {
      std::string line(" ");
      line.append(rule.command).append(" cls\n");
      emit(s, line);
      break;
    }
    default:  // RULE_DROP
      break;
  }
  close_oneline_if(s);
  return 0;
}

// One source line: one pass, or two for a one-line if (the if, then its
// command part).
int translate_line(preproc_state& s, std::string statement, const std::string& raw, int line_number, int level,
                   int depth, preproc_error& err) {
  s.oneline = 2;
  std::string if_statement;
  while (s.oneline > 0) {
    trace_line('P', depth, s.oneline == 2 ? raw : statement, line_number, level);
    std::string word = get_keyword(statement);
    int code = keyword_lookup(preproc_word_table.data(), word.c_str());
    int status = 0;
    if (!preproc_loop_vars(statement, s)) {
      status = RS_LINE_TOO_LONG;
    } else if (code < 1 || code >= PREPROC_OTHER_WORD) {
      status = RS_UNKNOWN_WORD;
    } else {
      const word_rule& rule = rules[static_cast<std::size_t>(code)];
      switch (rule.how) {
        case RULE_IF:
          if_statement = statement;
          status = preproc_if(s, statement);
          break;
        case RULE_ELSE: status = preproc_else(s); break;
        case RULE_ENDIF: status = preproc_endif(s); break;
        case RULE_DO: status = preproc_do(s, statement); break;
        case RULE_ENDDO: status = preproc_enddo(s); break;
        default: status = translate_simple(s, rule, word, statement); break;
      }
      if (status == RS_ONELINE_IF || status == RS_ONELINE_DO) statement = if_statement;
    }
    if (status != 0) {
      err.status = status;
      err.line_number = line_number;
      err.statement = statement;
      return status;
    }
  }
  return 0;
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
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    std::string_view raw = source.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? source.size() : end + 1;
    line_number++;
    std::size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = raw.substr(0, nul);
    std::size_t b = 0;
    while (b < raw.size() && static_cast<unsigned char>(raw[b]) <= 32) b++;
    std::string_view rest = raw.substr(b);
    if (rest.empty() || rest[0] == '#' || rest.starts_with("kvtrem")) continue;
    std::string statement(rest.substr(0, rest.find('\r')));
    statement += '\n';
    std::string shown;
    if (level > 0) {
      shown = raw;
      if (!shown.empty() && shown.back() == '\r') shown.pop_back();
      shown += '\n';
    }
    int status = translate_line(s, std::move(statement), shown, line_number, level, depth, err);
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

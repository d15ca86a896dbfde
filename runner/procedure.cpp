/*
 * Keeps a command file in one pool as NUL-terminated lines, found through their offsets in
 * line_ref. Loading also indexes the labels, which branch_if later searches to move the caller's
 * line index. A proc_text can be loaded again, since loading first frees what it held.
 */
#include "runner/procedure.h"

#include <cstring>

#include "runner/statuses.h"
#include "runner/text.h"

namespace {

constexpr int LABEL_NOT_FOUND = -100;

// The label of a label line: after ':' up to a character of code 32 or
// less.
std::string_view label_of(const char* line) {
  const char* p = line + 1;
  const char* e = p;
  while (static_cast<unsigned char>(*e) > 32) ++e;
  return std::string_view(p, static_cast<std::size_t>(e - p));
}

}  // namespace

void free_loop_slot(loop_slot& slot) {
  if (slot.list) names_free(slot.list);
  // Clearing the slot keeps a second call from freeing the list twice.
  slot = loop_slot{};
}

int load_procedure_lines(std::string_view bytes, proc_text& text, int& bad_line) {
  free_procedure_text(text);
  bad_line = 0;
  text.pool = dyn_create(512);
  if (!text.pool) return -1;
  // Every line with its terminator in one reservation: the pool never grows
  // step by step.
  std::size_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  if (!bytes.empty() && bytes.back() != '\n') lines++;
  // One extra byte per line holds its NUL: 4 bytes in 2 lines need 6. The 64-bit sum cannot wrap
  // before the limit check.
  int64_t room = static_cast<int64_t>(bytes.size()) + static_cast<int64_t>(lines);
  int base = room <= INT32_MAX - 8 ? dyn_reserve(text.pool, static_cast<int>(room)) : -1;
  if (base < 0) {
    free_procedure_text(text);
    return -1;
  }
  text.line_ref.reserve(lines);
  int at = base;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view line = bytes.substr(pos, next - pos);
    if (line.size() > LINE_MAX_CHARS) {
      // Taken before the free empties line_ref; the count so far plus one is the 1-based line
      // number.
      bad_line = static_cast<int>(text.line_ref.size()) + 1;
      free_procedure_text(text);
      return RS_LINE_TOO_LONG;
    }
    char* p = dyn_address(text.pool, at);
    std::memcpy(p, line.data(), line.size());
    p[line.size()] = '\0';
    int32_t index = static_cast<int32_t>(text.line_ref.size());
    text.line_ref.push_back(at);
    if (p[0] == ':') text.labels.emplace(std::string(label_of(p)), index);
    at += static_cast<int>(line.size()) + 1;
    pos = next;
  }
  text.last = static_cast<int32_t>(text.line_ref.size()) - 1;
  return 0;
}

int free_procedure_text(proc_text& text) {
  if (text.pool) dyn_free(text.pool);
  text = proc_text{};
  return 0;
}

namespace {

// Index of the first label line of that name, or -100.
int find_label(std::string_view name, const proc_text& text) {
  auto it = text.labels.find(std::string(name));
  return it == text.labels.end() ? LABEL_NOT_FOUND : it->second;
}

}  // namespace

int branch_if(int& index, int flag, std::string_view keyword, std::string_view label, const proc_text& text) {
  // Flag 0 jumps on "is", any other flag on a word beginning with "no"; flag 1 with "not" jumps.
  bool jump = flag == 0 ? keyword.starts_with("is") : keyword.starts_with("no");
  if (!jump) return 0;
  int target = find_label(label, text);
  // index is still unchanged here; a missing label is noticed only when the jump is taken.
  if (target == LABEL_NOT_FOUND) return RS_NO_LABEL;
  index = target;
  return 0;
}

// Memory mode against the file form, on both stores: each sequence of
// writes and deletes runs once on the file and once in memory mode on a copy
// of the same file; the numbers handed out and the two files at the end
// must be the same, record for record (its length, layout and flag, and
// the code and value of every live record).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "tests/records/zone_fixture.h"

namespace {
// Kinds of a sequence, the same letters for both stores: two number kinds
// of one layout (N, M), a number of another layout (R), two text kinds (T,
// U), the numbered text 7, and * for the whole file (deletes).
struct store_calls {
  const char* name;
  std::string file;  // the file's name in the zone directory
  void (*write_number)(char kind, int& r, int v);
  void (*write_text)(char kind, int& r, const char* text);
  void (*erase)(char kind, int& r);
  void (*on)(int& status);
  void (*off)(int& status);
  void (*write_back)(int& status);
};

constexpr int TOOL = 5;

const store_calls zone_calls = {
    "zone",
    "zone.inf",
    [](char k, int& r, int v) {
      if (k == 'N') zone_write_CN(r, v);
      if (k == 'M') zone_write_TB(r, v);
      if (k == 'R') zone_write_EC(r, static_cast<float>(v) / 4);
    },
    [](char k, int& r, const char* t) {
      if (k == 'T') zone_write_PJ(r, t);
      if (k == 'U') zone_write_SU(r, t);
      if (k == '7') zone_write_id(r, 7, t);
    },
    [](char k, int& r) {
      if (k == 'N') zone_delete_CN(r);
      if (k == 'M') zone_delete_TB(r);
      if (k == 'R') zone_delete_EC(r);
      if (k == 'T') zone_delete_PJ(r);
      if (k == 'U') zone_delete_SU(r);
      if (k == '7') zone_delete_id(r, 7);
      if (k == '*') zone_delete_id(r, -1);
    },
    zone_memory_on,
    zone_memory_off,
    zone_memory_write_back,
};

const store_calls tool_calls = {
    "tool",
    "outil5.inf",
    [](char k, int& r, int v) {
      if (k == 'N') outil_write_CO(TOOL, r, v, -v);
      if (k == 'M') outil_write_CS(TOOL, r, v, -v);
      if (k == 'R') outil_write_PP(TOOL, r, static_cast<float>(v), 1, 2, 3, v);
    },
    [](char k, int& r, const char* t) {
      if (k == 'T') outil_write_IP(TOOL, r, t);
      if (k == 'U') outil_write_ER(TOOL, r, t);
      if (k == '7') outil_write_id(TOOL, r, 7, t);
    },
    [](char k, int& r) {
      if (k == 'N') outil_delete_CO(TOOL, r);
      if (k == 'M') outil_delete_CS(TOOL, r);
      if (k == 'R') outil_delete_PP(TOOL, r);
      if (k == 'T') outil_delete_IP(TOOL, r);
      if (k == 'U') outil_delete_ER(TOOL, r);
      if (k == '7') outil_delete_id(TOOL, r, 7);
      if (k == '*') outil_delete_id(TOOL, r, -1);
    },
    [](int& st) { outil_memory_on(TOOL, st); },
    outil_memory_off,
    outil_memory_write_back,
};

enum step_op { WRITE, ERASE, ON, OFF, BACK };
struct step {
  step_op op;
  char kind = ' ';
  int r = 0;
  int v = 0;           // a number's value
  std::string text{};  // a text's value
};
step W(char kind, int r, int v) { return {WRITE, kind, r, v}; }
step T(char kind, int r, const std::string& text) { return {WRITE, kind, r, 0, text}; }
step D(char kind, int r) { return {ERASE, kind, r}; }
const step on{ON}, off{OFF}, back{BACK};

bool is_text(char kind) { return kind == 'T' || kind == 'U' || kind == '7'; }

// What a step answered: the record of a write, or whether a delete failed
// (memory mode answers n - 1 for a delete, the file form n).
int run_step(const store_calls& c, const step& s) {
  int r = s.r;
  if (s.op == ERASE) {
    c.erase(s.kind, r);
    return r < 0 ? r : 0;
  }
  if (is_text(s.kind))
    c.write_text(s.kind, r, s.text.c_str());
  else
    c.write_number(s.kind, r, s.v);
  return r;
}

// Every write and delete in file form; the memory switches are left out.
std::vector<int> run_in_file_form(const store_calls& c, const std::vector<step>& steps) {
  std::vector<int> answers;
  for (const step& s : steps)
    if (s.op == WRITE || s.op == ERASE) answers.push_back(run_step(c, s));
  return answers;
}

// The steps with memory mode on first, and off at the end unless a step
// turned it off (the steps after that run in file form).
std::vector<int> run_in_memory(const store_calls& c, const std::vector<step>& steps) {
  std::vector<int> answers;
  int st = 0;
  c.on(st);
  EXPECT_EQ(st, 0) << "memory on";
  bool memory = true;
  for (const step& s : steps) {
    if (s.op == WRITE || s.op == ERASE) {
      answers.push_back(run_step(c, s));
      continue;
    }
    st = 0;
    (s.op == ON ? c.on : s.op == OFF ? c.off : c.write_back)(st);
    EXPECT_EQ(st, 0) << "switch " << s.op;
    if (s.op != BACK) memory = s.op == ON;
  }
  if (memory) {
    st = 0;
    c.off(st);
    EXPECT_EQ(st, 0) << "memory off";
  }
  return answers;
}

// The file record by record as a reader sees it: body length, layout and
// flag of every record, and the code and value of a live one.
std::vector<std::string> records_of(const std::string& path) {
  std::vector<std::string> out;
  if (!file_exists(path)) return {"no file"};
  std::string f = read_file(path);
  out.push_back("count " + std::to_string(le32(f, 16)));
  for (std::size_t pos = 160; pos + 4 <= f.size();) {
    int length = le16(f, pos);
    std::string body = f.substr(pos + 4, static_cast<std::size_t>(length));
    pos += 4 + static_cast<std::size_t>(length);
    std::string layout = body.c_str();
    std::string line = std::to_string(length) + " [" + layout + "]";
    if (body.size() < 19 || body[16] != ' ') {
      out.push_back(line + " deleted");
      continue;
    }
    line += " " + body.substr(17, 2) + " ";
    if (layout == "001C 002C 001S ") {
      std::string text = body.substr(20, static_cast<std::size_t>(static_cast<unsigned char>(body[19])));
      while (!text.empty() && text.back() == '\1') text.pop_back();
      line += text;
    } else {
      std::size_t n = layout == "001C 002C 002I " ? 8 : layout == "003C 001I 004R " ? 20 : 4;
      for (unsigned char b : body.substr(19, n)) line += std::to_string(b) + ".";
    }
    out.push_back(line);
  }
  return out;
}

struct sequence {
  const char* what;
  std::vector<step> seed;   // made in file form, the same for both
  std::vector<step> steps;  // then run in each form
};

// Runs each sequence on the store in both forms and compares.
void expect_memory_equals_file_form(const store_calls& c, const std::vector<sequence>& table) {
  for (const sequence& q : table) {
    SCOPED_TRACE(std::string(c.name) + ": " + q.what);
    zone_env z;
    scratch_dir in_file, in_memory;
    outil_set_dir(in_file.root().c_str());
    run_in_file_form(c, q.seed);
    if (file_exists(in_file.path(c.file))) write_file(in_memory.path(c.file), read_file(in_file.path(c.file)));
    std::vector<int> file_answers = run_in_file_form(c, q.steps);
    outil_set_dir(in_memory.root().c_str());
    std::vector<int> memory_answers = run_in_memory(c, q.steps);
    EXPECT_EQ(memory_answers, file_answers);
    EXPECT_EQ(records_of(in_memory.path(c.file)), records_of(in_file.path(c.file)));
  }
}

const std::vector<sequence>& sequences() {
  static const std::vector<sequence> table = {
      {"appended and deleted in memory, then appends; the number handed out rewritten after",
       {W('N', 0, 1)},
       {W('N', 0, 2), D('N', 2), W('M', 0, 3), W('N', 0, 4), off, W('M', 3, 9)}},
      {"overwritten with another kind, then deleted",
       {T('T', 0, "project"), W('N', 0, 1)},
       {T('U', 1, "request"), D('U', 1)}},
      {"overwritten with a number of another layout, then deleted",
       {W('R', 0, 1), W('N', 0, 2)},
       {W('N', 1, 5), D('N', 1), W('N', 0, 3)}},
      {"a text record overwritten by a number, then deleted",
       {T('T', 0, "text"), W('N', 0, 1)},
       {W('N', 1, 9), D('N', 1), T('T', 0, "after")}},
      {"several appended and deleted, one kept",
       {},
       {T('T', 0, "a"), T('U', 0, "b"), W('N', 0, 1), D('U', 2), D('T', 1), T('7', 0, "seven")}},
      {"a whole kind deleted, new values among it",
       {T('T', 0, "one"), W('N', 0, 1)},
       {T('T', 0, "two"), T('T', 0, "three"), D('T', 0), T('U', 0, "after")}},
      {"an appended value deleted and its record reused",
       {W('N', 0, 1)},
       {W('N', 0, 2), D('N', 2), W('M', -1, 3), W('N', 0, 4)}},
      {"an appended text overwritten by a shorter one",
       {},
       {T('T', 0, std::string(150, 'l')), T('T', 1, "short"), T('T', 1, std::string(150, 'm'))}},
      {"an appended text overwritten by a number",
       {},
       {T('T', 0, "text"), W('N', 1, 4), T('U', 0, "next"), W('N', 0, 5)}},
      {"an appended text overwritten by a number, then deleted",
       {},
       {T('T', 0, "text"), W('N', 1, 4), D('N', 1), T('U', 0, "next")}},
      {"a deleted record reused by another kind of its layout",
       {T('T', 0, "a"), T('T', 0, "b"), D('T', 1)},
       {T('U', -1, "reused"), W('N', 0, 1)}},
      {"memory mode on again while on",
       {T('T', 0, "one")},
       {T('U', 0, "two"), D('U', 2), on, W('N', 0, 1), D('T', 1), T('T', 0, "three")}},
      {"memory mode on and off twice",
       {T('T', 0, "one")},
       {T('U', 0, "two"), D('U', 2), off, on, W('N', 0, 1), D('T', 1), T('T', 0, "three")}},
      {"written back halfway",
       {T('T', 0, "one")},
       {W('N', 0, 1), D('N', 2), back, W('N', 0, 2), D('N', 3), W('M', 0, 3)}},
      {"every value deleted, then new ones",
       {T('T', 0, "one"), W('N', 0, 1)},
       {D('T', 1), D('N', 2), W('M', 0, 2), T('U', 2, "into two")}},
      {"the whole file deleted, then appends and a delete",
       {T('T', 0, "one"), W('N', 0, 1)},
       {D('*', 0), T('U', 0, "a"), W('N', 0, 2), D('U', 1), W('M', 0, 3)}},
      {"from an empty file",
       {},
       {W('N', 0, 1), W('N', 0, 2), D('N', 1), W('M', 0, 3)}},
  };
  return table;
}
}  // namespace

TEST(MemoryEqualsFileForm, ZoneStore) { expect_memory_equals_file_form(zone_calls, sequences()); }
TEST(MemoryEqualsFileForm, ToolStore) { expect_memory_equals_file_form(tool_calls, sequences()); }

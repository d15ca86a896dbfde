#include "base/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dirfuns.h"
#include "base/environ.h"
#include "base/kvterr.h"
#include "base/variant.h"
#include "platform/fs.h"
#include "platform/process.h"

// Layout of a base, all in dynamic storages and addressed by offsets:
//
// root (step 128):   int16 section_count, padded to 8 bytes; the strings
//                    storage; the record index; then one section storage
//                    per section, in the order they were made.
// section (step 80): char name[32]; int16 entry_count, padded to 4 bytes;
//                    then one int32 per entry: the text offset of the
//                    entry's current version in the strings storage.
// strings (1024):    the path of every file loaded (once per load) and the
//                    entry records: a base_record directly followed by the
//                    entry's text and its terminator. Offsets name the text.
// record index:      the text offsets of every record, in increasing order
//                    (records are only ever appended), so that a pointer or
//                    a "+(XXXXXXXX)" reference is recognised as naming a
//                    record's text without scanning the strings.

namespace {

struct base_record {
  int32_t source;    // offset of the path of the file; -1: set by the program
  int32_t previous;  // text offset of the version this one replaced; -1: none
  int32_t line;      // line in the source file; 0 when set by the program
  uint8_t flags;     // RECORD_MARKED, RECORD_REMOVED
  uint8_t pad[2];
  uint8_t zero;      // stands directly in front of the text
};
static_assert(sizeof(base_record) == 16);

constexpr uint8_t RECORD_MARKED = 1;
constexpr uint8_t RECORD_REMOVED = 2;

constexpr int ROOT_STEP = 128;
constexpr int SECTION_STEP = 80;
constexpr int STRINGS_STEP = 1024;
constexpr int INDEX_STEP = 256;

constexpr int ROOT_STRINGS = 8;
constexpr int ROOT_INDEX = 16;
constexpr int ROOT_SECTIONS = 24;
constexpr int SECTION_COUNT = 32;
constexpr int SECTION_ENTRIES = 36;
constexpr int MAX_COUNT = 32767;  // sections of a base, entries of a section

// Longest text a line of a message file gives (the line end included).
constexpr int PIECE_SIZE = 254;
constexpr int MAX_NESTING = 7;
// A resolved value holds at most this many characters, and at most this many
// references are followed for one value, so that no file can make a lookup
// explode.
constexpr int VALUE_MAX = 255;
constexpr int MAX_REFERENCES = 256;
// Length of a reference after its '+': "(XXXXXXXX)".
constexpr int REFERENCE_LENGTH = 10;

int mark_switch = 1;

// The internal operations that load_messages selects by its mode (fresh:
// add_section, append_entry; merge: find_or_add_section, put_parameter),
// which are also the workers of the public set, new and remove operations.
int add_section(dyn_storage* root, const char* name);
int find_or_add_section(dyn_storage* root, const char* name);
int append_entry(dyn_storage* root, int section, const char* text, int source, int line);
int put_parameter(dyn_storage* root, int section, const char* text, int source, int line);
int replace_entry(dyn_storage* root, int section, int n, const char* text, int source, int line);
int mark_parameter_removed(dyn_storage* root, int section, const char* key);
void trace_value_resolution(value_trace_event event, int offset, const char* text, const char* origin);

template <typename T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void store(char* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
const char* skip_blanks(const char* p) {
  while (*p && is_blank(*p)) p++;
  return p;
}

int section_count(const dyn_storage* root) { return load<int16_t>(root->data); }
dyn_storage* strings_of(const dyn_storage* root) { return load<dyn_storage*>(root->data + ROOT_STRINGS); }
dyn_storage* index_of(const dyn_storage* root) { return load<dyn_storage*>(root->data + ROOT_INDEX); }
dyn_storage* section_at(const dyn_storage* root, int i) {
  return load<dyn_storage*>(root->data + ROOT_SECTIONS + 8 * i);
}
int entry_count(const dyn_storage* section) { return load<int16_t>(section->data + SECTION_COUNT); }
int entry_offset(const dyn_storage* section, int n) {
  return load<int32_t>(section->data + SECTION_ENTRIES + 4 * n);
}
void set_entry_offset(dyn_storage* section, int n, int offset) {
  store<int32_t>(section->data + SECTION_ENTRIES + 4 * n, offset);
}

bool valid_section(const dyn_storage* root, int section) {
  return root && section >= 0 && section < section_count(root);
}

const char* text_at(const dyn_storage* root, int offset) { return strings_of(root)->data + offset; }
base_record record_of(const dyn_storage* root, int offset) {
  return load<base_record>(strings_of(root)->data + offset - sizeof(base_record));
}
void write_record(dyn_storage* root, int offset, const base_record& r) {
  store(strings_of(root)->data + offset - sizeof(base_record), r);
}

// Makes the storage's used bytes reach at least n; false when it cannot grow.
bool reach(dyn_storage* s, int n) { return s->used >= n || dyn_reserve(s, n - s->used) >= 0; }

// True when offset is the start of a record's text.
bool is_record_text(const dyn_storage* root, int offset) {
  const dyn_storage* index = index_of(root);
  int count = index->used / 4;
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int v = load<int32_t>(index->data + 4 * mid);
    if (v == offset) return true;
    if (v < offset) lo = mid + 1; else hi = mid;
  }
  return false;
}

// A new record with its text; the text offset, or -1 when no memory.
int new_record(dyn_storage* root, const char* text, size_t length, int source, int previous, int line) {
  dyn_storage* strings = strings_of(root);
  dyn_storage* index = index_of(root);
  if (length > static_cast<size_t>(INT32_MAX / 2)) return -1;
  int slot = dyn_reserve(index, 4);
  if (slot < 0) return -1;
  int at = dyn_reserve(strings, static_cast<int>(sizeof(base_record) + length + 1));
  if (at < 0) {
    index->used = slot;  // hand the slot back
    return -1;
  }
  int offset = at + static_cast<int>(sizeof(base_record));
  base_record r{};
  r.source = source;
  r.previous = previous;
  r.line = line;
  r.flags = mark_switch ? RECORD_MARKED : 0;
  write_record(root, offset, r);
  std::memcpy(strings->data + offset, text, length);
  strings->data[offset + length] = 0;
  store<int32_t>(index->data + slot, offset);
  return offset;
}

// The key of a parameter text: the text before its first '=' without the
// blanks around it. False when the text holds no '='.
bool key_of(const char* text, const char*& key, size_t& length) {
  const char* eq = std::strchr(text, '=');
  if (!eq) return false;
  const char* b = skip_blanks(text);
  const char* e = eq;
  while (e > b && is_blank(e[-1])) e--;
  key = b;
  length = static_cast<size_t>(e > b ? e - b : 0);
  return true;
}

bool has_key(const char* text, const char* key, size_t length) {
  const char* k;
  size_t n;
  return key_of(text, k, n) && n == length && std::memcmp(k, key, n) == 0;
}

// The value of a parameter text: after its first '=' without leading blanks;
// "" without '='.
const char* value_of(const char* text) {
  const char* eq = std::strchr(text, '=');
  return eq ? skip_blanks(eq + 1) : text + std::strlen(text);
}

// Reads "(XXXXXXXX)" at p (eight hexadecimal digits); false otherwise.
bool read_reference(const char* p, int& offset) {
  if (p[0] != '(') return false;
  uint32_t v = 0;
  for (int i = 1; i <= 8; i++) {
    char c = p[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  if (p[9] != ')' || v > static_cast<uint32_t>(INT32_MAX)) return false;
  offset = static_cast<int>(v);
  return true;
}

// A reference at p (after its '+') that a record at text offset `owner` may
// follow: it names the start of an older record's text.
bool followable_reference(const dyn_storage* root, const char* p, int owner, int& offset) {
  return read_reference(p, offset) && offset < owner && is_record_text(root, offset);
}

void origin_of(char* out, const dyn_storage* root, int offset) {
  base_record r = record_of(root, offset);
  if (r.source < 0)
    std::snprintf(out, RECORD_ORIGIN_SIZE, "set by program");
  else
    std::snprintf(out, RECORD_ORIGIN_SIZE, "from '%s' line %d", text_at(root, r.source), r.line);
}

// ---- resolving references of get_value

char value_buffer[VALUE_MAX + 1];

struct resolution {
  const dyn_storage* root;
  std::string out;
  int references_left;
  int current;  // text offset of the record being resolved, for the traces
  bool traced;  // false when the trace lines would be dropped anyway
};

void resolve(resolution& r, const char* value, int owner) {
  for (const char* p = value; *p; p++) {
    if (r.out.size() >= static_cast<size_t>(VALUE_MAX)) return;
    if (*p != '+') {
      r.out += *p;
      continue;
    }
    if (p[1] == '+') {
      r.out += '+';
      p++;
      continue;
    }
    char origin[RECORD_ORIGIN_SIZE];
    if (r.traced) {
      origin_of(origin, r.root, r.current);
      trace_value_resolution(VALUE_TRACE_NEXT, r.current, skip_blanks(text_at(r.root, r.current)), origin);
    }
    int offset;
    if (followable_reference(r.root, p + 1, owner, offset)) {
      p += REFERENCE_LENGTH;
      if (r.references_left <= 0) continue;  // beyond the limit: nothing inserted
      r.references_left--;
      if (r.traced) {
        origin_of(origin, r.root, offset);
        trace_value_resolution(VALUE_TRACE_REFERENCE, offset, text_at(r.root, offset), origin);
      }
      r.current = offset;
      resolve(r, value_of(text_at(r.root, offset)), offset);
    } else {
      // Nothing to refer to: the placeholder of undefined names goes in.
      r.out += "$(KVTNULL)";
    }
  }
}

// ---- writing

// The record's text with every reference turned back into its '+'.
void append_written_text(std::string& out, const dyn_storage* root, int offset) {
  const char* text = text_at(root, offset);
  for (const char* p = text; *p; p++) {
    out += *p;
    if (*p != '+') continue;
    if (p[1] == '+') {
      out += '+';
      p++;
      continue;
    }
    int older;
    if (followable_reference(root, p + 1, offset, older)) p += REFERENCE_LENGTH;
  }
  out += '\n';
}

struct written {
  int offset;
  int line;
};

// Writes content through a uniquely named temporary file in path's directory,
// renamed over path. 0, or -1 with path as it was.
int write_through_temporary(const char* path, const std::string& content) {
  std::string temporary;
  int fd = plat_create_temporary_beside(path, temporary);
  if (fd < 0) {
    std::string text = "Store messages : error opening file '" + temporary + "'";
    fatal_hook(text.c_str());
    return -1;
  }
  bool ok = plat_write_all(fd, content.data(), content.size()) == 0;
  ok = plat_close(fd) == 0 && ok;
  ok = ok && plat_rename(temporary.c_str(), path) == 0;
  if (!ok) {
    plat_remove(temporary.c_str());
    return -1;
  }
  return 0;
}

void section_line(std::string& out, const dyn_storage* section, int& line) {
  out += '[';
  out += section->data;
  out += "]\n";
  line++;
}

// ---- reading message files

// Reads a file in the pieces the syntax is made of: at most PIECE_SIZE
// characters, the line end included; the CR of a CR LF line end is dropped
// first, so that such files read exactly like LF files.
struct piece_reader {
  std::FILE* file;
  bool failed = false;

  // The piece's length, or -1 at the end of the file.
  int next(char* piece) {
    int n = 0;
    while (n < PIECE_SIZE) {
      int c = std::getc(file);
      if (c == EOF) break;
      if (c == '\r') {
        int d = std::getc(file);
        if (d == '\n') c = '\n';
        else if (d != EOF) std::ungetc(d, file);
      }
      piece[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (std::ferror(file)) failed = true;
    piece[n] = 0;
    return n == 0 ? -1 : n;
  }
};

struct loader {
  dyn_storage* root;
  bool fresh;
  const char* path;
  piece_reader reader;
  int source = -1;
  int line = 0;
  int level = 0;
  int section = -1;
  bool ended = false;  // by a fatal error

  // Releases what the load owns and hands text to the fatal hook; the
  // result load_messages gives should the hook return.
  dyn_storage* fatal(const char* text) {
    ended = true;
    std::fclose(reader.file);
    dyn_storage* result = root;
    if (fresh) {
      free_base(root);
      result = nullptr;
    }
    fatal_hook(text);
    return result;
  }

  template <typename... A>
  dyn_storage* fatalf(const char* format, A... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return fatal(text);
  }
};

// Removes the comment of a line in place: the first '#' not followed by a
// second one ends it; "##" stands for one '#'.
void remove_comment(char* line) {
  char* out = line;
  for (const char* p = line; *p; p++) {
    if (*p == '#') {
      if (p[1] != '#') break;
      p++;
    }
    *out++ = *p;
  }
  *out = 0;
}

void trim_right(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && is_blank(line[n - 1])) n--;
  line[n] = 0;
}

enum condition_result { CONDITION_TRUE, CONDITION_FALSE, CONDITION_INVALID };

// The condition after "/if": NAME, NAME == VALUE or NAME != VALUE.
condition_result evaluate_condition(const char* after_if, const loader& ld, const char* whole) {
  std::string c = skip_blanks(after_if);
  while (!c.empty() && (c.back() == ')' || c.back() == '}' || is_blank(c.back()))) c.pop_back();
  if (!c.empty() && (c[0] == '(' || c[0] == '{')) c.erase(0, 1);
  if (c.empty()) return CONDITION_INVALID;
  size_t i = 0;
  while (i < c.size() && !is_blank(c[i])) i++;
  std::string name = c.substr(0, i);
  while (i < c.size() && is_blank(c[i])) i++;
  size_t op_start = i;
  while (i < c.size() && !is_blank(c[i])) i++;
  std::string op = c.substr(op_start, i - op_start);
  while (i < c.size() && is_blank(c[i])) i++;
  std::string value = c.substr(i);
  const char* variable = name.empty() ? nullptr : get_variable(name.c_str());
  if (!variable) {
    if (!op.empty()) {
      char text[1024];
      std::snprintf(text, sizeof text, "load_messages: file '%s' line %d, unknown variable : %s\n", ld.path,
                    ld.line, whole);
      warning_hook(text);
    }
    return CONDITION_FALSE;
  }
  if (op.empty()) return CONDITION_TRUE;
  if (op == "==") return value == variable ? CONDITION_TRUE : CONDITION_FALSE;
  if (op == "!=") return value != variable ? CONDITION_TRUE : CONDITION_FALSE;
  return CONDITION_INVALID;
}

// Reads the whole file; the base, or what the fatal hook's return leaves.
dyn_storage* read_file(loader& ld) {
  char piece[PIECE_SIZE + 1];
  bool skipping = false;
  int inner = 0;
  int n;
  while ((n = ld.reader.next(piece)) >= 0) {
    ld.line++;
    if (skipping) {
      const char* p = skip_blanks(piece);
      if (std::strncmp(p, "/if", 3) == 0) {
        inner++;
      } else if (std::strncmp(p, "/else", 5) == 0) {
        if (inner == 0) skipping = false;
      } else if (std::strncmp(p, "/endif", 6) == 0) {
        if (inner == 0) {
          skipping = false;
          ld.level--;
        } else {
          inner--;
        }
      }
      continue;
    }
    trim_right(piece);
    remove_comment(piece);
    const char* p = skip_blanks(piece);
    if (!*p) continue;
    if (p[0] == '/' && p[1] != '/') {
      const char* word = p + 1;
      if (std::strncmp(word, "if", 2) == 0) {
        if (++ld.level > MAX_NESTING)
          return ld.fatalf("load_messages: file '%s' line %d, too many nested conditions: %s\n", ld.path, ld.line,
                           piece);
        condition_result c = evaluate_condition(word + 2, ld, piece);
        if (c == CONDITION_INVALID)
          return ld.fatalf("load_messages: file '%s' line %d, invalid condition: %s\n", ld.path, ld.line, piece);
        if (c == CONDITION_FALSE) {
          skipping = true;
          inner = 0;
        }
      } else if (std::strncmp(word, "else", 4) == 0) {
        if (ld.level == 0)
          return ld.fatalf("load_messages: file '%s', line %d: '/else' without '/if'\n", ld.path, ld.line);
        skipping = true;
        inner = 0;
      } else if (std::strncmp(word, "endif", 5) == 0) {
        if (ld.level == 0)
          return ld.fatalf("load_messages: file '%s', line %d: '/endif' without '/if'\n", ld.path, ld.line);
        ld.level--;
      } else {
        return ld.fatalf("load_messages: file '%s', line %d: Unknown keyword : '/%s'\n", ld.path, ld.line, word);
      }
      continue;
    }
    if (p[0] == '[') {
      char name[SECTION_NAME_MAX + 1];
      size_t len = std::strcspn(p + 1, "]");
      if (len > static_cast<size_t>(SECTION_NAME_MAX)) len = SECTION_NAME_MAX;
      std::memcpy(name, p + 1, len);
      name[len] = 0;
      ld.section = ld.fresh ? add_section(ld.root, name) : find_or_add_section(ld.root, name);
      if (ld.section < 0) return ld.fatalf("fatal error loading file %s\n", ld.path);
      continue;
    }
    if (ld.section < 0) continue;  // before the first section
    int r = ld.fresh ? append_entry(ld.root, ld.section, piece, ld.source, ld.line)
                     : put_parameter(ld.root, ld.section, piece, ld.source, ld.line);
    if (r < 0) return ld.fatalf("fatal error loading file %s\n", ld.path);
  }
  if (ld.reader.failed) return ld.fatalf("load_messages: Error opening file '%s', currently used ?", ld.path);
  if (skipping)
    return ld.fatalf("load_messages: file '%s', line %d '/if' without '/endif'\n", ld.path, ld.line + 1);
  if (ld.level > 0) return ld.fatalf("load_messages: file '%s': '/if' without '/endif' at end of file.\n", ld.path);
  return ld.root;
}

void shrink_base(dyn_storage* root) {
  for (int i = 0; i < section_count(root); i++) dyn_shrink(section_at(root, i));
  dyn_shrink(strings_of(root));
  dyn_shrink(index_of(root));
  dyn_shrink(root);
}

}  // namespace

// ---- making and releasing

dyn_storage* new_base() {
  dyn_storage* root = dyn_create(ROOT_STEP);
  if (!root) return nullptr;
  dyn_storage* strings = dyn_create(STRINGS_STEP);
  dyn_storage* index = strings ? dyn_create(INDEX_STEP) : nullptr;
  if (!index || dyn_reserve(root, ROOT_SECTIONS) < 0) {
    dyn_free(index);
    dyn_free(strings);
    dyn_free(root);
    return nullptr;
  }
  std::memset(root->data, 0, ROOT_SECTIONS);
  store(root->data + ROOT_STRINGS, strings);
  store(root->data + ROOT_INDEX, index);
  return root;
}

int free_base(dyn_storage* base) {
  if (!base) return 0;
  for (int i = 0; i < section_count(base); i++) dyn_free(section_at(base, i));
  dyn_free(strings_of(base));
  dyn_free(index_of(base));
  dyn_free(base);
  return 0;
}

dyn_storage* load_messages(dyn_storage* base, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    if (file_exists(path)) {
      char text[1024];
      std::snprintf(text, sizeof text, "load_messages: Error opening file '%s', currently used ?", path);
      fatal_hook(text);
    }
    return base;
  }
  loader ld{base, base == nullptr, path, piece_reader{file}};
  if (ld.fresh) {
    ld.root = new_base();
    if (!ld.root) {
      std::fclose(file);
      return nullptr;
    }
  }
  ld.source = dyn_append_string(strings_of(ld.root), path);
  if (ld.source < 0) {
    std::fclose(file);
    if (ld.fresh) free_base(ld.root);
    return nullptr;
  }
  dyn_storage* result = read_file(ld);
  if (ld.ended) return result;  // the fatal hook returned
  std::fclose(file);
  shrink_base(ld.root);
  return ld.root;
}

// ---- sections

namespace {

int add_section(dyn_storage* root, const char* name) {
  if (!root) return -1;
  int count = section_count(root);
  if (count >= MAX_COUNT) return -1;
  dyn_storage* section = dyn_create(SECTION_STEP);
  if (!section) return -1;
  if (dyn_reserve(section, SECTION_ENTRIES) < 0 || !reach(root, ROOT_SECTIONS + 8 * (count + 1))) {
    dyn_free(section);
    return -1;
  }
  std::memset(section->data, 0, SECTION_ENTRIES);
  size_t len = std::strlen(name);
  std::memcpy(section->data, name, std::min(len, static_cast<size_t>(SECTION_NAME_MAX)));
  store(root->data + ROOT_SECTIONS + 8 * count, section);
  store<int16_t>(root->data, static_cast<int16_t>(count + 1));
  return count;
}

}  // namespace

int find_section(dyn_storage* base, const char* name) {
  if (!base) return -1;
  for (int i = 0; i < section_count(base); i++)
    if (std::strcmp(section_at(base, i)->data, name) == 0) return i;
  return -1;
}

namespace {

int find_or_add_section(dyn_storage* root, const char* name) {
  int i = find_section(root, name);
  return i >= 0 ? i : add_section(root, name);
}

}  // namespace

const char* section_name(dyn_storage* base, uint16_t section) {
  return valid_section(base, section) ? section_at(base, section)->data : nullptr;
}

int new_section(dyn_storage* base, const char* name) { return add_section(base, name); }

// ---- entries

namespace {

int append_entry(dyn_storage* root, int section, const char* text, int source, int line) {
  if (!valid_section(root, section)) return -1;
  dyn_storage* s = section_at(root, section);
  int count = entry_count(s);
  if (count >= MAX_COUNT || !reach(s, SECTION_ENTRIES + 4 * (count + 1))) return -1;
  int offset = new_record(root, text, std::strlen(text), source, -1, line);
  if (offset < 0) return -1;
  set_entry_offset(s, count, offset);
  store<int16_t>(s->data + SECTION_COUNT, static_cast<int16_t>(count + 1));
  return 0;
}


int replace_entry(dyn_storage* root, int section, int n, const char* text, int source, int line) {
  if (!valid_section(root, section)) return -1;
  dyn_storage* s = section_at(root, section);
  if (n < 0 || n >= entry_count(s)) return -1;
  int current = entry_offset(s, n);
  char reference[16];
  std::snprintf(reference, sizeof reference, "+(%08X)", static_cast<unsigned>(current));
  std::string rewritten;
  for (const char* p = text; *p; p++) {
    if (*p == '+' && p[1] == '+') {
      rewritten += "++";
      p++;
    } else if (*p == '+') {
      rewritten += reference;
    } else {
      rewritten += *p;
    }
  }
  int offset = new_record(root, rewritten.c_str(), rewritten.size(), source, current, line);
  if (offset < 0) return -1;
  set_entry_offset(section_at(root, section), n, offset);
  return 0;
}


int put_parameter(dyn_storage* root, int section, const char* text, int source, int line) {
  if (!valid_section(root, section)) return -1;
  text = skip_blanks(text);
  const char* key;
  size_t length;
  if (!key_of(text, key, length)) {
    char message[1024];
    if (source < 0)
      std::snprintf(message, sizeof message,
                    "set_parameter : The program is trying to modify a non-parameter message: [%s] %s\n",
                    section_name(root, static_cast<uint16_t>(section)), text);
    else
      std::snprintf(message, sizeof message,
                    "load_messages: file '%s', trying to modify a non-parameter message: [%s] %s\n",
                    text_at(root, source), section_name(root, static_cast<uint16_t>(section)), text);
    warning_hook(message);
    return -1;
  }
  const dyn_storage* s = section_at(root, section);
  for (int n = 0; n < entry_count(s); n++)
    if (has_key(text_at(root, entry_offset(s, n)), key, length))
      return replace_entry(root, section, n, text, source, line);
  return append_entry(root, section, text, source, line);
}

}  // namespace

int set_parameter(dyn_storage* base, uint16_t section, const char* text) {
  return put_parameter(base, section, text, -1, 0);
}

int set_message(dyn_storage* base, uint16_t section, uint16_t n, const char* text) {
  if (!valid_section(base, section)) return -1;
  while (entry_count(section_at(base, section)) < n)
    if (append_entry(base, section, "undefined message", -1, 0) < 0) return -1;
  if (entry_count(section_at(base, section)) == n) return append_entry(base, section, text, -1, 0);
  return replace_entry(base, section, n, text, -1, 0);
}

namespace {

int mark_parameter_removed(dyn_storage* root, int section, const char* key) {
  if (!valid_section(root, section)) return -1;
  const dyn_storage* s = section_at(root, section);
  size_t length = std::strlen(key);
  for (int n = 0; n < entry_count(s); n++) {
    int offset = entry_offset(s, n);
    if (!has_key(text_at(root, offset), key, length)) continue;
    while (offset >= 0) {
      base_record r = record_of(root, offset);
      r.flags |= RECORD_REMOVED;
      write_record(root, offset, r);
      offset = r.previous;
    }
    return 0;
  }
  return -2;
}

}  // namespace

int remove_parameter(dyn_storage* base, uint16_t section, const char* text) {
  const char* eq = std::strchr(text, '=');
  const char* b = skip_blanks(text);
  const char* e = eq ? eq : text + std::strlen(text);
  while (e > b && is_blank(e[-1])) e--;
  std::string key(b, static_cast<size_t>(e > b ? e - b : 0));
  return mark_parameter_removed(base, section, key.c_str());
}

int set_mark_mode(int flag) {
  int old = mark_switch;
  mark_switch = flag != 0;
  return old;
}

// ---- queries

const char* get_entry(dyn_storage* base, uint16_t section, uint16_t n) {
  if (!valid_section(base, section)) return nullptr;
  const dyn_storage* s = section_at(base, section);
  if (n >= entry_count(s)) return nullptr;
  int offset = entry_offset(s, n);
  if (record_of(base, offset).flags & RECORD_REMOVED) return "";
  return text_at(base, offset);
}

const char* get_value(dyn_storage* base, uint16_t section, const char* key) {
  if (!valid_section(base, section)) return nullptr;
  const dyn_storage* s = section_at(base, section);
  size_t length = std::strlen(key);
  for (int n = 0; n < entry_count(s); n++) {
    int offset = entry_offset(s, n);
    if (record_of(base, offset).flags & RECORD_REMOVED) continue;
    const char* text = text_at(base, offset);
    if (!has_key(text, key, length)) continue;
    const char* value = value_of(text);
    if (!std::strchr(value, '+')) return value;
    resolution r{base, std::string(), MAX_REFERENCES, offset, trace_seen() != 0};
    if (r.traced) {
      char origin[RECORD_ORIGIN_SIZE];
      origin_of(origin, base, offset);
      trace_value_resolution(VALUE_TRACE_START, offset, skip_blanks(text), origin);
    }
    resolve(r, value, offset);
    size_t size = std::min(r.out.size(), static_cast<size_t>(VALUE_MAX));
    std::memcpy(value_buffer, r.out.data(), size);
    value_buffer[size] = 0;
    return value_buffer;
  }
  return nullptr;
}

int find_record(dyn_storage* root, const char* text) {
  if (!root) return -1;
  const dyn_storage* strings = strings_of(root);
  uintptr_t p = reinterpret_cast<uintptr_t>(text);
  uintptr_t start = reinterpret_cast<uintptr_t>(strings->data);
  if (p < start || p >= start + static_cast<uintptr_t>(strings->used)) return -1;
  int at = static_cast<int>(p - start);
  // The last record whose text starts at or before the pointer.
  const dyn_storage* index = index_of(root);
  int lo = 0, hi = index->used / 4;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (load<int32_t>(index->data + 4 * mid) <= at) lo = mid + 1; else hi = mid;
  }
  if (lo == 0) return -1;
  int offset = load<int32_t>(index->data + 4 * (lo - 1));
  if (static_cast<size_t>(at - offset) > std::strlen(text_at(root, offset))) return -1;
  return offset;
}

int record_origin(char* out, dyn_storage* base, const char* text) {
  out[0] = 0;
  int offset = find_record(base, text);
  if (offset < 0) return -1;
  origin_of(out, base, offset);
  return 0;
}

// ---- storing

int store_messages(dyn_storage* base, const char* path) {
  if (!base) return -1;
  if (dyn_append_string(strings_of(base), path) < 0) return -1;
  std::string content;
  std::vector<written> lines;
  int line = 0;
  for (int i = 0; i < section_count(base); i++) {
    const dyn_storage* s = section_at(base, i);
    section_line(content, s, line);
    for (int n = 0; n < entry_count(s); n++) {
      int offset = entry_offset(s, n);
      append_written_text(content, base, offset);
      lines.push_back({offset, ++line});
    }
  }
  if (write_through_temporary(path, content) < 0) return -1;
  for (const written& w : lines) {
    base_record r = record_of(base, w.offset);
    r.line = w.line;
    write_record(base, w.offset, r);
  }
  return 0;
}

int store_file_messages(dyn_storage* base, const char* path) {
  if (!base) return -1;
  int source = dyn_append_string(strings_of(base), path);
  if (source < 0) return -1;
  std::string content;
  std::vector<written> lines;
  int line = 0;
  for (int i = 0; i < section_count(base); i++) {
    const dyn_storage* s = section_at(base, i);
    bool headed = false;
    for (int n = 0; n < entry_count(s); n++) {
      int offset = entry_offset(s, n);
      base_record r = record_of(base, offset);
      if (!(r.source < 0 && (r.flags & RECORD_MARKED) && !(r.flags & RECORD_REMOVED))) {
        // The newest version that came from this very file.
        while (offset >= 0) {
          r = record_of(base, offset);
          if (r.source >= 0 && !(r.flags & RECORD_REMOVED) && std::strcmp(text_at(base, r.source), path) == 0)
            break;
          offset = r.previous;
        }
        if (offset < 0) continue;
      }
      if (!headed) {
        section_line(content, s, line);
        headed = true;
      }
      append_written_text(content, base, offset);
      lines.push_back({offset, ++line});
    }
  }
  if (write_through_temporary(path, content) < 0) return -1;
  for (const written& w : lines) {
    base_record r = record_of(base, w.offset);
    r.source = source;
    r.line = w.line;
    write_record(base, w.offset, r);
  }
  return 0;
}

namespace {

void trace_value_resolution(value_trace_event event, int offset, const char* text, const char* origin) {
  const value_trace_rule& rule = value_trace_of_build;
  if (event != rule.text_event && event != VALUE_TRACE_REFERENCE) return;
  std::vector<char> line(static_cast<size_t>(rule.line_size));
  if (event == VALUE_TRACE_REFERENCE)
    std::snprintf(line.data(), line.size(), "   %08X -> %s %s", static_cast<unsigned>(offset), text, origin);
  else
    std::snprintf(line.data(), line.size(), "   - %s %s", text, origin);
  trace_hook(line.data());
}

}  // namespace

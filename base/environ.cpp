/*
 * Answers lookups of variables, paths, parameters and messages from three bases that are filled
 * from configuration files. get_variable and get_path ask the process environment first and then
 * the environment base, which is loaded on first use; parameters and messages are found only after
 * load_parameter_files and load_message_file have run. TMP is special: it is worked out from a
 * zone number that is drawn from a shared counter and kept in the zone's own file. The origin
 * functions report where a value from the last lookup came from.
 */
#include "base/environ.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dirfuns.h"
#include "base/expand.h"
#include "base/forfile.h"
#include "base/kvterr.h"
#include "base/messages.h"
#include "base/padded.h"
#include "base/path_list.h"
#include "base/status.h"
#include "base/variant.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/rawio.h"

static_assert(ORIGIN_SIZE >= RECORD_ORIGIN_SIZE, "provenance buffers must hold record_origin's text");

namespace {

constexpr int NAME_FIELD = 384;
constexpr int LINE_MAX = 79;

// Null until loaded. Each successful load replaces the pointer with the one it returned, so no
// copy of it should be kept across a load.
dyn_storage* environment_base = nullptr;
dyn_storage* parameter_base = nullptr;
dyn_storage* message_base = nullptr;
// While the environment is being loaded, lookups answer from what is loaded
// so far instead of starting the load again.
bool environment_loading = false;
// The text of $TMP once worked out from the zone number.
std::string tmp_text;

// A looked-up value, trimmed, and the text inside the base it came from
// (for its provenance).
struct lookup_result {
  std::string text;
  const char* raw = nullptr;
};
// Kept apart so that a path lookup does not overwrite a variable's trimmed text. The next trimmed
// value of the same kind does overwrite it, so a caller that needs the value longer must copy it.
lookup_result variable_result, path_result;

// format must hold exactly one %s; the result is cut to 1023 characters.
std::string format1(const char* format, const std::string& value) {
  char text[1024];
  std::snprintf(text, sizeof text, format, value.c_str());
  return text;
}

// The callers do not count on the hook ending the program: after it they still return a failure
// value.
void fatal(const std::string& text) { fatal_hook(text.c_str()); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The value of key in the first section of that name of base, trimmed, or
// null.
const char* base_value(dyn_storage* base, const char* section, const char* key, lookup_result& result) {
  if (!base) return nullptr;
  int index = find_section(base, section);
  if (index < 0) return nullptr;
  const char* value = get_value(base, static_cast<uint16_t>(index), key);
  if (!value) return nullptr;
  std::size_t n = std::strlen(value);
  std::size_t kept = n;
  while (kept > 0 && static_cast<unsigned char>(value[kept - 1]) <= 32) --kept;
  // Nothing to trim: the pointer into the base is returned itself. Only a value with trailing
  // blanks is copied, and raw then still points at the original. A value of blanks alone becomes
  // "", not null.
  if (kept == n) {
    result.raw = value;
    return value;
  }
  result.text.assign(value, kept);
  result.raw = value;
  return result.text.c_str();
}

void ensure_environment() {
  // The base is also null after a failed load or free_environment, so the next lookup loads again.
  if (!environment_base && !environment_loading) load_environment();
}

// text expanded as a path into a field of 384 characters: the status, and
// the trimmed result in out.
int expand_name(const std::string& text, std::string& out) {
  char field[NAME_FIELD];
  int status = ST_OK;
  expand_path_n(text, padded_field(field, NAME_FIELD), status);
  out = std::string(padded_text(padded_view(field, NAME_FIELD)));
  return status;
}

// The element less one trailing separator, then '/' and name.
std::string element_file(std::string element, const std::string& name) {
  // load_environment compares these names as text with home_file, which is built in the same way,
  // so a trailing separator must not make them differ.
  if (!element.empty() && is_separator(element.back())) element.pop_back();
  return element + "/" + name;
}

// The first line of an open file (at most 79 characters), trimmed; false
// when nothing can be read.
bool read_first_line(int fd, std::string& line) {
  char buffer[LINE_MAX];
  std::int64_t n = plat_fd_pread(fd, buffer, sizeof buffer, 0);
  // An empty file counts as unreadable, just like a read error; an empty first line does not.
  if (n <= 0) return false;
  std::size_t length = static_cast<std::size_t>(n);
  const char* end = static_cast<const char*>(std::memchr(buffer, '\n', length));
  if (end) length = static_cast<std::size_t>(end - buffer);
  line.assign(buffer, length);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
  return true;
}

// The zone number becomes one component of the $TMP path: one plain name.
bool is_plain_name(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  // '$' and '?' are refused along with the separators because the name is put behind "$KVTTMP/"
  // and the whole is expanded again.
  return text.find_first_of("/\\$?") == std::string::npos;
}

// Reads up to the first character that is no hex digit: "0x1F" gives 31, and text without digits
// gives 0. Larger numbers wrap at 32 bits.
unsigned hex_value(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    value = value * 16u + digit;
  }
  return value;
}

bool read_zone_file(const std::string& path, std::string& zone) {
  bool writable = false;
  int fd = plat_fd_open(path.c_str(), PLAT_OPEN_EXISTING, writable);
  // Read access is enough here, so writable is not looked at.
  if (fd < 0) return false;
  bool ok = read_first_line(fd, zone);
  plat_fd_close(fd);
  return ok && is_plain_name(zone);
}

// Draws a new zone number from the global counter and writes the zone's
// file; the zone number, or "" after a fatal condition. The counter is read,
// incremented and rewritten under an exclusive lock, and the zone's file is
// looked at again under it, so that two programs never draw the same number
// and two programs of one zone agree on theirs.
std::string draw_zone_number(const std::string& zone_file) {
  std::string counter;
  const char* conf = "$KVTCONF/workzone.num";
  int status = expand_name(conf, counter);
  if (status != ST_OK) {
    // Only traced, since the location under KVTHOME is still to be tried.
    trace_hook((std::string(conf) + " expansion error : " + std::to_string(status)).c_str());
    if (expand_name("$KVTHOME/client/kvtconf/workzone.num", counter) != ST_OK) {
      fatal("KVTHOME is not defined\n");
      return "";
    }
  }
  bool writable = false;
  int fd = plat_fd_open(counter.c_str(), PLAT_OPEN_EXISTING, writable);
  // A counter that can only be read is refused too, because the new number must be written back.
  // No unlock call follows; instead fd is closed on each way out, and it has to stay open until
  // the zone's file is written.
  if (fd < 0 || !writable || plat_lock_exclusive(fd) != 0) {
    if (fd >= 0) plat_fd_close(fd);
    fatal(format1("Error reading '%s' file\n", counter));
    return "";
  }
  std::string zone;
  // Looked at before the counter is read, so that no number is used up when the zone already has
  // one.
  if (plat_exists(zone_file.c_str())) {
    // Another program of this zone drew its number meanwhile.
    bool ok = read_zone_file(zone_file, zone);
    plat_fd_close(fd);
    if (!ok) {
      fatal(format1("Error reading '%s' file\n", zone_file));
      return "";
    }
    return zone;
  }
  std::string line;
  if (!read_first_line(fd, line)) {
    plat_fd_close(fd);
    fatal(format1("Error reading '%s' file\n", counter));
    return "";
  }
  char number[16];
  // Always eight digits: "0000001f" reads as 31 and gives "00000020"; after ffffffff comes
  // 00000000.
  std::snprintf(number, sizeof number, "%08x", hex_value(line) + 1u);
  zone = number;
  std::string written = zone + "\n";
  // The file is not truncated: the nine bytes replace its start, and read_first_line stops at
  // their newline whatever follows. Writing the counter before the zone's file means that a
  // failure in between skips a number instead of giving it out twice.
  if (plat_fd_pwrite_all(fd, written.data(), written.size(), 0) != 0) {
    plat_fd_close(fd);
    fatal(format1("Error reading '%s' file\n", counter));
    return "";
  }
  int zfd = plat_fd_open(zone_file.c_str(), PLAT_OPEN_CREATE, writable);
  bool created = zfd >= 0 && writable && plat_fd_truncate(zfd, 0) == 0 &&
                 plat_fd_pwrite_all(zfd, written.data(), written.size(), 0) == 0;
  if (zfd >= 0) plat_fd_close(zfd);
  plat_fd_close(fd);
  if (!created) {
    fatal(format1("Error creating '%s' file\n", zone_file));
    return "";
  }
  return zone;
}

// Makes sure the temporary directory exists; false after a fatal condition.
bool ensure_directory(const std::string& path) {
  if (is_directory(path.c_str())) return true;
  if (make_directory_path(path.c_str()) == 0) return true;
  fatal(format1("Could not create temporary directory '%s'", path));
  return false;
}

// KVTTMPDIR from the process environment; an empty value counts as not set,
// so that "" or "/" is never taken for the temporary directory.
const char* kvttmpdir() {
  const char* dir = plat_getenv("KVTTMPDIR");
  return dir && *dir ? dir : nullptr;
}

const char* temporary_directory() {
  // Used as it stands: this directory is neither tested nor created here.
  if (const char* dir = kvttmpdir()) return dir;
  // The directory is checked at each call, as it may have been removed since the text was worked
  // out.
  if (!tmp_text.empty()) return ensure_directory(tmp_text) ? tmp_text.c_str() : nullptr;

  std::string zone_file;
  if (expand_name("$KVTZONE/workzone.num", zone_file) != ST_OK) {
    fatal("KVTZONE is not defined\n");
    return nullptr;
  }
  std::string zone;
  int exists = ST_OK;
  file_exists_n(zone_file, exists);
  if (exists == ST_OK) {
    if (!read_zone_file(zone_file, zone)) {
      fatal(format1("Error reading '%s' file\n", zone_file));
      return nullptr;
    }
  } else {
    // Reached when the zone has no file yet. An empty result means the fatal condition has already
    // been reported.
    zone = draw_zone_number(zone_file);
    if (zone.empty()) return nullptr;
  }
  std::string text;
  if (expand_name("$KVTTMP/" + zone, text) != ST_OK) return nullptr;
  if (!ensure_directory(text)) return nullptr;
  // Kept only once the directory exists, so a call that failed starts over next time. From then on
  // the returned pointer stays valid, since the text is not assigned again.
  tmp_text = text;
  return tmp_text.c_str();
}

// The end of load_environment: the verbose switch back, and the trace.
struct loading_scope {
  int old_verbose;
  loading_scope() {
    trace_hook(environment_loading_text());
    old_verbose = set_verbose(0);
    environment_loading = true;
  }
  ~loading_scope() {
    environment_loading = false;
    set_verbose(old_verbose);
    trace_hook(environment_loaded_text());
  }
};

// Returns null after the fatal condition; the caller must then leave environment_base as it is.
dyn_storage* merge_file(dyn_storage* base, const std::string& file) {
  trace_hook(format1("loading configuration file '%s'", file).c_str());
  dyn_storage* merged = load_messages(base, file.c_str());
  if (!merged) fatal(format1("Error loading '%s'\n", file));
  return merged;
}

// ?ENV expanded; false after the fatal condition.
bool environment_list(std::string& list) {
  if (expand_name("?ENV", list) == ST_OK) return true;
  fatal("Error loading 'environ.cfg' files\n");
  return false;
}

}  // namespace

const char* get_variable(const char* name) {
  if (!name) return nullptr;
  // Comes before the process environment, so a TMP set there is not used; KVTTMPDIR is the
  // variable that overrides it.
  if (std::strcmp(name, "TMP") == 0) return temporary_directory();
  // Overrides the configuration files, and is returned untrimmed, even when empty.
  if (const char* value = plat_getenv(name)) return value;
  ensure_environment();
  return base_value(environment_base, "var", name, variable_result);
}

const char* get_path(const char* name) {
  if (!name) return nullptr;
  // The process variable carries the suffix, the key in the "path" section does not: for "LIB"
  // these are LIBPATH and LIB.
  std::string variable = std::string(name) + "PATH";
  if (const char* value = plat_getenv(variable.c_str())) return value;
  ensure_environment();
  return base_value(environment_base, "path", name, path_result);
}

namespace {
int origin_in_base(char* out, const char* value, const lookup_result& result) {
  out[0] = '\0';
  if (!environment_base || !value) return -1;
  // Compares addresses, not text: a trimmed copy lies outside the base, so its original is passed
  // on instead. value must therefore be the very pointer the last lookup of that kind returned.
  const char* raw = value == result.text.c_str() ? result.raw : value;
  return record_origin(out, environment_base, raw);
}
}  // namespace

int variable_origin(char* out, const char* name, const char* value) {
  out[0] = '\0';
  if (std::strcmp(name, "TMP") == 0) {
    if (kvttmpdir()) {
      std::snprintf(out, ORIGIN_SIZE, "from environment variable KVTTMPDIR");
      return 0;
    }
    return origin_in_base(out, value, variable_result);
  }
  // Decided by what the process environment holds now; value itself is not examined.
  if (plat_getenv(name)) {
    std::snprintf(out, ORIGIN_SIZE, "from environment");
    return 0;
  }
  return origin_in_base(out, value, variable_result);
}

int path_origin(char* out, const char* name, const char* value) {
  out[0] = '\0';
  std::string variable = std::string(name) + "PATH";
  if (plat_getenv(variable.c_str())) {
    std::snprintf(out, ORIGIN_SIZE, "from environment '%s'", variable.c_str());
    return 0;
  }
  return origin_in_base(out, value, path_result);
}

// Merges the home file first, then the last other file that ENV names, then the rest of ENV, from
// last to first. With elements A, B and C, where C is the home file, the order is C, B, A. ENV is
// expanded again after B, so from there on a list that B changed is followed. A failure after the
// home file leaves the base loaded up to that point.
void load_environment() {
  loading_scope scope;
  const char* home = plat_getenv("KVTHOME");
  if (!home) {
    fatal(format1("The environment variable '%s' is not defined\n", "KVTHOME"));
    return;
  }
  std::string directory = home;
  if (!directory.empty() && is_separator(directory.back())) directory.pop_back();
  std::string home_file = directory + "/config/environ.cfg";
  trace_hook(format1("loading configuration file '%s'", home_file).c_str());
  dyn_storage* base = load_messages(nullptr, home_file.c_str());
  if (!base) {
    fatal(format1("Error loading '%s'\n", home_file));
    return;
  }
  // Must be set before ?ENV is expanded, so that lookups made meanwhile find the home file's
  // values.
  environment_base = base;

  int old_mark = set_mark_mode(0);
  int var = find_section(base, "var");
  if (var >= 0) {
    set_parameter(base, static_cast<uint16_t>(var), "WINDOWS = 1");
    set_parameter(base, static_cast<uint16_t>(var), "PC = 1");
  }
  set_mark_mode(old_mark);

  std::string list;
  if (!environment_list(list)) return;
  std::vector<path_list_element> elements = path_list_elements(list);
  // Becomes -1 when the list is empty or names only the home file; nothing is left to merge then.
  int last = static_cast<int>(elements.size()) - 1;
  while (last >= 0 && element_file(elements[last].text, "environ.cfg") == home_file) --last;
  if (last < 0) return;
  std::string merged_file = element_file(elements[last].text, "environ.cfg");
  base = merge_file(environment_base, merged_file);
  if (!base) return;
  // Published before the second expansion, which would otherwise still see the old ENV.
  environment_base = base;

  // The file just merged may have changed ENV.
  if (!environment_list(list)) return;
  elements = path_list_elements(list);
  last = static_cast<int>(elements.size()) - 1;
  while (last >= 0) {
    std::string file = element_file(elements[last].text, "environ.cfg");
    // Stops at the last element whose file has not been merged yet; the list is then cut behind
    // it.
    if (file != home_file && file != merged_file) break;
    --last;
  }
  if (last < 0) return;
  environment_base = load_config_list(environment_base, list.substr(0, elements[last].end).c_str(), "environ.cfg");
}

// Merges name from each directory of list, last element first. A file that cannot be loaded is
// skipped and the base so far is kept, so missing files are no error. The expansion statuses are
// not checked either.
dyn_storage* load_config_list(dyn_storage* base, const char* list, const char* name) {
  std::string list_text, name_text;
  expand_name(list, list_text);
  expand_name(name, name_text);
  std::vector<path_list_element> elements = path_list_elements(list_text);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    dyn_storage* merged = load_messages(base, element_file(it->text, name_text).c_str());
    if (merged) base = merged;
  }
  // Without a base to start from and without one loaded file, the result is a fresh base, so that
  // callers can still search it.
  if (!base) base = new_base();
  return base;
}

int load_parameter_files(const char* name, const char* list) {
  // No name means nothing to load, which counts as success.
  if (!name || !*name) return 0;
  std::string name_text, list_text;
  if (expand_name(name, name_text) != ST_OK) return -1;
  if (expand_name(list ? list : "", list_text) != ST_OK) return -1;
  // Starts from the present base, so repeated calls add to the parameters already loaded.
  parameter_base = load_config_list(parameter_base, list_text.c_str(), name_text.c_str());
  return parameter_base ? 0 : -1;
}

int load_message_file(const char* name, const char* directory) {
  // 382 characters and the '/' make 383, the size of the field the path is resolved into.
  if (std::strlen(directory) + std::strlen(name) > 382) return -1;
  std::string file = std::string(directory) + "/" + name;
  char field[NAME_FIELD - 1];
  int status = ST_OK;
  resolve_file_n(file, padded_field(field, NAME_FIELD - 1), status);
  if (status != ST_OK) return -1;
  std::string path(padded_text(padded_view(field, NAME_FIELD - 1)));
  dyn_storage* merged = load_messages(message_base, path.c_str());
  if (!merged) return -1;
  // Replaced only after a successful load.
  message_base = merged;
  return 0;
}

const char* get_parameter(const char* section, const char* key) {
  if (!parameter_base) return nullptr;
  int index = find_section(parameter_base, section);
  if (index < 0) return nullptr;
  // Not trimmed and not copied, unlike a variable's value: a value with trailing blanks keeps
  // them.
  return get_value(parameter_base, static_cast<uint16_t>(index), key);
}

const char* get_message(const char* section, int n) {
  // The entry number is passed on in 16 bits, where 65536 would turn into 0 and fetch the wrong
  // message.
  if (!message_base || n < 0 || n > 0xFFFF) return nullptr;
  int index = find_section(message_base, section);
  if (index < 0) return nullptr;
  return get_entry(message_base, static_cast<uint16_t>(index), static_cast<uint16_t>(n));
}

// Values handed out earlier may point into the base and must not be used afterwards. The text of
// TMP is kept, so a later lookup gives the same directory.
int free_environment() {
  free_base(environment_base);
  environment_base = nullptr;
  return 0;
}

int free_parameters() {
  free_base(parameter_base);
  // Null again, so the next load_parameter_files starts without the old entries.
  parameter_base = nullptr;
  return 0;
}

int free_messages() {
  free_base(message_base);
  message_base = nullptr;
  return 0;
}

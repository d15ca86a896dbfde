#include "runner/reports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/status.h"
#include "platform/fs.h"
#include "runner/end_run.h"
#include "runner/info_err.h"
#include "runner/paths.h"
#include "runner/statuses.h"

namespace {

constexpr int TEXT_TEXT_MAX = MESSAGE_TEXT_SIZE - 1;

void copy_text(char* text, const std::string& s) {
  size_t n = std::min(s.size(), static_cast<size_t>(TEXT_TEXT_MAX));
  std::memcpy(text, s.data(), n);
  text[n] = '\0';
}

// Line n (from 1) of the file's bytes, the last one for a number beyond it;
// false when there is no line at all.
bool line_of(const std::string& bytes, int n, std::string& line) {
  size_t start = 0, last_start = std::string::npos;
  for (int i = 1; start < bytes.size(); i++) {
    last_start = start;
    size_t end = bytes.find('\n', start);
    if (i == n || end == std::string::npos) break;
    start = end + 1;
  }
  if (last_start == std::string::npos) return false;
  size_t end = bytes.find_first_of("\r\n", last_start);
  line = bytes.substr(last_start, end == std::string::npos ? std::string::npos : end - last_start);
  return true;
}

}  // namespace

int get_message_line(const char* path_template, int n, char* text) {
  int status = 0;
  std::string path = resolved_path(path_template, status, MESSAGE_TEXT_SIZE);
  if (status != ST_OK) {
    std::printf("\n error message not found\n");
    log_info_err("error message not found");
    std::printf(" can't open %s\n", path.c_str());
    log_info_err(("can't open  " + path).c_str());
    end_run(RUN_FAILED);
  }
  std::string bytes, line;
  file_status st;
  if (plat_read_whole_file(path.c_str(), bytes, st) != 0) {
    std::printf("\n can't open: %s\n", path.c_str());
    bytes.clear();
  }
  if (n <= 0 || !line_of(bytes, n, line)) line = "message " + std::to_string(n);
  copy_text(text, line);
  return 0;
}

int proc_error(const std::string& line, int number, const std::string& file_path, int status,
               int remove_flag) {
  if (status == 0) return 0;
  // Before any text is fetched: a missing message file ends the run too.
  if (remove_flag == 1) plat_remove(file_path.c_str());
  char text[MESSAGE_TEXT_SIZE];
  get_message_line(MESSAGE_FILE, TEXT_IN_COMMAND_FILE, text);
  std::printf("%s : %s\n", text, file_path.c_str());
  log_info_err((std::string(text) + " : " + file_path).c_str());
  get_message_line(MESSAGE_FILE, TEXT_AT_LINE, text);
  std::printf("%s %d %s\n", text, number, line.c_str());
  log_info_err((std::string(text) + " " + std::to_string(number) + " " + line).c_str());
  get_message_line(MESSAGE_FILE, status, text);
  std::printf("%s\n", text);
  log_info_err(text);
  end_run(RUN_FAILED);
}

void trace_line(char kind, int indent, std::string_view text, int number, int level) {
  if (level <= 0) return;
  for (int i = 0; i < indent; i++) std::fputc(' ', stdout);
  std::printf(kind == 'P' ? "P:%d: %.*s" : "I:%d: %.*s\n", number, static_cast<int>(text.size()), text.data());
}

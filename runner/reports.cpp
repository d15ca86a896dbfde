#include "runner/reports.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/fs.h"
#include "runner/batch.h"
#include "runner/end_run.h"
#include "runner/paths.h"
#include "runner/run_state.h"

namespace {

constexpr int TEXT_TEXT_MAX = MESSAGE_TEXT_SIZE - 1;

// text cut to the 127 characters of a line for info.err.
std::string info_line(std::string text) {
  if (text.size() > static_cast<size_t>(TEXT_TEXT_MAX)) text.resize(TEXT_TEXT_MAX);
  return text;
}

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

// Copies a file's bytes to the stream in chunks; the last byte copied, '\n'
// when nothing was (a file that cannot be read copies nothing).
char copy_to_stream(const char* path, std::FILE* out) {
  int fd = plat_open_read(path);
  if (fd < 0) return '\n';
  char buf[65536];
  char last = '\n';
  for (;;) {
    int64_t r = plat_read(fd, buf, sizeof buf);
    if (r <= 0) break;
    std::fwrite(buf, 1, static_cast<std::size_t>(r), out);
    last = buf[r - 1];
  }
  plat_close(fd);
  return last;
}

}  // namespace

const std::string& info_err_path() {
  if (!the_run.info_err_resolved) {
    the_run.info_err_resolved = true;
    // A placeholder or a failed expansion names no file of this run.
    configured_path("$TMP/info.err", the_run.info_err_path);
  }
  return the_run.info_err_path;
}

std::FILE* fopen_if_exists(const char* path, const char* mode) {
  if (!path || !*path) return stderr;
  std::FILE* probe = std::fopen(path, "r");
  if (!probe) return stderr;
  std::fclose(probe);
  std::FILE* f = std::fopen(path, mode);
  return f ? f : stderr;
}

int fclose_unless_stderr(std::FILE* stream) {
  if (stream && stream != stderr) std::fclose(stream);
  return 0;
}

int log_info_err(const char* text) {
  std::string line = info_line(text);
  std::FILE* f = fopen_if_exists(info_err_path().c_str(), "a");
  if (f == stderr) std::fflush(stdout);
  std::fprintf(f, "%s\n", line.c_str());
  fclose_unless_stderr(f);
  return 0;
}

int log_info_err_file(const char* path) {
  std::FILE* f = fopen_if_exists(info_err_path().c_str(), "a");
  if (f == stderr) std::fflush(stdout);
  if (copy_to_stream(path, f) != '\n') std::fputc('\n', f);
  fclose_unless_stderr(f);
  return 0;
}

int print_text_file(const char* path) {
  copy_to_stream(path, stdout);
  return 0;
}

int write_info_err(int code, const char* path, char mode) {
  const std::string& p = info_err_path();
  if (p.empty()) return -1;
  std::FILE* f = std::fopen(p.c_str(), "w");
  if (!f) return -1;
  bool ok = std::fprintf(f, "%d\n%s\n%c\n", code, path, mode) > 0;
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : -1;
}

int get_message_line(const char* path_template, int n, char* text) {
  int status = 0;
  std::string path = resolved_path(path_template, status, MESSAGE_TEXT_SIZE);
  if (status != ST_OK) {
    // The run ends here: its entry is marked before anything is printed.
    batch_job_error(the_run.batch_key);
    std::printf("\n error message not found\n");
    log_info_err("error message not found");
    std::printf(" can't open %s\n", path.c_str());
    log_info_err(("can't open  " + path).c_str());
    end_run(3);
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
  batch_job_error(the_run.batch_key);
  char text[MESSAGE_TEXT_SIZE];
  get_message_line(MESSAGE_FILE, 7, text);
  std::printf("%s : %s\n", text, file_path.c_str());
  log_info_err((std::string(text) + " : " + file_path).c_str());
  get_message_line(MESSAGE_FILE, 2, text);
  std::printf("%s %d %s\n", text, number, line.c_str());
  log_info_err((std::string(text) + " " + std::to_string(number) + " " + line).c_str());
  get_message_line(MESSAGE_FILE, status, text);
  std::printf("%s\n", text);
  log_info_err(text);
  end_run(3);
}

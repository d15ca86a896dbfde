#include "runner/info_err.h"

#include <cstdint>

#include "platform/fs.h"
#include "runner/paths.h"
#include "runner/run_state.h"

namespace {

// text cut to the 127 characters of a line for info.err.
std::string info_line(std::string text) {
  if (text.size() > static_cast<size_t>(INFO_LINE_MAX)) text.resize(INFO_LINE_MAX);
  return text;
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

namespace {

// The file opened with mode when it exists, else standard error.
std::FILE* fopen_if_exists(const char* path, const char* mode) {
  if (!path || !*path) return stderr;
  std::FILE* probe = std::fopen(path, "r");
  if (!probe) return stderr;
  std::fclose(probe);
  std::FILE* f = std::fopen(path, mode);
  return f ? f : stderr;
}

// Closes the stream unless it is standard error; 0.
int fclose_unless_stderr(std::FILE* stream) {
  if (stream && stream != stderr) std::fclose(stream);
  return 0;
}

}  // namespace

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

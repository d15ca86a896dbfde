#include "base/kvterr.h"

#include <cstdio>
#include <cstdlib>

namespace {
int quiet_switch = 0;
int verbose_switch = 0;

void no_preparation() {}
void no_fatal_preparation(const char*) {}

void put_line(std::FILE* stream, const char* text) {
  // Must run before the text is written, or console output still buffered by the program would
  // appear after it.
  before_message_output();
  std::fputs(text, stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}
}  // namespace

void (*before_message_output)() = no_preparation;
void (*before_fatal_exit)(const char* text) = no_fatal_preparation;

message_hook warning_hook = print_warning;
message_hook fatal_hook = print_fatal;
message_hook trace_hook = print_trace;

int set_quiet(int flag) {
  int old = quiet_switch;
  quiet_switch = flag != 0;
  return old;
}

int set_verbose(int flag) {
  int old = verbose_switch;
  verbose_switch = flag != 0;
  return old;
}

int is_verbose() { return verbose_switch; }

int trace_seen() { return trace_hook != print_trace || verbose_switch ? 1 : 0; }

void print_warning(const char* text) {
  // Verbose wins over quiet: with both set, the warning still goes to standard output.
  if (verbose_switch)
    put_line(stdout, text);
  else if (!quiet_switch)
    put_line(stderr, text);
}

void print_fatal(const char* text) {
  put_line(verbose_switch ? stdout : stderr, text);
  before_fatal_exit(text);
  std::exit(-1);
}

void print_trace(const char* text) {
  if (verbose_switch) put_line(stdout, text);
}

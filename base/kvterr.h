// Message switches and hooks of the library. Library services never print:
// a warning, a fatal condition or a trace line is handed as one finished text
// to its hook, and the default printers decide from the switches where it
// goes.
#pragma once

using message_hook = void (*)(const char* text);

extern message_hook warning_hook;
extern message_hook fatal_hook;   // does not return
extern message_hook trace_hook;

// Both switches start off. Each returns the previous value (0 or 1).
int set_quiet(int flag);
int set_verbose(int flag);
int is_verbose();
// 1 when a trace line reaches somebody: a hook other than the default
// printer, or the default printer in verbose mode. Callers build a trace
// text only then.
int trace_seen();

// The default printers: each prints its text followed by one line end.
void print_warning(const char* text);
[[noreturn]] void print_fatal(const char* text);
void print_trace(const char* text);

// Called before a library message reaches standard output or standard
// error, so that a program's own buffered console output keeps its order
// with it. The record I/O facility installs one; the default does nothing.
extern void (*before_message_output)();

// Called by the default fatal printer with the message it printed, just
// before it ends the process, so that a program's exit handling knows the
// end is a failure and what was reported. The record I/O facility installs
// one; the default does nothing.
extern void (*before_fatal_exit)(const char* text);

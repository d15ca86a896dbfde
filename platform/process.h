// Process services: own id, pauses, clocks, program start with wait and the
// command processor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

int plat_process_id();
// Sleeps ms milliseconds (200 for the system's pauses).
void plat_sleep_ms(int ms);
// Sleeps us microseconds (0 or less: not at all).
void plat_sleep_us(int64_t us);
// Wall time in milliseconds since the process started (monotonic clock).
int64_t plat_elapsed_ms();
// Calendar time in whole seconds.
int64_t plat_time_seconds();

// This host's name (gethostname; "" when it cannot be had).
std::string plat_host_name();
// 64 random bits from the system's source (getrandom), or, should that
// fail, bits mixed from the clocks and the process id.
uint64_t plat_random_u64();

// Starts program with the argument words (not including the program name),
// inheriting the environment, the working directory, the descriptors and
// the standard streams, the signal mask and the ignored signals (a signal
// with a handler starts at its default), and waits for it.
// Returns 0 when it ran, with its exit code in exit_code (128 + signal when
// a signal ended it) and, when signal is given, the number of the signal
// that ended it there (0 when it exited by itself, so that an exit code
// of 128 + n is never taken for a signal); -1 when it could not be
// started, with the reason (an errno value) in error.
int plat_run_program(const std::string& program, const std::vector<std::string>& args, int& exit_code,
                     int& error, int* signal = nullptr);

// Runs fn in a child process (a copy of this one, fork) and waits for it.
// The child ends with exit (fn's result), so that its exit hooks run and
// its buffered output is written. Standard output and standard error are
// flushed first. 0 with the child's exit code (128 + signal when a signal
// ended it); -1 when no child could be made, with the reason (an errno
// value) in error.
int plat_run_in_child(const std::function<int()>& fn, int& exit_code, int& error);

// Runs a command text through /bin/sh -c. A first word that is one of the
// command processor built-ins the system uses stands for its counterpart:
// copy is cp, type is cat, dir is ls; cls clears the screen when standard
// output is a terminal and does nothing otherwise, without a shell, status
// 0. The result is the command's exit code (128 + signal), or -1 when no
// shell could start.
int plat_run_command(const std::string& text);
// The command processor's path: "/bin/sh" (tests point it elsewhere to see
// a processor that cannot start).
extern const char* plat_shell;
// The command text that plat_run_command hands to the shell.
std::string plat_translate_command(const std::string& text);

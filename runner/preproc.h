// The procedure preprocessor: a procedure source (.prc) becomes a flat
// command file (.ppp) for the interpreter. Prefixed command words become
// plain ones, if/else/endif (block and one-line forms) become test lines,
// labels and jumps, do/enddo loops over file lists become numbered loop
// slots. The chief header of the runner.
//
// Command file, a text file of LF-ended lines of at most 511 characters
// with the line end:
//   line 1      ":" and the value of OS_HOST (the host line)
//   then        the lines of each statement, in source order
//   last line   ":fin_proc_kvt" (the label that exit jumps to)
// It carries the access and modification times of its source; a run reuses
// it while its host line and modification time still match.
//
// Source lines are read whole and counted at each line feed; a line is
// skipped when nothing but characters of code 32 or less is on it, or when
// its first other character is '#', or when it begins with "kvtrem". The
// statement is the line from its first character above code 32 up to a
// carriage return, given a line end.
#pragma once

#include <string>
#include <string_view>

struct file_status;

// Where a translation failed: the status, the source line number and the
// statement as it stood (with its line end).
struct preproc_error {
  int status = 0;
  int line_number = 0;
  std::string statement;
};

// Translates the source bytes into the command file's text (out), with
// os_host on the host line; traces each statement ("P:%d: %s", indented by
// depth) at a level above 0. 0, or the status (statuses.h) with err filled;
// never ends the process.
int preproc_translate(std::string_view source, std::string_view os_host, int level, int depth, std::string& out,
                      preproc_error& err);

// Translates the source file into the command file at ppp_path: written
// under a temporary name in its directory, given the source's times and
// renamed into place. Returns 0 with the text written in *written (when
// given); any failure is reported through proc_error (the command file
// removed) and ends the run with exit code 3.
int preproc_file(const char* source_path, const char* ppp_path, int level, int depth,
                 std::string* written = nullptr);

// Gives the file at to_path the access and modification times of from;
// 0, or -1 after printing "ok=%d  errno=%d\n".
int copy_file_times(const file_status& from, const char* to_path);

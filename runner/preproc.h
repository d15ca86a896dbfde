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

// Statuses of the preprocessor (each a text of the runner's message file).
constexpr int PP_UNKNOWN_WORD = 3;       // first word not a source word
constexpr int PP_NO_EQUALS = 4;          // compare if without "=" after the first operand
constexpr int PP_ONELINE_IF = 5;         // one-line if holding if, else or endif
constexpr int PP_ONELINE_DO = 6;         // one-line if holding do or enddo
constexpr int PP_CANNOT_OPEN = 13;       // source unreadable, command file not written
constexpr int PP_LINE_TOO_LONG = 16;
constexpr int PP_NO_CONDITION_END = 20;  // nothing after an if's condition
constexpr int PP_NO_OPEN_IF = 22;        // else or endif without an open block if
constexpr int PP_NO_OPEN_LOOP = 23;      // enddo without an open loop
constexpr int PP_TOO_MANY_LOOPS = 24;    // an eleventh open loop
constexpr int PP_INCOMPLETE = 25;        // do of fewer than four words, kvttouch without a file
constexpr int PP_BAD_LOOP_NAME = 26;     // loop variable "@", a digit, or "@" and a digit

// Where a translation failed: the status, the source line number and the
// statement as it stood (with its line end).
struct preproc_error {
  int status = 0;
  int line_number = 0;
  std::string statement;
};

// Translates the source bytes into the command file's text (out), with
// os_host on the host line; traces each statement ("P:%d: %s", indented by
// depth) at a level above 0. 0, or the status with err filled; never ends
// the process.
int preproc_translate(std::string_view source, std::string_view os_host, int level, int depth, std::string& out,
                      preproc_error& err);

// Translates the source file into the command file at ppp_path: written
// under a temporary name in its directory, given the source's times and
// renamed into place. Returns 0 with the text written in *written (when
// given); any failure is reported through proc_error (the command file
// removed) and ends the run with exit code 3.
int preproc_file(const char* source_path, const char* ppp_path, int level, int depth,
                 std::string* written = nullptr);

// Every occurrence of pattern in text replaced by replacement, in one pass
// from left to right that goes on after each inserted replacement. False
// (text unchanged) when the result would be longer than limit characters.
bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement,
                 std::size_t limit = std::string::npos);

// Index of the first occurrence of pattern in text, or -1.
int find_substring(std::string_view text, std::string_view pattern);

// Nothing at a level of 0 or less; else indent blanks and, for kind 'P',
// "P:%d: %s" (text brings its own line end), for any other kind
// "I:%d: %s\n", on standard output.
void trace_line(char kind, int indent, std::string_view text, int number, int level);

// Gives the file at to_path the access and modification times of from;
// 0, or -1 after printing "ok=%d  errno=%d\n".
int copy_file_times(const file_status& from, const char* to_path);

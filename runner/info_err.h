// The error-collection file $TMP/info.err that the outside utility reads:
// its three header lines for an "#ERRFILE" procedure, the report lines a
// run appends while it exists (standard error takes them while it does
// not), and the copying of text files to it and to standard output.
#pragma once

#include <cstdio>
#include <string>

// Longest line appended to info.err; a longer one is cut.
constexpr int INFO_LINE_MAX = 127;

// Appends one line to info.err (cut at 127 characters), or writes it to
// standard error while info.err does not exist. Returns 0.
int log_info_err(const char* text);

// Appends the lines of a text file to info.err (standard error while
// info.err does not exist), unchanged; a last line without its line end
// gets one, so that the next line of info.err starts a line of its own.
// Returns 0; a file that cannot be read adds nothing.
int log_info_err_file(const char* path);

// Copies a text file to standard output; 0.
int print_text_file(const char* path);

// Creates info.err (truncating it) with its three header lines: the
// information code, the information file's path and the mode character.
// 0, or -1 when the file cannot be created or written.
int write_info_err(int code, const char* path, char mode);

// The resolved path of $TMP/info.err (resolved once, kept for the process);
// empty when $TMP cannot name it.
const std::string& info_err_path();

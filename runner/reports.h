// Failure reports of a run: the texts of the runner's message file, the
// report of a failed procedure line, and the error-collection file
// $TMP/info.err that the outside utility reads.
#pragma once

#include <cstdio>
#include <string>

// The runner's message file: line n is text n.
constexpr const char* MESSAGE_FILE = "?TXT/kvtbatch.$KVTLANG";
// Room of a text and of a line meant for info.err, terminator included.
constexpr int MESSAGE_TEXT_SIZE = 128;

// Text n of the message file template into text (MESSAGE_TEXT_SIZE bytes),
// cut at its first carriage return or line feed; a number beyond the last
// line gives the last line, and a number with no line (0 or negative, an
// empty or unreadable file) the text "message <n>". A message file that
// cannot be found ends the run with exit code 3. Returns 0.
int get_message_line(const char* path_template, int n, char* text);

// Reports a failed line: text 7 with the file path, text 2 with the line
// number and the line, then the text of the status, on standard output and
// in info.err; with remove_flag 1 the file is deleted first. Ends the run
// with exit code 3; returns 0 only for status 0.
int proc_error(const std::string& line, int number, const std::string& file_path, int status,
               int remove_flag);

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

// The file opened with mode when it exists, else standard error.
std::FILE* fopen_if_exists(const char* path, const char* mode);
// Closes the stream unless it is standard error; 0.
int fclose_unless_stderr(std::FILE* stream);

// Creates info.err (truncating it) with its three header lines: the
// information code, the information file's path and the mode character.
// 0, or -1 when the file cannot be created or written.
int write_info_err(int code, const char* path, char mode);

// The resolved path of $TMP/info.err (resolved once, kept for the process);
// empty when $TMP cannot name it.
const std::string& info_err_path();

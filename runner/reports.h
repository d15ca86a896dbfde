// Reports of a run on the console: the texts of the runner's message file,
// the report of a failed procedure line (also appended to info.err), and
// the trace lines of the preprocessor and the interpreter.
#pragma once

#include <string>
#include <string_view>

// The runner's message file: line n is text n.
constexpr const char* MESSAGE_FILE = "?TXT/kvtbatch.$KVTLANG";
// Room of a text, terminator included.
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

// Nothing at a level of 0 or less; else indent blanks and, for kind 'P',
// "P:%d: %s" (text brings its own line end), for any other kind
// "I:%d: %s\n", on standard output.
void trace_line(char kind, int indent, std::string_view text, int number, int level);

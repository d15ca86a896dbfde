// The commands of a command file, each run on one line that has passed the
// substitutions and word resolution: its words are separated by single
// blanks and it ends with a blank. A command returns 0 or the status whose
// text reports its failure.
#pragma once

#include <string>
#include <vector>

#include "runner/procedure.h"
#include "runner/vocabulary.h"

// Codes of the command table that the runner names.
constexpr int CMD_SHELL = command_code("copy");
constexpr int CMD_EXIST = command_code("exist");
constexpr int CMD_EXISTDIR = command_code("existdir");
constexpr int CMD_MOVE = command_code("move");
constexpr int CMD_DELETE = command_code("delete");
constexpr int CMD_SYSTEM = command_code("system");
constexpr int CMD_EXIST_NONVIDE = command_code("exist_nonvide");
constexpr int CMD_NO_ERROR_SYSTEM = command_code("no_error_system");
constexpr int CMD_UNKNOWN = COMMAND_OTHER_WORD;

// What a command may need besides its line.
struct command_context {
  proc_text& text;
  loop_slot* slots;  // the execution's ten slots
  int& index;        // line index, moved by jumps
  const std::string& ppp_path;
  int level;
  int depth;
  char answer;  // step answer of the line
  // The interpreter's entry, which the call command runs the called
  // procedure through (run_procedure: 0 after it ran, 13 when it was not
  // found).
  int (*run_procedure)(const std::vector<std::string>& argv, int level, char answer) = nullptr;
};

// The code of a command word in command_table.
inline int command_code_of(const char* word) { return keyword_lookup(command_table.data(), word); }

// Runs the command of code on the line; its status.
int run_command(int code, const std::string& line, command_context& ctx);

// -1 when the path's status cannot be read, 0 for a directory, 1 else.
int file_kind(const char* path);

// Copies the source's bytes to the destination opened as how says, in
// chunks of 2000 bytes, exactly as many bytes as the source held when the
// copy began. 0; -1 when the source is not an existing file or cannot be
// opened, the destination cannot be opened, or a read, a write or a close
// fails.
enum copy_mode : int { COPY_TRUNCATE, COPY_APPEND };
int copy_file_data(const char* source, const char* destination, copy_mode how);

// The commands of a command file, each run on one line that has passed the
// substitutions and word resolution: its words are separated by single
// blanks and it ends with a blank. A command returns 0 or the status whose
// text reports its failure.
#pragma once

#include <string>

#include "runner/interp.h"

// Codes of the command table.
enum command_code : int {
  CMD_SHELL = 1, CMD_POI_INIT, CMD_POI_SUIV, CMD_GOTO, CMD_EXIT, CMD_EXECUT_EXE, CMD_COMPARE, CMD_EXIST,
  CMD_POI_FREE, CMD_EXISTDIR, CMD_STOP, CMD_CALL, CMD_MOVE, CMD_CREATE, CMD_CONCAT, CMD_DELETE, CMD_SYSTEM,
  CMD_PAUSE, CMD_EXIST_NONVIDE, CMD_SET, CMD_READ, CMD_ECHO, CMD_CREATEA, CMD_EXECUT, CMD_ADD,
  CMD_NO_ERROR_SYSTEM, CMD_CD, CMD_UNKNOWN,
};

// Statuses of the commands (each a text of the runner's message file).
constexpr int CS_SOURCE_UNREADABLE = 1;
constexpr int CS_UNKNOWN_COMMAND = 3;
constexpr int CS_NO_LABEL = 8;
constexpr int CS_SHELL_FAILED = 9;
constexpr int CS_NO_SUCH_FILE = 13;
constexpr int CS_LINE_TOO_LONG = 16;
constexpr int CS_MISSING_WORD = 21;
constexpr int CS_NESTED_TOO_DEEP = 29;
constexpr int CS_DELETE_REFUSED = 30;
constexpr int CS_LISTING_TOO_LONG = 31;

// What a command may need besides its line.
struct command_context {
  proc_text& text;
  loop_slot* slots;  // the execution's ten slots
  int& index;        // line index, moved by jumps
  const std::string& ppp_path;
  int level;
  int depth;
  char answer;  // step answer of the line
};

// The code of a command word.
int command_code_of(const char* word);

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

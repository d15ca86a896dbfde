// The procedure interpreter: finds a procedure on the PROCDATA path, reuses
// its command file while that is current (or has the preprocessor write
// it), and executes it line by line. Before a line runs, %1 to %9 and %*
// become the procedure's arguments, %NAME% the value of a configuration
// variable, @0 to @9 the current names of the file loops, and every word
// after the first goes through file-name resolution; the first word selects
// the command. A command that fails ends the run through proc_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/dirfuns.h"
#include "base/dynamic.h"

// A command file in memory, owned by one execution of a procedure.
struct proc_text {
  int32_t last = -1;                // index of the last line; -1 when there is none
  std::vector<int32_t> line_ref;    // offset of each line in pool
  dyn_storage* pool = nullptr;      // the lines, each with its line end
  std::unordered_map<std::string, int32_t> labels;  // first line of each label
};

// One of the ten loop slots of an execution.
struct loop_slot {
  name_list* list = nullptr;    // the listing of poi_init
  const char* value = nullptr;  // the name the slot stands for, owned by list
};
constexpr int LOOP_SLOTS = 10;
// Frees the slot's listing and empties it.
void free_loop_slot(loop_slot& slot);

// Procedure calls running at once, the top-level procedure included.
constexpr int MAX_CALL_NESTING = 64;

// Runs the procedure argv[1] with the arguments argv[2...] (argv[0] is the
// caller's own word). 0 after it ran; 13 when it was not found.
int run_procedure(const std::vector<std::string>& argv, int level, char answer);

// The paths of a procedure and of its command file. 1 when the command file
// is current (its bytes then in *current, read through the descriptor that
// was checked: host line, modification time, last line ":fin_proc_kvt"), 0
// when it must be written (status 0), when the procedure is missing or
// unreadable (status -21) or when the command file's path names no usable
// place (status -43).
int locate_procedure(const char* name, std::string& prc_path, std::string& ppp_path, int& status,
                     std::string* current);

// Loads a command file's bytes: one line per line end, each with it.
// 0; 16 (line too long) with its number in bad_line when a line is longer
// than 511 characters with its line end; -1 when memory is refused.
int load_procedure_lines(std::string_view bytes, proc_text& text, int& bad_line);
int free_procedure_text(proc_text& text);

// Executes a loaded command file to its end.
void execute_procedure(const std::string& ppp_path, proc_text& text, const std::vector<std::string>& argv,
                       int level, int depth);

// The substitutions, in the order a line gets them. Each is false when the
// line grows past 511 characters.
bool subst_arguments(std::string& line, const std::vector<std::string>& argv);
bool subst_env_vars(std::string& line);
bool subst_loop_vars(std::string& line, const loop_slot* slots);
// Every word after the first through file-name resolution; the words are
// then each followed by one blank.
bool expand_words(std::string& line);

// The value of a configuration variable (expanded, trailing blanks
// removed) in a buffer valid until the next call, or null when it is
// undefined or empty.
const char* env_value(const char* name);

// Index of the first label line of that name, or -100.
int find_label(std::string_view name, const proc_text& text);
// The jump of a test: flag 0 when the condition holds. 0, or 8 when a due
// jump's label does not exist (index unchanged).
int branch_if(int& index, int flag, std::string_view keyword, std::string_view label, const proc_text& text);

// Prints "<...> " and reads a line: its last character upper-cased, 'A'
// for an empty line or the end of input. 0.
int ask_user(char& answer);

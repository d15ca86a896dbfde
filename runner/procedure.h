// A command file in memory: its lines in one pool with a label index, the
// ten loop slots of an execution, and the jumps to labels. What the
// interpreter executes and the commands move through.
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

// Loads a command file's bytes: one line per line end, each with it.
// 0; 16 (line too long) with its number in bad_line when a line is longer
// than 511 characters with its line end; -1 when memory is refused.
int load_procedure_lines(std::string_view bytes, proc_text& text, int& bad_line);
int free_procedure_text(proc_text& text);
// The text of line index (0 to last) of a loaded command file.
inline const char* procedure_line(const proc_text& text, int index) {
  return dyn_address(text.pool, text.line_ref[static_cast<std::size_t>(index)]);
}

// The jump of a test: flag 0 when the condition holds. 0, or 8 when a due
// jump's label does not exist (index unchanged).
int branch_if(int& index, int flag, std::string_view keyword, std::string_view label, const proc_text& text);

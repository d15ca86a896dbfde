// Guarded heap blocks of the base library. Every block carries a header in
// front of the caller's bytes (size, kind, allocation serial), and the module
// keeps a table of its live blocks, so that freeing a block twice, resizing a
// block of the wrong kind or passing a pointer that did not come from here is
// reported through the fatal hook instead of corrupting the heap.
//
// Permanent blocks count as "data base memory" against a budget (1 MB at
// start); temporary blocks are only counted in the total.
#pragma once

#include <cstdint>

constexpr uint32_t BLOCK_PERMANENT = 0xA5A5A5A5u;
constexpr uint32_t BLOCK_TEMPORARY = 0xFC0DCAB4u;
constexpr uint32_t BLOCK_FREED = 0xFD0ECBB5u;

// Directly in front of the caller's bytes.
struct block_header {
  int32_t size;    // bytes asked for, header not included
  uint32_t magic;  // BLOCK_PERMANENT, BLOCK_TEMPORARY or BLOCK_FREED
  int32_t serial;  // number of the allocation that made the block
};

// Blocks up to this size are never compared with the budget.
constexpr unsigned BUDGET_FREE_SIZE = 1024;
constexpr int INITIAL_MEMORY_LIMIT = 1048576;
// Room memory_report needs in its buffer.
constexpr int MEMORY_REPORT_SIZE = 80;

void* Wmallocp(unsigned size);
void* Wreallocp(void* block, unsigned size);
void* Wmalloc(unsigned size);
void* Wrealloc(void* block, int size);
// 0; a misuse goes to the fatal hook (-1 should that hook return).
int Wfree(void* block);

int data_base_memory();    // permanent bytes in use
int total_memory();        // bytes in use in blocks of both kinds
void set_memory_limit(int limit);  // 0: computed from the free memory when next needed
int memory_limit();
int memory_left();
// "data base memory : %d/%d, rest : %d" into buffer (MEMORY_REPORT_SIZE
// characters); the result is buffer.
char* memory_report(char* buffer);

// 1 when n more permanent bytes stay under the limit, else 0.
int budget_allows(unsigned n);
// Bytes obtainable from the heap at this moment, probed up to
// PROBE_MEMORY_CAP so that the sum stays in 32 bits.
constexpr unsigned PROBE_MEMORY_CAP = 512u * 1024u * 1024u;
unsigned probe_free_memory();

#include "base/malloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/kvterr.h"
#include "base/variant.h"

namespace {

// The heap block starts with room for the header, kept at 16 bytes so that
// the caller's bytes keep the heap's alignment; the header's three fields
// stand directly in front of them.
constexpr size_t HEADER_ROOM = 16;
constexpr unsigned MAX_BLOCK_SIZE = 0x7FFFFFFFu - HEADER_ROOM;

uint32_t permanent_bytes = 0;
uint32_t total_bytes = 0;
int limit = INITIAL_MEMORY_LIMIT;
uint32_t next_serial = 0;

// The live blocks, and the addresses of blocks handed back (with their
// serials), so that a misuse is recognised without reading memory that
// belongs to the heap again.
using block_table = std::unordered_map<const void*, int32_t>;
block_table& live_blocks() {
  static block_table* t = new block_table;  // never destroyed: blocks may outlive static destructors
  return *t;
}

// The freed addresses are remembered in a fixed table, one slot per hash of
// the address, so that remembering them takes no memory as blocks come and
// go. A later free in the same slot, or a new block at the same address,
// replaces the entry; an address no longer remembered then reads as foreign
// (still a misuse, still fatal).
constexpr size_t FREED_SLOTS = 16384;
struct freed_slot {
  const void* address;
  int32_t serial;
};
freed_slot freed_table[FREED_SLOTS];

freed_slot& freed_slot_of(const void* address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address) >> 4;
  return freed_table[(a ^ (a >> 14)) % FREED_SLOTS];
}
void forget_freed(const void* address) {
  freed_slot& slot = freed_slot_of(address);
  if (slot.address == address) slot.address = nullptr;
}

// Heap bytes for a block of size bytes. An empty block still gets one byte,
// so that the table's pointer lies inside the heap block (leak checkers then
// see every live block as reachable).
size_t heap_size(size_t size) { return size + HEADER_ROOM + (size == 0); }

char* raw_of(void* block) { return static_cast<char*>(block) - HEADER_ROOM; }
void* block_of(void* raw) { return static_cast<char*>(raw) + HEADER_ROOM; }

block_header read_header(const void* block) {
  block_header h;
  std::memcpy(&h, static_cast<const char*>(block) - sizeof h, sizeof h);
  return h;
}
void write_header(void* block, const block_header& h) {
  std::memcpy(static_cast<char*>(block) - sizeof h, &h, sizeof h);
}
void write_magic(void* block, uint32_t magic) {
  block_header h = read_header(block);
  h.magic = magic;
  write_header(block, h);
}

enum block_state { STATE_PERMANENT, STATE_TEMPORARY, STATE_FREED, STATE_FOREIGN };

// What block is, and its serial (-1 for a pointer that never came from here).
block_state classify(const void* block, int32_t& serial) {
  auto live = live_blocks().find(block);
  if (live != live_blocks().end()) {
    block_header h = read_header(block);
    serial = h.serial;
    if (h.magic == BLOCK_PERMANENT) return STATE_PERMANENT;
    if (h.magic == BLOCK_TEMPORARY) return STATE_TEMPORARY;
    return STATE_FOREIGN;  // our block, header overwritten
  }
  const freed_slot& freed = freed_slot_of(block);
  if (block && freed.address == block) {
    serial = freed.serial;
    return STATE_FREED;
  }
  serial = -1;
  return STATE_FOREIGN;
}

void fatal_with_serial(const char* format, int32_t serial) {
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<int>(serial));
  fatal_hook(text);
}

void warn_resize(const char* format, int old_size, int new_size) {
  char text[96];
  std::snprintf(text, sizeof text, format, old_size, new_size);
  warning_hook(text);
}

// A new block of either kind; null when the heap (or the table) refuses.
void* new_block(unsigned size, uint32_t magic) {
  if (size > MAX_BLOCK_SIZE) return nullptr;
  void* raw = std::malloc(heap_size(size));
  if (!raw) return nullptr;
  void* block = block_of(raw);
  block_header h{static_cast<int32_t>(size), magic, static_cast<int32_t>(next_serial)};
  try {
    forget_freed(block);
    live_blocks().emplace(block, h.serial);
  } catch (const std::bad_alloc&) {
    std::free(raw);
    return nullptr;
  }
  next_serial++;
  write_header(block, h);
  total_bytes += size;
  if (magic == BLOCK_PERMANENT) permanent_bytes += size;
  return block;
}

// Moves the table entry of a block that the heap moved; no allocation.
void moved_block(void* from, void* to) {
  if (from == to) return;
  auto node = live_blocks().extract(from);
  node.key() = to;
  forget_freed(to);
  live_blocks().insert(std::move(node));
}

void compute_limit_if_needed() {
  if (limit == 0) limit = static_cast<int>(static_cast<uint32_t>(probe_free_memory() * 0.7));
}

}  // namespace

unsigned probe_free_memory() {
  // The blocks taken are chained through their first bytes.
  void* chain = nullptr;
  uint32_t sum = 0;
  for (uint32_t size = 4194304; size >= 1024; size /= 2) {
    while (sum + size <= PROBE_MEMORY_CAP) {
      void* p = std::malloc(size);
      if (!p) break;
      std::memcpy(p, &chain, sizeof chain);
      chain = p;
      sum += size;
    }
  }
  while (chain) {
    void* next;
    std::memcpy(&next, chain, sizeof next);
    std::free(chain);
    chain = next;
  }
  return sum;
}

int budget_allows(unsigned n) {
  compute_limit_if_needed();
  // In 64 bits, so that a large n cannot wrap round under the limit.
  uint64_t wanted = static_cast<uint64_t>(n) + permanent_bytes;
  return wanted < static_cast<uint32_t>(limit) ? 1 : 0;
}

void* Wmallocp(unsigned size) {
  if (size > BUDGET_FREE_SIZE && !budget_allows(size)) return nullptr;
  void* block = new_block(size, BLOCK_PERMANENT);
  if (!block) warning_hook("Wmallocp: No more memory !");
  return block;
}

void* Wmalloc(unsigned size) {
  void* block = new_block(size, BLOCK_TEMPORARY);
  if (!block) wmalloc_no_memory_warning(size);
  return block;
}

void* Wreallocp(void* block, unsigned size) {
  if (!block) return Wmallocp(size);
  int32_t serial;
  switch (classify(block, serial)) {
    case STATE_PERMANENT:
      break;
    case STATE_FREED:
      fatal_with_serial("Trying to reallocp previously freed memory #%d", serial);
      return nullptr;
    case STATE_TEMPORARY:
      fatal_with_serial("Trying to reallocp temporary allocated memory#%d", serial);
      return nullptr;
    default:
      fatal_with_serial("Trying to reallocp not allocated or corrupted memory #%d", serial);
      return nullptr;
  }
  block_header h = read_header(block);
  unsigned old_size = static_cast<unsigned>(h.size);
  if (old_size < size && size > BUDGET_FREE_SIZE && !budget_allows(size - old_size)) return nullptr;
  void* raw = nullptr;
  if (size <= MAX_BLOCK_SIZE) {
    write_magic(block, BLOCK_FREED);
    raw = std::realloc(raw_of(block), heap_size(size));
    if (!raw) {
      raw = std::malloc(heap_size(size));
      if (raw) {
        std::memcpy(raw, raw_of(block), HEADER_ROOM + (old_size < size ? old_size : size));
        std::free(raw_of(block));
      }
    }
  }
  if (!raw) {
    write_magic(block, BLOCK_PERMANENT);
    warn_resize("Wreallocp: unable to increase size from %d to %d.", h.size, static_cast<int>(size));
    return nullptr;
  }
  void* moved = block_of(raw);
  moved_block(block, moved);
  h.size = static_cast<int32_t>(size);
  h.magic = BLOCK_PERMANENT;
  write_header(moved, h);
  permanent_bytes += size - old_size;
  total_bytes += size - old_size;
  return moved;
}

void* Wrealloc(void* block, int size) {
  if (!block) return Wmalloc(static_cast<unsigned>(size));  // a negative size is refused
  int32_t serial;
  switch (classify(block, serial)) {
    case STATE_TEMPORARY:
      break;
    case STATE_FREED:
      fatal_hook("Trying to realloc previously freed memory");
      return nullptr;
    case STATE_PERMANENT:
      fatal_hook("Trying to realloc (tmp) permanently allocated memory");
      return nullptr;
    default:
      fatal_hook("Trying to realloc (tmp) not allocated or corrupted memory");
      return nullptr;
  }
  block_header h = read_header(block);
  void* raw = nullptr;
  if (size >= 0 && static_cast<unsigned>(size) <= MAX_BLOCK_SIZE) {
    write_magic(block, BLOCK_FREED);
    raw = std::realloc(raw_of(block), heap_size(static_cast<size_t>(size)));
  }
  if (!raw) {
    write_magic(block, BLOCK_TEMPORARY);
    warn_resize("Wrealloc: unable to increase size from %d to %d.", h.size, size);
    return nullptr;
  }
  void* moved = block_of(raw);
  moved_block(block, moved);
  total_bytes += static_cast<uint32_t>(size) - static_cast<uint32_t>(h.size);
  h.size = size;
  h.magic = BLOCK_TEMPORARY;
  write_header(moved, h);
  return moved;
}

int Wfree(void* block) {
  int32_t serial;
  block_state state = classify(block, serial);
  if (state == STATE_FREED) {
    fatal_hook("Trying to free previously freed memory");
    return -1;
  }
  if (state == STATE_FOREIGN) {
    fatal_hook("Trying to free not allocated or corrupted memory");
    return -1;
  }
  block_header h = read_header(block);
  if (state == STATE_PERMANENT) permanent_bytes -= static_cast<uint32_t>(h.size);
  total_bytes -= static_cast<uint32_t>(h.size);
  write_magic(block, BLOCK_FREED);
  live_blocks().erase(block);
  freed_slot_of(block) = freed_slot{block, h.serial};
  std::free(raw_of(block));
  return 0;
}

int data_base_memory() { return static_cast<int>(permanent_bytes); }
int total_memory() { return static_cast<int>(total_bytes); }

void set_memory_limit(int new_limit) { limit = new_limit; }

int memory_limit() {
  compute_limit_if_needed();
  return limit;
}

int memory_left() {
  compute_limit_if_needed();
  return limit - static_cast<int>(permanent_bytes);
}

char* memory_report(char* buffer) {
  unsigned rest = probe_free_memory();
  std::snprintf(buffer, MEMORY_REPORT_SIZE, "data base memory : %d/%d, rest : %d", data_base_memory(),
                total_memory(), static_cast<int>(rest));
  return buffer;
}

#include "base/dynamic.h"

#include <cstdio>
#include <cstring>

#include "base/kvterr.h"
#include "base/malloc.h"

dyn_storage* dyn_create(int step) {
  if (step <= 0) return nullptr;  // growth would never catch up
  auto* storage = static_cast<dyn_storage*>(Wmallocp(sizeof(dyn_storage)));
  if (!storage) return nullptr;
  storage->step = step;
  storage->allocated = step;
  storage->used = 0;
  storage->data = static_cast<char*>(Wmallocp(static_cast<unsigned>(step)));
  if (!storage->data) {
    Wfree(storage);
    warning_hook("Dynamic storage: no more memory\n");
    return nullptr;
  }
  return storage;
}

namespace {

// Grows the data block by one step; false after the warning.
bool grow_one_step(dyn_storage* s) {
  int64_t target = static_cast<int64_t>(s->allocated) + s->step;
  char* data = target <= INT32_MAX ? static_cast<char*>(Wreallocp(s->data, static_cast<unsigned>(target))) : nullptr;
  if (!data) {
    char text[128];
    std::snprintf(text, sizeof text, "Dynamic storage: no more memory, could not expand from %d to %d bytes\n",
                  s->allocated, static_cast<int>(target));
    warning_hook(text);
    return false;
  }
  s->data = data;
  s->allocated = static_cast<int32_t>(target);
  return true;
}

}  // namespace

int dyn_reserve(dyn_storage* s, int n) {
  if (n < 0 || n > INT32_MAX - 3) return -1;
  n = (n + 3) & ~3;
  int64_t wanted = static_cast<int64_t>(s->used) + n;
  if (wanted > INT32_MAX) return -1;
  if (wanted > s->allocated) {
    // The block ends up as many steps larger as are needed. Tried in one
    // resize first; should that fail, step by step, so that the storage
    // grows as far as it can and the warning names the step that failed.
    int64_t steps = (wanted - s->allocated + s->step - 1) / s->step;
    int64_t target = s->allocated + steps * s->step;
    char* data = nullptr;
    if (target <= INT32_MAX &&
        (target <= BUDGET_FREE_SIZE || budget_allows(static_cast<unsigned>(target - s->allocated))))
      data = static_cast<char*>(Wreallocp(s->data, static_cast<unsigned>(target)));
    if (data) {
      s->data = data;
      s->allocated = static_cast<int32_t>(target);
    } else {
      while (wanted > s->allocated)
        if (!grow_one_step(s)) return -1;
    }
  }
  int offset = s->used;
  s->used = static_cast<int32_t>(wanted);
  return offset;
}

char* dyn_address(dyn_storage* s, int offset) {
  if (offset < 0) return nullptr;
  if (offset >= s->used) {
    warning_hook("Dynamic storage: trying to access unallocated memory\n");
    return nullptr;
  }
  return s->data + offset;
}

int dyn_append_string(dyn_storage* s, const char* text) {
  size_t length = std::strlen(text);
  if (length >= INT32_MAX - 4) return -1;
  int offset = dyn_reserve(s, static_cast<int>(length) + 1);
  if (offset < 0) return -1;
  std::memcpy(s->data + offset, text, length + 1);
  return offset;
}

void dyn_shrink(dyn_storage* s) {
  char* data = static_cast<char*>(Wreallocp(s->data, static_cast<unsigned>(s->used)));
  if (!data) return;  // a block that cannot shrink stays as it is
  s->data = data;
  s->allocated = s->used;
}

void dyn_free(dyn_storage* s) {
  if (!s) return;
  Wfree(s->data);
  Wfree(s);
}

// Takes arbitrary bytes for the work zone's batch base and runs every
// operation on it: count, read and find over the entries, release and
// heartbeat, and an add.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "runner/batch_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool zone = ::setenv("KVTZONE", ".", 1) == 0;
  if (!zone || !write_fuzz_input("kvtbatch.inf", data, size)) return 0;
  int count = 0;
  if (bbase_count(count) == 0) {
    batch_entry e;
    for (int key = 0; key <= count + 1 && key <= 64; ++key) bbase_read(e, key);
  }
  bbase_find_user("NULL");
  bbase_release(1);
  bbase_heartbeat(1);
  batch_entry e;
  bbase_init_entry(e);
  bbase_add(e);
  return 0;
}

// Loads arbitrary bytes as a zone's information file and as a tool file
// into the copy in memory, reads every kind and id from the copy, stores,
// deletes and dumps, and writes the copy back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "records/journal.h"
#include "records/zone.h"

namespace {
const std::string& zone_dir() {
  static std::string d = [] {
    std::string z = "zone_memory_fuzz_" + std::to_string(::getpid());
    plat_make_directory(z.c_str());
    plat_setenv("KVTZONE", z.c_str());
    // The dumps go nowhere.
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("stdout");
    return z;
  }();
  return d;
}

// Every id of the copy from several starts, with buffers around each size.
template <typename Read>
void read_all(Read read, int last_id) {
  char buf[300];
  for (int id : {0, 7, 42, 99, 100}) {
    int r = 0;
    read(r, id, buf, 256);
  }
  for (int id = 101; id <= last_id; ++id)
    for (int size : {0, 3, 4, 8, 20, 21, 80, 256}) {
      int r = -1;
      read(r, id, buf, size);
      r = 1;
      read(r, id, buf, size);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = zone_dir();
  write_fuzz_input(dir + "/zone.inf", data, size);
  write_fuzz_input(dir + "/outil3.inf", data, size);

  int st = 0;
  zone_memory_on(st);
  if (st == 0) {
    read_all([](int& r, int id, char* b, int n) { zone_read_id(r, id, b, n); }, 113);
    int r = -1, need = 81;
    zone_find_free(104, need, r, 1);
    r = 1;
    int room = 0;
    zone_value_size(r, room);
    r = 2;
    zone_write_SU(r, "stored over record 2");
    r = -1;
    zone_write_CN(r, 7);
    r = 3;
    zone_delete_id(r, 105);
    r = 0;
    zone_write_id(r, 150, "numbered");
    zone_memory_dump();
  }
  zone_memory_off(st);

  outil_memory_on(3, st);
  if (st == 0) {
    read_all([](int& r, int id, char* b, int n) { outil_read_id(3, r, id, b, n); }, 107);
    int r = 1;
    outil_write_PP(3, r, 1, 2, 3, 4, 5);
    r = 0;
    outil_delete_CO(3, r);
    outil_memory_dump();
  }
  outil_memory_off(st);
  int r = 0;
  zone_delete_id(r, -1);
  outil_remove(3);
  return 0;
}

// kvtvdamn: step 1 of the VDA-FS import.
#include "base/import/recio.h"
#include "vda/frontend/step1.h"

int main() {
  io_init();
  return vda_step1_main();
}

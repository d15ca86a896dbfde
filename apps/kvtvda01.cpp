// kvtvda01: step 2 of the VDA-FS surface import.
#include "base/import/recio.h"
#include "vda/steps/step2.h"

int main() {
  io_init();
  return vda_step2_main();
}

// kvtvda31: step 3 of the VDA-FS surface import, the surface file writer.
#include "base/import/recio.h"
#include "vda/steps/step3.h"

int main() {
  io_init();
  return vda_step3_main();
}

// kvtvdas: the face association of the VDA-FS surface import.
#include "base/import/recio.h"
#include "vda/steps/faces.h"

int main() {
  io_init();
  return vda_faces_main();
}

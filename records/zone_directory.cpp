/*
 * Takes the zone directory from KVTZONE, or "." when unset, less one trailing separator.
 */
#include "platform/env.h"
#include "records/zone.h"

std::string zone_directory() {
  const char* z = plat_getenv("KVTZONE");
  std::string d = z ? z : ".";
  if (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

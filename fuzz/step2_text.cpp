// Step 2 of the VDA-FS import (kvtvda01) on arbitrary bytes as its VDA-FS
// file: the line loop, header blocks and comments, the value scanner and the
// SURF, CONS and FACE readers, with the work files in a scratch directory.
// The value store keeps only a few values in memory, so that longer lists
// go through its scratch file. A failure that ends the program (a value that
// does not read, the end of the file inside a list) is taken back by the
// harness through the facility's exit hook; the units are closed after
// each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/import/recio.h"
#include "base/kvterr.h"
#include "fuzz/fuzz_input.h"
#include "vda/steps/step2.h"

namespace {

struct program_ended {
  int code;
};

[[noreturn]] void end_program(int code) { throw program_ended{code}; }
void fatal_ends(const char*) { throw program_ended{-1}; }
void ignore(const char*) {}

std::string root;
std::string input;

void write(const std::string& path, const std::string& text) {
  if (!write_fuzz_input(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) std::abort();
}

void set_up() {
  char dir[] = "/tmp/kvtfuzz2XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  root = dir;
  for (const char* sub : {"/tmp", "/zone", "/txt"}) std::filesystem::create_directories(root + sub);
  std::atexit([] { std::filesystem::remove_all(root); });
  std::string texts;
  for (int n = 1; n <= 141; ++n) texts += "text " + std::to_string(n) + "\n";
  write(root + "/txt/texte.en", texts);
  input = root + "/input.vda";
  const std::string nom = input + "\r\n" + root + "/out.kvt\r\n";
  write(root + "/tmp/vda.nom", nom);
  setenv("KVTHOME", root.c_str(), 1);
  setenv("KVTTMPDIR", (root + "/tmp").c_str(), 1);
  setenv("KVTZONE", (root + "/zone").c_str(), 1);
  setenv("TXTPATH", (root + "/txt").c_str(), 1);
  setenv("KVTLANG", "en", 1);
  // The console records and the failure reports are not looked at. Only
  // the C stream of standard error is replaced: the sanitizers and the
  // fuzzer itself keep reporting on descriptor 2.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  std::FILE* null = std::fopen("/dev/null", "w");
  if (!null) std::abort();
  stderr = null;
  io_init();
  io_exit_hook = end_program;
  fatal_hook = fatal_ends;
  warning_hook = ignore;
  trace_hook = ignore;
  vda_values::set_limits(16, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (root.empty()) set_up();
  if (!write_fuzz_input(input, data, size)) std::abort();
  try {
    vda_step2_main();
  } catch (const program_ended&) {
  }
  // The journals grow with every run: start each input without them.
  std::filesystem::remove(root + "/tmp/vda.jou");
  std::filesystem::remove(root + "/zone/vda.jou");
  for (int unit = 1; unit <= 100; ++unit) io_close(unit, false, IO_STATUS);
  return 0;
}

/*
 * Turns the command line into one run. The arguments are cleaned and joined first, then the
 * environment and temporary directory are set up, and only then are options dropped and the mode
 * chosen. A nonzero key goes to the batch functions; key 0 runs the procedure named by the first
 * remaining word. The steps share the args vector and the_run, so their order matters.
 */
#include "runner/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/kvterr.h"
#include "platform/env.h"
#include "runner/batch.h"
#include "runner/console.h"
#include "runner/end_run.h"
#include "runner/interp.h"
#include "runner/paths.h"
#include "runner/run_setup.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {

void strip_cr(std::string& text) {
  std::size_t cr = text.find('\r');
  // Cuts at the first CR, not just a trailing one: "abc\rdef" becomes "abc".
  if (cr != std::string::npos) text.resize(cr);
}

void report_settings() {
  const char* tmpauto = env_value("TMPAUTO");
  // A null pointer for %s is undefined in printf, hence the substitute text.
  std::printf("\n  TMPAUTO : (%s) ", tmpauto ? tmpauto : "(null)");
  const char* rmtmp = env_value("KVTRMTMP");
  std::printf("\n KVTRMTMP : (%s) \n", rmtmp ? rmtmp : "(null)");
}

void normalise_rmtmp() {
  const char* v = env_value("KVTRMTMP");
  // Only the first character is tested, so "0" and "01" both become a single blank.
  if (v && v[0] == '0') plat_setenv("KVTRMTMP", " ");
}

void check_pause_option(const std::vector<std::string>& args) {
  if (has_option(args, OPTION_PAUSE) && !env_value("KVTPAUSE")) plat_setenv("KVTPAUSE", "1");
}

void remove_options(std::vector<std::string>& args) {
  std::vector<std::string> kept;
  // Index 0 is kept even if it looks like an option, so args[1] becomes the first word that is not
  // one.
  for (std::size_t i = 0; i < args.size(); i++)
    if (i == 0 || !is_option(args[i])) kept.push_back(args[i]);
  args = std::move(kept);
}

[[noreturn]] void usage() {
  remove_private_directory();
  std::printf(" \n    no batch :use   kvtbatch <KAVTOR_cmd>\n");
  std::fflush(stdout);
  std::exit(0);
}

// The batch key: 0 for a plain run, else the key after "keybatch" (key 0
// opens the menu, which does not return).
int check_keybatch(const std::vector<std::string>& args) {
  if (args.size() < 2) usage();
  if (args[1] != "keybatch") return 0;
  if (args.size() < 3) usage();
  int key = 0;
  leading_int(args[2].c_str(), key);
  if (key == 0) keybatch_menu();
  return key;
}

}  // namespace

int runner_main(int argc, char** argv) {
  batch_note_start_environment(argc, argv);
  set_quiet(1);
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() > 1) strip_cr(args.back());
  // Joined before remove_options, so the line still contains the options.
  the_run.joined_line = join_arguments(args);
  int level = setup_environment(the_run.joined_line);
  if (level != 0) report_settings();
  normalise_rmtmp();
  make_tmp_directory(args, level);
  if (level != 0) report_settings();
  save_start_directory();
  // Must precede remove_options, which would drop the pause option.
  check_pause_option(args);
  remove_options(args);
  int key = check_keybatch(args);
  the_run.batch_key = the_run.batch_start_key = key;
  if (key == -2) batch_run_queue(level);
  if (key != 0) batch_run_key(key, level);
  prepare_error_file(args);
  if (run_procedure(args, level, '\n') == RS_NO_SUCH_FILE) {
    // args[1] exists here: check_keybatch exits through usage when there are fewer than two words.
    std::printf("PROCDATA undefined or \"%s\" not found in PROCDATA\n", args[1].c_str());
    // No run took place: only the private directory made for it goes.
    remove_private_directory();
  } else {
    end_batch(RUN_ENDED);
  }
  pause_if_requested();
  std::fflush(stdout);
  return 0;
}

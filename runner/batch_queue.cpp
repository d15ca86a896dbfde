// The batch queue: choosing the waiting entry of highest priority under
// lock.tmp, running it (in a child process when serving the queue, in this
// process for "keybatch n"), and marking it finished or failed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runner/batch.h"
#include "runner/batch_base.h"
#include "runner/console.h"
#include "runner/end_run.h"
#include "runner/interp.h"
#include "runner/paths.h"
#include "runner/run_setup.h"
#include "runner/run_state.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {
constexpr int MAX_COMMAND_WORDS = 8;
// batch_run_job: the entry's procedure was not found (reported by the
// queue's own message, not a text of the message file).
constexpr int JOB_NOT_FOUND = 19;

// Outcomes of one choice, besides the key chosen.
constexpr int PICK_NONE = 0;        // no entry can be chosen
constexpr int PICK_AGAIN = -1;      // the lock was lost: the choice is made again
constexpr int PICK_FAILED = -2;     // the base could not be locked, read or written

// A setting of the process environment as it was when the runner started.
struct start_setting {
  bool set = false;
  std::string value;
};

// What every entry of a queue starts from: the settings that the runner's
// own start-up may have changed.
struct queue_state {
  start_setting tmpauto, tmpdir;
  bool unreadable = false;  // an entry could not be read at a choice
};
queue_state queue;

void restore(const char* name, const start_setting& s) {
  if (s.set)
    plat_setenv(name, s.value.c_str());
  else
    plat_unsetenv(name);
}

// True when the zone has no batch base at all: nothing waits there. A base
// that exists but cannot be locked, read or written is a failure instead.
bool base_missing() {
  std::string path;
  file_status st;
  return configured_path("$KVTZONE/kvtbatch.inf", path) && plat_stat(path.c_str(), st) != 0 && errno == ENOENT;
}

// Why an entry cannot be chosen, printed once the lock is released.
int batch_check_entry(const batch_entry& e, int key, int& priority) {
  if (e.cle_libre != 0) {
    bbase_note(false, "\n enregistement non libre \n");
    return -1;
  }
  switch (e.status) {
    case BATCH_WAITING: priority = e.priorite; return 0;
    case BATCH_RUNNING: bbase_note(false, "\n processus %d en cours de calcul \n", key); return -1;
    case BATCH_FINISHED: bbase_note(false, "\n processus %d deja calcule \n", key); return -1;
    default: bbase_note(false, "\n processus %d avec une erreur \n", key); return -1;
  }
}

// Within the hold: marks the entry running and builds its argument vector.
// An entry whose command has more than 8 words is marked failed instead,
// argv left empty. 0, or the write's failure.
int batch_start_job(int number, std::vector<std::string>& argv, int key) {
  batch_entry e;
  int r = bbase_get_entry(number, key, e);
  if (r != 0) return r;
  const int32_t now = bbase_lock_time();
  argv.clear();
  if (!batch_argv(e.commande, argv)) {
    bbase_note(true, "kvtbatch: entry %d is not run: its command \"%s\" has more than %d words\n", key, e.commande,
               MAX_COMMAND_WORDS);
    return bbase_mark(number, key, e, BATCH_FAILED);
  }
  e.status = BATCH_RUNNING;
  e.heure_depart = e.battement = now;
  return bbase_put_entry(number, key, e);
}

// One choice in one hold: the key chosen and marked running (argv empty
// when its command was refused), or PICK_NONE, PICK_AGAIN, PICK_FAILED.
int batch_pick_job(std::vector<std::string>& argv) {
  if (base_missing()) return PICK_NONE;
  int number = 0, lock_status = 0;
  if (bbase_open(number, 3, lock_status) != 0) return PICK_FAILED;
  int best = -1, key = 0;
  const int entries = bbase_entry_count(number);
  for (int i = 1; i <= entries; ++i) {
    batch_entry e;
    int priority = 0;
    if (bbase_get_entry(number, i, e) != 0) {
      // Passed over, so that the others still run; serving then fails.
      queue.unreadable = true;
    } else if (batch_check_entry(e, i, priority) == 0 && priority > best) {
      best = priority;
      key = i;
    }
  }
  const int started = key ? batch_start_job(number, argv, key) : 0;
  if (bbase_close(number, lock_status) != 0 || started != 0) return bbase_lost_lock() ? PICK_AGAIN : PICK_FAILED;
  return entries < 0 ? PICK_FAILED : key;
}

// A line on standard error; format holds at most one %d, the key.
void report(const char* format, int key) {
  std::fflush(stdout);
  std::fprintf(stderr, format, key);
  std::fflush(stderr);
}

// Ends the run of an entry that ended normally: finished, then the
// end-of-run step. An entry that cannot be marked finished is a failed
// run, never a success.
void batch_job_ok(int key) {
  if (bbase_mark_entry(key, BATCH_FINISHED) != 0) {
    report("kvtbatch: entry %d cannot be marked finished in the batch base: the run fails\n", key);
    end_run(RUN_FAILED);
  }
  end_batch(RUN_ENDED);
}

// Runs the entry's procedure; a failure inside it ends the run (and the
// process) through end_run. 0; 19 when the procedure was not found (the
// entry failed); RUN_FAILED when it was not found and the entry could not
// be marked failed.
int batch_run_job(int key, const std::vector<std::string>& argv, int level) {
  prepare_error_file(argv);
  if (run_procedure(argv, level, '\n') == RS_NO_SUCH_FILE) {
    std::printf("PROCDATA non defini ou %s non trouve dans PROCDATA\n", argv.size() > 1 ? argv[1].c_str() : "");
    const int marked = batch_job_error(key);
    // No run took place: only what the entry's start-up made goes, and
    // nothing of a $TMP it shares with others.
    remove_private_directory();
    if (marked != 0) {
      report("kvtbatch: entry %d cannot be marked failed in the batch base\n", key);
      return RUN_FAILED;
    }
    return JOB_NOT_FOUND;
  }
  batch_job_ok(key);
  return 0;
}

// The child of one entry: the start-up steps of a run made for the entry
// from the settings the runner started with, then its run. 0 when the
// entry ran or was marked failed; RUN_FAILED when it is left for the
// serving runner to mark.
int run_entry(int key, const std::vector<std::string>& argv, int level) {
  the_run = run_state{};
  the_run.batch_start_key = BATCH_SERVING;
  the_run.batch_key = key;
  restore("TMPAUTO", queue.tmpauto);
  restore("KVTTMPDIR", queue.tmpdir);
  the_run.joined_line = join_arguments(argv);
  level = setup_environment(the_run.joined_line);
  make_tmp_directory(argv, level);
  save_start_directory();
  return batch_run_job(key, argv, level) == RUN_FAILED ? RUN_FAILED : 0;
}

// After a failed run, in one hold: the entry marked failed unless its own
// run marked it so (a child ended by a signal, or one that could not reach
// the batch base, left it running), and the queue's rule read from it. 0
// with goes_on true when the entry's importance is 0; or the failure (the
// entry missing included), the entry then not known to be marked.
int settle_failed_entry(int key, bool& goes_on) {
  batch_entry e;
  const int r = bbase_in_one_hold(3, [&](int number) {
    int got = bbase_get_entry_in_range(number, key, e);
    if (got == 0 && e.status != BATCH_FAILED) got = bbase_mark(number, key, e, BATCH_FAILED);
    return got;
  });
  if (r != 0) return r;
  goes_on = e.important == 0;
  return 0;
}

// Every end of a serving or "keybatch n" runner: its private directory
// removed, the pause, the exit code.
[[noreturn]] void finish(int code) {
  remove_private_directory();
  pause_if_requested();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

[[noreturn]] void fail_with(const char* format, int key) {
  report(format, key);
  finish(RUN_FAILED);
}
}  // namespace

void batch_note_start_environment(int argc, char** argv) {
  if (const char* v = plat_getenv("TMPAUTO")) queue.tmpauto = {true, v};
  if (const char* v = plat_getenv("KVTTMPDIR")) queue.tmpdir = {true, v};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], OPTION_TMPAUTO) == 0) queue.tmpauto = {true, "on"};
}

bool batch_argv(const std::string& command, std::vector<std::string>& argv) {
  const std::vector<line_word> words = split_words(command);
  if (words.size() > MAX_COMMAND_WORDS) return false;
  argv.assign(1, "cmd");
  for (const line_word& w : words) argv.emplace_back(w.text);
  return true;
}

void batch_run_queue(int level) {
  std::printf("\n jump: %d \n", 0);
  for (;;) {
    std::vector<std::string> argv;
    const int key = batch_pick_job(argv);
    if (key == PICK_AGAIN || (key > 0 && argv.empty())) continue;
    if (key == PICK_NONE) break;
    if (key == PICK_FAILED) fail_with("kvtbatch: the batch base cannot be locked, read or written: serving ends\n", 0);
    the_run.batch_key = key;
    int code = 0, error = 0;
    if (plat_run_in_child([&] { return run_entry(key, argv, level); }, code, error) != 0) {
      std::fprintf(stderr, "kvtbatch: entry %d cannot be run: %s\n", key, std::strerror(error));
      code = RUN_FAILED;
    }
    the_run.batch_key = BATCH_SERVING;
    if (code == 0) continue;
    // A failed run, or a child ended by a signal that could not mark its
    // entry itself.
    bool goes_on = false;
    if (settle_failed_entry(key, goes_on) != 0)
      fail_with("kvtbatch: entry %d cannot be marked failed in the batch base: serving ends\n", key);
    if (!goes_on) finish(RUN_FAILED);
    std::printf("\n jump: %d \n", -1);
  }
  if (queue.unreadable) fail_with("kvtbatch: the batch base holds entries that cannot be read: serving ends\n", 0);
  finish(0);
}

void batch_run_key(int key, int level) {
  if (base_missing()) {
    std::printf("\n la cle n'existe pas\n");
    finish(0);
  }
  int number = 0, lock_status = 0;
  if (bbase_open(number, 3, lock_status) != 0)
    fail_with("kvtbatch: entry %d is not run: the batch base cannot be locked or read\n", key);
  std::vector<std::string> argv;
  batch_entry e;
  int priority = 0, failure = 0;
  const int r = bbase_get_entry_in_range(number, key, e);
  if (r == -1)
    bbase_note(false, "\n la cle n'existe pas\n");
  else if (r != 0)
    failure = r;
  else if (batch_check_entry(e, key, priority) == 0)
    failure = batch_start_job(number, argv, key);
  const int closed = bbase_close(number, lock_status);
  if (failure == 0) failure = closed;
  if (failure != 0) fail_with("kvtbatch: entry %d is not run: the batch base cannot be read or written\n", key);
  // Not chosen, or refused for its command (and marked failed).
  if (argv.empty()) finish(0);
  finish(batch_run_job(key, argv, level) == RUN_FAILED ? RUN_FAILED : 0);
}


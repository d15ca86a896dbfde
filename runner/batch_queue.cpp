// The batch queue: choosing the waiting entry of highest priority under
// lock.tmp, running it (in a child process when serving the queue, in this
// process for "keybatch n"), and marking it finished or failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "runner/batch.h"
#include "runner/end_run.h"
#include "runner/interp.h"
#include "runner/programs.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "runner/text.h"

namespace {
constexpr int SERVING = -2;         // batch_start_key of a runner serving the queue
constexpr int MAX_COMMAND_WORDS = 8;
constexpr int NOT_FOUND = 13;       // run_procedure: the procedure was not found
constexpr int JOB_NOT_FOUND = 19;

// A setting of the process environment as it was when the runner started.
struct start_setting {
  bool set = false;
  std::string value;
};

// What every entry of a queue starts from: the settings that the runner's
// own start-up may have changed.
struct queue_state {
  start_setting tmpauto, tmpdir;
};
queue_state queue;

void restore(const char* name, const start_setting& s) {
  if (s.set)
    plat_setenv(name, s.value.c_str());
  else
    plat_unsetenv(name);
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
    e.status = BATCH_FAILED;
    e.battement = now;
    return bbase_put_entry(number, key, e);
  }
  e.status = BATCH_RUNNING;
  e.heure_depart = e.battement = now;
  return bbase_put_entry(number, key, e);
}

// One choice in one hold: the key chosen and marked running (argv empty
// when its command was refused), 0 when no entry can be chosen or the base
// cannot be opened, -1 when the lock was lost and the choice must be made
// again.
int batch_pick_job(std::vector<std::string>& argv) {
  int number = 0, lock_status = 0;
  if (bbase_open(number, 3, lock_status) != 0) return 0;
  int best = -1, key = 0;
  const int entries = bbase_entry_count(number);
  for (int i = 1; i <= entries; ++i) {
    batch_entry e;
    int priority = 0;
    if (bbase_get_entry(number, i, e) == 0 && batch_check_entry(e, i, priority) == 0 && priority > best) {
      best = priority;
      key = i;
    }
  }
  const int started = key ? batch_start_job(number, argv, key) : 0;
  if (bbase_close(number, lock_status) != 0 || started != 0) return bbase_lost_lock() ? -1 : 0;
  return key;
}

// Ends the run of an entry that ended normally: finished when it was
// running; the end-of-run step in every case.
void batch_job_ok(int key) {
  if (key > 0) {
    int number = 0, lock_status = 0;
    if (bbase_open(number, 3, lock_status) == 0) {
      batch_entry e;
      if (bbase_get_entry_in_range(number, key, e) == 0) {
        if (e.status != BATCH_RUNNING) {
          bbase_note(false, "\n status <> 1 \n");
        } else {
          e.status = BATCH_FINISHED;
          e.battement = bbase_lock_time();
          bbase_put_entry(number, key, e);
        }
      }
      bbase_close(number, lock_status);
    }
  }
  end_batch(2);
}

// Runs the entry's procedure; a failure inside it ends the run (and the
// process) through end_run. 0, or 19 when the procedure was not found.
int batch_run_job(int key, const std::vector<std::string>& argv, int level) {
  prepare_error_file(argv);
  if (run_procedure(argv, level, '\n') == NOT_FOUND) {
    std::printf("PROCDATA non defini ou %s non trouve dans PROCDATA\n", argv.size() > 1 ? argv[1].c_str() : "");
    batch_job_error(key);
    // What the entry's start-up made is torn down like any end of a run.
    end_batch(2);
    return JOB_NOT_FOUND;
  }
  batch_job_ok(key);
  return 0;
}

// The child of one entry: the start-up steps of a run made for the entry
// from the settings the runner started with, then its run.
int run_entry(int key, const std::vector<std::string>& argv, int level) {
  the_run = run_state{};
  the_run.batch_start_key = SERVING;
  the_run.batch_key = key;
  restore("TMPAUTO", queue.tmpauto);
  restore("KVTTMPDIR", queue.tmpdir);
  the_run.joined_line = join_arguments(argv);
  level = setup_environment(the_run.joined_line);
  make_tmp_directory(argv, level);
  save_start_directory();
  batch_run_job(key, argv, level);
  return 0;
}

// The queue's rule after a failed run: true when the entry's importance is
// 0, so that the queue goes on.
bool queue_goes_on(int key) {
  int number = 0, lock_status = 0;
  if (bbase_open(number, 3, lock_status) != 0) return false;
  batch_entry e;
  const bool on = bbase_get_entry_in_range(number, key, e) == 0 && e.important == 0;
  bbase_close(number, lock_status);
  return on;
}

[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
}  // namespace

void batch_note_start_environment(int argc, char** argv) {
  if (const char* v = plat_getenv("TMPAUTO")) queue.tmpauto = {true, v};
  if (const char* v = plat_getenv("KVTTMPDIR")) queue.tmpdir = {true, v};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-tmpauto") == 0) queue.tmpauto = {true, "on"};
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
    if (key < 0 || (key > 0 && argv.empty())) continue;
    if (key == 0) break;
    the_run.batch_key = key;
    int code = 0, error = 0;
    if (plat_run_in_child([&] { return run_entry(key, argv, level); }, code, error) != 0) {
      std::fprintf(stderr, "kvtbatch: entry %d cannot be run: %s\n", key, std::strerror(error));
      code = 3;
    }
    the_run.batch_key = SERVING;
    if (code == 0) continue;
    // A failed run, or a child ended by a signal that could not mark its
    // entry itself.
    batch_job_error(key);
    if (!queue_goes_on(key)) finish(3);
    std::printf("\n jump: %d \n", -1);
  }
  pause_if_requested();
  finish(0);
}

void batch_run_key(int key, int level) {
  int number = 0, lock_status = 0;
  std::vector<std::string> argv;
  bool run = false;
  if (bbase_open(number, 3, lock_status) == 0) {
    batch_entry e;
    int priority = 0;
    const int r = bbase_get_entry_in_range(number, key, e);
    if (r == -1)
      bbase_note(false, "\n la cle n'existe pas\n");
    else if (r == 0)
      run = batch_check_entry(e, key, priority) == 0 && batch_start_job(number, argv, key) == 0 && !argv.empty();
    run = bbase_close(number, lock_status) == 0 && run;
  }
  if (run) {
    batch_run_job(key, argv, level);
  } else {
    the_run.batch_key = 0;
  }
  pause_if_requested();
  finish(0);
}

void batch_job_error(int key) {
  if (key <= 0) return;
  int number = 0, lock_status = 0;
  if (bbase_open(number, 3, lock_status) != 0) return;
  batch_entry e;
  if (bbase_get_entry_in_range(number, key, e) == 0) {
    e.status = BATCH_FAILED;
    e.battement = bbase_lock_time();
    bbase_put_entry(number, key, e);
  }
  bbase_close(number, lock_status);
}

void resume_batch_queue(int) {}

// What a run asks of the batch base and the batch queue: the modes that
// start-up hands over to ("keybatch 0", "keybatch -2", "keybatch n"), the
// heartbeat of a running entry after each program (bbase_heartbeat, in
// batch_base.h), the marking of a failed entry, and the queue's turn at the
// end of a run.
//
// Serving the queue, the runner picks one entry at a time under lock.tmp
// and runs it in a child process as a whole run of its own: the start-up
// steps of a run made for that entry (from the environment the runner was
// started in), its procedure, and its end of run, which ends the child.
// The serving runner waits for the child and applies the queue's rule to
// the outcome: a run that ended with a code other than 0, or was ended by a
// signal, failed; its entry is marked failed, and the queue goes on only
// when the entry's importance is 0. A failed entry never waits for the
// user: only the serving runner pauses (KVTPAUSE), once, at its end.
//
// Serving ends with exit code 0 when no entry is left to run (a zone
// without a batch base has none), and with 3 after an important entry
// failed or whenever the batch base could not be locked, read or written
// (reported on standard error). A serving runner, a "keybatch n" runner and
// a menu session remove the private directory their start-up made.
#pragma once

#include <string>
#include <vector>

#include "runner/batch_base.h"

// batch_start_key of a runner that serves the queue (and of the entries it
// runs).
constexpr int BATCH_SERVING = -2;

// Notes, before start-up changes them, the settings that every entry of a
// queue starts from: TMPAUTO and KVTTMPDIR of the process environment, and
// the "-tmpauto" option.
void batch_note_start_environment(int argc, char** argv);

// The interactive menu on the batch base; does not return (exit code 3).
[[noreturn]] void keybatch_menu(int level);
// Serves the batch queue until no entry can be chosen (exit code 0) or an
// important entry failed (exit code 3); does not return.
[[noreturn]] void batch_run_queue(int level);
// Runs one batch base entry in this process; does not return.
[[noreturn]] void batch_run_key(int key, int level);

// The argument vector of a command: "cmd", then its words (split at blanks
// and line ends). False, argv unchanged, for more than 8 words.
bool batch_argv(const std::string& command, std::vector<std::string>& argv);

// Marks the entry failed (and stamps its heartbeat); nothing for a key
// below 1. 0; or, when the entry could not be marked (the base not opened
// or written, the entry missing), the failure (negative).
int batch_job_error(int key);
// The queue's turn after a run ended with code: the serving runner applies
// the queue's rule itself once the entry's child has ended, so nothing is
// left to do here.
void resume_batch_queue(int code);

// The batch modes that start-up hands over to: the menu on the batch base
// ("keybatch 0"), serving the queue ("keybatch -2") and running one entry
// ("keybatch n"). The heartbeat of a running entry and the marking of an
// entry finished or failed are the batch base's (batch_base.h).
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

// Notes, before start-up changes them, the settings that every entry of a
// queue starts from: TMPAUTO and KVTTMPDIR of the process environment, and
// the "-tmpauto" option.
void batch_note_start_environment(int argc, char** argv);

// The interactive menu on the batch base; does not return (exit code 3).
[[noreturn]] void keybatch_menu();
// Serves the batch queue until no entry can be chosen (exit code 0) or an
// important entry failed (exit code 3); does not return.
[[noreturn]] void batch_run_queue(int level);
// Runs one batch base entry in this process; does not return.
[[noreturn]] void batch_run_key(int key, int level);

// The argument vector of a command: "cmd", then its words (split at blanks
// and line ends). False, argv unchanged, for more than 8 words.
bool batch_argv(const std::string& command, std::vector<std::string>& argv);

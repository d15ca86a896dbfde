// What a run asks of the batch base and the batch queue: the modes that
// start-up hands over to ("keybatch 0", "keybatch -2", "keybatch n"), the
// heartbeat of a running entry after each program, the marking of a failed
// entry, and the queue's turn at the end of a run.
#pragma once

// The interactive menu on the batch base; does not return.
[[noreturn]] void keybatch_menu(int level);
// Serves the batch queue; does not return.
[[noreturn]] void batch_run_queue(int level);
// Runs one batch base entry; does not return.
[[noreturn]] void batch_run_key(int key, int level);

// Renews the heartbeat of the running entry; nothing for key 0.
void bbase_heartbeat(int key);
// Marks the running entry failed; nothing for key 0.
void batch_job_error(int key);
// The queue's turn after a run ended with code; nothing for a plain run.
void resume_batch_queue(int code);

// The end of a run: the hand-over of info.err to the outside utility, the
// removal of the temporary directory, the timing summary, the queue's turn,
// the pause and the exit code.
#pragma once

// Ends a run with code 2 (normal end: returns 0) or any other code (ends
// the process with that exit code after the pause; an entry run for a
// serving runner does not pause).
int end_batch(int code);
// end_batch for a code other than 2: the running batch entry is marked
// failed first.
[[noreturn]] void end_run(int code);

// For a process that ends without a whole end of run (a menu session, a
// serving runner, an entry whose procedure was not found, the usage text):
// the private directory this run made, emptied and removed under the
// guards of the end of a run; nothing when it made none or an end of run
// has dealt with it already.
void remove_private_directory();

// Waits for a line from the user when KVTPAUSE is defined; 0.
int pause_if_requested();

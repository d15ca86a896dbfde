// The end of a run: the hand-over of info.err to the outside utility, the
// removal of the temporary directory, the timing summary, the queue's turn,
// the pause and the exit code. Every module that ends a run (a failed
// line, a failed program, the stop command, a refused preprocessing, a
// missing message file) calls end_run; the end of a run itself calls only
// what lies below it (program start, info.err, the profile, the batch
// base), so that no end of a run leads back into the run.
#pragma once

// Ends a run with RUN_ENDED (normal end: returns 0) or any other code
// (ends the process with that exit code after the pause; an entry run for
// a serving runner does not pause).
int end_batch(int code);
// end_batch for a code other than RUN_ENDED: the running batch entry is
// marked failed first, the one marking of a failed run.
[[noreturn]] void end_run(int code);

// For a process that ends without a whole end of run (a menu session, a
// serving runner, an entry whose procedure was not found, the usage text):
// the private directory this run made, emptied and removed under the
// guards of the end of a run; nothing when it made none or an end of run
// has dealt with it already.
void remove_private_directory();

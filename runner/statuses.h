// The runner's statuses and end codes, each named once.
//
// A status (RS_*) is what a command, the preprocessor or a program start
// returns: 0 for success, any other value the number of the line of the
// runner's message file (?TXT/kvtbatch.$KVTLANG, line n is text n) that
// reports it; proc_error prints that text and ends the run. A status that
// a system command returns is shown by its own number. Three texts are
// never statuses (TEXT_*): the two labels of a failure report and the
// report of a program ended by a signal.
#pragma once

// The texts of a failure report: before the command file's path, and
// before the line number and the line.
constexpr int TEXT_IN_COMMAND_FILE = 7;
constexpr int TEXT_AT_LINE = 2;
// A program ended by a signal: its "%s" stands for the program, its "%d"
// for the signal.
constexpr int TEXT_ENDED_BY_SIGNAL = 32;

constexpr int RS_SOURCE_UNREADABLE = 1;   // move: the source cannot be opened for reading
constexpr int RS_UNKNOWN_WORD = 3;        // a word not in the command table, or not a procedure word
constexpr int RS_NO_EQUALS = 4;           // compare if without "=" after the first operand
constexpr int RS_ONELINE_IF = 5;          // one-line if holding if, else or endif
constexpr int RS_ONELINE_DO = 6;          // one-line if holding do or enddo
constexpr int RS_NO_LABEL = 8;            // a jump to a label that does not exist
constexpr int RS_SHELL_FAILED = 9;        // a command processor word whose processor failed
constexpr int RS_ARGUMENTS_TOO_LONG = 10;  // program start: argument list too long
constexpr int RS_PERMISSION_DENIED = 11;  // program start
constexpr int RS_TOO_MANY_FILES = 12;     // program start: too many open files
constexpr int RS_NO_SUCH_FILE = 13;       // a file, program or procedure not found, not readable or not written
constexpr int RS_NO_MEMORY = 14;          // program start: not enough memory
constexpr int RS_START_FAILED = 15;       // program start: any other reason
constexpr int RS_LINE_TOO_LONG = 16;      // a line or statement beyond 511 characters
constexpr int RS_PROGRAM_NOT_FOUND = 17;  // not on the EXE search path
constexpr int RS_NO_CONDITION_END = 20;   // nothing after an if's condition
constexpr int RS_MISSING_WORD = 21;       // a word of the command missing or not valid
constexpr int RS_NO_OPEN_IF = 22;         // else or endif without an open block if
constexpr int RS_NO_OPEN_LOOP = 23;       // enddo without an open loop
constexpr int RS_TOO_MANY_LOOPS = 24;     // an eleventh open loop
constexpr int RS_INCOMPLETE = 25;         // do of fewer than four words, kvttouch without a file
constexpr int RS_BAD_LOOP_NAME = 26;      // loop variable "@", a digit, or "@" and a digit
constexpr int RS_NESTED_TOO_DEEP = 29;    // procedure calls nested beyond MAX_CALL_NESTING
constexpr int RS_DELETE_REFUSED = 30;     // a pattern in the root directory
constexpr int RS_LISTING_TOO_LONG = 31;   // a file loop over a listing cut at its capacity

// The codes a run ends with (end_batch, the last line of info.err): a
// normal end, after which the process ends with exit code 0, and a failed
// one, which is also the exit code of every run that failed, of the stop
// command and of leaving the menu.
constexpr int RUN_ENDED = 2;
constexpr int RUN_FAILED = 3;

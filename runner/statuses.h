// The runner's statuses: each is the number of the line of the runner's
// message file that reports it.
#pragma once

// Statuses of the commands.
constexpr int CS_SOURCE_UNREADABLE = 1;
constexpr int CS_UNKNOWN_COMMAND = 3;
constexpr int CS_NO_LABEL = 8;
constexpr int CS_SHELL_FAILED = 9;
constexpr int CS_NO_SUCH_FILE = 13;
constexpr int CS_LINE_TOO_LONG = 16;
constexpr int CS_MISSING_WORD = 21;
constexpr int CS_NESTED_TOO_DEEP = 29;
constexpr int CS_DELETE_REFUSED = 30;
constexpr int CS_LISTING_TOO_LONG = 31;

// Statuses of the preprocessor.
constexpr int PP_UNKNOWN_WORD = 3;       // first word not a source word
constexpr int PP_NO_EQUALS = 4;          // compare if without "=" after the first operand
constexpr int PP_ONELINE_IF = 5;         // one-line if holding if, else or endif
constexpr int PP_ONELINE_DO = 6;         // one-line if holding do or enddo
constexpr int PP_CANNOT_OPEN = 13;       // source unreadable, command file not written
constexpr int PP_LINE_TOO_LONG = 16;
constexpr int PP_NO_CONDITION_END = 20;  // nothing after an if's condition
constexpr int PP_NO_OPEN_IF = 22;        // else or endif without an open block if
constexpr int PP_NO_OPEN_LOOP = 23;      // enddo without an open loop
constexpr int PP_TOO_MANY_LOOPS = 24;    // an eleventh open loop
constexpr int PP_INCOMPLETE = 25;        // do of fewer than four words, kvttouch without a file
constexpr int PP_BAD_LOOP_NAME = 26;     // loop variable "@", a digit, or "@" and a digit

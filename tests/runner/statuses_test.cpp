/*
 * Ties the numeric constants of runner/statuses.h to the English message file: each number is used
 * as a line number there, and the text on that line must contain a phrase that fits the constant's
 * name. A message inserted or removed without renumbering the constants shifts the later lines, so
 * their phrases are no longer found.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/statuses.h"
#include "tests/support/scratch.h"

// Each named text and status stands for the line of the shipped message
// file that says what its name says.
TEST(Statuses, EachNameIsTheLineThatSaysIt) {
  struct {
    // Spelled out as a string because the constant itself reaches the table only as a number; it
    // serves the failure message alone.
    const char* name;
    int line;
    // A case-sensitive part of the line, not the whole of it, so the wording around it may change.
    // Placeholders such as %s are compared literally. It must not be empty, since an empty string
    // is found in every text.
    const char* says;
  } cases[] = {
      {"TEXT_IN_COMMAND_FILE", TEXT_IN_COMMAND_FILE, "in the command file"},
      {"TEXT_AT_LINE", TEXT_AT_LINE, "at line"},
      {"TEXT_ENDED_BY_SIGNAL", TEXT_ENDED_BY_SIGNAL, "program %s ended by signal %d"},
      {"RS_SOURCE_UNREADABLE", RS_SOURCE_UNREADABLE, "source file cannot be opened"},
      {"RS_UNKNOWN_WORD", RS_UNKNOWN_WORD, "unknown command word"},
      {"RS_NO_EQUALS", RS_NO_EQUALS, "must begin with \"=\""},
      {"RS_ONELINE_IF", RS_ONELINE_IF, "one-line if: its command holds an if, else or endif"},
      {"RS_ONELINE_DO", RS_ONELINE_DO, "one-line if: its command holds a do or enddo"},
      {"RS_NO_LABEL", RS_NO_LABEL, "label that does not exist"},
      {"RS_SHELL_FAILED", RS_SHELL_FAILED, "command processor reported a failure"},
      {"RS_ARGUMENTS_TOO_LONG", RS_ARGUMENTS_TOO_LONG, "argument list too long"},
      {"RS_PERMISSION_DENIED", RS_PERMISSION_DENIED, "permission denied"},
      {"RS_TOO_MANY_FILES", RS_TOO_MANY_FILES, "too many open files"},
      {"RS_NO_SUCH_FILE", RS_NO_SUCH_FILE, "no such file"},
      {"RS_NO_MEMORY", RS_NO_MEMORY, "not enough memory"},
      {"RS_START_FAILED", RS_START_FAILED, "cannot be started"},
      {"RS_LINE_TOO_LONG", RS_LINE_TOO_LONG, "line too long"},
      {"RS_PROGRAM_NOT_FOUND", RS_PROGRAM_NOT_FOUND, "program not found"},
      {"RS_NO_CONDITION_END", RS_NO_CONDITION_END, "nothing after the condition"},
      {"RS_MISSING_WORD", RS_MISSING_WORD, "word of the command is missing"},
      {"RS_NO_OPEN_IF", RS_NO_OPEN_IF, "else or endif without an open if"},
      {"RS_NO_OPEN_LOOP", RS_NO_OPEN_LOOP, "enddo without an open loop"},
      {"RS_TOO_MANY_LOOPS", RS_TOO_MANY_LOOPS, "more than ten loops"},
      {"RS_INCOMPLETE", RS_INCOMPLETE, "statement incomplete"},
      {"RS_BAD_LOOP_NAME", RS_BAD_LOOP_NAME, "loop variable name not allowed"},
      {"RS_NESTED_TOO_DEEP", RS_NESTED_TOO_DEEP, "nested too deep"},
      {"RS_DELETE_REFUSED", RS_DELETE_REFUSED, "deletion refused"},
      {"RS_LISTING_TOO_LONG", RS_LISTING_TOO_LONG, "too many files for a file loop"},
  };
  for (const auto& c : cases) {
    const std::string text = shipped_text("kvtbatch.en", c.line);
    // EXPECT rather than ASSERT lets the loop go on, so one run lists every constant that is off.
    EXPECT_NE(text.find(c.says), std::string::npos) << c.name << " is line " << c.line << ": \"" << text << "\"";
  }
}

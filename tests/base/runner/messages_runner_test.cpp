/*
 * Sets a parameter twice in a child, the newer text referring to the older with "+", then reads it
 * in verbose mode and checks the trace on standard output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/kvterr.h"
#include "base/messages.h"
#include "tests/support/scratch.h"

TEST(RunnerMessages, ResolvingTracesTheTextBeingResolvedBeforeEachReference) {
  run_result r = run_in_child([] {
    dyn_storage* base = new_base();
    new_section(base, "var");
    set_parameter(base, 0, "A = x+");
    set_parameter(base, 0, "A = +,+");
    // Switched on only after the setup, so that the output starts with the trace of get_value.
    set_verbose(1);
    std::printf("%s\n", get_value(base, 0, "A"));
  });
  EXPECT_EQ(r.err, "");
  // Offsets of the two versions: the first record's text comes first.
  std::string lines = r.out;
  std::string head = "   - A = +(";
  ASSERT_EQ(lines.compare(0, head.size(), head), 0) << lines;
  // The offset is taken from the output itself, as 8 characters, and must then recur in the other
  // lines. In the value, each "+" of the newer text becomes "x+", whose own "+" has nothing older
  // and gives $(KVTNULL).
  std::string o = lines.substr(head.size(), 8);
  EXPECT_EQ(lines, "   - A = +(" + o + "),+(" + o + ") set by program\n" +  // the entry
                   "   " + o + " -> A = x+ set by program\n" +
                   "   - A = x+ set by program\n" +  // the last inserted older text
                   "   - A = x+ set by program\n" + "   " + o + " -> A = x+ set by program\n" +
                   "   - A = x+ set by program\n" + "x$(KVTNULL),x$(KVTNULL)\n");
}

TEST(RunnerMessages, TraceLinesHoldUpTo511Characters) {
  run_result r = run_in_child([] {
    dyn_storage* base = new_base();
    new_section(base, "var");
    set_parameter(base, 0, ("A = " + std::string(600, 'v')).c_str());
    set_parameter(base, 0, "A = +");
    set_verbose(1);
    get_value(base, 0, "A");
  });
  // The second line would show the older text with its 600 letters; it must be cut to 511
  // characters, the newline not counted.
  size_t first_end = r.out.find('\n');
  std::string second = r.out.substr(first_end + 1, r.out.find('\n', first_end + 1) - first_end - 1);
  EXPECT_EQ(second.size(), 511u);
}

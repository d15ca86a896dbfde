/*
 * Checks the message base: loading files into sections of entries, merging later files over
 * earlier ones, looking up values and writing the base back. Loading with a null base keeps each
 * line as it stands, while loading into an existing base replaces parameters by key and keeps
 * their older versions for references written as +. Most tests write small files into a scratch
 * directory and compare entries, values and origins through the helpers below. Cases that end the
 * process, change directory or print to the standard streams run in a child.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/kvterr.h"
#include "base/malloc.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Every entry of a section, '|' between them.
std::string entries(dyn_storage* base, int section) {
  std::string all;
  // Stops at the first null entry, so a missing section gives an empty text. A removed parameter
  // does not stop it, since its entry reads as an empty string.
  for (int n = 0;; n++) {
    const char* e = get_entry(base, static_cast<uint16_t>(section), static_cast<uint16_t>(n));
    if (!e) break;
    if (n) all += '|';
    all += e;
  }
  return all;
}

std::string origin(dyn_storage* base, const char* text) {
  char out[RECORD_ORIGIN_SIZE];
  int r = record_origin(out, base, text);
  // On failure the code comes first, then whatever the buffer holds. The tests expect a bare
  // "(-1)", so record_origin must leave an empty string there.
  return r == 0 ? std::string(out) : "(" + std::to_string(r) + ")" + out;
}

std::string captured;
void capture(const char* text) { captured += text; }

// Collects warnings in captured for the length of a scope. The old hook is saved by the member
// initializer, before the constructor body replaces it, and the destructor restores it even when
// an ASSERT leaves the test early.
struct capture_warnings {
  message_hook old = warning_hook;
  capture_warnings() {
    captured.clear();
    warning_hook = capture;
  }
  ~capture_warnings() { warning_hook = old; }
};

// The text offset of the record holding text.
std::string hex_offset(dyn_storage* base, const char* text) {
  char h[16];
  // Eight upper-case digits, the form in which a stored reference +(XXXXXXXX) names a record.
  std::snprintf(h, sizeof h, "%08X", static_cast<unsigned>(find_record(base, text)));
  return h;
}

}  // namespace

TEST(Messages, FreshLoadKeepsEveryLineWithItsOrigin) {
  scratch_dir d("messages");
  std::string path = d.file("fresh.msg",
                            "# a comment line\n"
                            "before = any section\n"
                            "[var]\n"
                            "A = 1\n"
                            "  B = two words   # a note\n"
                            "\n"
                            "C = a##b # note\n"
                            "// slashes = kept\n"
                            "   # an indented comment\n"
                            "[msg]\n"
                            "first message\n"
                            "\t second, indented\n"
                            "[a name of more than thirty-one characters] ignored\n"
                            "x\n"
                            "[var]\n"
                            "D = second var\n");
  // With a null base each bracket line opens a section of its own, so var appears as both section
  // 0 and section 3.
  dyn_storage* base = load_messages(nullptr, path.c_str());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(find_section(base, "var"), 0);
  EXPECT_EQ(find_section(base, "msg"), 1);
  // Names are cut to 31 characters, here just after the blank that follows "thirty-one".
  EXPECT_STREQ(section_name(base, 2), "a name of more than thirty-one ");
  EXPECT_STREQ(section_name(base, 3), "var");
  EXPECT_EQ(section_name(base, 4), nullptr);
  // A single # starts a note and ## stands for one #, so "C = a##b # note" becomes "C = a#b " with
  // its trailing blank kept.
  EXPECT_EQ(entries(base, 0), "A = 1|  B = two words   |C = a#b |// slashes = kept");
  EXPECT_EQ(entries(base, 1), "first message|\t second, indented");
  EXPECT_STREQ(get_value(base, 0, "B"), "two words   ");
  EXPECT_STREQ(get_value(base, 0, "C"), "a#b ");
  EXPECT_STREQ(get_value(base, 0, "// slashes"), "kept");
  EXPECT_EQ(get_value(base, 0, "D"), nullptr);  // lookups find the first section var
  EXPECT_STREQ(get_value(base, 3, "D"), "second var");
  EXPECT_EQ(origin(base, get_entry(base, 0, 0)), "from '" + path + "' line 4");
  EXPECT_EQ(origin(base, get_value(base, 0, "B")), "from '" + path + "' line 5");
  EXPECT_EQ(origin(base, get_entry(base, 1, 1)), "from '" + path + "' line 12");
  EXPECT_EQ(origin(base, get_value(base, 3, "D")), "from '" + path + "' line 16");
  const char* a = get_entry(base, 0, 0);
  EXPECT_EQ(origin(base, a + 5), "from '" + path + "' line 4") << "the terminator is part of the text";
  EXPECT_EQ(origin(base, path.c_str()), "(-1)");
  EXPECT_EQ(free_base(base), 0);
}

TEST(Messages, MergingReplacesValuesAndKeepsOlderVersionsReachable) {
  scratch_dir d("messages");
  std::string first = d.file("first.cfg", "[var]\nA = y\nKEEP = k\n[var]\nB = 2\n");
  std::string second = d.file("second.cfg", "[var]\nA = x\n");
  std::string third = d.file("third.cfg", "[var]\nA = +;z\n[other]\nP = +p\n");
  std::string fourth = d.file("fourth.cfg", "[var]\n  A = ++1+\n");
  // The contrast to the merge below: a fresh load keeps two var sections, so a lookup in the first
  // one misses B.
  dyn_storage* fresh = load_messages(nullptr, first.c_str());
  EXPECT_EQ(get_value(fresh, 0, "B"), nullptr);
  free_base(fresh);

  dyn_storage* base = new_base();
  ASSERT_EQ(load_messages(base, first.c_str()), base);
  EXPECT_EQ(find_section(base, "var"), 0);
  EXPECT_EQ(section_name(base, 1), nullptr) << "both [var] lines land in one section";
  EXPECT_STREQ(get_value(base, 0, "B"), "2");
  EXPECT_EQ(load_messages(base, second.c_str()), base);
  EXPECT_STREQ(get_value(base, 0, "A"), "x");
  // Taken before the third file is merged, because that file's + will be stored as a reference to
  // this very record.
  std::string x_offset = hex_offset(base, get_entry(base, 0, 0));
  EXPECT_EQ(load_messages(base, third.c_str()), base);
  // The stored text names the older record by its offset. A lookup puts that record's value in its
  // place, so +;z over x reads as x;z.
  EXPECT_EQ(std::string(get_entry(base, 0, 0)), "A = +(" + x_offset + ");z");
  EXPECT_STREQ(get_value(base, 0, "A"), "x;z");
  EXPECT_EQ(origin(base, get_entry(base, 0, 0)), "from '" + third + "' line 2");
  int other = find_section(base, "other");
  // P has no older version, so its + turns into $(KVTNULL) instead of a reference.
  EXPECT_STREQ(get_value(base, static_cast<uint16_t>(other), "P"), "$(KVTNULL)p") << "nothing to refer to";
  EXPECT_EQ(load_messages(base, fourth.c_str()), base);
  // ++ is a literal plus and the last + refers to the older value: "++1+" over "x;z" gives
  // "+1x;z". The indented key still matches A.
  EXPECT_STREQ(get_value(base, 0, "A"), "+1x;z");
  EXPECT_STREQ(get_value(base, 0, "KEEP"), "k");
  // A missing file merges nothing and is no error.
  EXPECT_EQ(load_messages(base, (d.root() + "/missing.cfg").c_str()), base);
  EXPECT_EQ(load_messages(nullptr, (d.root() + "/missing.cfg").c_str()), nullptr);
  free_base(base);
}

TEST(Messages, HandWrittenReferencesAreFollowedOnlyToTheStartOfAnOlderText) {
  scratch_dir d("messages");
  // Learn the text offsets of this layout: the same file with other values.
  std::string line2 = "B = +(00000000) +(00000000) +(00000000) +(00000000)";
  // The zeros hold the place of real offsets. The second file has the same name and a line of the
  // same length, so its records land at the offsets learned here.
  std::string path = d.file("refs.msg", "[s]\nA = old\n" + line2 + "\n");
  dyn_storage* base = load_messages(nullptr, path.c_str());
  std::string a = hex_offset(base, get_entry(base, 0, 0));
  std::string b = hex_offset(base, get_entry(base, 0, 1));
  std::string a_plus_1 = hex_offset(base, get_entry(base, 0, 0) + 1);
  free_base(base);
  ASSERT_NE(a, b);
  // A valid one, lower case, the record itself, the middle of a text.
  char inside[16];
  // Two characters into the text of A, which is no start of a record.
  std::snprintf(inside, sizeof inside, "%08X", static_cast<unsigned>(std::strtoul(a.c_str(), nullptr, 16) + 2));
  // Four references: to the older record A, into the middle of A, to B itself and to an offset far
  // outside. Only the first may be followed.
  line2 = "B = +(" + a + ") +(" + std::string(inside) + ") +(" + b + ") +(FFFFFFFF)";
  // A line of another length would make the learned offsets useless, so the test stops here.
  ASSERT_EQ(line2.size(), std::string("B = +(00000000) +(00000000) +(00000000) +(00000000)").size());
  // C follows B and so moves neither record. It has seven digits instead of eight, then a bracket
  // that is never closed.
  path = d.file("refs.msg", "[s]\nA = old\n" + line2 + "\nC = +(0000001)x+(\n");
  base = load_messages(nullptr, path.c_str());
  EXPECT_EQ(a_plus_1, a) << "a pointer into a text finds its record";
  // A refused reference loses only its plus sign: $(KVTNULL) takes that place and the bracketed
  // digits stay as ordinary text.
  EXPECT_EQ(std::string(get_value(base, 0, "B")),
            "old $(KVTNULL)(" + std::string(inside) + ") $(KVTNULL)(" + b + ") $(KVTNULL)(FFFFFFFF)");
  EXPECT_STREQ(get_value(base, 0, "C"), "$(KVTNULL)(0000001)x$(KVTNULL)(");
  EXPECT_EQ(origin(base, get_value(base, 0, "C")), "(-1)") << "a resolved value lies in no entry";
  free_base(base);
}

TEST(Messages, ReferencesCannotMakeALookupExplode) {
  // Each version refers twice to the one before: the value would double at
  // every level. It is cut at 255 characters, and a lookup stays quick.
  dyn_storage* base = new_base();
  int s = new_section(base, "var");
  set_parameter(base, static_cast<uint16_t>(s), "A = x");
  // After 40 rounds the full value would hold 2 to the power of 40 copies of x, so a lookup that
  // expanded everything first would never meet the time limit below.
  for (int i = 0; i < 40; i++) set_parameter(base, static_cast<uint16_t>(s), "A = +,+");
  auto start = std::chrono::steady_clock::now();
  const char* v = get_value(base, static_cast<uint16_t>(s), "A");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // Must come before strlen, which cannot take a null pointer.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::strlen(v), 255u);
  EXPECT_EQ(std::string(v, 7), "x,x,x,x");
  free_base(base);
}

TEST(Messages, LongLinesAndLineEnds) {
  scratch_dir d("messages");
  std::string a300(300, 'a');
  std::string a254(254, 'b');
  struct {
    const char* name;
    std::string content;
    std::string expected;  // entries, then the origin line of the last one
  } cases[] = {
      {"300 characters", "[s]\n" + a300 + "\nz\n", std::string(254, 'a') + "|" + std::string(46, 'a') + "|z 4"},
      {"300 characters CR LF", "[s]\r\n" + a300 + "\r\nz\r\n",
       std::string(254, 'a') + "|" + std::string(46, 'a') + "|z 4"},
      {"254 characters", "[s]\n" + a254 + "\nz\n", a254 + "|z 4"},  // its line end is a line of its own
      {"254 characters CR LF", "[s]\r\n" + a254 + "\r\nz\r\n", a254 + "|z 4"},
      {"lone CR kept inside", "[s]\r\nA = 1\r2\r\nz", "A = 1\r2|z 3"},
      {"no final line end", "[s]\nA = 1\nz", "A = 1|z 3"},
      {"endif last, no line end", "[s]\n/if KVTT_MSG_SET\nA = 1\n/endif", "A = 1 3"},
      {"endif last, line end", "[s]\n/if KVTT_MSG_SET\nA = 1\n/endif\n", "A = 1 3"},
      {"endif last, CR LF", "[s]\r\n/if KVTT_MSG_SET\r\nA = 1\r\n/endif\r\n", "A = 1 3"},
  };
  // Set in the test program itself, since these loads run without a child; it is removed again
  // after the loop.
  setenv("KVTT_MSG_SET", "1", 1);
  for (const auto& c : cases) {
    std::string path = d.file("lines.msg", c.content);
    dyn_storage* base = load_messages(nullptr, path.c_str());
    ASSERT_NE(base, nullptr) << c.name;
    std::string all = entries(base, 0);
    const char* last = get_entry(base, 0, 0);
    // Walks to the last entry by asking until null comes back, as no count is at hand.
    for (uint16_t n = 1; get_entry(base, 0, n); n++) last = get_entry(base, 0, n);
    std::string o = origin(base, last);
    // The origin ends in "line N", so the text after its last blank is the number.
    EXPECT_EQ(all + " " + o.substr(o.rfind(' ') + 1), c.expected) << c.name;
    free_base(base);
  }
  unsetenv("KVTT_MSG_SET");
}

TEST(Messages, ConditionsNestAndSkip) {
  scratch_install inst;
  // An undefined variable counts as false. It is silent when it stands alone and warns when
  // anything follows it, which is why /ifdef KVTT_ONE warns: it is read as the variable def
  // followed by more text.
  struct {
    const char* name;
    const char* body;      // lines after "[s]"
    const char* expected;  // entries
    const char* warning;   // on standard error
  } cases[] = {
      {"defined", "/if KVTT_ONE\nyes\n/else\nno\n/endif\nafter", "yes|after", ""},
      {"undefined, no operator: silent", "/if KVTT_NONE\nyes\n/else\nno\n/endif", "no", ""},
      {"equal", "/if KVTT_ONE == 1\nyes\n/endif\n/if KVTT_ONE == 2\nno\n/endif", "yes", ""},
      {"not equal", "/if KVTT_ONE != 1\nno\n/endif\n/if KVTT_ONE != 2\nyes\n/endif", "yes", ""},
      {"inner blanks of the value", "/if KVTT_TWO == a  b\nyes\n/endif", "yes", ""},
      {"brackets", "/if (KVTT_ONE == 1)\nyes\n/endif\n/if {KVTT_ONE}\nyes too\n/endif", "yes|yes too", ""},
      {"comment after the condition", "/if KVTT_ONE == 1 # note\nyes\n/endif", "yes", ""},
      {"keywords by their first letters", "/ifKVTT_ONE\nyes\n/elsewhere\nno\n/endifs\nafter", "yes|after", ""},
      {"nested in a skipped part",
       "/if KVTT_NONE\n/if KVTT_ONE\nno\n/else\nno\n/endif\nno\n/else\nyes\n/endif", "yes", ""},
      {"skipped lines are not read", "/if KVTT_NONE\n[t]\n/unknown\n# x\n/endif\nyes", "yes", ""},
      {"seven deep",
       "/if KVTT_ONE\n/if KVTT_ONE\n/if KVTT_ONE\n/if KVTT_ONE\n/if KVTT_ONE\n/if KVTT_ONE\n/if KVTT_ONE\n"
       "deep\n/endif\n/endif\n/endif\n/endif\n/endif\n/endif\n/endif\nout",
       "deep|out", ""},
      {"undefined with an operator warns", "/if KVTT_NONE == 1\nno\n/endif\nyes", "yes",
       "load_messages: file 'c.msg' line 2, unknown variable : /if KVTT_NONE == 1\n\n"},
      {"undefined with a bad operator warns", "/if KVTT_NONE = 1\nno\n/endif", "",
       "load_messages: file 'c.msg' line 2, unknown variable : /if KVTT_NONE = 1\n\n"},
      {"ifdef reads as the condition def X", "/ifdef KVTT_ONE\nno\n/endif", "",
       "load_messages: file 'c.msg' line 2, unknown variable : /ifdef KVTT_ONE\n\n"},
  };
  for (const auto& c : cases) {
    // Each case has a child of its own, because it changes the directory and the environment and
    // its warnings are read from standard error.
    run_result r = run_in_child([&] {
      inst.enter();
      setenv("KVTT_ONE", "1", 1);
      setenv("KVTT_TWO", "a  b", 1);
      write_file("c.msg", std::string("[s]\n") + c.body + "\n");
      dyn_storage* base = load_messages(nullptr, "c.msg");
      std::printf("%s", entries(base, 0).c_str());
      free_base(base);
    });
    EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
    EXPECT_EQ(r.out, c.expected) << c.name;
    EXPECT_EQ(r.err, c.warning) << c.name;
  }
}

TEST(Messages, SyntaxErrorsEndTheProcess) {
  scratch_install inst;
  std::string eight = "[s]\n";
  for (int i = 0; i < 8; i++) eight += "/if KVTT_ONE\n";
  struct {
    const char* name;
    std::string content;
    // True loads into an existing base, where a line without a key and value is an error; a fresh
    // load would accept it as a message.
    bool merge;
    const char* message;
  } cases[] = {
      {"eight nested conditions", eight, false,
       "load_messages: file 'e.msg' line 9, too many nested conditions: /if KVTT_ONE\n"},
      {"invalid operator", "[s]\n/if KVTT_ONE = 1\n", false,
       "load_messages: file 'e.msg' line 2, invalid condition: /if KVTT_ONE = 1\n"},
      {"no condition", "[s]\n/if   \n", false, "load_messages: file 'e.msg' line 2, invalid condition: /if\n"},
      {"else without if", "[s]\nA\n/else\n", false, "load_messages: file 'e.msg', line 3: '/else' without '/if'\n"},
      {"endif without if", "/endif\n", false, "load_messages: file 'e.msg', line 1: '/endif' without '/if'\n"},
      {"unknown keyword", "[s]\n  /include x # c\n", false,
       "load_messages: file 'e.msg', line 2: Unknown keyword : '/include x '\n"},
      {"end of file while skipping", "[s]\n/if KVTT_NONE\nA\n", false,
       "load_messages: file 'e.msg', line 4 '/if' without '/endif'\n"},
      {"end of file in a true condition", "[s]\n/if KVTT_ONE\nA\n", false,
       "load_messages: file 'e.msg': '/if' without '/endif' at end of file.\n"},
      {"non-parameter line in a merge", "[var]\nA = 1\n  just text\n", true,
       "load_messages: file 'e.msg', trying to modify a non-parameter message: [var] just text\n\n"
       "fatal error loading file e.msg\n"},
  };
  for (const auto& c : cases) {
    run_result r = run_in_child([&] {
      inst.enter();
      setenv("KVTT_ONE", "1", 1);
      write_file("e.msg", c.content);
      load_messages(c.merge ? new_base() : nullptr, "e.msg");
      // Must never be reached: an empty standard output proves that load_messages did not return.
      std::printf("returned");
    });
    EXPECT_EQ(r.exit_code, 255) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // The added line end comes from the hook, after whatever the message itself ends with.
    EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.name;
  }
}

TEST(Messages, AFileThatCannotBeReadIsFatal) {
  scratch_dir d("messages");
  // The path is a directory, so it exists but cannot be read as a file. That is fatal, while a
  // missing file is not.
  run_result r = run_in_child([&] { load_messages(nullptr, d.root().c_str()); });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "load_messages: Error opening file '" + d.root() + "', currently used ?\n");
}

TEST(Messages, ChangesQueriesAndRemoval) {
  dyn_storage* base = new_base();
  int s = new_section(base, "sec");
  ASSERT_EQ(s, 0);
  // Setting entry 3 of an empty section fills entries 0 to 2 with "undefined message".
  EXPECT_EQ(set_message(base, 0, 3, "third"), 0);
  EXPECT_EQ(entries(base, 0), "undefined message|undefined message|undefined message|third");
  EXPECT_EQ(set_message(base, 0, 1, "one"), 0);
  EXPECT_EQ(entries(base, 0), "undefined message|one|undefined message|third");
  EXPECT_EQ(origin(base, get_entry(base, 0, 1)), "set by program");

  EXPECT_EQ(set_parameter(base, 0, "  A = 1"), 0);
  // Keys match whatever blanks surround them, and the + takes the older value 1, giving 12.
  EXPECT_EQ(set_parameter(base, 0, "A=+2"), 0);
  EXPECT_STREQ(get_value(base, 0, "A"), "12");
  // Only the key in front of the equals sign counts; the rest of the text is ignored.
  EXPECT_EQ(remove_parameter(base, 0, " A = whatever"), 0);
  EXPECT_EQ(get_value(base, 0, "A"), nullptr);
  // Removal leaves the entry in place as an empty string, so later entries keep their numbers.
  EXPECT_STREQ(get_entry(base, 0, 4), "");
  // Removing a parameter twice succeeds, while a key that never existed gives -2 and a missing
  // section -1.
  EXPECT_EQ(remove_parameter(base, 0, "A"), 0);
  EXPECT_EQ(remove_parameter(base, 0, "Z"), -2);
  EXPECT_EQ(remove_parameter(base, 1, "A"), -1);
  EXPECT_EQ(set_parameter(base, 0, "A = 2"), 0);  // revives the entry
  EXPECT_STREQ(get_value(base, 0, "A"), "2");
  EXPECT_EQ(entries(base, 0), "undefined message|one|undefined message|third|A = 2");

  {
    capture_warnings w;
    EXPECT_EQ(set_parameter(base, 0, "  no equals sign"), -1);
    // Ends in a single line end because capture, unlike the default hook, adds none.
    EXPECT_EQ(captured, "set_parameter : The program is trying to modify a non-parameter message: [sec] no equals sign\n");
  }
  EXPECT_EQ(set_parameter(base, 1, "A = 1"), -1);
  EXPECT_EQ(set_message(base, 1, 0, "x"), -1);
  EXPECT_EQ(get_entry(base, 0, 5), nullptr);
  EXPECT_EQ(get_entry(base, 1, 0), nullptr);
  EXPECT_EQ(get_value(base, 0, "a"), nullptr) << "keys are case-sensitive";
  EXPECT_EQ(get_value(nullptr, 0, "A"), nullptr);
  EXPECT_EQ(find_section(nullptr, "sec"), -1);
  EXPECT_EQ(find_section(base, "SEC"), -1);
  EXPECT_EQ(new_section(base, std::string(40, 'n').c_str()), 1);
  EXPECT_EQ(std::string(section_name(base, 1)), std::string(31, 'n'));
  // Marking is on by default and each call returns the old setting. The second call switches it on
  // again, which the tests that follow in this process depend on.
  EXPECT_EQ(set_mark_mode(0), 1);
  EXPECT_EQ(set_mark_mode(1), 0);
  EXPECT_EQ(free_base(nullptr), 0);
  free_base(base);
}

TEST(Messages, FreeingReleasesEveryBlock) {
  scratch_dir d("messages");
  std::string path = d.file("f.cfg", "[a]\nA = 1\n[b]\nB = 2\n");
  // Compared with this value rather than with 0, as other blocks may be alive in the test program.
  int before = data_base_memory();
  dyn_storage* base = load_messages(nullptr, path.c_str());
  // Merging the same file again and the + below create older versions, which free_base has to
  // release too.
  load_messages(base, path.c_str());
  set_parameter(base, 0, "A = +3");
  EXPECT_GT(data_base_memory(), before);
  free_base(base);
  EXPECT_EQ(data_base_memory(), before);
}

TEST(Messages, StoreWritesTheWholeBaseAndRenumbersItsLines) {
  scratch_dir d("messages");
  std::string path = d.file("all.msg", "[s]\nA = 1\nB = x+(y)\n[t]\nC = 3\nD = 4\n");
  dyn_storage* base = load_messages(nullptr, path.c_str());
  set_parameter(base, 0, "A = +2");
  set_parameter(base, 0, "E = a++b");
  remove_parameter(base, 1, "D");
  std::string out = d.root() + "/out.msg";
  write_file(out, "old contents\n");
  ASSERT_EQ(store_messages(base, out.c_str()), 0);
  // References are written back as a plain +, without their offsets, and ++ stays doubled. The
  // removed D is written with its last text, whereas store_file_messages leaves a removed
  // parameter out.
  EXPECT_EQ(read_file(out), "[s]\nA = +2\nB = x+(y)\nE = a++b\n[t]\nC = 3\nD = 4\n");
  EXPECT_EQ(origin(base, get_entry(base, 1, 0)), "from '" + path + "' line 6") << "lines renumbered, source kept";
  EXPECT_EQ(origin(base, get_entry(base, 0, 0)), "set by program");
  int files = 0;
  for (const auto& e : fs::directory_iterator(d.root())) files += e.is_regular_file();
  // The two are all.msg and out.msg.
  EXPECT_EQ(files, 2) << "no temporary file left";

  // A failure leaves the old file as it was: the target is a directory.
  fs::create_directory(d.root() + "/dir");
  // Fails only after the temporary file can be made, so it returns -1 and the count below must
  // still be 2.
  EXPECT_EQ(store_messages(base, (d.root() + "/dir").c_str()), -1);
  EXPECT_TRUE(fs::is_directory(d.root() + "/dir"));
  files = 0;
  for (const auto& e : fs::directory_iterator(d.root())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
  EXPECT_EQ(store_messages(nullptr, out.c_str()), -1);
  free_base(base);

  // A name without a directory: the temporary file is made in the current
  // directory.
  run_result r = run_in_child([&] {
    // Done in a child so that the test program keeps its own current directory.
    fs::current_path(d.root());
    dyn_storage* b = new_base();
    new_section(b, "only");
    std::printf("%d", store_messages(b, "relative.msg"));
    free_base(b);
  });
  EXPECT_EQ(r.out, "0");
  EXPECT_EQ(read_file(d.root() + "/relative.msg"), "[only]\n");

  r = run_in_child([&] { store_messages(new_base(), (d.root() + "/no/such/out.msg").c_str()); });
  EXPECT_EQ(r.exit_code, 255);
  // Only the beginning is compared, since the rest of the temporary file's name is not fixed. A
  // directory that does not exist ends the process instead of returning -1.
  EXPECT_EQ(r.err.rfind("Store messages : error opening file '" + d.root() + "/no/such/.kvt", 0), 0u) << r.err;
}

TEST(Messages, StoreFileWritesWhatCameFromTheFileAndWhatTheProgramAdded) {
  scratch_dir d("messages");
  std::string home = d.file("home.cfg", "[var]\nA = home\nH = h\n[path]\nP = p\n");
  std::string site = d.file("site.cfg", "[var]\nA = +;site\nS = s\nR = r\n");
  dyn_storage* base = load_messages(nullptr, home.c_str());
  ASSERT_EQ(load_messages(base, site.c_str()), base);
  set_parameter(base, 0, "N = new");        // marked: written
  set_parameter(base, 0, "A = +;program");  // marked: written
  remove_parameter(base, 0, "R");           // left out
  // The next two changes are made unmarked. For S the newest version is passed over and the one
  // from the site file is written; W has no other version and is left out.
  int old = set_mark_mode(0);
  set_parameter(base, 0, "S = unmarked");  // the file's version is written
  set_parameter(base, 0, "W = unmarked");  // left out; H and P came from elsewhere
  set_mark_mode(old);
  ASSERT_EQ(store_file_messages(base, site.c_str()), 0);
  // [path] is missing because nothing in it came from this file or was marked.
  EXPECT_EQ(read_file(site), "[var]\nA = +;program\nS = s\nN = new\n");
  // The base in memory still holds all three versions of A. The file now holds only the newest, so
  // the reload further down gives home;program.
  EXPECT_STREQ(get_value(base, 0, "A"), "home;site;program");
  // The written versions now come from the rewritten file, at their lines.
  const char* n = get_value(base, 0, "N");
  EXPECT_EQ(origin(base, n), "from '" + site + "' line 4");
  // A second store must give the same text: the written versions now count as coming from this
  // file.
  ASSERT_EQ(store_file_messages(base, site.c_str()), 0);
  EXPECT_EQ(read_file(site), "[var]\nA = +;program\nS = s\nN = new\n");
  free_base(base);

  base = load_messages(nullptr, home.c_str());
  load_messages(base, site.c_str());
  EXPECT_STREQ(get_value(base, 0, "A"), "home;program");
  EXPECT_STREQ(get_value(base, 0, "S"), "s");
  EXPECT_STREQ(get_value(base, 0, "N"), "new");
  free_base(base);
}

TEST(Messages, ResolvingTracesTheEntryAndEachReference) {
  scratch_dir d("messages");
  std::string path = d.file("t.cfg", "[var]\n  A = x\n");
  run_result r = run_in_child([&] {
    dyn_storage* base = load_messages(nullptr, path.c_str());
    set_parameter(base, 0, "A = +,+");
    // Switched on only after the setup, so that the output holds nothing but the traces of the two
    // lookups.
    set_verbose(1);
    get_value(base, 0, "A");  // traced
    set_parameter(base, 0, "B = plain");
    get_value(base, 0, "B");  // no references: not traced
  });
  EXPECT_EQ(r.err, "");
  // The entry from its key on, then each reference with the older text as
  // it is stored.
  std::string lines = r.out;
  std::string entry = "   - A = +(";
  // Fatal on a mismatch, because the offset is cut out right behind this prefix.
  ASSERT_EQ(lines.compare(0, entry.size(), entry), 0) << lines;
  // The offset depends on the layout of the base, so it is taken from the output. Both references
  // must then show this same one.
  std::string offset = lines.substr(entry.size(), 8);
  EXPECT_EQ(lines, "   - A = +(" + offset + "),+(" + offset + ") set by program\n" +
                   "   " + offset + " ->   A = x from '" + path + "' line 2\n" +
                   "   " + offset + " ->   A = x from '" + path + "' line 2\n");
}

TEST(Messages, NoMemoryWhileLoadingIsFatal) {
  scratch_dir d("messages");
  std::string content = "[var]\n";
  // The 300 lines hold over 8,000 characters, more than the limit of 6000 set below. Small blocks
  // are never refused, so the failure comes when the storage has to grow.
  for (int i = 0; i < 300; i++) content += "K" + std::to_string(i) + " = a value of some length\n";
  std::string path = d.file("big.cfg", content);
  run_result r = run_in_child([&] {
    set_memory_limit(6000);
    load_messages(nullptr, path.c_str());
  });
  EXPECT_EQ(r.exit_code, 255);
  // The beginning and the end are checked apart, because the byte counts between them depend on
  // how the storage grows.
  EXPECT_EQ(r.err.rfind("Dynamic storage: no more memory, could not expand from ", 0), 0u) << r.err;
  std::string end = " bytes\n\nfatal error loading file " + path + "\n\n";
  // Without this a shorter text would make the subtraction below wrap round and substr throw.
  ASSERT_GE(r.err.size(), end.size());
  EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end);
}

// The menu of "keybatch 0", driven on standard input through the real
// program: every choice, the answers it refuses, and the end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/runner/batch_files.h"
#include "tests/runner/runner_install.h"

namespace {
// The program prints this before each choice it reads, so an expected output holds one MENU for
// each choice taken and one more when the input ends at the menu.
const std::string MENU =
    "\n\n\n 0: quitter\n 1: inserer\n 2:lire\n 3:detruire\n 4:afficher la base\n 5:battement\n 6:recherche\n"
    " 7:commande\n\n choix: ";
const std::string KEY_PROMPT = "\n numero enregistement: ";
// The answers come from standard input and are not echoed, so the eight prompts of an insertion
// follow one another with nothing between them.
const std::string INSERT_PROMPTS = "\n cle_user: \n commande: \n sous commande: \n zone: \n status: \n machine: "
                                   "\n priorite: \n important: ";

// What the menu prints for an entry.
struct shown {
  int key;
  // The defaults of released, status, start and beat match those of planted_entry, so a planted
  // entry and its shown form agree without naming them.
  int released = 0;
  std::string user, command, sub, zone;
  int status = 1, start = 100, beat = 100;
  std::string machine;
  int priority = 0, important = 0;
};

// Texts come out bare: a text stored as "NULL" is expected as an empty string here, which is why
// the planted entries are compared with an empty sub, zone and machine.
std::string shown_entry(const shown& e) {
  return "\n ### numero de batch ###: " + std::to_string(e.key) + "\n" + "\n cle_libre: " + std::to_string(e.released) +
         " " + "\n cle_user : " + e.user + " " + "\n commande : " + e.command + " " + "\n sous commande : " + e.sub +
         " " + "\n zone : " + e.zone + " " + "\n status : " + std::to_string(e.status) + " " +
         "\n heure_depart : " + std::to_string(e.start) + " " + "\n battement : " + std::to_string(e.beat) + " " +
         "\n machine : " + e.machine + " " + "\n priorite : " + std::to_string(e.priority) + " " +
         "\n important : " + std::to_string(e.important) + " \n";
}

// Three live entries of known times.
std::string three_entries() {
  // The values after the command are priority, important, status, released and user: entry 1 has
  // priority 5 and status 1, entry 3 priority -1 and status 3. Alice owns entries 1 and 3, and
  // none is released yet.
  return planted_base({{"p1 a", 5, 0, 1, 0, "alice"}, {"p2", 0, 1, 2, 0, "bob"}, {"p3", -1, 0, 3, 0, "alice"}});
}

struct session_case {
  const char* name;
  std::string base;   // planted before the session ("" for no base)
  std::string input;
  std::string out;
  // When this is empty, check demands an empty error output, not merely an unchecked one.
  std::string err_holds = "";
};

struct BatchMenu : ::testing::Test {
  // Must stay declared before base, whose initializer calls s.zone(): members are initialized in
  // the order of declaration.
  runner_install s;
  std::string base = s.zone() + "/kvtbatch.inf";

  // Runs one whole session and leaves the base file in place, so a test can read afterwards what
  // the session stored. Exit code 3 is expected for every session, whether it ends by choice 0 or
  // by the end of input.
  void check(const session_case& c) {
    // Without this removal a case would find the base left by the case before it, since all cases
    // of a test share one installation.
    if (c.base.empty())
      std::filesystem::remove(base);
    else
      write_file(base, c.base);
    run_result r = s.batch({"keybatch", "0"}, c.input);
    EXPECT_EQ(r.exit_code, 3) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (!c.err_holds.empty()) EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.name << "\n" << r.err;
    else EXPECT_EQ(r.err, "") << c.name;
    EXPECT_FALSE(file_exists(s.zone() + "/lock.tmp")) << c.name;
  }
};

TEST_F(BatchMenu, ReadShowSearchAndLeave) {
  const shown e1{1, 0, "alice", "p1 a", "", "", 1, 100, 100, "", 5, 0};
  const shown e2{2, 0, "bob", "p2", "", "", 2, 100, 100, "", 0, 1};
  const shown e3{3, 0, "alice", "p3", "", "", 3, 100, 100, "", -1, 0};
  // Answers may be separated by blanks or newlines. In the search case the first "6 alice" finds 0
  // because nothing is released; "3 3" releases entry 3, and the same search then finds 3. The
  // header is listed as record 0 by choice 4 but cannot be read as key 0 by choice 2.
  const session_case cases[] = {
      {"quit", "", "0\n", MENU},
      {"a word without digits quits", "", "abc\n", MENU},
      {"end of input quits", "", "", MENU},
      {"a choice out of range shows the menu again", "", "9\n-4\n99999999999999999999\n+0\n",
       MENU + MENU + MENU + MENU},
      {"read", three_entries(), "2 1\n2\n2\n", MENU + KEY_PROMPT + shown_entry(e1) + MENU + KEY_PROMPT +
                                                  shown_entry(e2) + MENU},
      {"read a missing key, the header and a key beyond every entry", three_entries(), "2 4 2 0 2 -1 2 99999 q",
       MENU + KEY_PROMPT + "\n cle non trouve \n" + MENU + KEY_PROMPT + "\n cle non trouve \n" + MENU + KEY_PROMPT +
           "\n cle non trouve \n" + MENU + KEY_PROMPT + "\n cle non trouve \n" + MENU},
      {"read without a base prints nothing", "", "2 1 0", MENU + KEY_PROMPT + MENU},
      {"show the base", three_entries(), "4\n0\n",
       MENU + "\n ### ENR ###: 0\n" + "\n ### ENR ###: 1\n" + shown_entry(e1) + "\n ### ENR ###: 2\n" +
           shown_entry(e2) + "\n ### ENR ###: 3\n" + shown_entry(e3) + MENU},
      {"show without a base lists nothing", "", "4\n0\n", MENU + MENU},
      {"search finds released entries only", three_entries(), "6 alice 3 3 6 alice 6 nobody 0",
       MENU + "\n cle_user: " + "\n ENR TROUVE: 0\n" + MENU + KEY_PROMPT + MENU + "\n cle_user: " +
           "\n ENR TROUVE: 3\n" + MENU + "\n cle_user: " + "\n ENR TROUVE: 0\n" + MENU},
      {"end of input at a key prompt", three_entries(), "2", MENU + KEY_PROMPT},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(BatchMenu, ReleaseKeepsEverythingButCleLibre) {
  const std::string before = three_entries();
  // Key 9 does not exist: the session prints nothing about it and must leave the file alone.
  check({"release", before, "3 2\n3 9\n0\n", MENU + KEY_PROMPT + MENU + KEY_PROMPT + MENU});
  const std::string after = read_file(base);
  EXPECT_EQ(batch_status_of(after, 2), "2 100 100 1");
  // Only entry 2's status record changed.
  EXPECT_EQ(after.substr(0, BATCH_DATA + 13 * BATCH_RECORD), before.substr(0, BATCH_DATA + 13 * BATCH_RECORD));
  // Entry 2's status record is number 5 * 2 + 4 = 14 counted from 1, so 13 records lie before it
  // and the rest starts after 14. Comparing both sides shows that no other byte moved.
  EXPECT_EQ(after.substr(BATCH_DATA + 14 * BATCH_RECORD), before.substr(BATCH_DATA + 14 * BATCH_RECORD));
}

TEST_F(BatchMenu, HeartbeatMovesALiveEntryOnly) {
  // Entry 1 is live, entry 2 is released with status 0, and key 7 does not exist; only the first
  // may change.
  check({"heartbeat", planted_base({{"p1"}, {"p2", 0, 0, 0, 1}}), "5 1 5 2 5 7 0", MENU + KEY_PROMPT + MENU + KEY_PROMPT + MENU + KEY_PROMPT + MENU});
  const std::string after = read_file(base);
  const std::string beat = batch_status_of(after, 1);
  // These six characters are the status and the start time, which a heartbeat leaves alone. What
  // follows is the new time and the released flag; stol stops at the blank between them.
  ASSERT_EQ(beat.substr(0, 6), "1 100 ");
  const long t = std::stol(beat.substr(6));
  // The stored time is in seconds of the system clock; the margin of 2 covers the time between the
  // program's write and this reading.
  EXPECT_LE(std::abs(t - static_cast<long>(::time(nullptr))), 2) << beat;
  EXPECT_EQ(batch_status_of(after, 2), "0 100 100 1");
}

TEST_F(BatchMenu, InsertAndCommand) {
  // Choice 1 prints the entry as entered (released, times 0) and its key;
  // choice 7 stores the whole line as the command.
  const shown entered{1, 1, "alice", "proc1", "sub", "zoneA", 2, 0, 0, "m1", 5, 1};
  check({"insert then command", "",
         "1\nalice\nproc1\nsub\nzoneA\n2\nm1\n5\n1\n7\n  my  proc a b \n0\n7\n\n1\n0\n",
         MENU + INSERT_PROMPTS + shown_entry(entered) + "\n nouvelle cle : 1 \n" + MENU + "commande: importance: " +
             "\n CLE: 2\n" + MENU + "commande: importance: " + "\n CLE: 3\n" + MENU});
  const std::string bytes = read_file(base);
  // The first insertion creates the base with its header, so there are four entries of 5 * 70 =
  // 350 bytes after the 294 bytes that precede record 1.
  ASSERT_EQ(bytes.size(), 294u + 350u * 4);
  EXPECT_EQ(batch_record_text(bytes, 6), "alice|proc1");
  // Entry k holds records 5k + 1 to 5k + 5, so entry 1 has 6 to 10, entry 2 has 11 to 15 and entry
  // 3 has 16 to 20. The second of them pairs the sub-command with the machine.
  EXPECT_EQ(batch_record_text(bytes, 7), "sub|m1");
  EXPECT_EQ(batch_record_text(bytes, 8), "zoneA");
  EXPECT_EQ(batch_record_text(bytes, 10), "5 1 ");
  EXPECT_EQ(batch_status_of(bytes, 1).substr(0, 2), "2 ");
  // The entry was printed with cle_libre 1 but is stored live, with 0.
  EXPECT_EQ(batch_status_of(bytes, 1).substr(batch_status_of(bytes, 1).size() - 2), " 0");
  // Choice 7: waiting, live, priority 0, the line as typed, blanks kept.
  EXPECT_EQ(batch_record_text(bytes, 11), "NULL|  my  proc a b ");
  EXPECT_EQ(batch_record_text(bytes, 12), "NULL|NULL");
  EXPECT_EQ(batch_record_text(bytes, 13), "NULL");
  EXPECT_EQ(batch_status_of(bytes, 2).substr(0, 2), "1 ");
  EXPECT_EQ(batch_record_text(bytes, 15), "0 0 ");
  // An empty line: an empty command.
  EXPECT_EQ(batch_record_text(bytes, 16), "NULL|NULL");
  EXPECT_EQ(batch_record_text(bytes, 20), "0 1 ");
}

TEST_F(BatchMenu, AnswersThatDoNotFitAreRefused) {
  // One more than fits. Two texts share a record of 70 bytes with a bar and the NUL: 34 + 1 + 34 +
  // 1 = 70. A zone has a record to itself and may take 69. The bar separates the two texts, so no
  // text may contain one.
  const std::string t35(35, 'x');
  // A refusal comes only after all answers of the choice are read, so the prompts are complete and
  // the final 0 is taken as a menu choice, not as an answer.
  const session_case cases[] = {
      {"a long owner", "", "1\n" + t35 + "\np\ns\nz\n1\nm\n0\n0\n0\n", MENU + INSERT_PROMPTS + MENU,
       "longer than 34 characters"},
      {"a zone of 70 characters", "", "1\nu\np\ns\n" + std::string(70, 'z') + "\n1\nm\n0\n0\n0\n",
       MENU + INSERT_PROMPTS + MENU, "longer than 69 characters"},
      {"a bar in a text", "", "1\nu\np|q\ns\nz\n1\nm\n0\n0\n0\n", MENU + INSERT_PROMPTS + MENU, "may not hold"},
      {"a priority out of range", "", "1\nu\np\ns\nz\n1\nm\n9999999999\n0\n0\n", MENU + INSERT_PROMPTS + MENU,
       "out of range"},
      {"a long command line", "", "7\n" + t35 + "\n0\n0\n", MENU + "commande: importance: " + MENU,
       "longer than 34 characters"},
      {"a command with a bar", "", "7\na|b\n0\n0\n", MENU + "commande: importance: " + MENU, "may not hold"},
      {"a long search text", "", "6\n" + t35 + "\n0\n", MENU + "\n cle_user: " + MENU, "longer than 34"},
      {"a key out of range", "", "2\n-99999999999\n0\n", MENU + KEY_PROMPT + MENU, "out of range"},
  };
  for (const auto& c : cases) {
    check(c);
    // check removed the base first, so a file found here would have been created by the refused
    // session.
    EXPECT_FALSE(file_exists(base)) << c.name;
  }
}

TEST_F(BatchMenu, EndOfInputInTheMiddleOfAnEntryAddsNothing) {
  // The output stops at the prompt left unanswered, with no further menu. Choice 7 reads its line
  // before it prints anything: with no line neither prompt appears, with a line but no importance
  // both do.
  const session_case cases[] = {
      {"insert", "", "1\nalice\nproc1\nsub\n", MENU + "\n cle_user: \n commande: \n sous commande: \n zone: "},
      {"command before its line", "", "7", MENU},
      {"command before its importance", "", "7\nproc a\n", MENU + "commande: importance: "},
  };
  for (const auto& c : cases) {
    check(c);
    EXPECT_FALSE(file_exists(base)) << c.name;
  }
}
}  // namespace

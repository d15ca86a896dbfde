// The interactive menu of "keybatch 0" on the batch base. Answers are read
// from standard input one word at a time (a command of choice 7 as a whole
// line); an answer that does not fit its field is refused with a message
// and nothing is added; the end of input at any prompt leaves the menu.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/batch.h"
#include "runner/batch_base.h"
#include "runner/end_run.h"
#include "runner/statuses.h"
#include "runner/text.h"

namespace {

// Every way the menu ends: by choice, a choice without digits, the end of
// input. The session's private directory goes with it.
[[noreturn]] void leave_menu() {
  remove_private_directory();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(RUN_FAILED);
}

int next_char() {
  std::fflush(stdout);
  return std::getc(stdin);
}

// One word of any length, white space before it skipped; the end of input
// leaves the menu.
std::string read_word() {
  int c = next_char();
  while (c != EOF && is_white_space(c)) c = std::getc(stdin);
  if (c == EOF) leave_menu();
  std::string word;
  while (c != EOF && !is_white_space(c)) {
    word.push_back(static_cast<char>(c));
    c = std::getc(stdin);
  }
  if (c != EOF) std::ungetc(c, stdin);
  return word;
}

// The rest of the line without its line end (LF, or CR LF); the end of
// input before any character leaves the menu.
std::string read_line() {
  int c = next_char();
  if (c == EOF) leave_menu();
  std::string line;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(stdin);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void refuse(const char* what, const std::string& answer, const char* why) {
  std::fflush(stdout);
  std::fprintf(stderr, "kvtbatch: %s \"%.80s%s\" %s\n", what, answer.c_str(), answer.size() > 80 ? "..." : "", why);
}

// An integer answer: the leading decimal integer of a word (optional sign;
// 0 without digits). False, after a message, for one beyond the int range.
bool int_answer(const char* what, const std::string& word, int32_t& value) {
  std::size_t at = 0;
  int v = 0;
  if (read_int(word, at, SKIP_NOTHING, v) == INT_OUT_OF_RANGE) {
    refuse(what, word, "is out of range");
    return false;
  }
  value = v;
  return true;
}

// A text answer into its field: false, after a message, when it is longer
// than max or holds a '|' where the field shares its record.
bool text_answer(const char* what, const std::string& answer, char* field, std::size_t max, bool shares_record) {
  if (answer.size() > max) {
    char why[64];
    std::snprintf(why, sizeof why, "is longer than %zu characters", max);
    refuse(what, answer, why);
    return false;
  }
  if (shares_record && answer.find('|') != std::string::npos) {
    refuse(what, answer, "may not hold \"|\"");
    return false;
  }
  std::memcpy(field, answer.c_str(), answer.size() + 1);
  return true;
}

int key_prompt(int32_t& key) {
  std::printf("\n numero enregistement: ");
  return int_answer("numero enregistement", read_word(), key);
}

// Choice 1: the defaults, then each field asked in turn. Every prompt is
// answered before anything is refused, so that a refused answer never
// makes the later answers count as menu choices. False when an answer was
// refused.
bool bbase_prompt_entry(batch_entry& e) {
  bbase_init_entry(e);
  bool ok = true;
  std::printf("\n cle_user: ");
  ok &= text_answer("cle_user", read_word(), e.cle_user, BBASE_TEXT_MAX, true);
  std::printf("\n commande: ");
  ok &= text_answer("commande", read_word(), e.commande, BBASE_TEXT_MAX, true);
  std::printf("\n sous commande: ");
  ok &= text_answer("sous commande", read_word(), e.sous_commande, BBASE_TEXT_MAX, true);
  std::printf("\n zone: ");
  ok &= text_answer("zone", read_word(), e.zone, BBASE_ZONE_MAX, false);
  std::printf("\n status: ");
  ok &= int_answer("status", read_word(), e.status);
  std::printf("\n machine: ");
  ok &= text_answer("machine", read_word(), e.machine, BBASE_TEXT_MAX, true);
  std::printf("\n priorite: ");
  ok &= int_answer("priorite", read_word(), e.priorite);
  std::printf("\n important: ");
  ok &= int_answer("important", read_word(), e.important);
  return ok;
}

void insert() {
  batch_entry e;
  if (!bbase_prompt_entry(e)) {
    std::fprintf(stderr, "kvtbatch: nothing is added\n");
    return;
  }
  const int key = bbase_add(e);
  bbase_print_entry(e, key);
  std::printf("\n nouvelle cle : %ld \n", static_cast<long>(key));
}

void read_one() {
  int32_t key = 0;
  if (!key_prompt(key)) return;
  batch_entry e;
  const int r = bbase_read(e, key);
  if (r == -1) std::printf("\n cle non trouve \n");
  else if (r == 0) bbase_print_entry(e, key);
}

void release() {
  int32_t key = 0;
  if (key_prompt(key)) bbase_release(key);
}

void show_base() {
  int count = 0;
  if (bbase_count(count) != 0) return;
  for (int key = 0; key <= count; ++key) {
    std::printf("\n ### ENR ###: %ld\n", static_cast<long>(key));
    batch_entry e;
    if (bbase_read(e, key) == 0) bbase_print_entry(e, key);
  }
}

void heartbeat() {
  int32_t key = 0;
  if (key_prompt(key)) bbase_heartbeat(key);
}

void search() {
  std::printf("\n cle_user: ");
  const std::string user = read_word();
  char field[BBASE_TEXT_MAX + 1];
  if (!text_answer("cle_user", user, field, BBASE_TEXT_MAX, true)) return;
  std::printf("\n ENR TROUVE: %ld\n", static_cast<long>(bbase_find_user(field)));
}

void command() {
  // The line end left after the choice.
  if (next_char() == EOF) leave_menu();
  std::printf("commande: ");
  const std::string line = read_line();
  std::printf("importance: ");
  const std::string importance = read_word();
  batch_entry e;
  bbase_init_entry(e);
  bool ok = text_answer("commande", line, e.commande, BBASE_TEXT_MAX, true);
  ok &= int_answer("importance", importance, e.important);
  if (!ok) {
    std::fprintf(stderr, "kvtbatch: nothing is added\n");
    return;
  }
  e.status = BATCH_WAITING;
  std::printf("\n CLE: %ld\n", static_cast<long>(bbase_add(e)));
}

void (*const choices[])() = {nullptr, insert, read_one, release, show_base, heartbeat, search, command};
constexpr int CHOICES = sizeof choices / sizeof choices[0];
}  // namespace

void keybatch_menu() {
  for (;;) {
    std::printf("\n\n\n 0: quitter");
    std::printf("\n 1: inserer");
    std::printf("\n 2:lire");
    std::printf("\n 3:detruire");
    std::printf("\n 4:afficher la base");
    std::printf("\n 5:battement");
    std::printf("\n 6:recherche");
    std::printf("\n 7:commande");
    std::printf("\n\n choix: ");
    int choice = 0;
    if (!leading_int(read_word().c_str(), choice) || choice == 0) leave_menu();
    if (choice > 0 && choice < CHOICES) choices[choice]();
  }
}

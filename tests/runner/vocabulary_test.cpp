#include <gtest/gtest.h>

#include <string>

#include "runner/vocabulary.h"

namespace {

// The table's entries as "code word" items, the terminator as "code".
template <typename Table>
std::string listed(const Table& table) {
  std::string s;
  for (const keyword_entry& e : table) s += std::to_string(e.code) + (e.name ? " " + std::string(e.name) : "") + ",";
  return s;
}

}  // namespace

// Both tables come out of the vocabulary's rows in the order and with the
// codes of their own.
TEST(Vocabulary, KeywordTablesInTheirOrder) {
  EXPECT_EQ(listed(preproc_word_table),
            "1 kvtmv,2 kvtdir,3 kvttype,4 kvtcopy,5 kvtdel,6 kvttouch,7 kvtrun,8 kvtecho,9 kvtchmod,10 kvtcall,"
            "11 kvtgoto,12 kvtexit,13 kvtstop,14 if,15 endif,16 do,17 enddo,18 :,19 kvtset,20 else,21 kvtcreate,"
            "22 kvtconcat,23 kvtsystem,24 kvtexecut_exe,25 kvtpause,26 kvtread,27 kvtclear,28 kvtcreatea,"
            "29 kvtexecut,30 kvtadd,31 kvtnoerrsystem,32 kvtcd,33,");
  EXPECT_EQ(listed(command_table),
            "1 copy,1 dir,1 type,1 touch,1 cat,1 chmod,1 cp,1 rm,1 ls,2 poi_init,3 poi_suiv,4 goto,5 exit,"
            "6 execut_exe,7 compare,8 exist,9 poi_free,10 existdir,11 stop,12 call,13 move,14 create,15 concat,"
            "16 delete,17 system,18 pause,19 exist_nonvide,20 set,21 read,22 echo,23 createa,24 execut,25 add,"
            "26 no_error_system,27 cd,28,");
  EXPECT_EQ(keyword_lookup(command_table.data(), "Copy"), 28);
  EXPECT_EQ(keyword_lookup(preproc_word_table.data(), "echo"), 33);
}

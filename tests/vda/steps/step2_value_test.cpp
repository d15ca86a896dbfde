// The value scanner's typing and reading of single values, and the entity
// keyword and name routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/import/recio.h"
#include "tests/support/scratch.h"
#include "vda/steps/step2.h"
#include "vda/steps/vdafs.h"

namespace {

// Checks the value scanner and the keyword and name routines on small in-memory texts, without
// running the whole program. Values pass through one path: the scan appends a typed value to a
// list, and the typed takes remove it from the front. The expected numbers come from the import
// facility's own list-directed read of the same text, so the two readers are held to the same
// result.
TEST(Step2Value, TypesAndValuesAgreeWithListDirectedReading) {
  // Every text is typed by "." or "E" and read as the facility reads it
  // list-directed; the quick path for plain numbers must give the same.
  const char* reals[] = {"1.5",      "2E3",    "-.5",       ".25D+01",  "  3.25  ", "-0.0",  "+7.",
                         "1.0E-300", "5.E+02", "123456789.123456789", "-1.7976931348623157E+308",
                         "4.9E-324", "2*1.5",  "1.5D0",     "0.1",
                         "12345678.87654321", "1234567890123456789.", "12345678901234567890.5",
                         "0.000000010", "9007199254740993.", "1.2345678901E+02", "-0.0000000000E+00"};
  for (const char* t : reals) {
    vda_values v;
    vda_scan_value(padded_view(t), v);
    double expect = 0;
    ASSERT_EQ(io_read_list_internal(padded_view(t), {expect}, IO_STATUS), IO_OK) << t;
    // A repeat count such as 2*1.5 must still leave a single value in the list.
    ASSERT_EQ(v.size(), 1u);
    double got = 0;
    ASSERT_TRUE(v.take_real(got)) << t;
    // Comparing bytes tells -0.0 from 0.0, which == would treat as equal, and catches a difference
    // in the last bit.
    EXPECT_EQ(std::memcmp(&got, &expect, 8), 0) << t << ": " << got << " != " << expect;
  }
  // Includes both limits of a 32-bit int, and a 19-digit text whose value is only 12, so the
  // number of digits alone must not decide overflow.
  const char* ints[] = {"12", " -7 ", "+3", "2147483647", "-2147483648", "007", "123456789", "99999999",
                        "0000000000000000012"};
  for (const char* t : ints) {
    vda_values v;
    vda_scan_value(padded_view(t), v);
    int expect = 0;
    ASSERT_EQ(io_read_list_internal(padded_view(t), {expect}, IO_STATUS), IO_OK) << t;
    int got = 0;
    ASSERT_TRUE(v.take_int(got)) << t;
    EXPECT_EQ(got, expect) << t;
  }
}

TEST(Step2Value, TextsThatDoNotReadEndTheProgram) {
  // 2e3 fails because only a capital E marks a real, so it is read as an integer; 2147483648 is
  // one past the largest int.
  for (const char* t : {"2e3", "", "   ", "abc", "1.5.5", "2147483648", "E"}) {
    // A failed scan ends the process, so each text runs in a child to keep the test itself alive.
    run_result r = run_in_child([&] {
      vda_values v;
      vda_scan_value(padded_view(t), v);
    });
    EXPECT_EQ(r.exit_code, 1) << "'" << t << "'";
  }
}

TEST(Step2Value, TakingValuesByType) {
  vda_values v;
  vda_scan_value("3", v);
  vda_scan_value("3.", v);
  int i = 0;
  double d = 0;
  // A refused take leaves the value in place, which is why take_int still gets the 3 afterwards.
  EXPECT_FALSE(v.take_real(d));  // an integer never reads as a real
  EXPECT_TRUE(v.take_int(i));
  EXPECT_EQ(i, 3);
  EXPECT_FALSE(v.take_int(i));  // nor a real as an integer
  EXPECT_TRUE(v.take_real(d));
  EXPECT_EQ(d, 3.0);
  EXPECT_FALSE(v.take_real(d));  // the list is exhausted
  EXPECT_FALSE(v.take_int(i));
}

TEST(Step2Value, KeywordAndNames) {
  struct row {
    const char* line;
    bool found;
    const char* word;
    int column;
  };
  const row rows[] = {
      {"NAME = SURF / 1, 2", true, "SURF", 8},  {"N=CONS/S1,C1", true, "CONS", 3},
      {"F = FACE", true, "FACE", 5},            {"A = SURFACE / 1", true, "SURFACE", 5},
      {"X =   / 1", true, "", 7},               {"no equal sign", false, "", 0},
      {"A = B = SURF / 1", true, "B", 5},
  };
  for (const auto& r : rows) {
    char line[VDA_LINE_LENGTH];
    // The record is blank-padded with no terminating null, so the copy below leaves the terminator
    // out.
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, r.line, std::strlen(r.line));
    int column = 0, length = 0;
    ASSERT_EQ(vda_keyword(padded_view(line, VDA_LINE_LENGTH), column, length), r.found) << r.line;
    if (!r.found) continue;
    // Columns count from 1, hence the - 1.
    EXPECT_EQ(std::string(line + column - 1, static_cast<std::size_t>(length)), r.word) << r.line;
    // An empty word still counts as found, with length 0; its column is not compared.
    if (length) {
      EXPECT_EQ(column, r.column) << r.line;
    }
  }
  // A word reaching column 72.
  char full[VDA_LINE_LENGTH];
  std::memset(full, 'X', sizeof full);
  // With no blank or slash after the equal sign, the word runs from column 2 through 72, giving 71
  // characters.
  full[0] = '=';
  int column = 0, length = 0;
  ASSERT_TRUE(vda_keyword(padded_view(full, VDA_LINE_LENGTH), column, length));
  EXPECT_EQ(column, 2);
  EXPECT_EQ(length, 71);

  char name[VDA_LINE_LENGTH];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, " S 1 LONG\tNAME9", 15);
  squeeze_name(padded_field(name, VDA_LINE_LENGTH));
  // Only blanks (code 32) are removed.
  EXPECT_EQ(std::string(name, 13), "S1LONG\tNAME9 ");
  // Dropping three blanks shortens 15 characters to 12; the tail must be blanked again, or the old
  // E9 would remain at the end.
  EXPECT_EQ(std::string(name + 13, VDA_LINE_LENGTH - 13), std::string(VDA_LINE_LENGTH - 13, ' '));
}

}  // namespace

namespace {

// The squeeze eight characters at a time against the plain one, character
// by character, on fields of every length with runs of blanks and of other
// characters (words of eight blanks, of none and of both), tabs and zero
// bytes among them.
TEST(VdaNames, TheSqueezeOfEveryFieldIsTheCharacterByCharacterOne) {
  std::uint64_t seed = 0x2545F4914F6CDD1DULL;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int length = 0; length <= 80; ++length)
    for (int round = 0; round < 200; ++round) {
      std::string field(static_cast<std::size_t>(length), ' ');
      for (std::size_t i = 0; i < field.size();) {
        const std::size_t run = 1 + next() % 12;
        const bool blanks = next() % 2;
        for (std::size_t k = 0; k < run && i < field.size(); ++k, ++i)
          field[i] = blanks ? ' ' : "AZ09\t\0_."[next() % 8];
      }
      std::string expected;
      for (char c : field)
        if (c != ' ') expected += c;
      expected.resize(field.size(), ' ');
      std::string squeezed = field;
      squeeze_name(padded_field(squeezed.data(), length));
      ASSERT_EQ(squeezed, expected) << "field \"" << field << "\"";
    }
}

}  // namespace

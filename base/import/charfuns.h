// Character routines of the import programs: trimming, upper-casing,
// shifting, squeezing and splitting padded texts, digit and number tests,
// numbers turned into text. Every argument by reference, texts as padded
// fields; "blank" is the character 32.
#pragma once

#include "base/padded.h"

// Length without trailing blanks; 0 when all blank.
int lentrim(padded_view text);
// a to z become A to Z; any other character is returned unchanged.
void upcase_char(char& result, const char& ch);
// Upper-cases the text up to its last non-blank character.
void upcase(padded_field text);
// Removes n characters at pos (from 1): each character from pos on takes the
// one n places to its right, blanks come in at the end. n <= 0, or a pos
// outside the field, changes nothing.
void delete_chars(padded_field text, const int& pos, const int& n);
// Removes the leading blanks; an all-blank text is unchanged.
void left_adjust(padded_field text);
// Keeps only the characters above blank (at most 200), packed to the left
// and blank-padded; count is the number kept.
void squeeze_blanks(padded_field text, int& count);
// 1 for 0 to 9, else 0.
int is_digit(const char& ch);
// 1 when the text is an integer number (real_flag 0) or a real number
// (real_flag non-zero), else 0.
int is_number(padded_view text, const int& real_flag);
// The number of characters of n written with I9, as '1' to '9'.
void digit_count_char(char& result, const int& n);
// The integer's digits, left-adjusted and blank-padded in the field; a
// number that does not fit the field gives a field of asterisks.
void int_to_text(padded_field result, const int& n);
// x with d decimals and a decimal point, left-adjusted (30 characters).
void real_to_text(padded_field result, const float& x, const int& d);
// The trimmed text read as hexadecimal digits, from the right, weights
// kept in 32 bits; no validation.
int hex_to_int(padded_view text);
// The words of the line (runs of characters above blank), at most nmax,
// each cut or blank-padded to its element; the other elements up to nmax
// are blanked; count is the number of words stored.
void split_words(padded_view line, const int& nmax, padded_field* words, int& count);
// The resolved, left-adjusted name of tool file n: $KVTZONE/outil<n><suffix>
// for n > 0, $TMP/outil<suffix> otherwise.
void outil_file_name(const int& n, padded_field name, padded_view suffix);

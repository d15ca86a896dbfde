#include "vda/steps/step2.h"

// The whole rest of the field is blanked, not only up to 8: only the first
// 8 characters are ever used, and a field without leftovers is easier to read.
void squeeze_name(padded_field name) {
  int n = 0;
  for (int i = 0; i < name.length; ++i)
    if (name.text[i] != ' ') name.text[n++] = name.text[i];
  for (int i = n; i < name.length; ++i) name.text[i] = ' ';
}

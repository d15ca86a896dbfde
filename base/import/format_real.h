// A real number written into a field for the character routines.
#pragma once

#include "base/padded.h"

// The field (w characters) holds x with d decimals and a decimal point,
// right-justified in its first w - 1 characters, its last character a blank.
// y is the value as printed. A number that needs more than w - 1 characters
// fills them with asterisks (y is still x rounded to d decimals). A negative
// d counts as 0.
void format_real(const float& x, const int& d, padded_field field, float& y);

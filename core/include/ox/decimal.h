#pragma once
// Locale-independent decimal-to-double conversion.

#include <ox/export.h>

namespace ox {

// Converts the longest number at the start of text to the closest double
// (ties to even), whatever the process locale: "." is the only decimal point.
//
// Accepts leading blanks (space, \t, \n, \v, \f, \r), one sign, then decimal
// digits with at most one point and an optional exponent (e/E, sign, digits),
// or "0x" hexadecimal digits with an optional p exponent, or inf/infinity and
// nan/nan(hexdigits) in any case. The sign applies to every result.
//
// end, when not null, receives the position after the number, or text itself
// when none was found (the result is then +0). A result that overflows to an
// infinity, or a non-zero number that rounds to zero, sets errno to ERANGE;
// errno is otherwise left alone.
OX_API double strtod(const char* text, char** end);

} // namespace ox

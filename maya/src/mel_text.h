#pragma once
// Text put into MEL statements. Node names and paths come from the user and
// the scene; spliced raw into a quoted MEL string, a double quote or backslash
// in them would end the string early or change the statement. Every quoted
// text the plug-in builds goes through these.

#include <ox/string.h>

namespace ox::tovra_maya {

// The text with backslash, double quote, newline, carriage return and tab
// written as MEL string escapes (\\, \", \n, \r, \t); every other byte kept.
ox::String escapeMelString(const ox::String& text);

// The escaped text enclosed in double quotes: one MEL string literal.
ox::String quoteMelString(const ox::String& text);

} // namespace ox::tovra_maya

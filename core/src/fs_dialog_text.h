#pragma once
// How the file dialogs present their filters; private to the core (and its tests).

#include <ox/string.h>
#include <ox/string_vector.h>

namespace ox::fs::impl {

// The description followed by " (" + the filters joined with ", " + ")"; unchanged without filters.
String dialogDescription(const String& description, const StringVector& filters);
// Each filter as a glob pattern: "png" and ".png" become "*.png"; "*..." stays.
StringVector dialogPatterns(const StringVector& filters);

} // namespace ox::fs::impl

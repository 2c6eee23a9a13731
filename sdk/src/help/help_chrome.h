#pragma once
// The look shared by every node help page: a dark style sheet, three SVG
// symbols defined once per page (logo, missing-material question mark, up
// arrow), a fixed header with the logo and the SDK version, a side bar with a
// jump list and the node types by category, and a fixed footer.

#include <chrono>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::impl {

// The style sheet: a newline, then one <style> element and a newline.
const String& helpPageStyle();

// Each a newline, a hidden <svg> holding one <symbol>, and a newline.
const String& logoSvgSymbol();
const String& missingMatSvgSymbol();
const String& upArrowSvgSymbol();

// The three symbols, then the header bar with the logo and "Tovra <version>".
String helpPageHeader();

// The jump list and the table of contents: for every category of categories
// that nodes holds with at least one node, a heading and a list of links to
// the sections of its nodes ("#" + type).
String helpSideBar(const StringVector& categories, const ds::HashMap<String, tovra_sdk::NodeVector>& nodes);

// The footer with the ownership notice of the year at the call.
String helpPageFooter();
// The same for the local calendar year of now.
String helpPageFooter(std::chrono::system_clock::time_point now);

} // namespace ox::tovra_sdk::impl

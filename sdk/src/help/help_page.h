#pragma once
// HTML help of node types, written from their definitions: one section per
// node (icon, type, bases, help text), a table of its inputs in the order of
// its editor layout, and a table of its outputs. A section alone is what the
// scene's help document of all types strings together; a complete page wraps
// one section with the style sheet and symbols of help_chrome.h.
//
// Everything is read through the public handles with the language "auto".

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/string_io.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk::impl {

// The node's help section; with fullPage a whole HTML page around it.
String writeNodeHelpHtml(tovra_sdk::Node node, bool fullPage);

// "&", "<", ">", tab and double quote as HTML entities (a tab as a blank).
String escapeHtml(const String& text);

// Appends the input's table row, the rows of its enumeration items that have
// help, and with withMembers the rows of its members (one step deeper).
void writeInputHelpRow(StringIO& out, tovra_sdk::Input input, bool withMembers, int depth);

// The input's row and, for objects and object arrays, the rows of its members
// at every depth below, without enumeration rows.
String inputHelpRows(tovra_sdk::Input input, u64 depth);

// One table row of an output; its default cell reads "n/a".
String outputHelpRow(tovra_sdk::Output output);

// Appends the rows of one layout item: a header with its children, an input,
// or an object (array) with the members its child items name.
void writeLayoutHelpRows(StringIO& out, tovra_sdk::Node node, tovra_sdk::Input input, tovra_sdk::Layout item,
                         int depth);

// The help document of all node types: page chrome around the bare sections
// of the nodes of each category, categories in the given order.
String writeHelpDocument(const StringVector& categories, const ds::HashMap<String, tovra_sdk::NodeVector>& nodes);

} // namespace ox::tovra_sdk::impl

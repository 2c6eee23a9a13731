#pragma once
// Constant vocabulary of the extension attributes that the plug-in adds to the
// host's own node types (camera, lights, mesh, polygon primitives), built while
// the module loads, before the host initialises the plug-in:
//   concreteNodeTypeTable    for each attribute that takes a node connection
//                            (named after the type it takes), the plug-in
//                            types that may be connected to it;
//   extensionEnumLabelTable  for each enumerated attribute, its items' labels;
//   extensionEnumValueTable  the same attributes' item ids, paired with the
//                            labels by position.
// Keys compare by the hash of their exact text (letter case counts).

#include <ox/ds/hashmap.h>
#include <ox/ds/vector.h>
#include <ox/string.h>

namespace ox::tovra_maya {

using LoadTimeTable = ox::ds::HashMap<ox::String, ox::ds::Vector<ox::String>>;

extern LoadTimeTable concreteNodeTypeTable;
extern LoadTimeTable extensionEnumLabelTable;
extern LoadTimeTable extensionEnumValueTable;

// A copy of the list under the key. An absent key gives an empty list and
// leaves an empty entry behind: ask the has* form first for a key that may
// not be there.
ox::ds::Vector<ox::String> concreteTypesOf(const ox::String& key);
ox::ds::Vector<ox::String> extensionEnumLabels(const ox::String& key);
ox::ds::Vector<ox::String> extensionEnumValues(const ox::String& key);

bool hasConcreteTypes(const ox::String& key);
bool hasExtensionEnumLabels(const ox::String& key);
bool hasExtensionEnumValues(const ox::String& key);

} // namespace ox::tovra_maya

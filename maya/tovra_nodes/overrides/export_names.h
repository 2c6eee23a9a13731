#pragma once
// Two name tables the scene exporter reads when it turns host attribute names
// and message connections into engine inputs and outputs. Each is built once,
// on its first reading (thread-safe), and read-only after.

#include <ox/ds/hashmap.h>
#include <ox/string.h>

namespace ox::tovra_maya::nodes {

using NameTable = ox::ds::HashMap<ox::String, ox::String>;

// Host attribute name -> the engine input the exporter uses instead: the two
// attributes of the host's grid texture whose engine counterparts differ.
const NameTable& mayaAttributeRenameTable();

// Engine input name -> the output of the connected engine node that feeds it
// when a host node is connected to that input through its "message" plug.
const NameTable& messageOutputTable();

} // namespace ox::tovra_maya::nodes

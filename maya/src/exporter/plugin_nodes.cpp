// Generic export of the plug-in's own node types, and the reverse lookups
// from host plug names to SDK inputs and outputs.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

const ox::ds::HashMap<ox::String, ox::String>& inputNameMap()
{
    static const ox::ds::HashMap<ox::String, ox::String> map;
    return map;
}

ox::String toInputName(const ox::String& attributeName) { return attributeName; }
ox::tovra_sdk::Input inputOfPlug(ox::tovra_sdk::Node, ox::String) { return ox::tovra_sdk::Input(); }
ox::tovra_sdk::Input inputAtPath(ox::tovra_sdk::Input, ox::StringVector) { return ox::tovra_sdk::Input(); }
ox::tovra_sdk::Output outputOfPlug(ox::tovra_sdk::Node, ox::String) { return ox::tovra_sdk::Output(); }

MStatus Exporter::exportPluginNode(MObjectHandle) { return MS::kNotImplemented; }
MStatus Exporter::exportInputs(MObjectHandle, ox::tovra_sdk::Node) { return MS::kNotImplemented; }

} // namespace ox::tovra_maya

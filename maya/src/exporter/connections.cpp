// Host connections into SDK inputs: node references and output connections.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

const ox::ds::HashMap<ox::String, ox::String>& messageOutputNames()
{
    static const ox::ds::HashMap<ox::String, ox::String> map;
    return map;
}

void connectInput(ox::tovra_sdk::Input input, ox::tovra_sdk::Output output)
{
    input |= output;
}

MStatus Exporter::exportConnections(MPlug, ox::tovra_sdk::Input) { return MS::kSuccess; }

} // namespace ox::tovra_maya

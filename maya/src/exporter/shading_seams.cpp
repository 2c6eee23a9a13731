// Members of the transform export that the shading exporters call, until
// that unit lands; its strong definitions replace these weak ones.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

[[gnu::weak]] MStatus Exporter::exportInstances(MObjectHandle)
{
    return MS::kSuccess;
}

[[gnu::weak]] ox::tovra_sdk::Node Exporter::pathNode(MDagPath path)
{
    const ox::tovra_sdk::Node* node = pathNodes.find(path);
    return node ? *node : ox::tovra_sdk::Node();
}

[[gnu::weak]] ox::tovra_sdk::Node Exporter::exportedTransformNode(MObjectHandle)
{
    return ox::tovra_sdk::Node();
}

} // namespace ox::tovra_maya

// Members that other exporter units define. These weak bodies keep the build
// linking until those units land; a strong definition anywhere replaces them.

#include "src/exporter/exporter.h"

namespace ox::tovra_maya {

[[gnu::weak]] ox::tovra_sdk::NodeVector Exporter::instanceNodesOf(MObjectHandle)
{
    return ox::tovra_sdk::NodeVector();
}

[[gnu::weak]] ox::tovra_sdk::Node Exporter::exportNode(MObjectHandle)
{
    return ox::tovra_sdk::Node();
}

} // namespace ox::tovra_maya

// Attributes of tovraHair, the older hair strands: uniform segment counts and
// diameters and motion steps; the per-strand and per-point buffers get no
// host attribute.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraHair;

void initializeSteps(MFnCompoundAttribute& steps)
{
    T::attribute("steps_time") = addRealAttribute(
        &T::nodeTypeInfo(), "steps_time", "Time", steps.object(), true, false, nullptr, 0, 0, 1, 0, 1);
}

} // namespace

MStatus tovraHair::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("segmentCount") =
        addUIntAttribute(info, "segmentCount", "Count", none, true, false, nullptr, 0, 0, 256, 0, 256);
    attribute("baseDiameter") =
        addRealAttribute(info, "baseDiameter", "Base", none, true, false, nullptr, 3, 0.00001, 1000, 0.00001, 1000);
    attribute("steps") = addCompoundAttribute(info, "steps", "Steps", none, true, true, nullptr, initializeSteps);
    attribute("tesselate") = addBoolAttribute(info, "tesselate", "Tesselate", none, true, false, nullptr, false);
    attribute("modifies") = addStringAttribute(info, "modifies", "Modifies", none, true, false, nullptr, "");
    attribute("tipDiameter") =
        addRealAttribute(info, "tipDiameter", "Tip", none, true, false, nullptr, 3, 0.00001, 1000, 0.00001, 1000);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

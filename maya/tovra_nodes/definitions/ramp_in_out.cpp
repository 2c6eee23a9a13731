// Attributes of tovraRampInOut, a value that ramps up from zero and back down
// over distances; other nodes take it whole through a node connection. The
// Out ramp comes first, as its scene files have it.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraRampInOut;

void initializeOut(MFnCompoundAttribute& out)
{
    T::attribute("out_start") =
        addRealAttribute(&T::nodeTypeInfo(), "out_start", "Start", out.object(), true, false, nullptr, 1, 0, 1000000, 0, 10);
    T::attribute("out_end") =
        addRealAttribute(&T::nodeTypeInfo(), "out_end", "End", out.object(), true, false, nullptr, 1, 0, 1000000, 0, 10);
}

void initializeIn(MFnCompoundAttribute& in)
{
    T::attribute("in_start") =
        addRealAttribute(&T::nodeTypeInfo(), "in_start", "Start", in.object(), true, false, nullptr, 0, 0, 1000000, 0, 10);
    T::attribute("in_end") =
        addRealAttribute(&T::nodeTypeInfo(), "in_end", "End", in.object(), true, false, nullptr, 0, 0, 1000000, 0, 10);
}

} // namespace

MStatus tovraRampInOut::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("out") = addCompoundAttribute(info, "out", "Out", none, true, false, nullptr, initializeOut);
    attribute("unit") = addEnumAttribute(info, "unit", "Unit", none, true, false, nullptr, "meter",
        {"nanometer", "micrometer", "millimeter", "centimeter", "meter"}, {"nm", "\u00b5m", "mm", "cm", "m"});
    attribute("in") = addCompoundAttribute(info, "in", "In", none, true, false, nullptr, initializeIn);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

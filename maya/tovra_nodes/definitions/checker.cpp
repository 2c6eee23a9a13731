// Attributes of tovraChecker: a two-colour checker with blurred edges, its
// projection, space and transform, the UV input and the standard colour
// outputs.

#include <string_view>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraChecker::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("color1") = addColorAttribute(info, "color1", "Color 1", none, true, false, nullptr, 0.2, 0.2, 0.2);
    attribute("color2") = addColorAttribute(info, "color2", "Color 2", none, true, false, nullptr, 0.8, 0.8, 0.8);
    attribute("blur") = addRealAttribute(info, "blur", "Blur", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);

    addOutputAttributes<tovraChecker>(kTwoColourPatternOutputs);

    // The transform group moves the lookup, which the engine applies, and
    // leaves the host's preview alone.
    static const char* const kAffecting[] = {"projection", "space", "invert", "uvCoord", "color1", "color2", "blur"};
    for (const auto& output : kTwoColourPatternOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

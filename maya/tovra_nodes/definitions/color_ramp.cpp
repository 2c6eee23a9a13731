// Attributes of tovraColorRamp: an array of colour stops along 0..1, the
// value at which the ramp is read and how colours between stops are found,
// the UV input and the standard colour outputs.

#include <string_view>

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraColorRamp;

// One element of the stop array: its colour and its place along the ramp.
void initializeStops(MFnCompoundAttribute& stops)
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    T::attribute("stops_color") =
        addColorAttribute(info, "stops_color", "Color", stops.object(), true, false, nullptr, 0, 0, 0);
    T::attribute("stops_position") =
        addRealAttribute(info, "stops_position", "Position", stops.object(), true, false, nullptr, 0, 0, 1, 0, 1);
}

} // namespace

MStatus tovraColorRamp::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("stops") = addCompoundAttribute(info, "stops", "Stops", none, true, true, nullptr, initializeStops);
    attribute("mode") = addEnumAttribute(info, "mode", "Mode", none, true, false, nullptr, "linear",
        {"closest", "linear", "smoothStep"}, {"Closest", "Linear", "Smooth Step"});
    attribute("value") = addRealAttribute(info, "value", "Value", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);

    addOutputAttributes<tovraColorRamp>(kColourSourceOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The stops' children stand for the array, which itself affects nothing.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"stops_color", "stops_position", "mode", "value", "uvCoord"};
    for (const auto& output : kColourSourceOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

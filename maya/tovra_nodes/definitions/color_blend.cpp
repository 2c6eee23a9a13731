// Attributes of tovraColorBlend: an array of colour layers, each a colour with
// its opacity and blend mode, the UV input, and the standard colour and vector
// outputs.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraColorBlend;

// One element of the layer array: its colour, opacity and blend mode.
void initializeColors(MFnCompoundAttribute& colors)
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    T::attribute("colors_color") =
        addColorAttribute(info, "colors_color", "Color", colors.object(), true, false, nullptr, 0, 0, 0);
    T::attribute("colors_opacity") =
        addRealAttribute(info, "colors_opacity", "Opacity", colors.object(), true, false, nullptr, 1, 0, 1, 0, 1);
    T::attribute("colors_blendMode") = addEnumAttribute(info, "colors_blendMode", "Blend Mode", colors.object(),
        true, false, nullptr, "normal",
        {"add", "average", "colorBurn", "colorDodge", "darken", "difference", "exclusion", "glow", "hardLight",
            "hardMix", "ignore", "lighten", "linearBurn", "linearDodge", "linearLight", "multiply", "negation",
            "normal", "overlay", "phoenix", "pinLight", "reflect", "screen", "softLight", "subtract", "vividLight"},
        {"Add", "Average", "Color Burn", "Color Dodge", "Darken", "Difference", "Exclusion", "Glow", "Hard Light",
            "Hard Mix", "Ignore", "Lighten", "Linear Burn", "Linear Dodge", "Linear Light", "Multiply", "Negation",
            "Normal", "Overlay", "Phoenix", "Pin Light", "Reflect", "Screen", "Soft Light", "Subtract",
            "Vivid Light"});
}

} // namespace

MStatus tovraColorBlend::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("colors") = addCompoundAttribute(info, "colors", "Colors", none, true, true, nullptr, initializeColors);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);

    addOutputAttributes<tovraColorBlend>(kColourOperatorOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The viewport colour previews outColor only; the layers' children stand
    // for the array, which itself affects nothing.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"colors_color", "colors_opacity", "colors_blendMode", "uvCoord"};
    for (const OutputAttribute& o : kColourOperatorOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

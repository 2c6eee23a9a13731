// Attributes of tovraMayaTexform, the host-style texture placement: repeat,
// offset, rotation, mirroring, wrapping, stagger, flips, centre, mode and
// automatic aspect within a frame of coverage, translation and rotation; the
// placed coordinate (outU, outV, outUV) beside the standard colour outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraMayaTexform::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("mirrorU") = addBoolAttribute(info, "mirrorU", "Mirror U", none, true, false, nullptr, false);
    attribute("mirrorV") = addBoolAttribute(info, "mirrorV", "Mirror V", none, true, false, nullptr, false);
    attribute("translateFrame") =
        addVec2Attribute(info, "translateFrame", "Translate Frame", none, true, false, nullptr, 0, 0);
    attribute("wrapU") = addBoolAttribute(info, "wrapU", "Wrap U", none, true, false, nullptr, true);
    attribute("center") = addVec2Attribute(info, "center", "Center", none, true, false, nullptr, 0.5, 0.5);
    attribute("rotateFrame") =
        addRealAttribute(info, "rotateFrame", "Rotate Frame", none, true, false, nullptr, 0, -360, 360, -180, 180);
    attribute("flipV") = addBoolAttribute(info, "flipV", "Flip V", none, true, false, nullptr, false);
    attribute("wrapV") = addBoolAttribute(info, "wrapV", "Wrap V", none, true, false, nullptr, true);
    attribute("stagger") = addBoolAttribute(info, "stagger", "Stagger", none, true, false, nullptr, false);
    attribute("repeat") = addVec2Attribute(info, "repeat", "Repeat", none, true, false, nullptr, 1, 1);
    attribute("mode") = addEnumAttribute(info, "mode", "Mode", none, true, false, nullptr, "standard",
        {"standard", "decal", "usd"}, {"Standard", "Decal", "USD"});
    attribute("coverage") = addVec2Attribute(info, "coverage", "Coverage", none, true, false, nullptr, 1, 1);
    attribute("offset") = addVec2Attribute(info, "offset", "Offset", none, true, false, nullptr, 0, 0);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("autoAspect") = addBoolAttribute(info, "autoAspect", "Auto Aspect", none, true, false, nullptr, false);
    attribute("rotate") =
        addRealAttribute(info, "rotate", "Rotate", none, true, false, nullptr, 0, -360, 360, -180, 180);
    attribute("flipU") = addBoolAttribute(info, "flipU", "Flip U", none, true, false, nullptr, false);

    static const OutputAttribute kOutputs[] = {
        {OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outAlpha", "Out Alpha"},
        {OutputKind::Real, "outR", "Out R"},
        {OutputKind::Real, "outAverageInv", "Out Average Inv"},
        {OutputKind::Real, "outU", "Out U"},
        {OutputKind::Real, "outV", "Out V"},
        {OutputKind::Real, "outA", "Out A"},
        {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Real, "outRInv", "Out R Inv"},
        {OutputKind::Real, "outMin", "Out Min"},
        {OutputKind::Vec2, "outUV", "Out UV"},
        {OutputKind::Color, "outColor", "Out Color"},
        {OutputKind::Real, "outB", "Out B"},
        {OutputKind::Real, "outAInv", "Out A Inv"},
        {OutputKind::Real, "outG", "Out G"},
        {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
        {OutputKind::Real, "outGInv", "Out G Inv"},
        {OutputKind::Real, "outBInv", "Out B Inv"},
        {OutputKind::Color, "outColorInv", "Out Color Inv"},
    };
    addOutputAttributes<tovraMayaTexform>(kOutputs);

    static const char* const kAffecting[] = {"mirrorU", "mirrorV", "translateFrame", "wrapU", "center",
        "rotateFrame", "flipV", "wrapV", "stagger", "repeat", "mode", "coverage", "offset", "uvCoord", "autoAspect",
        "rotate", "flipU"};
    for (const OutputAttribute& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

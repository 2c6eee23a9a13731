// Attributes of tovraMayaTexform, the host-style texture placement: repeat,
// offset, rotation, mirroring, wrapping, stagger, flips, centre, mode and
// automatic aspect within a frame of coverage, translation and rotation; the
// placed coordinate (outU, outV, outUV) beside the standard colour outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Out { Real, Color, Vec2 };

} // namespace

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

    struct Output {
        Out kind;
        const char* longName;
        const char* niceName;
    };
    static const Output kOutputs[] = {
        {Out::Real, "outMax", "Out Max"},
        {Out::Real, "outAlpha", "Out Alpha"},
        {Out::Real, "outR", "Out R"},
        {Out::Real, "outAverageInv", "Out Average Inv"},
        {Out::Real, "outU", "Out U"},
        {Out::Real, "outV", "Out V"},
        {Out::Real, "outA", "Out A"},
        {Out::Real, "outAverage", "Out Average"},
        {Out::Real, "outRInv", "Out R Inv"},
        {Out::Real, "outMin", "Out Min"},
        {Out::Vec2, "outUV", "Out UV"},
        {Out::Color, "outColor", "Out Color"},
        {Out::Real, "outB", "Out B"},
        {Out::Real, "outAInv", "Out A Inv"},
        {Out::Real, "outG", "Out G"},
        {Out::Real, "outAlphaInv", "Out Alpha Inv"},
        {Out::Real, "outGInv", "Out G Inv"},
        {Out::Real, "outBInv", "Out B Inv"},
        {Out::Color, "outColorInv", "Out Color Inv"},
    };
    for (const Output& o : kOutputs) {
        MObject& slot = attribute(o.longName);
        switch (o.kind) {
        case Out::Real:
            slot = addRealAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 1, 0, 1);
            break;
        case Out::Color:
            slot = addColorAttribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        case Out::Vec2: slot = addVec2Attribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0); break;
        }
    }

    static const char* const kAffecting[] = {"mirrorU", "mirrorV", "translateFrame", "wrapU", "center",
        "rotateFrame", "flipV", "wrapV", "stagger", "repeat", "mode", "coverage", "offset", "uvCoord", "autoAspect",
        "rotate", "flipU"};
    for (const Output& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

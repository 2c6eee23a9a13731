// Attributes of tovraRgbXform, the colour transform: the colour to transform,
// its hue, saturation, brightness and contrast, the bounds it is held to and
// an inversion, with the standard colour and vector outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

enum class Out { Real, Color, Vec3 };

} // namespace

MStatus tovraRgbXform::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("map") = addColorAttribute(info, "map", "Map", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("saturation") =
        addRealAttribute(info, "saturation", "Saturation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("brightness") =
        addRealAttribute(info, "brightness", "Brightness", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("max") = addRealAttribute(info, "max", "Max", none, true, false, nullptr, 1, -1e11, 1e11, 0, 1);
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("min") = addRealAttribute(info, "min", "Min", none, true, false, nullptr, 0, -1e11, 1e11, 0, 1);
    attribute("hue") = addRealAttribute(info, "hue", "Hue", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("contrast") = addRealAttribute(info, "contrast", "Contrast", none, true, false, nullptr, 0, -1, 1, -1, 1);

    struct Output {
        Out kind;
        const char* longName;
        const char* niceName;
    };
    static const Output kOutputs[] = {
        {Out::Real, "outMax", "Out Max"},
        {Out::Real, "outR", "Out R"},
        {Out::Real, "outAverage", "Out Average"},
        {Out::Color, "outColorInv", "Out Color Inv"},
        {Out::Color, "outColor", "Out Color"},
        {Out::Vec3, "outVector", "Out Vector"},
        {Out::Vec3, "outVectorInv", "Out Vector Inv"},
        {Out::Real, "outAverageInv", "Out Average Inv"},
        {Out::Real, "outRInv", "Out R Inv"},
        {Out::Real, "outMin", "Out Min"},
        {Out::Real, "outAlpha", "Out Alpha"},
        {Out::Real, "outA", "Out A"},
        {Out::Real, "outB", "Out B"},
        {Out::Real, "outAInv", "Out A Inv"},
        {Out::Real, "outG", "Out G"},
        {Out::Real, "outAlphaInv", "Out Alpha Inv"},
        {Out::Real, "outGInv", "Out G Inv"},
        {Out::Real, "outBInv", "Out B Inv"},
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
        case Out::Vec3:
            slot = addVec3Attribute(info, o.longName, o.niceName, none, false, false, nullptr, 0, 0, 0);
            break;
        }
    }

    static const char* const kAffecting[] = {
        "map", "saturation", "brightness", "max", "invert", "min", "hue", "uvCoord", "contrast"};
    for (const Output& o : kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

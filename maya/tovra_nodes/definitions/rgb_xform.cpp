// Attributes of tovraRgbXform, the colour transform: the colour to transform,
// its hue, saturation, brightness and contrast, the bounds it is held to and
// an inversion, with the standard colour and vector outputs.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates nine inputs, then the shared set of colour operator outputs, and finally declares that
// every input affects every output. The order matters, since Maya accepts a dependency only
// between attributes that the node already has. The same output table drives both the creation and
// the dependency loop, so an output added to it is covered by both.
MStatus tovraRgbXform::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("map") = addColorAttribute(info, "map", "Map", none, true, false, nullptr, 0.5, 0.5, 0.5);
    attribute("saturation") =
        addRealAttribute(info, "saturation", "Saturation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("brightness") =
        addRealAttribute(info, "brightness", "Brightness", none, true, false, nullptr, 0, -1, 1, -1, 1);
    // The hard limits of max and min are far wider than their 0 to 1 sliders, so bounds such as 5
    // or -2 can be typed in. Nothing here keeps min below max.
    attribute("max") = addRealAttribute(info, "max", "Max", none, true, false, nullptr, 1, -1e11, 1e11, 0, 1);
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("min") = addRealAttribute(info, "min", "Min", none, true, false, nullptr, 0, -1e11, 1e11, 0, 1);
    attribute("hue") = addRealAttribute(info, "hue", "Hue", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("contrast") = addRealAttribute(info, "contrast", "Contrast", none, true, false, nullptr, 0, -1, 1, -1, 1);

    addOutputAttributes<tovraRgbXform>(kColourOperatorOutputs);

    // These are long names used to look attributes up, so they must match the names above exactly.
    // A new input has to be added here too, or changing it will not mark the outputs for
    // recomputing.
    static const char* const kAffecting[] = {
        "map", "saturation", "brightness", "max", "invert", "min", "hue", "uvCoord", "contrast"};
    for (const OutputAttribute& o : kColourOperatorOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(o.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

// Attributes of tovraGrass, the modifier that grows blades on the surface it
// is attached to. The creation order is the one its scene files were written
// with; "Variation" and "Multiplier" are the engine's labels under their
// headers.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Describes grown blades purely through inputs: count, shape, bend, rotation and material. There
// are no outputs and so no affects relations. Several labels repeat, so the long name is what
// tells two attributes apart, both for attribute() and in the node.
MStatus tovraGrass::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    // Stands in for "no practical limit" in the hard ranges; the sliders keep their own small
    // ranges, so a length can be typed far beyond the slider's 20.
    const double big = 100000000000.0;

    attribute("tipRadius") =
        addRealAttribute(info, "tipRadius", "Tip Radius", none, true, false, nullptr, 0, 0, big, 0, 1);
    attribute("baseRadius") =
        addRealAttribute(info, "baseRadius", "Base Radius", none, true, false, nullptr, 0.25, 0, big, 0, 1);
    // Negative values are accepted when typed, while the slider offers 0 to 1; lengthVariation has
    // the same limits.
    attribute("rotationVariation") =
        addRealAttribute(info, "rotationVariation", "Variation", none, true, false, nullptr, 0.5, -big, big, 0, 1);
    attribute("density") =
        addUIntAttribute(info, "density", "Density", none, true, false, nullptr, 10000, 0, 100000000000, 0, 20000);
    attribute("lengthVariation") =
        addRealAttribute(info, "lengthVariation", "Variation", none, true, false, nullptr, 0.5, -big, big, 0, 1);
    attribute("material") = addMessageAttribute(info, "material", "Material", none, true, false, nullptr);
    // Limited to 0 to 1 for typed values too, unlike lengthMultiplier, whose slider also ends at 1
    // but whose hard maximum is big.
    attribute("densityMultiplier") =
        addRealAttribute(info, "densityMultiplier", "Multiplier", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("mapping") = addEnumAttribute(
        info, "mapping", "Mapping", none, true, false, nullptr, "blade", {"blade", "area"}, {"Blade", "Area"});
    attribute("lengthMultiplier") =
        addRealAttribute(info, "lengthMultiplier", "Multiplier", none, true, false, nullptr, 1, 0, big, 0, 1);
    // The default 1000000 is also the slider's end, so dragging can lower the cap but not raise
    // it.
    attribute("maxBlades") = addUIntAttribute(
        info, "maxBlades", "Max Blades", none, true, false, nullptr, 1000000, 0, 100000000000, 0, 1000000);
    attribute("bend") = addRealAttribute(info, "bend", "Bend", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("stiffness") =
        addRealAttribute(info, "stiffness", "Stiffness", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("roundness") =
        addRealAttribute(info, "roundness", "Roundness", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("length") = addRealAttribute(info, "length", "Length", none, true, false, nullptr, 10, 0, big, 0, 20);
    // The slider covers 0 to 1 from the default 0; larger or negative rotations have to be typed.
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, -big, big, 0, 1);
    attribute("type") = addEnumAttribute(
        info, "type", "Type", none, true, false, nullptr, "flat", {"flat", "round"}, {"Flat", "Round"});
    // A plain string, empty by default, where the material above is a message connection.
    attribute("modifies") = addStringAttribute(info, "modifies", "Modifies", none, true, false, nullptr, "");
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

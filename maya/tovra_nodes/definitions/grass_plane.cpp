// Attributes of tovraGrassPlane, the older self-contained plane of grass.
// Nice names are the engine's labels as it writes them, blanks left out
// included ("DensityMean"), because its scene files show them so.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Builds the settings of a self-contained grass patch: its size, blade density, clumps, length,
// thickness and curl. They are inputs throughout, with no outputs or affects relations. Related
// values share a prefix in their long names, such as clumps or curve, which keeps them distinct
// where the labels are as short as "Base" or "Max". Many are fractions limited to 0 to 1, and
// means usually come with a separate deviation.
MStatus tovraGrassPlane::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // The maximum 4000000000 still fits an unsigned 32-bit integer, whose limit is 4294967295; a
    // signed one would overflow.
    attribute("densityMax") =
        addUIntAttribute(info, "densityMax", "Density Max", none, true, false, nullptr, 10000, 0, 4000000000, 0, 100000);
    attribute("clumpsVariation") =
        addRealAttribute(info, "clumpsVariation", "Variation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    // May exceed 1, unlike most of the fractions here: the slider ends at 1, but values up to 100
    // can be typed.
    attribute("clumpsDensityMean") =
        addRealAttribute(info, "clumpsDensityMean", "DensityMean", none, true, false, nullptr, 0.1, 0, 100, 0, 1);
    // The engine's soft minimum 0 lies below its minimum; the host starts the
    // slider at the minimum.
    attribute("densityMultiplier") = addRealAttribute(
        info, "densityMultiplier", "Density Multiplier", none, true, false, nullptr, 1, 0.001, 1, 0.001, 1);
    // The hard maximum is 1, so it can shorten but not extend; tovraGrass allows far larger values
    // under the same name.
    attribute("lengthMultiplier") =
        addRealAttribute(info, "lengthMultiplier", "Multiplier", none, true, false, nullptr, 1, 0, 1, 0, 1);
    attribute("curveRadiusDeviation") = addRealAttribute(
        info, "curveRadiusDeviation", "RadiusDeviation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    // The slider starts at 1, above the hard minimum 0.001, so a length of 0.5 can be typed but
    // not dragged to. The default is 30.
    attribute("lengthMax") =
        addRealAttribute(info, "lengthMax", "Max", none, true, false, nullptr, 30, 0.001, 1000000, 1, 100);
    attribute("inclinationBase") =
        addRealAttribute(info, "inclinationBase", "Inclination Base", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("curveBeginDeviation") = addRealAttribute(
        info, "curveBeginDeviation", "BeginDeviation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    attribute("lengthDeviation") =
        addRealAttribute(info, "lengthDeviation", "Deviation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    attribute("type") = addEnumAttribute(
        info, "type", "Type", none, true, false, nullptr, "flat", {"flat", "round"}, {"Flat", "Round"});
    attribute("clumpsDensityDeviation") = addRealAttribute(
        info, "clumpsDensityDeviation", "DensityDeviation", none, true, false, nullptr, 1, 0, 1, 0, 1);
    // Shares its limits with thicknessTip but not its default: 2 at the base against 0.1 at the
    // tip, a ratio of 20 to 1.
    attribute("thicknessBase") =
        addRealAttribute(info, "thicknessBase", "Base", none, true, false, nullptr, 2, 0, 1000, 0, 10);
    // The minimum 0.00001 applies to slider and typed values alike and keeps the side from
    // becoming zero; sizeY has the same limits.
    attribute("sizeX") =
        addRealAttribute(info, "sizeX", "Size X", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    // Zero is both the default and the minimum.
    attribute("clumpsBlades") = addUIntAttribute(
        info, "clumpsBlades", "Clumps Blades", none, true, false, nullptr, 0, 0, 4000000000, 0, 100000);
    attribute("curveRadiusMean") =
        addRealAttribute(info, "curveRadiusMean", "Radius", none, true, false, nullptr, 1, 0, 1, 0, 1);
    attribute("curveBeginMean") =
        addRealAttribute(info, "curveBeginMean", "Begin", none, true, false, nullptr, 0.5, 0, 1, 0, 1);
    attribute("curveRotationMean") =
        addRealAttribute(info, "curveRotationMean", "RotationMean", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    // The second flag is true here and on no other attribute of this node: it makes an array, so
    // several modifiers can be connected.
    attribute("modifiers") = addMessageAttribute(info, "modifiers", "Modifiers", none, true, true, nullptr);
    attribute("thicknessTip") =
        addRealAttribute(info, "thicknessTip", "Tip", none, true, false, nullptr, 0.1, 0, 1000, 0, 10);
    attribute("curveRotationDeviation") = addRealAttribute(
        info, "curveRotationDeviation", "RotationDeviation", none, true, false, nullptr, 0.25, 0, 1, 0, 1);
    attribute("sizeY") =
        addRealAttribute(info, "sizeY", "Size Y", none, true, false, nullptr, 1, 0.00001, 100000000000.0, 0.00001, 10);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

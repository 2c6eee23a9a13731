// Attributes of the value nodes: a number limited to a range, a percentage of
// a range, a random number, a comparison and an inverse. The host computes
// none of their outputs; the engine node does.

#include <initializer_list>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// Defines the host attributes of five value nodes, one static initialize() per class. Each stores
// its attribute objects, inputs and outputs alike, in the class's table under their long names,
// then looks the same names up again to declare which inputs affect which outputs, so storing has
// to come before declaring. The two nodes with a range share its three inputs through a template,
// and two small helpers keep their result attributes alike. kBig, 1e11, is the far limit of the
// real inputs, negated for the lower side.
const double kBig = 100000000000.0;

// Each input affects each output, output by output.
template <class T>
void declareAllAffects(std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs)
{
    // Both lookups return references into one table, so each name must be stored beforehand: a
    // misspelt one would insert a null object and might move the entry the other reference points
    // at. All pairs pass the same __LINE__, so the line alone does not tell which pair a message
    // is about.
    for (const char* output : outputs)
        for (const char* input : inputs)
            declareAffects(T::attribute(input), T::attribute(output), __LINE__);
}

// The range ends come before the value, as the scene files have them.
template <class T>
void initializeRange()
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    const MObject none;
    T::attribute("max") = addRealAttribute(info, "max", "Max", none, true, false, nullptr, 100, -kBig, kBig, 0, 100);
    // The default of 50 lies halfway between the default ends, 0 and 100. The limits given here
    // are fixed numbers: nothing in the definition ties the value to what min and max hold on a
    // node.
    T::attribute("value") =
        addRealAttribute(info, "value", "Value", none, true, false, nullptr, 50, -kBig, kBig, 0, 100);
    T::attribute("min") = addRealAttribute(info, "min", "Min", none, true, false, nullptr, 0, -kBig, kBig, 0, 100);
}

// Outputs pass false as the first flag after the null object, where the inputs of these nodes pass
// true; a new output should go through this helper or repeat that choice.
MObject realOutput(const NodeTypeInfo* info, const char* longName, const char* niceName)
{
    return addRealAttribute(info, longName, niceName, MObject(), false, false, nullptr, 0, 0, 1, 0, 1);
}

MObject stringOutput(const NodeTypeInfo* info, const char* longName, const char* niceName)
{
    return addStringAttribute(info, longName, niceName, MObject(), false, false, nullptr, "");
}

} // namespace

MStatus tovraNumber::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    initializeRange<tovraNumber>();
    attribute("outPercent") = realOutput(info, "outPercent", "Out Percent");
    attribute("outString") = stringOutput(info, "outString", "Out String");
    attribute("outValue") = realOutput(info, "outValue", "Out Value");
    // Three inputs by three outputs make nine pairs; all six names were stored above.
    declareAllAffects<tovraNumber>({"max", "value", "min"}, {"outPercent", "outString", "outValue"});
    return MS::kSuccess;
}

// Takes the same three range inputs as tovraNumber but has no outPercent, so its list gives 3 x 2
// = 6 pairs. Naming outPercent here would put a null entry into this class's own table.
MStatus tovraPercent::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    initializeRange<tovraPercent>();
    attribute("outString") = stringOutput(info, "outString", "Out String");
    attribute("outValue") = realOutput(info, "outValue", "Out Value");
    declareAllAffects<tovraPercent>({"max", "value", "min"}, {"outString", "outValue"});
    return MS::kSuccess;
}

MStatus tovraRandomNumber::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("deviation") =
        addRealAttribute(info, "deviation", "Deviation", none, true, false, nullptr, 0.5, -kBig, kBig, 0, 1);
    attribute("seed") = addIntAttribute(info, "seed", "Seed", none, true, false, nullptr, 0, -1, 100000000000, 0, 100);
    attribute("mean") = addRealAttribute(info, "mean", "Mean", none, true, false, nullptr, 0.5, -kBig, kBig, 0, 1);
    attribute("outValue") = realOutput(info, "outValue", "Out Value");
    // The seed, an integer, takes part in no pair.
    declareAllAffects<tovraRandomNumber>({"deviation", "mean"}, {"outValue"});
    return MS::kSuccess;
}

MStatus tovraCompare::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("a") = addRealAttribute(info, "a", "A", none, true, false, nullptr, 0, -kBig, kBig, -1, 1);
    attribute("b") = addRealAttribute(info, "b", "B", none, true, false, nullptr, 0, -kBig, kBig, -1, 1);
    // The default is named by its id, not by an index. Ids and labels are written in the same
    // order, so "greaterOrEqual" and "A >= B" both stand fourth; a new relation goes into both
    // lists at the same place.
    attribute("relation") = addEnumAttribute(info, "relation", "Relation", none, true, false, nullptr, "lesser",
        {"lesser", "lesserOrEqual", "equal", "greaterOrEqual", "greater"},
        {"A < B", "A <= B", "A == B", "A >= B", "A > B"});
    attribute("outValue") = realOutput(info, "outValue", "Out Value");
    declareAllAffects<tovraCompare>({"a", "b", "relation"}, {"outValue"});
    return MS::kSuccess;
}

// One scalar result and three vector results hang on the same two inputs, which makes 2 x 4 = 8
// pairs.
MStatus tovraInvert::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("scalar") = addRealAttribute(info, "scalar", "Scalar", none, true, false, nullptr, 0, -kBig, kBig, 0, 1);
    attribute("vector") = addVec4Attribute(info, "vector", "Vector", none, true, false, nullptr, 0, 0, 0, 0);
    attribute("colorSpace") = addColorSpaceAttribute(
        info, "colorSpace", "Color Space", none, true, false, nullptr, "ocioDisplay_colorSpace_enumValues", "linear");
    attribute("outScalar") = realOutput(info, "outScalar", "Out Scalar");
    attribute("outVec3") = addVec3Attribute(info, "outVec3", "Out Vec3", none, false, false, nullptr, 0, 0, 0);
    attribute("outVec2") = addVec2Attribute(info, "outVec2", "Out Vec2", none, false, false, nullptr, 0, 0);
    attribute("outVec4") = addVec4Attribute(info, "outVec4", "Out Vec4", none, false, false, nullptr, 0, 0, 0, 0);
    // The vec4 input takes part in no pair.
    declareAllAffects<tovraInvert>({"scalar", "colorSpace"}, {"outScalar", "outVec3", "outVec2", "outVec4"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

// Attributes of the maths nodes: operations on two reals or two vectors, and
// conversions between reals and vectors. The host computes none of their
// outputs; the engine node does the arithmetic.

#include <initializer_list>
#include <utility>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

const double kBig = 100000000000.0;

// Each input affects each output, output by output.
template <class T>
void declareAllAffects(std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs)
{
    for (const char* output : outputs)
        for (const char* input : inputs)
            declareAffects(T::attribute(input), T::attribute(output), __LINE__);
}

} // namespace

MStatus tovraScalarOp::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("operation") = addEnumAttribute(info, "operation", "Operation", none, true, false, nullptr, "add",
        {"add", "subtract", "multiply", "divide", "min", "max", "average", "power", "threshold", "thresholdValue"},
        {"Add", "Subtract", "Multiply", "Divide", "Min", "Max", "Average", "Power", "Threshold", "Threshold Value"});
    attribute("valueB") = addRealAttribute(info, "valueB", "Value B", none, true, false, nullptr, 0, -kBig, kBig, -1, 1);
    attribute("valueA") = addRealAttribute(info, "valueA", "Value A", none, true, false, nullptr, 0, -kBig, kBig, -1, 1);
    attribute("outValue") = addRealAttribute(info, "outValue", "Out Value", none, false, false, nullptr, 0, 0, 1, 0, 1);
    declareAllAffects<tovraScalarOp>({"operation", "valueB", "valueA"}, {"outValue"});
    return MS::kSuccess;
}

MStatus tovraVectorOp::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("operation") = addEnumAttribute(info, "operation", "Operation", none, true, false, nullptr, "add",
        {"add", "subtract", "multiply", "divide", "min", "max", "average", "power"},
        {"Add", "Subtract", "Multiply", "Divide", "Min", "Max", "Average", "Power"});
    attribute("valueB") = addVec3Attribute(info, "valueB", "Value B", none, true, false, nullptr, 0, 0, 0);
    attribute("valueA") = addVec3Attribute(info, "valueA", "Value A", none, true, false, nullptr, 0, 0, 0);
    attribute("outVec3") = addVec3Attribute(info, "outVec3", "Out Vec3", none, false, false, nullptr, 0, 0, 0);
    declareAllAffects<tovraVectorOp>({"operation", "valueB", "valueA"}, {"outVec3"});
    return MS::kSuccess;
}

MStatus tovraScalarToVector::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    for (const auto& component : {std::pair{"y", "Y"}, std::pair{"x", "X"}, std::pair{"all", "All"},
             std::pair{"z", "Z"}, std::pair{"w", "W"}})
        attribute(component.first) = addRealAttribute(
            info, component.first, component.second, none, true, false, nullptr, 0, -kBig, kBig, 0, 1);
    attribute("outVec3") = addVec3Attribute(info, "outVec3", "Out Vec3", none, false, false, nullptr, 0, 0, 0);
    attribute("outVec2") = addVec2Attribute(info, "outVec2", "Out Vec2", none, false, false, nullptr, 0, 0);
    attribute("outVec4") = addVec4Attribute(info, "outVec4", "Out Vec4", none, false, false, nullptr, 0, 0, 0, 0);
    declareAllAffects<tovraScalarToVector>({"y", "x", "all", "z", "w"}, {"outVec3", "outVec2", "outVec4"});
    return MS::kSuccess;
}

MStatus tovraVectorToScalar::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vec4") = addVec4Attribute(info, "vec4", "Vec4", none, true, false, nullptr, 0, 0, 0, 0);
    attribute("vec2") = addVec2Attribute(info, "vec2", "Vec2", none, true, false, nullptr, 0, 0);
    attribute("vec3") = addVec3Attribute(info, "vec3", "Vec3", none, true, false, nullptr, 0, 0, 0);
    static const OutputAttribute kOutputs[] = {{OutputKind::Real, "outMax", "Out Max"},
        {OutputKind::Real, "outW", "Out W"}, {OutputKind::Real, "outX", "Out X"}, {OutputKind::Real, "outY", "Out Y"},
        {OutputKind::Real, "outZ", "Out Z"}, {OutputKind::Real, "outAverage", "Out Average"},
        {OutputKind::Real, "outMin", "Out Min"}};
    addOutputAttributes<tovraVectorToScalar>(kOutputs);
    // A vec4 input takes part in no pair.
    declareAllAffects<tovraVectorToScalar>(
        {"vec2", "vec3"}, {"outMax", "outW", "outX", "outY", "outZ", "outAverage", "outMin"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

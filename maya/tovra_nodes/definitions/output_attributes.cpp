// One factory call per output kind, with the arguments every definition gives
// its outputs.

#include "tovra_nodes/definitions/output_attributes.h"

namespace ox::tovra_maya::nodes {

// Turns one table row into a host attribute: the row's kind picks the factory, and the row's names
// go in with fixed arguments (no parent, not an input, not an array, zero, false or empty as the
// value). addOutputAttributes calls it row by row and keeps the returned MObject under the long
// name.
MObject addOutputAttribute(const NodeTypeInfo* info, const OutputAttribute& output)
{
    const MObject none;
    const bool input = false;
    const bool array = false;
    // Without a default label, a compiler that checks enum switches can point out a kind added
    // without a case. String leaves the switch for the final return.
    switch (output.kind) {
    case OutputKind::Bool:
        return addBoolAttribute(info, output.longName, output.niceName, none, input, array, nullptr, false);
    case OutputKind::Real:
        return addRealAttribute(
            info, output.longName, output.niceName, none, input, array, nullptr, 0, 0, 1, 0, 1);
    case OutputKind::UInt:
        return addUIntAttribute(
            info, output.longName, output.niceName, none, input, array, nullptr, 0, 0, 1, 0, 1);
    case OutputKind::Color:
        return addColorAttribute(info, output.longName, output.niceName, none, input, array, nullptr, 0, 0, 0);
    case OutputKind::Vec2:
        return addVec2Attribute(info, output.longName, output.niceName, none, input, array, nullptr, 0, 0);
    case OutputKind::Vec3:
        return addVec3Attribute(info, output.longName, output.niceName, none, input, array, nullptr, 0, 0, 0);
    case OutputKind::String: break;
    }
    return addStringAttribute(info, output.longName, output.niceName, none, input, array, nullptr, "");
}

} // namespace ox::tovra_maya::nodes

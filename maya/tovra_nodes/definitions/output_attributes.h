#pragma once
// The outputs of a type's attribute definition, made from the type's own table:
// each row its kind, long name and nice name, made in the table's order (which
// is the host's creation order, seen in attribute indices and saved files).
// Every output of a kind is made with the same arguments; outputs take no
// range and their numbers start at zero, so a row needs nothing more.

#include <maya/MObject.h>

#include <span>

#include "src/node_attributes.h"

namespace ox::tovra_maya::nodes {

enum class OutputKind { Bool, Real, UInt, Color, Vec2, Vec3, String };

struct OutputAttribute {
    OutputKind kind;
    const char* longName;
    const char* niceName;
};

// Makes one output and adds it to the type being initialised; returns it as
// the factory of its kind does.
MObject addOutputAttribute(const NodeTypeInfo* info, const OutputAttribute& output);

// Makes the outputs in table order, each into T's attribute table under its
// long name.
template <class T>
void addOutputAttributes(std::span<const OutputAttribute> outputs)
{
    for (const OutputAttribute& output : outputs)
        T::attribute(output.longName) = addOutputAttribute(&T::nodeTypeInfo(), output);
}

} // namespace ox::tovra_maya::nodes

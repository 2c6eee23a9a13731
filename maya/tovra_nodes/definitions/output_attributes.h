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

// The file-name outputs of the types that read a file: its name, extension, path and folder.
inline constexpr OutputAttribute kFileNameOutputs[] = {
    {OutputKind::String, "outFile", "Out File"},
    {OutputKind::String, "outExt", "Out Ext"},
    {OutputKind::String, "outPath", "Out Path"},
    {OutputKind::String, "outDir", "Out Dir"},
};

// The colour-channel outputs of the colour sources (colour, colour ramp, random colour), in their creation order.
inline constexpr OutputAttribute kColourSourceOutputs[] = {
    {OutputKind::Real, "outMax", "Out Max"},
    {OutputKind::Real, "outR", "Out R"},
    {OutputKind::Real, "outAverage", "Out Average"},
    {OutputKind::Color, "outColorInv", "Out Color Inv"},
    {OutputKind::Color, "outColor", "Out Color"},
    {OutputKind::Real, "outAverageInv", "Out Average Inv"},
    {OutputKind::Real, "outRInv", "Out R Inv"},
    {OutputKind::Real, "outMin", "Out Min"},
    {OutputKind::Real, "outAlpha", "Out Alpha"},
    {OutputKind::Real, "outA", "Out A"},
    {OutputKind::Real, "outB", "Out B"},
    {OutputKind::Real, "outAInv", "Out A Inv"},
    {OutputKind::Real, "outG", "Out G"},
    {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
    {OutputKind::Real, "outGInv", "Out G Inv"},
    {OutputKind::Real, "outBInv", "Out B Inv"},
};

// The colour-channel outputs of the two-colour patterns (checker, grid), in their creation order.
inline constexpr OutputAttribute kTwoColourPatternOutputs[] = {
    {OutputKind::Real, "outMax", "Out Max"},
    {OutputKind::Real, "outR", "Out R"},
    {OutputKind::Real, "outAverageInv", "Out Average Inv"},
    {OutputKind::Color, "outColorInv", "Out Color Inv"},
    {OutputKind::Real, "outA", "Out A"},
    {OutputKind::Real, "outAverage", "Out Average"},
    {OutputKind::Real, "outRInv", "Out R Inv"},
    {OutputKind::Real, "outMin", "Out Min"},
    {OutputKind::Real, "outAlpha", "Out Alpha"},
    {OutputKind::Color, "outColor", "Out Color"},
    {OutputKind::Real, "outB", "Out B"},
    {OutputKind::Real, "outAInv", "Out A Inv"},
    {OutputKind::Real, "outG", "Out G"},
    {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
    {OutputKind::Real, "outGInv", "Out G Inv"},
    {OutputKind::Real, "outBInv", "Out B Inv"},
};

// The colour-channel outputs of the colour operators (colour blend, RGB transform), in their creation order.
inline constexpr OutputAttribute kColourOperatorOutputs[] = {
    {OutputKind::Real, "outMax", "Out Max"},
    {OutputKind::Real, "outR", "Out R"},
    {OutputKind::Real, "outAverage", "Out Average"},
    {OutputKind::Color, "outColorInv", "Out Color Inv"},
    {OutputKind::Color, "outColor", "Out Color"},
    {OutputKind::Vec3, "outVector", "Out Vector"},
    {OutputKind::Vec3, "outVectorInv", "Out Vector Inv"},
    {OutputKind::Real, "outAverageInv", "Out Average Inv"},
    {OutputKind::Real, "outRInv", "Out R Inv"},
    {OutputKind::Real, "outMin", "Out Min"},
    {OutputKind::Real, "outAlpha", "Out Alpha"},
    {OutputKind::Real, "outA", "Out A"},
    {OutputKind::Real, "outB", "Out B"},
    {OutputKind::Real, "outAInv", "Out A Inv"},
    {OutputKind::Real, "outG", "Out G"},
    {OutputKind::Real, "outAlphaInv", "Out Alpha Inv"},
    {OutputKind::Real, "outGInv", "Out G Inv"},
    {OutputKind::Real, "outBInv", "Out B Inv"},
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

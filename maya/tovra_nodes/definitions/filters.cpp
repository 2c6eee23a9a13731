// Attributes of the lens filters (neutral density and diffraction grating) and
// of the caustics filter an emitter material connects to.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Sets up three small filter nodes that hold settings and nothing else: none of them creates an
// output or declares an affects relation. The neutral density filter stores its transmission
// factor directly as the enum's value, while the grating filter mixes numeric enums, string enums
// and ranged numbers, and the caustics filter has two switches.
MStatus tovraNdFilter::initialize()
{
    // The usual grades: powers of two carry their exact reciprocal, except
    // ND1024, which the trade rounds to 0.001.
    attribute("ndNumber") = addRealEnumAttribute(&nodeTypeInfo(), "ndNumber", "ND Number", MObject(), true, false,
        nullptr, 1.0,
        {1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.01, 0.0078125, 0.00390625, 0.0025, 0.001953125, 0.001,
            0.00048828125, 0.000244140625, 0.000158489319246, 0.0001220703125, 0.0001, 0.00001},
        {"Inactive (0 stops)", "ND2 (1 stop)", "ND4 (2 stops)", "ND8 (3 stops)", "ND16 (4 stops)", "ND32 (5 stops)",
            "ND64 (6 stops)", "ND100 (6 2/3 stops)", "ND128 (7 stops)", "ND256 (8 stops)", "ND400 (8 2/3 stops)",
            "ND512 (9 stops)", "ND1024 (10 stops)", "ND2048 (11 stops)", "ND4096 (12 stops)",
            "ND6310 (12 2/3 stops)", "ND8192 (13 stops)", "ND10000 (13 1/3 stops)", "ND100000 (16 2/3 stops)"});
    return MS::kSuccess;
}

// Thickness, spacing and resolution are integer enums, so the value is the number itself and not
// its position in the list: the default spacing is 128, the fourth entry.
MStatus tovraGratingFilter::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("lineThickness") = addIntEnumAttribute(info, "lineThickness", "Thickness", none, true, false, nullptr, 1,
        {1, 4, 8, 16, 64}, {"1", "4", "8", "16", "64"});
    attribute("lineSpacing") = addIntEnumAttribute(info, "lineSpacing", "Spacing", none, true, false, nullptr, 128,
        {8, 16, 32, 128, 256, 512, 1024}, {"8", "16", "32", "128", "256", "512", "1024"});
    // The default is the key "6star", the third entry, shown as "6-point Star".
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "6star",
        {"parallel", "4star", "6star", "8star", "random"},
        {"Parallel", "4-point Star", "6-point Star", "8-point Star", "Random"});
    // Created whatever the type is set to. The minimum of 1 rules out zero lines, and the default
    // 1000 sits at the slider's upper end, though values up to 1000000 can be typed.
    attribute("randomLines") =
        addUIntAttribute(info, "randomLines", "Random Lines", none, true, false, nullptr, 1000, 1, 1000000, 1, 1000);
    attribute("rotation") = addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 360);
    attribute("resolution") = addIntEnumAttribute(info, "resolution", "Resolution", none, true, false, nullptr, 4096,
        {1024, 2048, 4096, 8192}, {"1024", "2048", "4096", "8192"});
    return MS::kSuccess;
}

// Both switches start on, so a newly created filter has direct and indirect enabled.
MStatus tovraFilterCaustics::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("indirect") = addBoolAttribute(info, "indirect", "Indirect", none, true, false, nullptr, true);
    attribute("direct") = addBoolAttribute(info, "direct", "Direct", none, true, false, nullptr, true);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

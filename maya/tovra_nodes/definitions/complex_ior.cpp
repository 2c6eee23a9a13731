// Attributes of tovraComplexIor: a complex index of refraction chosen from the
// presets or read from tabulated data in a file or in text, with the
// standard colour, file and index-data outputs the complex-index materials
// share.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/complex_index.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Registers the inputs that select an index, creates the shared index outputs, then ties the two
// together so that Maya knows what to recompute. Each created attribute is kept in the type's own
// table under its name, and the later steps look it up there by the same string. The outputs have
// to exist before the surface shader step, which takes outColor, and before the affects
// declarations.
MStatus tovraComplexIor::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("ignoreK") = addBoolAttribute(info, "ignoreK", "Ignore K", none, true, false, nullptr, false);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".txt",
        complex_index::extensions(), complex_index::extensions());
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "gold",
        complex_index::typeIds(), complex_index::typeLabels());
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    addOutputAttributes<tovraComplexIor>(complex_index::kOutputs);

    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    // A failure is reported and the method carries on: the affects declarations below still run
    // and kSuccess is returned.
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The viewport colour is tied to outColor alone, so editing it leaves the other 23 index
    // outputs clean.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    static const char* const kAffecting[] = {"data", "ignoreK", "ext", "file", "uvCoord", "type", "dir"};
    // The full product is declared, 7 inputs by 24 outputs or 168 pairs, so a change to one input
    // dirties the whole set of index data.
    for (const OutputAttribute& output : complex_index::kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

// Attributes of tovraComplexMaterial, the older surface material driven by a
// complex index of refraction (n and k over wavelength) from a preset, a file
// or text, with the index data's colour and table outputs.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/complex_index.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Sets up a whole material on top of the complex index: inputs for finish, bump, dispersion and
// priority join those that select the index. The order is inputs, shared index outputs, surface
// shader attributes, then dependencies, because each later step looks up attributes made by an
// earlier one. The type's name-keyed table is the only link between the steps.
MStatus tovraComplexMaterial::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("opacity") = addRealAttribute(info, "opacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("bevel") = addMessageAttribute(info, "bevel", "Bevel", none, true, false, nullptr);
    // A message attribute: it holds the connection to another node, not a value, and so it is
    // absent from the affects list below, as are bevel and thinFilm.
    attribute("layer") = addMessageAttribute(info, "layer", "Layer", none, true, false, nullptr);
    attribute("normal") = addVec3Attribute(info, "normal", "Bump/normal", none, true, false, nullptr, 0, 0, 0);
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("ignoreK") = addBoolAttribute(info, "ignoreK", "Ignore K", none, true, false, nullptr, false);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("dispersion") = addBoolAttribute(info, "dispersion", "Dispersion", none, true, false, nullptr, false);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".txt",
        complex_index::extensions(), complex_index::extensions());
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    // The roughness starts at 15 here, while tovraComplexLayer and tovraComplexSheet start at 0,
    // so a default must not be copied between them unnoticed.
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 15, 0, 100, 0, 100);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "gold",
        complex_index::typeIds(), complex_index::typeLabels());
    attribute("id") = addColorAttribute(info, "id", "Material ID", none, true, false, nullptr, 0, 0, 0);
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    // Negative priorities are allowed, and the default 0 sits in the middle of both the hard range
    // and the soft range of -10 to 10.
    attribute("priority") =
        addIntAttribute(info, "priority", "Priority", none, true, false, nullptr, 0, -1000000, 1000000, -10, 10);
    // Creates the outputs from the shared table, among them outColor, which is why this method
    // makes no outColor of its own.
    addOutputAttributes<tovraComplexMaterial>(complex_index::kOutputs);

    // The index data's own colour output is the surface shader's.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // Kept apart from the loops below because the viewport colour concerns only outColor and not
    // the tabulated values or file names.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // The value inputs except vpshader and priority. Editing the priority therefore dirties none
    // of the index outputs.
    static const char* const kAffecting[] = {
        "opacity", "normal", "data", "anisotropy", "ignoreK", "dispersion", "ext", "file", "uvCoord", "rotation",
        "roughness", "type", "id", "dir",
    };
    // The pairs are not sorted by relevance: roughness, for example, is declared to affect outFile
    // as well as outColor. That makes 14 inputs by 24 outputs, or 336 pairs.
    for (const OutputAttribute& output : complex_index::kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

// Attributes of tovraComplexLayer, the development-only layer of a surface over
// a medium whose index of refraction is complex: the surface's opacity, index,
// roughness and anisotropy, the medium's opacity mode, transmittance and
// thickness, the thin-film and scattering connections, and the index's source
// with the outputs the complex-index types share.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/complex_index.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs of a surface, the medium under it and the complex index, then the shared
// index outputs, the surface shader attributes and finally the dependencies between them. The
// attributes go into the type's table by name, and the closing loops find them again through those
// names. Three inputs are message attributes, which record a connection and carry no value. There
// is no priority, bevel, normal or material ID here, unlike in the sheet, which otherwise has the
// same inputs.
MStatus tovraComplexLayer::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("transmittance") =
        addColorAttribute(info, "transmittance", "Transmittance", none, true, false, nullptr, 1, 1, 1);
    // The default is 3. The hard limits run from 0 to 1000000, but the soft range ends at 25, so
    // larger depths are reachable without making the slider too coarse for common ones.
    attribute("depth") = addRealAttribute(info, "depth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("data") = addStringAttribute(info, "data", "Data", none, true, false, nullptr, "");
    attribute("multiScattering") =
        addBoolAttribute(info, "multiScattering", "Multi Scattering", none, true, false, nullptr, true);
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    // This real index is separate from the complex one selected by type, file or data. Its lower
    // limit of 0.1 keeps it above zero, and the default 1.35 lies within the soft range of 1.1 to
    // 2.5.
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.35, 0.1, 20, 1.1, 2.5);
    attribute("ignoreK") = addBoolAttribute(info, "ignoreK", "Ignore K", none, true, false, nullptr, false);
    // The soft range is as wide as the hard one here, 0 to 10000, and the default is the lower
    // end.
    attribute("thickness") =
        addRealAttribute(info, "thickness", "Thickness", none, true, false, nullptr, 0, 0, 10000, 0, 10000);
    attribute("scatteringRadius") =
        addMessageAttribute(info, "scatteringRadius", "Scattering Radius", none, true, false, nullptr);
    attribute("ext") = addEnumAttribute(info, "ext", "Ext", none, true, false, nullptr, ".txt",
        complex_index::extensions(), complex_index::extensions());
    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    // This input and mediumOpacity are both labelled Opacity in the interface. Only the attribute
    // names tell them apart, so code has to look them up by name and not by label.
    attribute("surfaceOpacity") =
        addRealAttribute(info, "surfaceOpacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    attribute("file") = addStringAttribute(info, "file", "File", none, true, false, nullptr, "");
    // The ids and labels pair up by position, so inherit reads as Inherit from Surface, and the
    // default has to be one of the four ids.
    attribute("mediumOpacity") = addEnumAttribute(info, "mediumOpacity", "Opacity", none, true, false, nullptr,
        "inherit", {"inherit", "ignore", "disabled", "opaque"},
        {"Inherit from Surface", "Ignore Surface", "Disabled", "Opaque"});
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("type") = addEnumAttribute(info, "type", "Type", none, true, false, nullptr, "gold",
        complex_index::typeIds(), complex_index::typeLabels());
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("scattering") = addMessageAttribute(info, "scattering", "Scattering", none, true, false, nullptr);
    addOutputAttributes<tovraComplexLayer>(complex_index::kOutputs);

    // The outColor handed over is the one addOutputAttributes has just created from kOutputs, so
    // this call cannot move above that one.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outColor"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The connected thin-film and scattering nodes are exported in their own
    // right; connecting them dirties nothing here.
    declareAffects(attribute("vpshader"), attribute("outColor"), __LINE__);
    // A name here has to match one assigned above, letter for letter. A new value input also needs
    // an entry, or Maya will not mark the outputs dirty when it changes.
    static const char* const kAffecting[] = {"transmittance", "depth", "data", "multiScattering", "uvCoord", "ior",
        "ignoreK", "thickness", "ext", "dir", "surfaceOpacity", "file", "mediumOpacity", "rotation", "roughness",
        "type", "anisotropy"};
    // With 17 inputs and 24 outputs this declares 408 pairs.
    for (const OutputAttribute& output : complex_index::kOutputs)
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output.longName), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

// Attributes of the auxiliary nodes that materials connect to through their
// message attributes: a layer coating a substrate, the bevel of edges, the
// scattering inside a medium and a thin interference film. They are inputs
// only: no outputs, no surface-shader interface, no affects relation.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Each initialize fills one auxiliary node class with its attributes, storing every handle under
// its long name. Numbers, colours and choices are values on the node, while links to other nodes
// are message attributes. The classes share no state, and the same long name can carry a different
// scale from one class to the next.
MStatus tovraLayer::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("transmittance") =
        addColorAttribute(info, "transmittance", "Transmittance", none, true, false, nullptr, 1, 1, 1);
    // The label Opacity is used again by surfaceOpacity below, so code has to tell the two apart
    // by long name.
    attribute("mediumOpacity") = addEnumAttribute(info, "mediumOpacity", "Opacity", none, true, false, nullptr,
        "inherit", {"inherit", "ignore", "disabled", "opaque"},
        {"Inherit from Surface", "Ignore Surface", "Disabled", "Opaque"});
    attribute("multiScattering") =
        addBoolAttribute(info, "multiScattering", "Multi Scattering", none, true, false, nullptr, true);
    // The numbers run default, outer limits, then a narrower range: 1.35 is the default, 0.1 to 20
    // is admitted, and 1.1 to 2.5 is the usual span.
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.35, 0.1, 20, 1.1, 2.5);
    attribute("surfaceOpacity") =
        addRealAttribute(info, "surfaceOpacity", "Opacity", none, true, false, nullptr, 100, 0, 100, 0, 100);
    // A message attribute carries no value; it only records which node is connected, so it has no
    // default or range.
    attribute("thinFilm") = addMessageAttribute(info, "thinFilm", "Thin Film", none, true, false, nullptr);
    attribute("scatteringRadius") =
        addMessageAttribute(info, "scatteringRadius", "Scattering Radius", none, true, false, nullptr);
    attribute("depth") = addRealAttribute(info, "depth", "Depth", none, true, false, nullptr, 3, 0, 1000000, 0, 25);
    attribute("rotation") =
        addRealAttribute(info, "rotation", "Rotation", none, true, false, nullptr, 0, 0, 360, 0, 180);
    attribute("roughness") =
        addRealAttribute(info, "roughness", "Roughness", none, true, false, nullptr, 0, 0, 100, 0, 100);
    attribute("scattering") = addMessageAttribute(info, "scattering", "Scattering", none, true, false, nullptr);
    // This anisotropy runs from 0 to 100, whereas tovraScattering's attribute of the same name
    // runs from -1 to 1. A value cannot be copied between them unscaled.
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, 0, 100, 0, 100);
    return MS::kSuccess;
}

MStatus tovraBevel::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // The key "self" is the default; the labels follow the keys in the same order.
    attribute("interaction") = addEnumAttribute(info, "interaction", "Interaction", none, true, false, nullptr,
        "self", {"self", "any"}, {"Self", "Any"});
    attribute("radius") =
        addRealAttribute(info, "radius", "Radius", none, true, false, nullptr, 2, 0, 100000000000.0, 0, 10);
    // Unsigned, with 32 as the outer limit and 12 as the end of the narrower range; 0 is admitted.
    attribute("samples") = addUIntAttribute(info, "samples", "Samples", none, true, false, nullptr, 4, 0, 32, 0, 12);
    return MS::kSuccess;
}

MStatus tovraScattering::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("color") = addColorAttribute(info, "color", "Color", none, true, false, nullptr, 1, 1, 1);
    // Signed and centred on 0, so both ends of the range are equally far from the default.
    attribute("anisotropy") =
        addRealAttribute(info, "anisotropy", "Anisotropy", none, true, false, nullptr, 0, -1, 1, -1, 1);
    // The outer limit is far above the narrower range's 1, so values over 1 are accepted and
    // readers must not assume a fraction.
    attribute("albedo") =
        addRealAttribute(info, "albedo", "Albedo", none, true, false, nullptr, 1, 0, 1000000000, 0, 1);
    return MS::kSuccess;
}

MStatus tovraThinFilm::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    // The lowest index here is 1, not the 0.1 that tovraLayer admits.
    attribute("ior") = addRealAttribute(info, "ior", "IOR", none, true, false, nullptr, 1.2, 1, 20, 1.1, 2.5);
    attribute("thickness") =
        addRealAttribute(info, "thickness", "Thickness", none, true, false, nullptr, 400, 0, 1000000, 0, 1000);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

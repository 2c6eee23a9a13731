// Attributes of tovraVoronoi: a cell pattern (its mode, scale, jitter,
// smoothness and dimension) with its colour shaping, placed by projection,
// space and transform; the host previews it through outNormal.

#include "src/surface_shader.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Stores the pattern's inputs and two outputs in the class's attribute table, adds the host's
// surface-shader attributes, then declares what affects what. The steps depend on each other
// through that table: outNormal must be stored before the surface-shader block is built from it,
// and every name must be stored before a pair looks it up. The block filled here is the static one
// that creator() hands to each new node, so it has to be complete before the first node is made.
MStatus tovraVoronoi::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("vpshader") = addColorAttribute(info, "vpshader", "Viewport Shader", none, true, false, nullptr, 0, 0, 0);
    attribute("deviation") =
        addRealAttribute(info, "deviation", "Deviation", none, true, false, nullptr, 0.1, 0, 1, 0, 0.5);
    attribute("saturation") =
        addRealAttribute(info, "saturation", "Saturation", none, true, false, nullptr, 0, -1, 1, -1, 1);
    // The narrow pair of limits starts at 0.0001 instead of 0, while the wide pair still admits 0
    // and negative scales.
    attribute("scale") =
        addRealAttribute(info, "scale", "Scale", none, true, false, nullptr, 0.25, -1e11, 1e11, 0.0001, 1);
    // Jitter spans a regular grid (0) to random cell points (1); bounds of
    // 0..0 would hold the attribute at 0, below its own default.
    attribute("jitter") = addRealAttribute(info, "jitter", "Jitter", none, true, false, nullptr, 1, 0, 1, 0, 1);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "surface", {"surface", "cubic", "planar", "spherical", "cylindrical"},
        {"Surface", "Cubic", "Planar", "Spherical", "Cylindrical"});
    attribute("brightness") =
        addRealAttribute(info, "brightness", "Brightness", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("max") = addRealAttribute(info, "max", "Max", none, true, false, nullptr, 1, -1e11, 1e11, 0, 1);
    attribute("invert") = addBoolAttribute(info, "invert", "Invert", none, true, false, nullptr, false);
    attribute("min") = addRealAttribute(info, "min", "Min", none, true, false, nullptr, 0, -1e11, 1e11, 0, 1);
    // The default is the middle item: it is found by its id, so "uniform" need not stand first.
    // Ids and labels keep the same order.
    attribute("space") = addEnumAttribute(info, "space", "Space", none, true, false, nullptr, "uniform",
        {"object", "uniform", "world"}, {"Object", "Uniform", "World"});
    attribute("chromatic") = addBoolAttribute(info, "chromatic", "Chromatic", none, true, false, nullptr, false);
    attribute("smoothness") =
        addRealAttribute(info, "smoothness", "Smoothness", none, true, false, nullptr, 0, 0, 1, 0, 1);
    attribute("mode") = addEnumAttribute(info, "mode", "Mode", none, true, false, nullptr, "closest",
        {"closest", "edge", "voronoise", "watercolor"}, {"Closest", "Edge", "Voronoise", "Watercolor"});
    attribute("uvCoord") = addVec2Attribute(info, "uvCoord", "UV Coord", none, true, false, nullptr, 0, 0);
    attribute("dimension") = addEnumAttribute(
        info, "dimension", "Dimension", none, true, false, nullptr, "3D", {"2D", "3D"}, {"2 D", "3 D"});
    attribute("contrast") = addRealAttribute(info, "contrast", "Contrast", none, true, false, nullptr, 0, -1, 1, -1, 1);
    attribute("xform") = addXformAttributes(info, "xform", "Transform", none, true, false, nullptr);
    attribute("outColor") = addColorAttribute(info, "outColor", "Out Color", none, false, false, nullptr, 0, 0, 0);
    attribute("outNormal") = addVec3Attribute(info, "outNormal", "Out Normal", none, false, false, nullptr, 0, 0, 0);

    // The lookup must find the object stored just above. Run earlier, it would insert a null
    // object and pass that on, which is what the initialisers of surface types without attributes
    // of their own pass on purpose.
    const MStatus surface = addSurfaceShaderAttributes(surfaceOutputs(), attribute("outNormal"));
    if (surface != MS::kSuccess)
        surface.pAPIerror("tovra_nodes", __LINE__);

    // The viewport colour previews the normal; the transform group moves the
    // lookup, which the engine applies.
    declareAffects(attribute("vpshader"), attribute("outNormal"), __LINE__);
    // Sixteen of the eighteen inputs. Left out are vpshader, whose single pair is declared above,
    // and xform. A new input that changes the pattern has to be added here by its exact long name,
    // or a change to it is not declared to reach the outputs.
    static const char* const kAffecting[] = {"deviation", "saturation", "scale", "jitter", "projection",
        "brightness", "max", "invert", "min", "space", "chromatic", "smoothness", "mode", "uvCoord", "dimension",
        "contrast"};
    // Two outputs by sixteen inputs give 32 pairs; with the vpshader pair the node declares 33.
    // That pair names outNormal only, so vpshader has no declared effect on outColor.
    for (const char* output : {"outColor", "outNormal"})
        for (const char* input : kAffecting)
            declareAffects(attribute(input), attribute(output), __LINE__);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

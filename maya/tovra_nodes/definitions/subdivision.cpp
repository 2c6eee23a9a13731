// Attributes of tovraSubdivision, one set of subdivision settings that
// several meshes can share. Ids are the subdivision library's option names.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

// Creates the inputs that describe how a mesh is subdivided: levels, memory limit, crease
// handling, boundary rules and the kind of normals. There are no outputs, so no dependencies are
// declared. The enums take their ids, their labels and a default given as an id, so the two lists
// must keep the same length and order.
MStatus tovraSubdivision::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("creaseMethod") = addEnumAttribute(info, "creaseMethod", "Crease Method", none, true, false, nullptr,
        "chaikin", {"chaikin", "uniform"}, {"Chaikin", "Uniform"});
    // The default equals the lower limit of -1, so this and level must be signed integers, while
    // maxMemory starts at 0 and is unsigned. Values up to 64 can be typed although the slider ends
    // at 6.
    attribute("iprLevel") =
        addIntAttribute(info, "iprLevel", "IPR Level", none, true, false, nullptr, -1, -1, 64, -1, 6);
    // The default is found by id and not by position: catmark is the second entry here but the
    // first entry of scheme.
    attribute("triSubdiv") = addEnumAttribute(info, "triSubdiv", "Tri Subdiv", none, true, false, nullptr,
        "catmark", {"smooth", "catmark"}, {"Smooth", "Catmark"});
    attribute("vtxBoundaryInterp") = addEnumAttribute(info, "vtxBoundaryInterp", "Vertex Interp", none, true,
        false, nullptr, "edgesAndCorners", {"none", "edgesOnly", "edgesAndCorners"},
        {"None", "Edges Only", "Edges And Corners"});
    attribute("level") = addIntAttribute(info, "level", "Level", none, true, false, nullptr, -1, -1, 64, -1, 6);
    attribute("maxMemory") =
        addUIntAttribute(info, "maxMemory", "Max Memory", none, true, false, nullptr, 128, 0, 1048576, 0, 256);
    attribute("crease") = addRealAttribute(info, "crease", "Crease", none, true, false, nullptr, 0, 0, 1000, 0, 1);
    attribute("normals") = addEnumAttribute(info, "normals", "Normals", none, true, false, nullptr, "crossQuad",
        {"crossQuad", "crossTriangle", "limitSurface", "face"},
        {"Cross Quad", "Cross Triangle", "Limit Surface", "Face"});
    attribute("fvarLinearInterp") = addEnumAttribute(info, "fvarLinearInterp", "UV Interp", none, true, false,
        nullptr, "cornersPlus2", {"none", "cornersOnly", "cornersPlus1", "cornersPlus2", "boundaries", "all"},
        {"None", "Corners Only", "Corners Plus1", "Corners Plus2", "Boundaries", "All"});
    attribute("modifies") = addStringAttribute(info, "modifies", "Modifies", none, true, false, nullptr, "");
    attribute("scheme") = addEnumAttribute(info, "scheme", "Scheme", none, true, false, nullptr, "catmark",
        {"catmark", "bilinear"}, {"Catmark", "Bilinear"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

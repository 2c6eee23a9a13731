// Attributes of the small value nodes: a text and a directory handed on
// through an output of their own, and the older spectrum given by points or by
// a data file named by a connected path node.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraString::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("value") = addStringAttribute(info, "value", "Value", none, true, false, nullptr, "");
    attribute("outValue") = addStringAttribute(info, "outValue", "Out Value", none, false, false, nullptr, "");
    declareAffects(attribute("value"), attribute("outValue"), __LINE__);
    return MS::kSuccess;
}

MStatus tovraDir::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("dir") = addStringAttribute(info, "dir", "Dir", none, true, false, nullptr, "");
    attribute("outDir") = addStringAttribute(info, "outDir", "Out Dir", none, false, false, nullptr, "");
    declareAffects(attribute("dir"), attribute("outDir"), __LINE__);
    return MS::kSuccess;
}

MStatus tovraSpectrum::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("fileData") = addMessageAttribute(info, "fileData", "File Data", none, true, false, nullptr);
    attribute("points") = addVec2Attribute(info, "points", "Points", none, true, true, nullptr, 0, 0);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

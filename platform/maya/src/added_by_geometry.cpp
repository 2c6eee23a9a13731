// Host calls the geometry export's tests need that the stand-in had not yet.

#include <maya/MFnDagNode.h>

#include "scene.h"

using namespace tovra_host::detail;

MStatus MFnDagNode::setIntermediateObject(bool isIntermediate)
{
    NodeData* data = nodeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->intermediate = isIntermediate;
    return MS::kSuccess;
}

// Intermediate objects: a DAG node marked as one stays in the graph (a
// deformer's input mesh) but is not drawn or rendered.

#include <maya/MFnDagNode.h>

#include "scene/scene.h"

using namespace tovra_host::detail;

MStatus MFnDagNode::setIntermediateObject(bool isIntermediate)
{
    NodeData* data = nodeData(m_object);
    if (!data)
        return MS::kInvalidParameter;
    data->intermediate = isIntermediate;
    return MS::kSuccess;
}

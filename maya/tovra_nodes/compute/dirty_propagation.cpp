// The node types whose changes must reach further than the host's own
// propagation: auxiliary nodes a material reaches through its message
// connections, materials with a list of layers, and the input image path.

#include "src/node.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

template <>
MStatus dirtyDependents<tovraLayer>(tovraLayer& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyAlongMessage(node, plug, affected);
}

template <>
MStatus dirtyDependents<tovraScattering>(tovraScattering& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyAlongMessage(node, plug, affected);
}

template <>
MStatus dirtyDependents<tovraThinFilm>(tovraThinFilm& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyAlongMessage(node, plug, affected);
}

template <>
MStatus dirtyDependents<tovraConductor>(tovraConductor& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyLayers(node, tovraConductor::attribute("layers"), plug, affected);
}

template <>
MStatus dirtyDependents<tovraDielectric>(tovraDielectric& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyLayers(node, tovraDielectric::attribute("layers"), plug, affected);
}

template <>
MStatus dirtyDependents<tovraSheet>(tovraSheet& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyLayers(node, tovraSheet::attribute("layers"), plug, affected);
}

// A new file name reaches the nodes that read the path through "message".
template <>
MStatus dirtyDependents<tovraInputImagePath>(tovraInputImagePath& node, const MPlug& plug, MPlugArray& affected)
{
    return dirtyImagePath(node, tovraInputImagePath::attribute("dir"), tovraInputImagePath::attribute("file"),
        tovraInputImagePath::attribute("ext"), plug, affected);
}

} // namespace ox::tovra_maya::nodes

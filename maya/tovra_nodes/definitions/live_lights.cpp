// Attributes of tovraLiveLights: groups of lights, each with its members and
// one multiplier, so whole groups are brightened or dimmed at once.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

using T = tovraLiveLights;

// One element of the groups array: its members and their shared multiplier.
void initializeGroups(MFnCompoundAttribute& groups)
{
    T::attribute("groups_elements") = addMessageAttribute(
        &T::nodeTypeInfo(), "groups_elements", "Elements", groups.object(), true, true, nullptr);
    T::attribute("groups_multiplier") = addRealAttribute(&T::nodeTypeInfo(), "groups_multiplier", "Multiplier",
        groups.object(), true, false, nullptr, 1, 0, 1000, 0, 1);
}

} // namespace

MStatus tovraLiveLights::initialize()
{
    attribute("groups") =
        addCompoundAttribute(&nodeTypeInfo(), "groups", "Groups", MObject(), true, true, nullptr, initializeGroups);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes

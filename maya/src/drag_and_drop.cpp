// The drag-and-drop behaviour (see drag_and_drop.h).

#include "src/drag_and_drop.h"

namespace ox::tovra_maya {

NodeBehavior::~NodeBehavior() = default;

void* NodeBehavior::creator()
{
    return new NodeBehavior();
}

bool NodeBehavior::shouldBeUsedFor(MObject& /*sourceNode*/, MObject& /*destinationNode*/, MPlug& /*sourcePlug*/,
    MPlug& /*destinationPlug*/)
{
    // The plug-in claims no drag: Maya's default connections are what users
    // expect when they drop a plug-in material or texture, and this behaviour
    // has no connection logic of its own to offer instead.
    return false;
}

} // namespace ox::tovra_maya

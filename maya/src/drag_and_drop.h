#pragma once
// The plug-in's drag-and-drop behaviour.

#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxDragAndDropBehavior.h>

namespace ox::tovra_maya {

// Drag-and-drop behaviour registered as "tovraNodeBehavior": it claims no drag,
// so Maya's own handling applies everywhere.
class NodeBehavior : public MPxDragAndDropBehavior {
public:
    NodeBehavior() = default;
    ~NodeBehavior() override;

    static void* creator();

    bool shouldBeUsedFor(MObject& sourceNode, MObject& destinationNode, MPlug& sourcePlug,
        MPlug& destinationPlug) override;
};

} // namespace ox::tovra_maya

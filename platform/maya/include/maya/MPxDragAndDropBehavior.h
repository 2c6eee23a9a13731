#pragma once
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Base of the behaviours that decide how a drag of one node onto another
// connects them.
class TOVRA_HOST_API MPxDragAndDropBehavior {
public:
    MPxDragAndDropBehavior();
    virtual ~MPxDragAndDropBehavior();

    virtual bool shouldBeUsedFor(MObject& sourceNode, MObject& destinationNode, MPlug& sourcePlug,
        MPlug& destinationPlug);
    virtual MStatus connectAttrToAttr(MPlug& sourcePlug, MPlug& destinationPlug, bool force);
    virtual MStatus connectAttrToNode(MPlug& sourcePlug, MObject& destinationNode, bool force);
    virtual MStatus connectNodeToAttr(MObject& sourceNode, MPlug& destinationPlug, bool force);
    virtual MStatus connectNodeToNode(MObject& sourceNode, MObject& destinationNode, bool force);

private:
    MPxDragAndDropBehavior(const MPxDragAndDropBehavior&) = delete;
    MPxDragAndDropBehavior& operator=(const MPxDragAndDropBehavior&) = delete;
};

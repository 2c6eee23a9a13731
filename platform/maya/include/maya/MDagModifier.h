#pragma once
#include <maya/MDGModifier.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

// Graph edits that also place nodes in the DAG.
class TOVRA_HOST_API MDagModifier : public MDGModifier {
public:
    MDagModifier() = default;
    ~MDagModifier() override;

    // A DAG node under the parent; with a null parent, a new transform above a
    // shape, or under the world.
    MObject createNode(const MString& typeName, const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
    MStatus reparentNode(const MObject& node, const MObject& newParent = MObject::kNullObj);
};

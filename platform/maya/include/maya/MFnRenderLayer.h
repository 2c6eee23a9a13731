#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of render layers; the default layer holds everything.
class TOVRA_HOST_API MFnRenderLayer : public MFnDependencyNode {
public:
    MFnRenderLayer() = default;
    explicit MFnRenderLayer(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    bool inCurrentRenderLayer(const MDagPath& objectPath, MStatus* status = nullptr) const;
    bool inLayer(const MObject& transformOrShape, MStatus* status = nullptr) const;
    MStatus listMembers(MObjectArray& objectsInLayer) const;

    static MObject currentLayer(MStatus* status = nullptr);
    static MObject defaultRenderLayer(MStatus* status = nullptr);
};

#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of sets; a shading group is a set restricted to renderable
// members. Whole objects are members through their "instObjGroups" element,
// faces through the element's "objectGroups".
class TOVRA_HOST_API MFnSet : public MFnDependencyNode {
public:
    enum Restriction {
        kNone = 0,
        kVerticesOnly = 1,
        kEdgesOnly = 2,
        kFacetsOnly = 3,
        kEditPointsOnly = 4,
        kRenderableOnly = 5,
    };

    MFnSet() = default;
    explicit MFnSet(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;

    // A new set holding the members; a renderable set is a shading group.
    MObject create(const MSelectionList& members, Restriction restriction = kNone, MStatus* status = nullptr);
    Restriction restriction(MStatus* status = nullptr) const;
    MStatus getMembers(MSelectionList& members, bool flatten) const;
    MStatus addMember(const MObject& object);
    MStatus addMember(const MDagPath& path, const MObject& component = MObject::kNullObj);
    MStatus addMembers(const MSelectionList& list);
    MStatus removeMember(const MObject& object);
    MStatus removeMember(const MDagPath& path, const MObject& component = MObject::kNullObj);
    bool isMember(const MObject& object, MStatus* status = nullptr) const;
    bool isMember(const MDagPath& path, MStatus* status = nullptr) const;
    MStatus clear();
};

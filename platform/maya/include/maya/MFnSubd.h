#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of subdivision surface shapes: a Catmull-Clark surface of a
// polygon cage (the mesh its polyToSubdiv creator reads).
class TOVRA_HOST_API MFnSubd : public MFnDagNode {
public:
    MFnSubd() = default;
    explicit MFnSubd(const MObject& object, MStatus* status = nullptr);
    explicit MFnSubd(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // Vertices and polygons of the cage (level 0).
    int vertexBaseMeshCount(MStatus* status = nullptr) const;
    int polygonBaseMeshCount(MStatus* status = nullptr) const;

    // The surface as polygons at a level of its hierarchy: depth refinement
    // steps of the cage (0: the cage's own polygons, at most 6), owned by the
    // mesh data given (a new mesh node under the transform given, or under a
    // new transform, otherwise). This host refines every face alike and
    // makes one polygon per face of the level, whatever uniform and
    // sampleCount say. Fails when the cage is missing or inconsistent, and
    // for more than 4,000,000 polygons.
    MObject tesselate(bool uniform, int depth, int sampleCount, const MObject& parentOrOwner = MObject::kNullObj,
        MStatus* status = nullptr);
};

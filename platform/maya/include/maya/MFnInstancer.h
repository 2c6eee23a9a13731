#pragma once
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MIntArray.h>
#include <maya/MMatrixArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of particle instancers: the particles the instancer places and
// the prototype paths each of them instances.
class TOVRA_HOST_API MFnInstancer : public MFnDagNode {
public:
    MFnInstancer() = default;
    explicit MFnInstancer(const MObject& object, MStatus* status = nullptr);
    explicit MFnInstancer(const MDagPath& path, MStatus* status = nullptr);

    MFn::Type type() const override;
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path);

    // The number of particles.
    int particleCount(MStatus* status = nullptr) const;
    // Every prototype path (paths), each particle's matrix (matrices), and
    // for particle j the entries particlePathStartIndices[j] up to
    // particlePathStartIndices[j + 1] - 1 of pathIndices: the positions in
    // paths of what it instances. particlePathStartIndices has one entry more
    // than there are particles.
    MStatus allInstances(MDagPathArray& paths, MMatrixArray& matrices, MIntArray& particlePathStartIndices,
        MIntArray& pathIndices) const;
};

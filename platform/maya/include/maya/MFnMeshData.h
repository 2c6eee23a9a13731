#pragma once
#include <maya/MFnData.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Function set of mesh data: an object that owns a mesh made outside the DAG.
class TOVRA_HOST_API MFnMeshData : public MFnData {
public:
    MFnMeshData() = default;
    explicit MFnMeshData(const MObject& object, MStatus* status = nullptr);

    MFn::Type type() const override;
    MObject create(MStatus* status = nullptr);
};

#pragma once
#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// A transformation held as its parts: scale, then rotation, then translation
// (pivots and shear are not kept).
class TOVRA_HOST_API MTransformationMatrix {
public:
    enum RotationOrder {
        kInvalid = 0,
        kXYZ = 1,
        kYZX = 2,
        kZXY = 3,
        kXZY = 4,
        kYXZ = 5,
        kZYX = 6,
        kLast = 7,
    };

    MTransformationMatrix() = default;
    // Takes the parts of a matrix without shear.
    explicit MTransformationMatrix(const MMatrix& matrix);

    MMatrix asMatrix() const;
    MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setTranslation(const MVector& vector, MSpace::Space space);
    MEulerRotation eulerRotation(MStatus* status = nullptr) const;
    MStatus rotateTo(const MEulerRotation& rotation);
    MStatus getScale(double scale[3], MSpace::Space space) const;
    MStatus setScale(const double scale[3], MSpace::Space space);
    RotationOrder rotationOrder(MStatus* status = nullptr) const;

    static const MTransformationMatrix identity;

private:
    MVector m_translation;
    MEulerRotation m_rotation;
    double m_scale[3] = {1.0, 1.0, 1.0};
};

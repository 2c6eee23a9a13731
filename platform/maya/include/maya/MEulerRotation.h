#pragma once
#include <maya/MMatrix.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

// Rotation by three angles in radians, applied in the order named: kXYZ
// turns about X first, then Y, then Z.
class TOVRA_HOST_API MEulerRotation {
public:
    enum RotationOrder {
        kXYZ = 0,
        kYZX = 1,
        kZXY = 2,
        kXZY = 3,
        kYXZ = 4,
        kZYX = 5,
    };

    MEulerRotation() = default;
    MEulerRotation(double xx, double yy, double zz, RotationOrder ord = kXYZ) : x(xx), y(yy), z(zz), order(ord) {}
    explicit MEulerRotation(const MVector& v, RotationOrder ord = kXYZ) : x(v.x), y(v.y), z(v.z), order(ord) {}

    MMatrix asMatrix() const;
    MVector asVector() const { return {x, y, z}; }
    bool operator==(const MEulerRotation& o) const { return x == o.x && y == o.y && z == o.z && order == o.order; }
    bool operator!=(const MEulerRotation& o) const { return !(*this == o); }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    RotationOrder order = kXYZ;
};

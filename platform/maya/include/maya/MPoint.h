#pragma once
#include <maya/MTypes.h>
#include <maya/MVector.h>

// A point in homogeneous coordinates (w 1 for ordinary points).
class MPoint {
public:
    MPoint() = default;
    MPoint(double xx, double yy, double zz = 0.0, double ww = 1.0) : x(xx), y(yy), z(zz), w(ww) {}
    explicit MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}

    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    MVector operator-(const MPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MPoint operator+(const MVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }
    bool isEquivalent(const MPoint& o, double tolerance = 1.0e-10) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance
            && std::fabs(z - o.z) <= tolerance && std::fabs(w - o.w) <= tolerance;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

/*
 * A three-component double vector whose operators return new values and leave their operands
 * unchanged. The overloads of * differ by operand: a number scales, another vector gives the dot
 * product, while ^ is the cross product. In C++ ^ binds looser than + and ==, so a cross product
 * inside a larger expression needs parentheses.
 */
#pragma once
#include <maya/MTypes.h>

#include <cmath>

class MVector {
public:
    MVector() = default;
    MVector(double xx, double yy, double zz = 0.0) : x(xx), y(yy), z(zz) {}
    explicit MVector(const double3& v) : x(v[0]), y(v[1]), z(v[2]) {}

    /* Indices from 2 up all give z; nothing is range-checked. */
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    MVector operator+(const MVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    MVector operator-(const MVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MVector operator-() const { return {-x, -y, -z}; }
    MVector operator*(double s) const { return {x * s, y * s, z * s}; }
    double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }
    MVector operator^(const MVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MVector& o) const { return !(*this == o); }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    MVector normal() const
    {
        /* A zero vector comes back unchanged, which avoids dividing by zero. */
        const double l = length();
        return l > 0.0 ? MVector(x / l, y / l, z / l) : *this;
    }
    bool isEquivalent(const MVector& o, double tolerance = 1.0e-10) const
    {
        /* The tolerance is inclusive and applies to each axis separately, not to the distance
           between the vectors. */
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

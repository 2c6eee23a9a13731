#pragma once
// A small double-precision geometry layer for box fitting: convex hulls in
// two and three dimensions with a distance tolerance, the minimum-area
// rectangle of a convex polygon by rotating calipers, and the eigen-decomposition
// of a symmetric 3 x 3 matrix by Jacobi rotations. Private to the SDK.

#include <array>
#include <vector>

#include <ox/math.h>

namespace ox::tovra_sdk::ext {

using Vec2d = math::VecT<2, double>;
using Vec3d = math::VecT<3, double>;

// Convex hull of a point set in space. The dimension says how much of space
// the points span once differences of at most the tolerance are ignored.
struct Hull3 {
    // -1 no points, 0 one point, 1 a segment, 2 a flat polygon, 3 a solid.
    int dimension = -1;
    // Indices of the input points that are hull vertices: the single point;
    // the two ends of the segment; the polygon's corners counter-clockwise
    // about normal; every vertex of the solid (no particular order).
    std::vector<int> vertices;
    // Solid only: triangles of vertex indices, counter-clockwise seen from
    // outside, and their outward unit normals (zero for a sliver triangle
    // whose normal cannot be trusted).
    std::vector<std::array<int, 3>> faces;
    std::vector<Vec3d> faceNormals;
    // Segment: its unit direction. Flat: the unit normal of its plane.
    Vec3d direction;
    Vec3d normal;
};

// The hull of points; tolerance is a distance (callers scale it to the set's
// size). Points closer than tolerance to the hull's plane, line or point
// count as lying on it.
Hull3 convexHull3(const std::vector<Vec3d>& points, double tolerance);

// Corners of the convex hull of points, counter-clockwise, without repeats or
// corners whose turn is below areaTolerance (twice the triangle's area).
// One corner for a single point, two for a segment.
std::vector<Vec2d> convexHull2(std::vector<Vec2d> points, double areaTolerance);

// The smallest-area rectangle around a convex polygon (counter-clockwise
// corners, as convexHull2 gives them): axis is the unit direction of one of
// its sides, the other side runs along (-axis.y, axis.x).
struct Rect2 {
    Vec2d axis{1.0, 0.0};
    double area = 0.0;
};
Rect2 minAreaRect(const std::vector<Vec2d>& polygon);

// Eigenvalues and unit eigenvectors of the symmetric matrix m (only its upper
// triangle is read), in no particular order; vectors[i] belongs to values[i]
// and the three vectors are mutually orthogonal.
struct Eigen3 {
    std::array<double, 3> values{};
    std::array<Vec3d, 3> vectors{};
};
Eigen3 symmetricEigen3(const std::array<std::array<double, 3>, 3>& m);

// Two unit vectors that make an orthonormal frame with the unit vector n.
void completeBasis(const Vec3d& n, Vec3d& u, Vec3d& v);

} // namespace ox::tovra_sdk::ext

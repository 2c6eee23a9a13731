// Oriented bounding boxes: a search over hull-face directions for small point
// sets, the principal axes of the covariance for large ones.

#include <tovra_sdk/obb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <ox/log.h>

#include "geometry/hull3.h"
#include "defs/sdk_tables.h"

namespace ox::tovra_sdk {

namespace {

using ext::Vec2d;
using ext::Vec3d;
using Axes = std::array<Vec3d, 3>;

struct Box {
    Axes axes;
    Vec3d centre;
    Vec3d extents;
};

// The box along axes (orthonormal) that holds every point.
Box fitAlong(const Axes& axes, const std::vector<Vec3d>& points)
{
    Vec3d lo(std::numeric_limits<double>::infinity());
    Vec3d hi(-std::numeric_limits<double>::infinity());
    for (const Vec3d& p : points) {
        for (int k = 0; k < 3; ++k) {
            const double d = math::dot(p, axes[k]);
            lo[k] = std::min(lo[k], d);
            hi[k] = std::max(hi[k], d);
        }
    }
    Box box{axes, Vec3d(), Vec3d()};
    for (int k = 0; k < 3; ++k) {
        box.centre += axes[k] * (0.5 * (lo[k] + hi[k]));
        box.extents[k] = 0.5 * (hi[k] - lo[k]);
    }
    return box;
}

// Principal axes of the points' covariance, largest variance first.
Axes principalAxes(const std::vector<Vec3d>& points)
{
    Vec3d mean;
    for (const Vec3d& p : points)
        mean += p;
    mean = mean / double(points.size());
    std::array<std::array<double, 3>, 3> cov{};
    for (const Vec3d& p : points) {
        const Vec3d d = p - mean;
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                cov[i][j] += d[i] * d[j];
    }
    const ext::Eigen3 eig = ext::symmetricEigen3(cov);
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return eig.values[a] > eig.values[b]; });
    return {eig.vectors[order[0]], eig.vectors[order[1]], eig.vectors[order[2]]};
}

// The best box with one axis along the unit normal n: the smallest-area
// rectangle of the projection of the chosen points onto the plane across n.
// Returns the volume over those points and sets axes.
double boxAcross(const Vec3d& n, const std::vector<Vec3d>& points, const std::vector<int>& chosen,
                 double areaTolerance, Axes& axes)
{
    Vec3d u, v;
    ext::completeBasis(n, u, v);
    std::vector<Vec2d> flat;
    flat.reserve(chosen.size());
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int i : chosen) {
        const Vec3d& p = points[i];
        flat.emplace_back(math::dot(p, u), math::dot(p, v));
        lo = std::min(lo, math::dot(p, n));
        hi = std::max(hi, math::dot(p, n));
    }
    const ext::Rect2 rect = ext::minAreaRect(ext::convexHull2(std::move(flat), areaTolerance));
    axes[0] = math::normalize(u * rect.axis.x + v * rect.axis.y);
    axes[1] = math::cross(n, axes[0]);
    axes[2] = n;
    return rect.area * (hi - lo);
}

// The smallest box the search finds around points (centred near the origin).
Box smallestBox(const std::vector<Vec3d>& points)
{
    Vec3d lo = points[0], hi = points[0];
    for (const Vec3d& p : points) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    const double size = math::length(hi - lo);
    // Well above the rounding of doubles yet far below that of the float input.
    const double tolerance = 1e-9 * size;
    const ext::Hull3 hull = ext::convexHull3(points, tolerance);

    Axes axes{Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(0, 0, 1)};
    switch (hull.dimension) {
    case 1:
        axes[0] = hull.direction;
        ext::completeBasis(axes[0], axes[1], axes[2]);
        break;
    case 2:
        boxAcross(hull.normal, points, hull.vertices, tolerance * size, axes);
        break;
    case 3: {
        // Candidate normals: every hull face, plus the coordinate and principal
        // axes, so the result is never worse than either of those boxes.
        std::vector<Vec3d> normals = hull.faceNormals;
        normals.insert(normals.end(), axes.begin(), axes.end());
        const Axes principal = principalAxes(points);
        normals.insert(normals.end(), principal.begin(), principal.end());
        double best = std::numeric_limits<double>::infinity();
        Axes trial;
        for (const Vec3d& n : normals) {
            if (n == Vec3d())
                continue;
            const double volume = boxAcross(n, points, hull.vertices, tolerance * size, trial);
            if (volume < best) {
                best = volume;
                axes = trial;
            }
        }
        break;
    }
    default:
        break;
    }

    Box box = fitAlong(axes, points);
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return box.extents[a] > box.extents[b]; });
    return Box{{box.axes[order[0]], box.axes[order[1]], box.axes[order[2]]},
               box.centre,
               {box.extents[order[0]], box.extents[order[1]], box.extents[order[2]]}};
}

math::ObbT<double> toObb(Box box, const Vec3d& shift)
{
    // A right-handed frame: flipping the third axis leaves the box unchanged.
    box.axes[2] = math::cross(box.axes[0], box.axes[1]);
    math::ObbT<double> out;
    out.xform = math::MatT<4, double>::identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.xform(r, c) = box.axes[r][c];
    const Vec3d centre = box.centre + shift;
    for (int c = 0; c < 3; ++c)
        out.xform(3, c) = centre[c];
    out.extents = box.extents;
    return out;
}

} // namespace

math::ObbT<double> computeObb(BufRef points, i64 maxExact)
{
    if (!points.ptr || points.count == 0) {
        logError("Empty buffer passed to computeObb.");
        return impl::emptyObb();
    }
    if (points.type != DataType::Pos3f && points.type != DataType::Vec3f) {
        logError("Incompatible buffer type (%s) passed to computeObb.", dataTypeName(points.type));
        return impl::emptyObb();
    }

    std::vector<Vec3d> pts;
    pts.reserve(points.count);
    Vec3d sum;
    for (u64 i = 0; i < points.count; ++i) {
        float f[3];
        std::memcpy(f, points.element(i), sizeof f); // elements need not be aligned
        if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]))
            continue;
        pts.emplace_back(f[0], f[1], f[2]);
        sum += pts.back();
    }
    if (pts.empty())
        return impl::emptyObb();

    // Work about the mean so projections keep their precision far from the origin.
    const Vec3d shift = sum / double(pts.size());
    for (Vec3d& p : pts)
        p -= shift;

    if (maxExact >= 0 && points.count <= u64(maxExact))
        return toObb(smallestBox(pts), shift);
    return toObb(fitAlong(principalAxes(pts), pts), shift);
}

} // namespace ox::tovra_sdk

/*
 * Models two lens aperture outlines, a disc and a regular polygon, for drawing uniformly spread
 * points on the aperture and testing whether a point lies inside it. The constructors work out the
 * area and its reciprocal, the density per unit area, and the const sampling and containment
 * methods then rely on that geometry. The polygon class hands its vertices to two free helpers,
 * one sampling a triangle fan around vertex 0 and one testing each edge. Both helpers need a
 * convex outline with its vertices in order, but accept either winding.
 */
#include "engine/camera/diaphragm.h"

#include <algorithm>
#include <cmath>

#include "engine/sampling/concentric_disk.h"

namespace ox::tovra {

namespace {

// Area of the fan triangle (v0, v[i + 1], v[i + 2]), in f32.
inline float fanTriangleArea(const std::vector<math::Vec2f>& v, std::size_t i)
{
    // Needs i + 2 < v.size(). The absolute value makes the area independent of winding.
    const math::Vec2f& a = v[0];
    const math::Vec2f& b = v[i + 1];
    const math::Vec2f& c = v[i + 2];
    return std::fabs((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
}

} // namespace

// ---- circular ------------------------------------------------------------------

CircularDiaphragm::CircularDiaphragm(float r) : Diaphragm(r, Circular)
{
    // The area is rounded to float before widening while the density is computed in double, so
    // their product is 1 only to about float precision.
    apertureArea = static_cast<double>(r * 3.1415927f * r);
    const double exact = static_cast<double>(r) * 3.141592653589793 * static_cast<double>(r);
    // A closed aperture has no density: 0 rather than an infinite one.
    aperturePdf = exact > 0 ? 1.0 / exact : 0.0;
}

float CircularDiaphragm::samplePoint(math::Vec2d& out, math::Vec2d sample) const
{
    // Concentric map (Shirley and Chiu): square rings go to disc rings, so
    // strata stay compact.
    const math::Vec2d d = concentricDiskMap(sample.x, sample.y);
    const double r = static_cast<double>(radius);
    out = math::Vec2d(r * d.x, r * d.y);
    return static_cast<float>(aperturePdf);
}

void CircularDiaphragm::samplePointF(math::Vec2f& out, math::Vec2f sample) const
{
    const math::Vec2f d = concentricDiskMap(sample.x, sample.y);
    out = math::Vec2f(radius * d.x, radius * d.y);
}

bool CircularDiaphragm::contains(math::Vec2f p) const
{
    // The strict comparison leaves the rim outside, so a zero radius contains nothing.
    return radius * radius > p.x * p.x + p.y * p.y;
}

// ---- straight polygonal -------------------------------------------------------------

StraightPolygonalDiaphragm::StraightPolygonalDiaphragm(float r, u32 blades, float rotation)
    : Diaphragm(r, StraightPolygonal), vertices(blades)
{
    for (u32 i = 0; i < blades; ++i) {
        // r is the distance to the corners, not to the edges: r = 1 with 4 blades covers an area
        // of 2, against about 3.14 for the disc.
        const float angle = 6.2831855f / static_cast<float>(blades) * static_cast<float>(i) + rotation;
        vertices[i] = math::Vec2f(r * std::cos(angle), r * std::sin(angle));
    }
    if (blades < 3)
        return;
    float sum = 0;
    for (u32 i = 2; i < blades; ++i) {
        const math::Vec2f e1 = vertices[i] - vertices[0];
        const math::Vec2f e2 = vertices[i - 1] - vertices[0];
        sum += std::fabs(e1.x * e2.y - e1.y * e2.x) * 0.5f;
    }
    apertureArea = static_cast<double>(sum);
    aperturePdf = apertureArea > 0 ? 1.0 / apertureArea : 0.0;
}

float StraightPolygonalDiaphragm::samplePoint(math::Vec2d& out, math::Vec2d sample) const
{
    return static_cast<float>(samplePolygonFan(out, vertices, sample));
}

void StraightPolygonalDiaphragm::samplePointF(math::Vec2f& out, math::Vec2f sample) const
{
    // samplePolygonFan leaves its output untouched for a degenerate outline, so this start value
    // makes the result the origin in that case.
    math::Vec2d point(0, 0);
    samplePolygonFan(point, vertices, math::Vec2d(sample.x, sample.y));
    out = math::Vec2f(static_cast<float>(point.x), static_cast<float>(point.y));
}

bool StraightPolygonalDiaphragm::contains(math::Vec2f point) const
{
    return insideConvexPolygon(point, vertices);
}

// ---- polygon helpers -----------------------------------------------------------------

double samplePolygonFan(math::Vec2d& out, const std::vector<math::Vec2f>& vertices, math::Vec2d sample)
{
    const std::size_t n = vertices.size();
    if (n < 3)
        return 0;
    const std::size_t triangles = n - 2;
    float sum = 0;
    for (std::size_t i = 0; i < triangles; ++i)
        sum += fanTriangleArea(vertices, i);
    if (std::fabs(static_cast<double>(sum)) < 1e-20)
        return 0;

    // Triangle weights are recomputed rather than stored: no allocation on
    // the sampling path, and the same float values each time.
    const float scale = 1.0f / sum;
    const double u0 = sample.x;
    float total = 0;
    std::size_t d = 0;
    for (; d < triangles; ++d) {
        // Walks the cumulative area fractions until they reach u0, picking each triangle in
        // proportion to its area.
        total += fanTriangleArea(vertices, d) * scale;
        if (static_cast<double>(total) >= u0)
            break;
    }
    // Rounding can leave the total just under u0 after the last triangle; the clamp keeps d a
    // valid index.
    d = std::min(triangles - 1, d);
    const double weight = static_cast<double>(fanTriangleArea(vertices, d) * scale);
    // Reuses u0 as the position within the chosen triangle. For two triangles of weight 0.5, u0 =
    // 0.75 picks d = 1 and gives l = (0.75 - 1 + 0.5) / 0.5 = 0.5.
    const double l = (u0 - static_cast<double>(std::min(total, 1.0f)) + weight) / weight;
    // Area grows with the square of the distance from vertex 0, so the square root keeps points
    // from crowding there.
    const double h = std::sqrt(sample.y);

    const float f0 = static_cast<float>(1 - h);
    const float f1 = static_cast<float>(h * (1 - l));
    const float f2 = static_cast<float>(h * l);
    const math::Vec2f& a = vertices[0];
    const math::Vec2f& b = vertices[d + 1];
    const math::Vec2f& c = vertices[d + 2];
    out = math::Vec2d(static_cast<double>(f0 * a.x + f1 * b.x + f2 * c.x),
                      static_cast<double>(f0 * a.y + f1 * b.y + f2 * c.y));
    return static_cast<double>(1.0f / sum);
}

bool insideConvexPolygon(math::Vec2f p, const std::vector<math::Vec2f>& vertices)
{
    const std::size_t n = vertices.size();
    // An empty outline blocks nothing.
    if (n == 0)
        return true;
    math::Vec2f c(0, 0);
    for (const math::Vec2f& v : vertices)
        c += v;
    c = c / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const math::Vec2f& a = vertices[i];
        const math::Vec2f& b = vertices[(i + 1) % n];
        // Edge normal, turned to point away from the centroid (a centroid on
        // the line counts as inside).
        math::Vec2f normal(b.y - a.y, a.x - b.x);
        if (normal.x * (c.x - a.x) + normal.y * (c.y - a.y) > 0)
            normal = -normal;
        // Points exactly on an edge count as inside. For the edge (1, 0) to (0, 1) around the
        // origin the normal is (1, 1), and p = (1, 1) gives 1, so it is rejected.
        if (normal.x * (p.x - a.x) + normal.y * (p.y - a.y) > 0)
            return false;
    }
    return true;
}

} // namespace ox::tovra

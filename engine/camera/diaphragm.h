#pragma once
// Diaphragm: the shape of a camera's aperture. It maps a sample of the unit
// square to a point of the aperture (metres, in the aperture plane spanned by
// the camera's right and up directions) and reports the aperture's area, the
// density of that sampling. Two kinds: a disc (CircularDiaphragm) and a
// regular polygon of straight blades (StraightPolygonalDiaphragm), which gives
// polygonal out-of-focus highlights.
//
// Sampling and containment only read the diaphragm: many render threads call
// them at once. The camera builds and deletes its diaphragm in its update.

#include <vector>

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

class Diaphragm {
public:
    enum Kind : i32 { Circular = 0, StraightPolygonal = 1 };

    // Stores radius and kind; both areas start at 0, each kind fills them in.
    Diaphragm(float radius, i32 kind) : kind(kind), radius(radius) {}
    virtual ~Diaphragm() = default;

    Diaphragm(const Diaphragm&) = delete;
    Diaphragm& operator=(const Diaphragm&) = delete;

    // Aperture area in square metres (0 for a degenerate aperture).
    virtual float area() const { return static_cast<float>(apertureArea); }
    // 1 / area: the area density of the sampling (0 for a degenerate aperture).
    virtual float inverseArea() const { return static_cast<float>(aperturePdf); }
    // Maps the sample (each component in [0, 1)) to a point of the aperture
    // and returns the area density there; 0 means no point (out untouched).
    virtual float samplePoint(math::Vec2d& out, math::Vec2d sample) const = 0;
    // The same point in single precision; the density is the inverse area.
    virtual void samplePointF(math::Vec2f& out, math::Vec2f sample) const = 0;
    // Whether the point lies in the aperture.
    virtual bool contains(math::Vec2f point) const = 0;

    // The density of the sampling under its other name.
    float pdf() const { return inverseArea(); }

    i32 kind;
    float radius;             // disc radius or polygon circumradius, metres
    double apertureArea = 0;  // square metres
    double aperturePdf = 0;   // 1 / apertureArea
};

// A disc of `radius`, sampled with the concentric square-to-disc map.
class CircularDiaphragm final : public Diaphragm {
public:
    explicit CircularDiaphragm(float radius);

    float samplePoint(math::Vec2d& out, math::Vec2d sample) const override;
    void samplePointF(math::Vec2f& out, math::Vec2f sample) const override;
    // Strictly inside: a point on the rim is outside.
    bool contains(math::Vec2f point) const override;
};

// A regular polygon of `blades` corners on the circle of `radius`, corner 0
// at angle `rotation` (radians), counter-clockwise.
class StraightPolygonalDiaphragm final : public Diaphragm {
public:
    StraightPolygonalDiaphragm(float radius, u32 blades, float rotation);

    // Area-uniform sampling over the fan triangles from corner 0; returns
    // 1 / polygon area, or 0 (out untouched) for a polygon without area.
    float samplePoint(math::Vec2d& out, math::Vec2d sample) const override;
    void samplePointF(math::Vec2f& out, math::Vec2f sample) const override;
    // Inside or on the boundary.
    bool contains(math::Vec2f point) const override;

    std::vector<math::Vec2f> vertices;
};

// Area-uniform point of the convex polygon `vertices` (n >= 3) through its
// triangle fan from vertex 0: the first sample number picks a triangle in
// proportion to its area and is reused inside it, the second gives the
// distance from vertex 0. Returns 1 / area, or 0 without writing out when
// the polygon's area is below 1e-20.
double samplePolygonFan(math::Vec2d& out, const std::vector<math::Vec2f>& vertices, math::Vec2d sample);

// True when point lies inside the convex polygon or on its boundary (every
// point for an empty polygon).
bool insideConvexPolygon(math::Vec2f point, const std::vector<math::Vec2f>& vertices);

} // namespace ox::tovra

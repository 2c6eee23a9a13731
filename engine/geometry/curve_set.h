#pragma once
// CurveSet: thin strands as cubic Bézier segments with a radius at every
// control point, traced by the ray tracing library's own curve primitives,
// either as round tubes or as flat ribbons that always face the ray. The
// arrays are shared with the library (no copy, no tessellation); the grass
// build fills them (Grass derives from CurveSet). A curve set never emits
// light: sampling keeps the Surface bodies.
//
// Hit coordinates: u runs along the segment from its first control point
// (0) to its last (1); flat ribbons report (0.5 v - 0.5, 1 - u) as their UV
// pair so that a texture's v runs from the tip (0) to the root (1).

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/intersector.h"
#include "engine/runtime/vector.h"

namespace ox::tovra {

class CurveSet : public Surface {
public:
    CurveSet();
    ~CurveSet() override;

    // Number of segments.
    u32 primitiveCount() const override;
    // The world normal of a world-query hit in double: the tube's normal for
    // round curves (not turned), the part of the view direction across the
    // curve for flat ones; both outputs the same.
    void shadingNormal(math::Vec3f& shading, math::Vec3f& geometric, const Ray& ray, const RayHit& hit,
                       const math::MatT<4, double>& inverseXform) const override;
    // Round: the tube normal turned to the ray, false from inside. Flat: the
    // ray-facing ribbon normal, always true.
    bool hitNormalAndUvs(math::Vec3f& normal, math::Vec2f* uvs, const TraceRayHit& rayHit, const Instance& instance,
                         bool wantUvs) const override;
    bool hitDetails(math::Vec3f& localPoint, SurfaceHit& hit, ShadingFrame& frame, math::Vec2f* uvs,
                    const TraceRayHit& rayHit, const Instance& instance, const Material* material) const override;
    // One curve geometry on the shared arrays; no segments (or a segment
    // reaching past the points, which is logged) leaves the scene empty.
    void commit(RTCDeviceTy* device) override;
    // All 16 channels get the hit's (u, v).
    void hitUvChannels(math::Vec2f* uvs, const math::Vec3f& ng, const math::Vec2f& uv, u32 primitive) const override;
    // Always (1, 0, 0) with w = 1.
    const math::Vec4f& uvTangent(math::Vec4f& out, const RayHit& hit, const math::MatT<4, double>& xform,
                                 u32 channel) const override;

    // The local box of every control point widened by |radius| on each axis;
    // empty (+FLT_MAX, -FLT_MAX) without points.
    void updateBounds();

    // ---- fields -------------------------------------------------------------
    Vector<u32> indices;          // per segment: its first control point
    Vector<math::Vec4f> points;   // x, y, z and the radius there, object space
    Vector<math::Vec3f> normals;  // per control point; optional
    Vector<math::Vec2f> segmentUvs; // per segment; when present it replaces the hit's UVs
    bool flatBlades = false;      // flat ray-facing ribbons instead of round tubes

private:
    // The UV pair of a hit: the segment's own when present, else the curve
    // coordinates as the kind reports them.
    math::Vec2f hitUv(const TraceRayHit& rayHit) const;
};

} // namespace ox::tovra

#pragma once
// Where the solid patterns (noise, 3D Voronoi, 3D flakes) are evaluated: the
// shading point taken to the record's space and through the node's own
// transform, and the outputs they share. Eval-time helpers: they only read
// the record and the context.

#include <cmath>

#include <ox/math_routines.h>

#include "framework/texture_records.h"

namespace ox::nodes {

// The shading point in pattern space. World space applies the instance
// transform with its translation; uniform space only its per-axis scale, so
// the pattern moves with the object but keeps its world size; object space
// keeps the local position. Then the inverse of the node's xform scale,
// its rotation and translation: a larger xform scale shows a larger pattern.
// An axis of (near) zero scale is left unscaled rather than sent to infinity.
inline Pos3 patternPosition(EvalCtx* ctx, const Texture3dRecord& r)
{
    Pos3 p = ctx->localPosition();
    if (r.spaceKind == SpaceWorld) {
        const Mat4 m = ctx->pathTransform();
        p = Pos3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                 p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                 p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
    } else if (r.spaceKind == SpaceUniform) {
        const Vec3 s = math::scaleOf(ctx->pathTransform());
        p = Pos3(p.x * s.x, p.y * s.y, p.z * s.z);
    }
    math::XformT<double> x = math::toXform(r.xform.value(ctx));
    for (int k = 0; k < 3; ++k)
        x.scale[k] = std::fabs(x.scale[k]) < 1e-12 ? 1.0 : 1.0 / x.scale[k];
    return math::transformPoint(x, p);
}

// x clamped to [0, 1], NaN taken as 0.
inline double unitClamp(double x)
{
    return x > 0 ? (x < 1 ? x : 1.0) : 0.0;
}

// Whether an instance transform mirrors (its linear part has a negative
// determinant).
inline bool mirrors(const Mat4& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return det < 0;
}

// A tangent-space vector t in the frame whose rows are tangent, bitangent and
// normal.
inline Vec3 inFrame(const Mat3& frame, double tx, double ty, double tz)
{
    return Vec3(tx * frame[0][0] + ty * frame[1][0] + tz * frame[2][0],
                tx * frame[0][1] + ty * frame[1][1] + tz * frame[2][1],
                tx * frame[0][2] + ty * frame[1][2] + tz * frame[2][2]);
}

} // namespace ox::nodes

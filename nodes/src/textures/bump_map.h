#pragma once
// Bump and normal maps: file textures whose `outNormal` bends the shading
// normal, from a height (bumpMap, by finite differences) or from a colour that
// encodes a tangent-space normal (normalMap). Both read the tangent frame of
// the shading point, add a connected `normal` input to their result and leave
// the normalising to the consumer. The small matrix routines below are shared
// with the other types that build normals (scratches).

#include "framework/texture_records.h"

namespace ox::nodes {

// The rotation of a transform with its per-axis scale divided out; the
// identity when any scale is (near) zero.
Mat3 rotationOf(const Mat4& m);

// Whether the transform turns space inside out: its determinant is negative
// (or not a number).
bool isMirrored(const Mat4& m);

// The transpose of the inverse; a near-singular matrix is inverted as its
// determinant were 1e-12.
Mat3 inverseTranspose(const Mat3& f);

// The tangent frame a map works in: the `tangentFrame` input when something
// drives it, else the frame of the shading point that the context carries.
Mat3 mapTangentFrame(const InMat3& binding, EvalCtx* ctx);

// What the bump map derives at Prep, kept in the record's tail.
struct BumpDerived {
    Vec2 resolution; // texels along U and V
    Vec2 uvScale;    // how much the UV chain upstream stretches texture space
    Vec2 texelStep;  // one texel in UV
    double sceneScale = 1;
};
BumpDerived bumpDerived(const BumpMapRecord& record);

// The slope part of the bump: the two height differences (centre minus one
// texel along U, minus one along V) scaled by the strength and the UV scale.
// Never infinite or NaN: a difference that is not finite counts as flat.
Vec2 bumpSlope(double h0, double hU, double hV, double strength, const Vec2& uvScale);

// The factor of a Prep-time stretch (a repeat, a coverage) applied per axis;
// an axis whose factor is zero or not finite keeps its scale.
Vec2 stretchUvScale(const Vec2& scale, const Vec2& factor, bool divide);

// A texel count as found upstream, with unusable axes (zero, negative, not
// finite) taken as 2048.
Vec2 usableResolution(const Vec2& resolution);

// A decoded tangent-space normal (before the UV rotation) for the colour c.
Vec3 decodeNormalColor(const Rgba& c, double strength, bool flipRed, bool flipGreen, bool fullRangeBlue);

// The world-space result of a normal decoded under a projection other than
// Surface: the face's normal replaced by the decoded vector t, the difference
// added to n. False (out untouched) when the decoded vector has no direction.
bool projectedNormalResult(const Vec3& t, const Vec3& n, i32 axis, double wAxis, i32 spaceKind, const Mat4& path,
                           Vec3& out);

} // namespace ox::nodes

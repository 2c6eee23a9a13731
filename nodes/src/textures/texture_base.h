#pragma once
// The texture base types: `texture`, whose coordinate is its uvCoord input,
// and `texture3d`, which can instead project the shading point onto a plane,
// a box, a sphere or a cylinder. The projection routines here are shared by
// every 3D texture (through evalUvCoord) and by the triplanar node, which
// needs all three axis planes at once. They run per shading point on the
// render threads and allocate nothing.

#include "framework/texture_records.h"

namespace ox::nodes {

// Where a shading point lands in texture space.
struct TextureProjection {
    i32 axis = 2;   // dominant axis of the transformed normal: 0, 1 or 2
    Vec3 normal;    // the normal through the instance transform, not normalised
    Vec3 weights;   // absolute components of that normal once normalised
    Vec2 uvX, uvY, uvZ; // coordinates on the planes facing x, y and z
    Vec2 uv;        // the coordinate the projection kind chooses
};

// axis, normal and weights for the normal n seen through the upper 3x3 of m
// (n as a column vector). Ties go to the later axis. A zero normal has zero
// weights and axis 2.
TextureProjection dominantNormalAxis(const Mat4& m, const Vec3& n);

// The projection of point p with shading normal n on an instance placed by m,
// as the record's kinds and xform say.
TextureProjection projectTextureCoords(EvalCtx* ctx, const Texture3dRecord& record, Pos3 p, const Vec3& n,
                                       const Mat4& m);

// The projection of ctx's shading point: its local position, the third row
// of its tangent frame and its instance transform.
TextureProjection evalLocalFrame(EvalCtx* ctx, const Texture3dRecord& record);

// The value of a uvCoord binding at ctx. A connected coordinate (a texform)
// is evaluated through its output; an unconnected one is the input's own
// reading, the context's first UV pair where there is one.
Vec2 readUvCoord(const InVec2& uvCoord, EvalCtx* ctx);

} // namespace ox::nodes

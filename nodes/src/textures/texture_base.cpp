// The texture and texture3d types: their Eval, the 3D projections, and the
// dominant-axis rule that the triplanar and normal-map nodes share.

#include "textures/texture_base.h"

#include "textures/projected_uv.h"

#include <cmath>

#include <ox/math_routines.h>

namespace ox::nodes {

namespace {

// 1/(2 pi) and 1/pi as the projections use them.
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kInvPi = 0.3183098861837907;
constexpr double kHalfSqrt2 = 0.7071067811865476;

// A quarter turn clockwise about +z: (x, y, z) to (y, -x, z).
const Quat& quarterTurnAboutZ()
{
    static const Quat q = [] {
        Vec3 axis(0, 0, 1);
        const double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        return Quat(axis.x / len * -kHalfSqrt2, axis.y / len * -kHalfSqrt2, axis.z / len * -kHalfSqrt2, kHalfSqrt2);
    }();
    return q;
}

// u of the spherical and cylindrical projections, and the unit direction it
// is taken from (after the quarter turn).
Vec3 turnedDirection(const Pos3& p)
{
    const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // The centre has no direction: it maps to the middle of the texture.
    if (!(len > 0))
        return Vec3(0, 0, 0);
    return math::rotate(quarterTurnAboutZ(), Vec3(p.x / len, p.y / len, p.z / len));
}

double aroundU(const Vec3& d) { return 0.5 - std::atan2(d.x, d.y) * kInvTwoPi; }

// The node's own transform, inverted: a larger scale shows a larger texture.
// An axis of (near) zero scale is left unscaled rather than sent to infinity.
Pos3 throughNodeXform(const Mat4& xform, const Pos3& p)
{
    math::XformT<double> x = math::toXform(xform);
    for (int k = 0; k < 3; ++k)
        x.scale[k] = std::fabs(x.scale[k]) < 1e-12 ? 1.0 : 1.0 / x.scale[k];
    return math::transformPoint(x, p);
}

// The box projection in object or uniform space: each face is picked by the
// side of the bounding box's centre the point lies on.
void cubicInBox(EvalCtx* ctx, const Pos3& p, const Vec3& n, TextureProjection& r)
{
    const math::AabbT<double> box = ctx->bbox();
    const Pos3 local = ctx->localPosition();
    bool negative[3];
    for (int k = 0; k < 3; ++k) {
        const double centre = box.min[k] + (box.max[k] - box.min[k]) * 0.5;
        negative[k] = std::fabs(box.max[k] - box.min[k]) < 1e-12 ? n[k] < 0 : centre > local[k];
    }
    r.uvX = Vec2(negative[0] ? 0.5 - p.y : p.y + 0.5, 0.5 - p.z);
    r.uvY = Vec2(negative[1] ? p.x + 0.5 : 0.5 - p.x, 0.5 - p.z);
    r.uvZ = Vec2(negative[2] ? 0.5 - p.x : p.x + 0.5, 0.5 - p.y);
    r.uv = r.axis == 0 ? r.uvX : r.axis == 1 ? r.uvY : r.uvZ;
}

// The box projection in world space: the faces follow the context's normal.
void cubicInWorld(const Pos3& p, const Vec3& n, TextureProjection& r)
{
    const Vec2 planeX(n.x >= 0 ? p.y + 0.5 : 0.5 - p.y, 0.5 - p.z);
    const Vec2 planeY(n.y >= 0 ? 0.5 - p.x : p.x + 0.5, 0.5 - p.z);
    const Vec2 planeZ(p.x + 0.5, n.z >= 0 ? 0.5 - p.y : p.y + 0.5);
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    r.uvX = ax >= az ? planeX : planeZ;
    r.uvY = planeY;
    r.uvZ = planeZ;
    r.uv = ax >= ay ? planeX : ay >= az ? planeY : planeZ;
}

} // namespace

TextureProjection dominantNormalAxis(const Mat4& m, const Vec3& n)
{
    TextureProjection r;
    r.normal = Vec3(m[0][0] * n.x + m[0][1] * n.y + m[0][2] * n.z, m[1][0] * n.x + m[1][1] * n.y + m[1][2] * n.z,
                    m[2][0] * n.x + m[2][1] * n.y + m[2][2] * n.z);
    const Vec3& t = r.normal;
    const double len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // A degenerate normal weighs no plane (instead of NaN weights).
    r.weights = len > 0 ? Vec3(std::fabs(t.x) / len, std::fabs(t.y) / len, std::fabs(t.z) / len) : Vec3(0, 0, 0);
    const Vec3& w = r.weights;
    if (w.x > w.y && w.x > w.z)
        r.axis = 0;
    else if (w.x <= w.y && w.y > w.z)
        r.axis = 1;
    else
        r.axis = 2;
    return r;
}

TextureProjection projectTextureCoords(EvalCtx* ctx, const Texture3dRecord& record, Pos3 p, const Vec3& n,
                                       const Mat4& m)
{
    TextureProjection r = dominantNormalAxis(m, n);
    const i32 kind = record.projectionKind;
    if (kind != ProjectionSurface) {
        if (record.spaceKind == SpaceWorld) {
            p = Pos3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                     p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                     p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
        } else if (record.spaceKind == SpaceUniform) {
            const Vec3 s = math::scaleOf(m);
            p = Pos3(p.x * s.x, p.y * s.y, p.z * s.z);
        }
    }
    p = throughNodeXform(record.xform.value(ctx), p);

    switch (kind) {
    case ProjectionCubic:
        if (record.spaceKind == SpaceWorld)
            cubicInWorld(p, n, r);
        else
            cubicInBox(ctx, p, n, r);
        return r;
    case ProjectionPlanar:
        r.uv = Vec2(p.x + 0.5, 0.5 - p.y);
        break;
    case ProjectionSpherical: {
        const Vec3 d = turnedDirection(p);
        r.uv = Vec2(aroundU(d), 0.5 - std::asin(std::fmax(-1.0, std::fmin(1.0, d.z))) * kInvPi);
        break;
    }
    case ProjectionCylindrical:
        r.uv = Vec2(aroundU(turnedDirection(p)), 0.5 - p.z);
        break;
    default: {
        // Without surface UVs the coordinate is the origin.
        const math::VecT<2, float>* uvs = ctx->uvs();
        r.uv = uvs ? Vec2(uvs[0].x, uvs[0].y) : Vec2(0, 0);
        break;
    }
    }
    r.uvX = r.uvY = r.uvZ = r.uv;
    return r;
}

TextureProjection evalLocalFrame(EvalCtx* ctx, const Texture3dRecord& record)
{
    const Mat3 frame = ctx->tangentFrame();
    return projectTextureCoords(ctx, record, ctx->localPosition(), frame[2], ctx->pathTransform());
}

Vec2 readUvCoord(const InVec2& uvCoord, EvalCtx* ctx)
{
    if (uvCoord.input && ctx) {
        // Read through the output: the input's own getter would put the
        // surface UV in place of whatever the connected node computed.
        if (IOutput* source = uvCoord.input->output()) {
            Vec2 v;
            return source->asVec2(&v, ctx) ? v : uvCoord.constant;
        }
    }
    return uvCoord.value(ctx);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_API bool textureEval(EvalCtx* ctx, void* out)
{
    const TextureRecord* r = evalRecord<TextureRecord>(ctx);
    if (!r)
        return false;
    const Vec2 uv = readUvCoord(r->uvCoord, ctx);
    return writeTextureOutput(*r, ctx, Rgba(uv.x, uv.y, 0, 1), out);
}

TOVRA_NODE_API bool texture3dEval(EvalCtx* ctx, void* out)
{
    const Texture3dRecord* r = evalRecord<Texture3dRecord>(ctx);
    if (!r)
        return false;
    const Vec2 uv = evalUvCoord(ctx, *r);
    return writeTextureOutput(*r, ctx, Rgba(uv.x, uv.y, 0, 1), out);
}

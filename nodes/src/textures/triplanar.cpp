// triplanar: colours a surface from xAxis, yAxis and zAxis, the textures of
// the planes facing x, y and z. Each is read with every UV channel of the
// context holding that plane's coordinate, so a connected texture is
// evaluated at it; with only xAxis connected, its texture serves all three
// planes, each at its own coordinate. blend 0 shows the dominant plane only,
// blend 1 the planes weighted by the normal. The inherited projection, space
// and xform govern the planes; the node's own uvCoord is not read.
//
// Prep records which axis inputs are connected; Eval changes only the
// context's UV array and installs the caller's again before it returns.

#include "textures/triplanar.h"

#include <cmath>

namespace ox::nodes {

namespace {

// Bits of TriplanarRecord::axes: the axis input is connected.
constexpr u16 kXConnected = 1;
constexpr u16 kYConnected = 2;
constexpr u16 kZConnected = 4;

using Vec2f = math::VecT<2, float>;

// The channels of a context's UV array, all holding one coordinate, for the
// length of an axis read.
struct PlaneUvs {
    Vec2f channels[16];
    // A point with no finite place on a plane (a NaN position, or one beyond
    // single precision) reads the plane at its origin.
    void set(const Vec2& uv)
    {
        const auto finite = [](double t) {
            const float f = static_cast<float>(t);
            return std::isfinite(f) ? f : 0.0f;
        };
        const Vec2f f(finite(uv.x), finite(uv.y));
        for (Vec2f& c : channels)
            c = f;
    }
};

Rgba scaled(const Rgba& c, double w) { return Rgba(c.r * w, c.g * w, c.b * w, c.a * w); }

} // namespace

Vec3 triplanarWeights(const TextureProjection& p)
{
    const Vec3& w = p.weights;
    const double sum = w.x + w.y + w.z;
    // A degenerate (or NaN) normal weighs the dominant plane alone.
    if (!(sum > 0) || !std::isfinite(sum))
        return Vec3(p.axis == 0 ? 1 : 0, p.axis == 1 ? 1 : 0, p.axis == 2 ? 1 : 0);
    return Vec3(w.x / sum, w.y / sum, w.z / sum);
}

Rgba triplanarBlend(const TextureProjection& p, double b, const Rgba& cx, const Rgba& cy, const Rgba& cz)
{
    const Rgba& dominant = p.axis == 0 ? cx : p.axis == 1 ? cy : cz;
    const Vec3 w = triplanarWeights(p);
    const Rgba mixed(w.x * cx.r + w.y * cy.r + w.z * cz.r, w.x * cx.g + w.y * cy.g + w.z * cz.g,
                     w.x * cx.b + w.y * cy.b + w.z * cz.b, w.x * cx.a + w.y * cy.a + w.z * cz.a);
    // Cdom + b (mix - Cdom): where the normal picks one plane the mix is that
    // plane's colour exactly, and so is the result at any blend.
    const Rgba delta = scaled(Rgba(mixed.r - dominant.r, mixed.g - dominant.g, mixed.b - dominant.b,
                                   mixed.a - dominant.a),
                              b);
    return Rgba(dominant.r + delta.r, dominant.g + delta.g, dominant.b + delta.b, dominant.a + delta.a);
}

} // namespace ox::nodes

using namespace ox::nodes;

TOVRA_NODE_INIT_FREE(triplanar, TriplanarRecord)

TOVRA_NODE_API bool triplanarPrep(INode* node, void* userData)
{
    TriplanarRecord* r = recordPrep<TriplanarRecord>(node, userData);
    if (!r)
        return false;
    texture3dPrepKinds(*r);
    r->axes = static_cast<ox::u16>((r->xAxis.connected() ? kXConnected : 0) |
                                   (r->yAxis.connected() ? kYConnected : 0) |
                                   (r->zAxis.connected() ? kZConnected : 0));
    return true;
}

TOVRA_NODE_API bool triplanarEval(EvalCtx* ctx, void* out)
{
    const TriplanarRecord* r = evalRecord<TriplanarRecord>(ctx);
    if (!r || !out)
        return false;
    const TextureProjection p = evalLocalFrame(ctx, *r);
    const bool xConnected = (r->axes & kXConnected) != 0;
    const bool yFromX = xConnected && !(r->axes & kYConnected);
    const bool zFromX = xConnected && !(r->axes & kZConnected);

    const Vec2f* saved = ctx->uvs();
    PlaneUvs local;
    ctx->setUVs(local.channels);
    local.set(p.uvX);
    const Rgba cx = r->xAxis.value(ctx);
    local.set(p.uvY);
    const Rgba cy = (yFromX ? r->xAxis : r->yAxis).value(ctx);
    local.set(p.uvZ);
    const Rgba cz = (zFromX ? r->xAxis : r->zAxis).value(ctx);
    ctx->setUVs(saved);

    const Rgba c = triplanarBlend(p, r->blend.value(ctx), cx, cy, cz);
    if (r->outVector.is(ctx))
        return writeOut(out, Vec3(c.r, c.g, c.b));
    if (r->outVectorInv.is(ctx))
        return writeOut(out, Vec3(1 - c.r, 1 - c.g, 1 - c.b));
    return writeTextureOutput(*r, ctx, c, out);
}

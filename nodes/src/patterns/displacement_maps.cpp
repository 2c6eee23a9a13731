// The displacement map (a file texture, or its connected map, turned into a
// displacement along the shading normal) and the thickness map (a value
// mapped onto a film-thickness range).

#include <algorithm>
#include <cmath>
#include <new>

#include "patterns/maps.h"
#include "textures/file_texture.h"
#include "textures/projected_uv.h"

namespace ox::nodes {
namespace {

constexpr double kZero = 1e-12;

// The sum of a bounding box's three extents; 0 for a box that is empty,
// inverted or not finite, so that a relative displacement on an object
// without a usable box is none rather than infinite or NaN.
double extentSum(const math::AabbT<double>& box)
{
    double e = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = box.max[k] - box.min[k];
        if (!std::isfinite(d) || d < 0)
            return 0;
        e += d;
    }
    return e;
}

// The map colour: the connected map, or this node's own image through the
// file texture's outVector.
Vec3 mapColour(EvalCtx* ctx, const DisplacementMapRecord& r)
{
    if (r.mapConnected)
        return r.map.value(ctx);
    Vec3 c(0, 0, 0);
    if (!r.outVector.output)
        return c;
    const void* saved = ctx->data();
    ctx->setData(&r);
    if (!r.outVector.output->asVec3(&c, ctx))
        c = Vec3(0, 0, 0);
    ctx->setData(saved);
    return c;
}

} // namespace

// The displacement for the map colour c, or c itself when it is black or
// the height is zero.
Vec3 displacementOf(const Vec3& c, double height, double offset, const Vec3& normal, bool absolute,
                    const math::AabbT<double>& box)
{
    if (std::fabs(c.x) < kZero && std::fabs(c.y) < kZero && std::fabs(c.z) < kZero)
        return c;
    if (std::fabs(height) < kZero)
        return c;
    const double amount =
        absolute ? (c.x + offset) * height : (c.x + offset) * (extentSum(box) * 0.03333333333333333 * height);
    return Vec3(normal.x * amount, normal.y * amount, normal.z * amount);
}

double thicknessOf(double t, double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    return (hi - lo) * t + lo;
}

} // namespace ox::nodes

using namespace ox::nodes;
using ox::String;
using ox::u8;
using ox::u32;
using ox::u64;

TOVRA_NODE_API bool displacementMapInit(INode* node, void** userData)
{
    if (!node)
        return detail::reportNullInitNode();
    if (!userData)
        return false;
    if (!*userData) {
        auto* record = new (std::nothrow) DisplacementMapRecord();
        if (!record)
            return false;
        *userData = record;
    }
    auto* r = static_cast<DisplacementMapRecord*>(*userData);
    // The file texture's part first; it counts as in use, since the
    // displacement reads it whenever map is not connected.
    if (!fileTextureInitRecord(node, *r, true))
        return false;
    const auto own = std::tie(r->map, r->tangentFrame, r->height, r->offset, r->mode);
    bool ok = std::apply([&](auto&... b) { return (b.bind(node) && ...); }, own);
    ok = ok && r->outNormal.bind(node) && r->outDisplacement.bind(node);
    return ok;
}

TOVRA_NODE_API bool displacementMapPrep(INode* node, void* userData)
{
    DisplacementMapRecord* r = recordPrep<DisplacementMapRecord>(node, userData);
    if (!r || !fileTexturePrepRecord(node, *r))
        return false;
    r->mapConnected = r->map.connected() ? 1 : 0;
    const String mode = r->mode.prepValue();
    r->absolute = String::compareNoCase(mode.buf(), "absolute") == 0 ? 1 : 0;
    return true;
}

TOVRA_NODE_API bool displacementMapEval(EvalCtx* ctx, void* out)
{
    const DisplacementMapRecord* r = evalRecord<DisplacementMapRecord>(ctx);
    if (!r || !out)
        return false;
    if (r->outNormal.is(ctx) || r->outDisplacement.is(ctx)) {
        const Vec3 c = mapColour(ctx, *r);
        const double height = r->height.value(ctx);
        const double offset = r->offset.value(ctx);
        const Mat3 frame = r->tangentFrame.value(ctx);
        return writeOut(out, displacementOf(c, height, offset, Vec3(frame[2][0], frame[2][1], frame[2][2]),
                                            r->absolute != 0, ctx->bbox()));
    }
    if (!r->mapConnected) {
        const void* saved = ctx->data();
        ctx->setData(r);
        const bool ok = fileTextureEvalRecord(ctx, *r, out);
        ctx->setData(saved);
        return ok;
    }
    const Vec3 c = r->map.value(ctx);
    return writeTextureOutput(*r, ctx, Rgba(c.x, c.y, c.z, 1), out);
}

TOVRA_NODE_API bool displacementMapFree(INode* node, void** userData)
{
    return recordFree<DisplacementMapRecord>(node, userData);
}

TOVRA_NODE_API bool thicknessMapEval(EvalCtx* ctx, void* out)
{
    const ThicknessMapRecord* r = evalRecord<ThicknessMapRecord>(ctx);
    if (!r || !out || !r->outThickness.is(ctx))
        return false;
    ThicknessMapUvGroup g;
    evalUvCoord(ctx, *r, g);
    // Values typed into the node are in micrometres; connected ones are
    // taken as they come.
    const double t = r->map.connected() ? g.map : g.map * 0.001;
    const double lo = r->min.connected() ? g.min : g.min * 0.001;
    const double hi = r->max.connected() ? g.max : g.max * 0.001;
    return writeOut(out, thicknessOf(t, lo, hi));
}

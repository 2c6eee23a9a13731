// Projected pattern coordinates and the UV scope they are evaluated in.

#include "projected_uv.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <ox/math_routines.h>

namespace ox::nodes {

namespace {

using Vec2f = math::VecT<2, float>;

constexpr u64 kChannels = 16;

// Installs the projected pair as all sixteen UV channels of a context for its
// lifetime, then gives the context back the set it had.
class UvScope {
public:
    UvScope(EvalCtx* ctx, const Vec2& uv) : m_ctx(ctx)
    {
        m_previous = ctx->uvs();
        m_savedCount = m_previous ? std::min<u64>(ctx->numUVs(), kChannels) : 0;
        std::copy(m_previous, m_previous + m_savedCount, m_saved);
        std::fill(m_projected, m_projected + kChannels, Vec2f(static_cast<float>(uv.x), static_cast<float>(uv.y)));
        ctx->setUVs(m_projected);
    }
    ~UvScope()
    {
        m_ctx->setUVs(m_previous);
        // A context that copies the channels it is given, instead of keeping
        // the pointer, still holds the projected pair: hand it the copy.
        const Vec2f* now = m_ctx->uvs();
        if (now && m_savedCount > 0 && !std::equal(m_saved, m_saved + m_savedCount, now))
            m_ctx->setUVs(m_saved);
    }
    UvScope(const UvScope&) = delete;
    UvScope& operator=(const UvScope&) = delete;

private:
    EvalCtx* m_ctx;
    const Vec2f* m_previous = nullptr;
    u64 m_savedCount = 0;
    Vec2f m_saved[kChannels] = {};
    Vec2f m_projected[kChannels] = {};
};

// Angle around z as a fraction of a turn, in [0, 1].
double turnAroundZ(const Pos3& p) { return 0.5 + std::atan2(p.y, p.x) / (2 * std::numbers::pi); }

Vec2 projectedPair(i32 projectionKind, const Pos3& p, const Mat3& tangentFrame)
{
    switch (projectionKind) {
    case ProjectionSpherical: {
        const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (r < 1e-12)
            return Vec2(0.5, 0.5);
        return Vec2(turnAroundZ(p), 0.5 + std::asin(std::clamp(p.z / r, -1.0, 1.0)) / std::numbers::pi);
    }
    case ProjectionCylindrical:
        return Vec2(turnAroundZ(p), p.z);
    case ProjectionCubic: {
        // The face whose axis is closest to the normal (the frame's third row).
        const Vec3& n = tangentFrame[2];
        const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        if (az >= ax && az >= ay)
            return Vec2(p.x, p.y);
        if (ax >= ay)
            return Vec2(p.y, p.z);
        return Vec2(p.x, p.z);
    }
    default:
        return Vec2(p.x, p.y);
    }
}

// The shared shape of every form: group first, then uvCoord, both inside the
// scope of a projection.
template <class EvalGroup>
Vec2 evalInScope(EvalCtx* ctx, const Texture3dRecord& record, EvalGroup&& evalGroup)
{
    if (record.projectionKind == ProjectionSurface) {
        evalGroup();
        return record.uvCoord.value(ctx);
    }
    const UvScope scope(ctx, projectPoint(ctx, record).uv);
    evalGroup();
    return record.uvCoord.value(ctx);
}

} // namespace

ProjectedPoint projectPoint(EvalCtx* ctx, const Texture3dRecord& record)
{
    ProjectedPoint point;
    Pos3 p = ctx->localPosition();
    if (record.spaceKind == SpaceWorld) {
        p = math::transformPoint(ctx->pathTransform(), p);
    } else if (record.spaceKind == SpaceUniform) {
        const Vec3 s = math::scaleOf(ctx->pathTransform());
        p = Pos3(p.x * s.x, p.y * s.y, p.z * s.z);
    }
    point.position = math::transformPoint(record.xform.value(ctx), p);
    point.tangentFrame = ctx->tangentFrame();
    point.uv = projectedPair(record.projectionKind, point.position, point.tangentFrame);
    return point;
}

Vec2 evalUvCoord(EvalCtx* ctx, const Texture3dRecord& record)
{
    return evalInScope(ctx, record, [] {});
}

Vec2 evalUvCoord(EvalCtx* ctx, const FlakesRecord& r, FlakesUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.size = r.size.value(ctx);
        g.density = r.density.value(ctx);
        g.variation = r.variation.value(ctx);
        g.deviation = r.deviation.value(ctx);
        g.tangentFrame = r.tangentFrame.value(ctx);
    });
}

Vec2 evalUvCoord(EvalCtx* ctx, const ThicknessMapRecord& r, ThicknessMapUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.map = r.map.value(ctx);
        g.min = r.min.value(ctx);
        g.max = r.max.value(ctx);
    });
}

Vec2 evalUvCoord(EvalCtx* ctx, const FileTextureRecord& r, FileTextureUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.borderColor = r.borderColor.value(ctx);
        g.variation = r.variation.value(ctx);
    });
}

Vec2 evalUvCoord(EvalCtx* ctx, const CheckerRecord& r, CheckerUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.color1 = r.color1.value(ctx);
        g.color2 = r.color2.value(ctx);
    });
}

Vec2 evalUvCoord(EvalCtx* ctx, const ScratchesRecord& r, ScratchesUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.scale = r.scale.value(ctx);
        g.width = r.width.value(ctx);
        g.depth = r.depth.value(ctx);
        g.anisotropy = r.anisotropy.value(ctx);
        g.rotation = r.rotation.value(ctx);
    });
}

Vec2 evalUvCoord(EvalCtx* ctx, const GridRecord& r, GridUvGroup& g)
{
    return evalInScope(ctx, r, [&] {
        g.color = r.color.value(ctx);
        g.background = r.background.value(ctx);
        g.count = r.count.value(ctx);
        g.thickness = r.thickness.value(ctx);
    });
}

} // namespace ox::nodes

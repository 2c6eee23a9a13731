// Projected pattern coordinates and the UV scope they are evaluated in.

#include "textures/projected_uv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
        // Compared bit for bit: a NaN channel never equals itself, and the
        // saved copy dies with this scope, so it must not stay installed in
        // a context that kept the pointer it was given.
        const Vec2f* now = m_ctx->uvs();
        if (now && m_savedCount > 0 && std::memcmp(m_saved, now, m_savedCount * sizeof(Vec2f)) != 0)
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

// The shared shape of every form: group first, then uvCoord, both inside the
// scope of a projection.
template <class EvalGroup>
Vec2 evalInScope(EvalCtx* ctx, const Texture3dRecord& record, EvalGroup&& evalGroup)
{
    if (record.projectionKind == ProjectionSurface) {
        evalGroup();
        return readUvCoord(record.uvCoord, ctx);
    }
    const UvScope scope(ctx, evalLocalFrame(ctx, record).uv);
    evalGroup();
    return readUvCoord(record.uvCoord, ctx);
}

} // namespace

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

// defaultUVs and namedUV: the texture coordinates of the shaded point.
//
// defaultUVs: outputs uv0 ... uv15 (vec2), the context's UV channels 0 to 15;
// (0, 0) when the context carries no coordinates.
// namedUV: output uv (vec2), the channel that the render engine assigned to
// the context's transform node, channel 0 without a transform node or an
// assignment; (0, 0) and false when the context carries no coordinates.

#include "textures/uv_nodes.h"

#include <cstdint>

#include <ox/ds/hashmap.h>

namespace ox::nodes {

namespace {

// The context's coordinates of one channel, widened to doubles.
Vec2 channelUv(const math::VecT<2, float>* uvs, u64 channel)
{
    return Vec2(static_cast<double>(uvs[channel].x), static_cast<double>(uvs[channel].y));
}

} // namespace

u64 NamedUvRecord::bucketOf(const INode* xform)
{
    return ds::fnv1a64(static_cast<u64>(reinterpret_cast<std::uintptr_t>(xform))) % bucketCount;
}

void NamedUvRecord::assign(const INode* xform, u64 channel)
{
    std::vector<Entry>& bucket = m_buckets[bucketOf(xform)];
    for (Entry& e : bucket) {
        if (e.key == xform) {
            e.channel = channel;
            return;
        }
    }
    bucket.push_back(Entry{xform, channel});
}

void NamedUvRecord::clear()
{
    for (std::vector<Entry>& bucket : m_buckets)
        bucket.clear();
}

const u64* NamedUvRecord::find(const INode* xform) const
{
    for (const Entry& e : m_buckets[bucketOf(xform)])
        if (e.key == xform)
            return &e.channel;
    return nullptr;
}

u64 NamedUvRecord::size() const
{
    u64 n = 0;
    for (const std::vector<Entry>& bucket : m_buckets)
        n += bucket.size();
    return n;
}

} // namespace ox::nodes

using ox::nodes::DefaultUvsRecord;
using ox::nodes::NamedUvRecord;

TOVRA_NODE_INIT_FREE(defaultUVs, DefaultUvsRecord)
TOVRA_NODE_PREP(defaultUVs, DefaultUvsRecord)

TOVRA_NODE_API bool defaultUVsEval(ox::nodes::EvalCtx* ctx, void* out)
{
    using namespace ox::nodes;
    const DefaultUvsRecord* record = evalRecord<DefaultUvsRecord>(ctx);
    if (!record)
        return false;
    const ox::math::VecT<2, float>* uvs = ctx->uvs();
    if (uvs) {
        for (ox::u64 channel = 0; channel < uvChannelCount; ++channel)
            if (record->uv[channel].is(ctx))
                return writeOut(out, channelUv(uvs, channel));
    }
    return writeOut(out, Vec2(0, 0));
}

TOVRA_NODE_INIT_FREE(namedUV, NamedUvRecord)
TOVRA_NODE_PREP(namedUV, NamedUvRecord)

TOVRA_NODE_API bool namedUVEval(ox::nodes::EvalCtx* ctx, void* out)
{
    using namespace ox::nodes;
    const NamedUvRecord* record = evalRecord<NamedUvRecord>(ctx);
    if (!record)
        return false;
    const ox::math::VecT<2, float>* uvs = ctx->uvs();
    if (!uvs) {
        writeOut(out, Vec2(0, 0));
        return false;
    }
    ox::u64 channel = 0;
    if (ctx->hasXform()) {
        const ox::u64* assigned = record->find(ctx->xform());
        // The context holds sixteen channels; an entry beyond them cannot be
        // read, so it counts as no entry at all.
        if (assigned && *assigned < uvChannelCount)
            channel = *assigned;
    }
    return writeOut(out, channelUv(uvs, channel));
}

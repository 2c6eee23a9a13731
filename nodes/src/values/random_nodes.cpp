// Random nodes: values drawn from a PCG generator seeded anew for every
// evaluation, so no generator state is shared between render threads.
//
//   randomColor   a colour per context hash (for example per object); the
//                 record is the bare texture record
//   randomNumber  a real spread evenly over [mean - deviation, mean + deviation],
//                 per context hash (seed < 0) or from a draw counter that
//                 restarts at the seed at every Prep

#include <algorithm>
#include <atomic>

#include <ox/pcg_rng.h>

#include "framework/texture_records.h"

// Inside a namespace of its own, so no record name here can collide with one
// the library's shared headers declare.
namespace ox::nodes::random {
namespace {

struct RandomNumberRecord {
    InInt seed{"seed"};
    InReal mean{"mean"};
    InReal deviation{"deviation"};
    Out outValue{"outValue"};
    // The next draw number. Eval runs on many threads at once: every
    // evaluation takes its own number with one atomic fetch-and-add.
    mutable std::atomic<i64> drawCounter{0};

    auto bindings() { return std::tie(seed, mean, deviation, outValue); }
};

} // namespace

// ---- randomColor -------------------------------------------------------------

TOVRA_NODE_API bool randomColorInit(INode* node, void** userData)
{
    return recordInit<TextureRecord>(node, userData);
}

TOVRA_NODE_API bool randomColorPrep(INode* node, void* userData)
{
    return recordPrep<TextureRecord>(node, userData) != nullptr;
}

// The colour depends on the context's hash alone; uvCoord is bound and
// prepared like any texture's but not read.
TOVRA_NODE_API bool randomColorEval(EvalCtx* ctx, void* out)
{
    const TextureRecord* r = evalRecord<TextureRecord>(ctx);
    if (!r)
        return false;
    ox::PcgRng rng(ctx->hash());
    Rgba c;
    c.r = rng.uniformDouble();
    c.g = rng.uniformDouble();
    c.b = rng.uniformDouble();
    c.a = rng.uniformDouble();
    return writeTextureOutput(*r, ctx, c, out);
}

// The texture type's Free; exported under this type's name as well so that
// randomColor's own procedure set is complete.
TOVRA_NODE_API bool randomColorFree(INode* node, void** userData)
{
    return recordFree<TextureRecord>(node, userData);
}

// ---- randomNumber ------------------------------------------------------------

TOVRA_NODE_INIT_FREE(randomNumber, RandomNumberRecord)

TOVRA_NODE_API bool randomNumberPrep(INode* node, void* userData)
{
    RandomNumberRecord* r = recordPrep<RandomNumberRecord>(node, userData);
    if (!r)
        return false;
    // Each preparation repeats the same sequence; a negative seed (draw per
    // context hash) leaves the counter at 0.
    r->drawCounter.store(std::max<i64>(r->seed.prepValue(), 0));
    return true;
}

TOVRA_NODE_API bool randomNumberEval(EvalCtx* ctx, void* out)
{
    const RandomNumberRecord* r = evalRecord<RandomNumberRecord>(ctx);
    if (!r)
        return false;
    const i64 seed = r->seed.value(ctx);
    const double mean = r->mean.value(ctx);
    const double deviation = r->deviation.value(ctx);

    const u64 draw = seed < 0 ? ctx->hash() : static_cast<u64>(r->drawCounter.fetch_add(1));
    const double f = ox::PcgRng(draw).uniformDouble();

    if (!r->outValue.is(ctx))
        return false;
    return writeOut(out, (1 - f) * (mean - deviation) + f * (mean + deviation));
}

} // namespace ox::nodes::random

// Evaluation contexts: base answers, the scopes that switch a context for a
// block, and the sampling context.

#include <gtest/gtest.h>

#include <tovra_sdk/eval_ctx.h>

using ox::u64;
using ox::tovra_sdk::EvalCtx;
using ox::tovra_sdk::SamplingEvalCtx;
namespace interfaces = ox::tovra_sdk::interfaces;

namespace {

// Stand-in output addresses: the scopes only store them (a null node read is
// never reached for a null output).
const interfaces::IOutput* const noOutput = nullptr;

// Overrides nothing but hasData(), so a test can tell whether data() asks it or just hands back
// the stored pointer.
class NoDataCtx : public EvalCtx {
public:
    bool hasData() const override { return false; }
};

} // namespace

TEST(EvalCtx, BaseAnswersAreNeutral)
{
    EvalCtx ctx;
    EXPECT_FALSE(ctx.hasXform());
    EXPECT_EQ(ctx.xform(), nullptr);
    EXPECT_FALSE(ctx.hasOutput());
    EXPECT_FALSE(ctx.hasData());
    EXPECT_EQ(ctx.numUVs(), 0u);
    EXPECT_EQ(ctx.uvs(), nullptr);
    EXPECT_TRUE(ctx.pathTransform() == (ox::math::MatT<4, double>::identity()));
    EXPECT_TRUE(ctx.tangentFrame() == (ox::math::MatT<3, double>::identity()));
    // The int serves only as an address to compare; data() must give back the very pointer that
    // was stored.
    int record = 0;
    ctx.setData(&record);
    EXPECT_EQ(ctx.data(), &record);
}

// setData() still takes the pointer, but data() goes through the virtual hasData(), so an override
// that answers false hides it from readers.
TEST(EvalCtx, DataIsNullWhenHasDataSaysNo)
{
    NoDataCtx ctx;
    int record = 0;
    ctx.setData(&record);
    EXPECT_EQ(ctx.data(), nullptr);
}

// The test passes by getting through the block: both constructors, and then both destructors in
// reverse order, run without a context to work on.
TEST(EvalCtx, ScopesOnNullContextDoNothing)
{
    int record = 0;
    EvalCtx::EvalScope eval(nullptr, noOutput);
    EvalCtx::DataScope data(nullptr, &record);
    SUCCEED();
}

// The data goes original, null, outer, inner and back through the same steps. Each scope has to
// put back what it found when it was made; one that reset to null or to the first value would fail
// at one of the steps on the way out.
TEST(EvalCtx, NestedScopesRestoreTheStateTheyFound)
{
    int outer = 0, inner = 0, original = 0;
    EvalCtx ctx;
    ctx.setData(&original);
    {
        // No output: its node is missing, so the data is null for the block.
        EvalCtx::EvalScope eval(&ctx, noOutput);
        EXPECT_EQ(ctx.data(), nullptr);
        {
            EvalCtx::DataScope a(&ctx, &outer);
            EXPECT_EQ(ctx.data(), &outer);
            {
                EvalCtx::DataScope b(&ctx, &inner);
                EXPECT_EQ(ctx.data(), &inner);
            }
            EXPECT_EQ(ctx.data(), &outer);
        }
        EXPECT_EQ(ctx.data(), nullptr);
    }
    EXPECT_EQ(ctx.data(), &original);
    EXPECT_EQ(ctx.output(), nullptr);
}

TEST(SamplingEvalCtx, OneChannelInUseAndStoredPosition)
{
    SamplingEvalCtx ctx(noOutput);
    EXPECT_EQ(ctx.numUVs(), 1u);
    ASSERT_NE(ctx.uvs(), nullptr);
    // Runs to channelCount and not to numUVs(), which is 1: the channels not in use must hold
    // default values too.
    for (u64 i = 0; i < SamplingEvalCtx::channelCount; ++i)
        EXPECT_TRUE(ctx.uvs()[i] == (ox::math::VecT<2, float>()));

    // The doubles are narrowed to float. 0.25 and 0.75 are exact in binary, so plain equality is
    // enough.
    ctx.setUV0(ox::math::VecT<2, double>(0.25, 0.75));
    EXPECT_EQ(ctx.uvs()[0].x, 0.25f);
    EXPECT_EQ(ctx.uvs()[0].y, 0.75f);

    // A sampling context keeps reading its own channels: after setUVs() with an outside array, the
    // first one still holds 0.25 and not 9.
    ox::math::VecT<2, float> other[1] = {ox::math::VecT<2, float>(9, 9)};
    ctx.setUVs(other);
    EXPECT_EQ(ctx.uvs()[0].x, 0.25f);

    ctx.setLocalPosition(ox::math::PosT<3, double>(1, 2, 0));
    EXPECT_TRUE(ctx.localPosition() == (ox::math::PosT<3, double>(1, 2, 0)));
    ctx.setTangentFrame(ox::math::MatT<3, double>());
    EXPECT_TRUE(ctx.tangentFrame() == (ox::math::MatT<3, double>::identity()));

    // The copy needs channels of its own. Were uvs() of the copy to point into the source, later
    // changes to the source would show through, and the pointer would dangle once the source is
    // gone.
    SamplingEvalCtx copy = ctx;
    EXPECT_NE(copy.uvs(), ctx.uvs());
    EXPECT_EQ(copy.uvs()[0].y, 0.75f);
}

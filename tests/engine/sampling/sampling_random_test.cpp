#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {
namespace {

// The first outputs of the default stream (state 0x94a4fa4e892363, increment 0xe40738bb).
constexpr u32 defaultOutputs[] = {0x12949bec, 0x2217783b, 0xd2965313, 0xfd935beb, 0xefc8c580};

TEST(SamplingRandom, DefaultStreamOutputs)
{
    StandardRandomManager m;
    EXPECT_EQ(m.state, 0x94a4fa4e892363ull);
    EXPECT_EQ(m.increment, 0xe40738bbull);
    // The default state's rotation count is 0: the first output is the plain xorshift.
    const u64 s = m.state;
    EXPECT_EQ(m.nextUInt32(), static_cast<u32>((s >> 45) ^ (s >> 27)));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(m.nextUInt32(), defaultOutputs[i]) << i;
}

TEST(SamplingRandom, Conversions)
{
    EXPECT_EQ(pcg32ToDouble(0xffffffffu), 1.0);
    EXPECT_EQ(pcg32ToFloat(0xffffffffu), 0.99999994f);
    EXPECT_EQ(pcg32ToFloat(0), 0.0f);
    EXPECT_EQ(std::bit_cast<u64>(pcg32ToDouble(1)), u64(0x3df0000000100000));
}

TEST(SamplingRandom, PairsAndTriplesFillTheLastComponentFirst)
{
    StandardRandomManager m;
    const math::Vec2d d = m.randomDouble2();
    EXPECT_EQ(d.y, pcg32ToDouble(defaultOutputs[0]));
    EXPECT_EQ(d.x, pcg32ToDouble(defaultOutputs[1]));
    StandardRandomManager f;
    const math::Vec3f v = f.randomFloat3();
    EXPECT_EQ(v.z, pcg32ToFloat(defaultOutputs[0]));
    EXPECT_EQ(v.y, pcg32ToFloat(defaultOutputs[1]));
    EXPECT_EQ(v.x, pcg32ToFloat(defaultOutputs[2]));
    StandardRandomManager q;
    const math::Vec4d w = q.randomDouble4();
    EXPECT_EQ(w.w, pcg32ToDouble(defaultOutputs[0]));
    EXPECT_EQ(w.x, pcg32ToDouble(defaultOutputs[3]));
    // The "sample" operations of the plain manager are the random ones.
    StandardRandomManager s;
    const math::Vec2f p = s.sampleFloat2();
    EXPECT_EQ(p.y, pcg32ToFloat(defaultOutputs[0]));
    EXPECT_EQ(s.sampleDouble(), pcg32ToDouble(defaultOutputs[2]));
}

TEST(SamplingRandom, UniformUIntRejectsBiasedOutputs)
{
    StandardRandomManager m;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m.uniformUInt(1), 0u);
    // Ten calls of n = 1 took ten steps.
    StandardRandomManager ref;
    for (int i = 0; i < 10; ++i)
        ref.nextUInt32();
    EXPECT_EQ(m.state, ref.state);

    // n = 3 rejects only output 0 (2^32 mod 3 = 1). States 0 and 1 of the
    // stream with increment 1 both give 0, so two draws are rejected.
    StandardRandomManager z;
    z.state = 0;
    z.increment = 1;
    const u32 r = z.uniformUInt(3);
    u64 state = 0;
    EXPECT_EQ(pcg32Step(state, 1), 0u);
    EXPECT_EQ(pcg32Step(state, 1), 0u);
    const u32 accepted = pcg32Step(state, 1);
    EXPECT_NE(accepted, 0u);
    EXPECT_EQ(r, accepted % 3);
    EXPECT_EQ(z.state, state);
}

TEST(SamplingRandom, SeedMatchesTwoStepsFromZero)
{
    StandardRandomManager m(42, 54);
    u64 state = 0;
    const u64 increment = 2 * 54 + 1;
    pcg32Step(state, increment);
    state += 42;
    pcg32Step(state, increment);
    EXPECT_EQ(m.increment, increment);
    EXPECT_EQ(m.state, state);
}

TEST(SamplingRandom, UniformUIntIsUniform)
{
    StandardRandomManager m(7, 3);
    const std::vector<double> p(7, 1.0 / 7);
    EXPECT_GT(test::chiSquareDiscrete([&] { return static_cast<long long>(m.uniformUInt(7)); }, p, 70000), 0.01);
    EXPECT_GT(test::chiSquare1D([&] { return static_cast<double>(m.randomFloat()); }, [](double) { return 1.0; }, 0,
                                1, 50, 100000),
              0.01);
}

} // namespace
} // namespace ox::tovra

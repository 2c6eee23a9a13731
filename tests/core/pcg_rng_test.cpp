/*
 * Checks ox::PcgRng against known states and outputs, then checks the bounded integers and the
 * floating-point values built on the raw output. Copies of a generator run in step with it, so a
 * test can look at the raw outputs without advancing the one under test. stateForOutput sets up
 * outputs too rare to wait for.
 */
#include <gtest/gtest.h>

#include <ox/pcg_rng.h>

namespace {

using ox::PcgRng;
using ox::u32;
using ox::u64;

// A state whose next output is the given x with rotation 0: the output takes
// bits 27..58 of old ^ (old >> 18), an invertible xorshift.
u64 stateForOutput(u32 x)
{
    const u64 y = static_cast<u64>(x) << 27;
    // Undoes the xorshift by 18: the terms repeat at 36 and 54, and the next, 72, is past the 64
    // bits. x fills bits 27 to 58, so the top five, which select the rotation, stay zero.
    return y ^ (y >> 18) ^ (y >> 36) ^ (y >> 54);
}

TEST(PcgRngTest, SeedingMatchesTheReferenceProcedure)
{
    const PcgRng d;
    EXPECT_EQ(d.state, 0xEA1B84321029EE21ull);
    EXPECT_EQ(d.inc, 0xB47C73972972B7B7ull);

    const PcgRng s(0xDA3E39CB94B95BDBull);
    EXPECT_EQ(s.state, d.state);
    EXPECT_EQ(s.inc, d.inc);

    const PcgRng e(54u, 42u);
    // The first argument picks the stream, stored as 2 * 54 + 1 = 109. The increment has to be odd
    // for the generator to reach its full period.
    EXPECT_EQ(e.inc, 109u);
    EXPECT_EQ(e.inc & 1u, 1u);
}

TEST(PcgRngTest, OutputsMatchPublishedSequence)
{
    // The reference generator seeded with initial state 42 and stream 54.
    const u32 expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    PcgRng rng(54u, 42u);
    for (u32 value : expected)
        EXPECT_EQ(rng.uniformUInt(), value);
}

TEST(PcgRngTest, SequencesDependOnArgumentsOnly)
{
    PcgRng a(7u, 1234u), b(7u, 1234u), c(8u, 1234u);
    PcgRng copy = a;
    int differ = 0;
    for (int i = 0; i < 64; ++i) {
        const u32 va = a.uniformUInt();
        EXPECT_EQ(va, b.uniformUInt());
        EXPECT_EQ(va, copy.uniformUInt());
        differ += va != c.uniformUInt() ? 1 : 0;
    }
    // Not all 64 are required to differ, since two sequences may agree by chance.
    EXPECT_GT(differ, 60);
}

TEST(PcgRngTest, BoundedValuesRejectOnlyBelowTheThreshold)
{
    const u32 bounds[] = {1u, 2u, 8u, 3u, 1000u, 0xC0000000u, 0x80000001u};
    for (u32 bound : bounds) {
        SCOPED_TRACE(bound);
        PcgRng rng(3u, 99u), raw(3u, 99u);
        // This is 2^32 modulo the bound in 32-bit arithmetic. For bound 3 it is 1: only the output
        // 0 is rejected, and the values left divide evenly by 3.
        const u32 threshold = (0u - bound) % bound;
        for (int i = 0; i < 200; ++i) {
            u32 r = raw.uniformUInt();
            while (r < threshold)
                r = raw.uniformUInt();
            const u32 v = rng.uniformUInt(bound);
            ASSERT_LT(v, bound);
            ASSERT_EQ(v, r % bound);
            // Same number of steps consumed: bound 1 and powers of two never reject.
            ASSERT_EQ(rng.state, raw.state);
        }
    }
}

TEST(PcgRngTest, BoundedRejectionSkipsLowOutputs)
{
    // Bound 3 * 2^30 has threshold 2^30: an output of 5 is drawn again.
    PcgRng rng;
    // An output is computed from the state before the step, so the increment has no part in this
    // first one.
    rng.state = stateForOutput(5u);
    PcgRng next = rng;
    next.uniformUInt();
    const u32 expected = next.uniformUInt() % 0xC0000000u;
    EXPECT_EQ(rng.uniformUInt(0xC0000000u), expected);
}

TEST(PcgRngTest, FloatsStayInUnitInterval)
{
    PcgRng rng;
    rng.state = stateForOutput(0u);
    PcgRng copy = rng;
    EXPECT_EQ(copy.uniformUInt(), 0u);
    PcgRng d = rng;
    EXPECT_EQ(rng.uniformFloat(), 0.0f);
    EXPECT_EQ(d.uniformDouble(), 0.0);

    // The largest output is the hard case: 0xFFFFFFFF / 2^32 rounds to 1.0 in a float, which has
    // 24 significant bits.
    rng.state = stateForOutput(0xFFFFFFFFu);
    copy = rng;
    EXPECT_EQ(copy.uniformUInt(), 0xFFFFFFFFu);
    d = rng;
    EXPECT_LT(rng.uniformFloat(), 1.0f);
    const double top = d.uniformDouble();
    EXPECT_LT(top, 1.0);
    EXPECT_GT(top, 0.9999999);

    PcgRng many(11u, 5u);
    for (int i = 0; i < 1000; ++i) {
        const float f = many.uniformFloat();
        const double v = many.uniformDouble();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
}

} // namespace

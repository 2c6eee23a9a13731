// Random nodes: reproducible per context hash, and randomNumber's draw
// counter (restarted at every Prep, distinct draws across threads).

#include <algorithm>
#include <thread>
#include <vector>

#include <ox/pcg_rng.h>

#include "nodes_test_support.h"

using ox::tovra_sdk::EvalCtx;

// Called directly where a test needs a null out or a context with a foreign record.
extern "C" bool randomColorEval(EvalCtx* ctx, void* out);
extern "C" bool randomNumberEval(EvalCtx* ctx, void* out);

namespace nodes_test {
namespace {

using Rgba = ox::math::RgbaT<double>;

// The value randomNumber gives for draw number n.
double spread(ox::u64 n, double mean, double deviation)
{
    // Each draw number seeds a generator of its own and uses its first value, so a draw depends on
    // n alone and not on earlier draws. f then blends between the two ends: with mean 10,
    // deviation 2 and f = 0.25 the result is 0.75 * 8 + 0.25 * 12 = 9.
    const double f = ox::PcgRng(n).uniformDouble();
    return (1 - f) * (mean - deviation) + f * (mean + deviation);
}

// ---- randomColor -------------------------------------------------------------

TEST(RandomNodes, RandomColorIsTheFirstFourDrawsOfTheHash)
{
    NodeScope rc("randomColor");
    ASSERT_TRUE(rc.prep());
    for (ox::u64 hash : {0ull, 1ull, 42ull, 0x123456789ABCDEFull}) {
        ox::PcgRng rng(hash);
        // The order of the draws matters: red, green, blue, alpha. Separate declarators are
        // evaluated from left to right, which arguments of one function call would not guarantee.
        const double r = rng.uniformDouble(), g = rng.uniformDouble(), b = rng.uniformDouble(),
                     a = rng.uniformDouble();
        // Two contexts with the same hash, to show that the colour follows from the hash and not
        // from the context object.
        HashCtx ctx(hash), again(hash);
        const Rgba c = rc.out("outColor").asRgba(&ctx);
        EXPECT_EQ(c.r, r);
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.b, b);
        EXPECT_EQ(c.a, a);
        const Rgba d = rc.out("outColor").asRgba(&again);
        EXPECT_TRUE(c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a);

        // ctx has been evaluated before, yet the draws are the same: evaluating leaves no state
        // behind that would shift them. The inverted colour inverts alpha too.
        const Rgba inv = rc.out("outColorInv").asRgba(&ctx);
        EXPECT_DOUBLE_EQ(inv.g, 1 - g);
        EXPECT_DOUBLE_EQ(inv.a, 1 - a);
        // Alpha is left out of the average, and of the maximum below.
        EXPECT_DOUBLE_EQ(rc.out("outAverage").asReal(&ctx), (r + g + b) / 3);
        EXPECT_DOUBLE_EQ(rc.out("outMax").asReal(&ctx), std::max({r, g, b}));
        EXPECT_DOUBLE_EQ(rc.out("outAlpha").asReal(&ctx), a);
        EXPECT_DOUBLE_EQ(rc.out("outBInv").asReal(&ctx), 1 - b);
    }
    HashCtx one(1), two(2);
    EXPECT_NE(rc.out("outR").asReal(&one), rc.out("outR").asReal(&two));
}

TEST(RandomNodes, RandomColorIgnoresItsUvCoordAndNeedsAnOut)
{
    NodeScope rc("randomColor");
    rc.in("uvCoord").set(ox::math::VecT<2, double>(0.3, 0.7));
    ASSERT_TRUE(rc.prep());
    HashCtx ctx(9);
    ox::PcgRng rng(9);
    // Red is still the first draw for hash 9, so the coordinate set above had no influence.
    EXPECT_EQ(rc.out("outR").asReal(&ctx), rng.uniformDouble());

    EvalCtx direct(rc.out("outColor").impl());
    EXPECT_FALSE(randomColorEval(&direct, nullptr));
    EXPECT_TRUE(rc->hasNodeFree());
}

// ---- randomNumber ------------------------------------------------------------

TEST(RandomNodes, NegativeSeedDrawsPerContextHash)
{
    NodeScope rn("randomNumber");
    // A negative seed switches from the draw counter to the hash of the context.
    rn.in("seed").set(-1);
    rn.in("mean").set(10.0);
    rn.in("deviation").set(2.0);
    ASSERT_TRUE(rn.prep());
    sdk::Output out = rn.out("outValue");
    HashCtx a(1234), b(1234), c(4321);
    const double first = out.asReal(&a);
    EXPECT_DOUBLE_EQ(first, spread(1234, 10, 2));
    EXPECT_DOUBLE_EQ(out.asReal(&b), first);
    // The second evaluation of the same context repeats the value, so no counter advances in this
    // mode.
    EXPECT_DOUBLE_EQ(out.asReal(&a), first);
    EXPECT_NE(out.asReal(&c), first);
    EXPECT_GE(first, 8.0);
    EXPECT_LE(first, 12.0);
}

// With a seed of 0 or more, each evaluation takes the next number, starting at the seed. The
// checks follow the counter: 5, 6, 7, then 5 again after Prep.
TEST(RandomNodes, SeedStartsTheDrawCounterAtEveryPrep)
{
    NodeScope rn("randomNumber");
    rn.in("seed").set(5);
    rn.in("mean").set(0.5);
    rn.in("deviation").set(0.5);
    ASSERT_TRUE(rn.prep());
    sdk::Output out = rn.out("outValue");
    // The hash plays no part while the seed is not negative.
    HashCtx ctx(777);
    EXPECT_DOUBLE_EQ(out.asReal(&ctx), spread(5, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(out.asReal(), spread(6, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(out.asReal(&ctx), spread(7, 0.5, 0.5));

    ASSERT_TRUE(rn.prep());
    EXPECT_DOUBLE_EQ(out.asReal(), spread(5, 0.5, 0.5));

    // An evaluation of another output still takes a draw number.
    NodeScope other("randomNumber");
    EvalCtx foreign(other.out("outValue").impl());
    foreign.setData(rn->data());
    double v = 0;
    // The call fails but has already taken number 6, so the next evaluation gets 7.
    EXPECT_FALSE(randomNumberEval(&foreign, &v));
    EXPECT_DOUBLE_EQ(out.asReal(), spread(7, 0.5, 0.5));

    // And so does one with a null out.
    EvalCtx direct(out.impl());
    // This takes number 8, which leaves 9 for the next one.
    EXPECT_FALSE(randomNumberEval(&direct, nullptr));
    EXPECT_DOUBLE_EQ(out.asReal(), spread(9, 0.5, 0.5));
}

TEST(RandomNodes, DeviationSetsTheSpread)
{
    NodeScope rn("randomNumber");
    rn.in("seed").set(0);
    rn.in("mean").set(3.0);
    // With no deviation both ends of the range are 3, so every draw gives the mean.
    rn.in("deviation").set(0.0);
    ASSERT_TRUE(rn.prep());
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(rn.out("outValue").asReal(), 3.0);

    // A negative deviation mirrors the range around the mean.
    rn.in("deviation").set(-1.0);
    ASSERT_TRUE(rn.prep());
    const double mirrored = rn.out("outValue").asReal();
    // Prep has set the counter back to the seed, so this is draw 0 despite the five evaluations
    // above. The ends swap: the blend runs from 3 + 1 = 4 to 3 - 1 = 2.
    const double f = ox::PcgRng(0).uniformDouble();
    EXPECT_DOUBLE_EQ(mirrored, (1 - f) * 4.0 + f * 2.0);
    EXPECT_NEAR(mirrored - 3.0, -(spread(0, 3.0, 1.0) - 3.0), 1e-12);
}

TEST(RandomNodes, ConcurrentEvaluationsGetDistinctDrawNumbers)
{
    NodeScope rn("randomNumber");
    rn.in("seed").set(0);
    rn.in("mean").set(0.0);
    rn.in("deviation").set(1.0);
    ASSERT_TRUE(rn.prep());
    sdk::Output out = rn.out("outValue");

    constexpr int threads = 8;
    constexpr int perThread = 200;
    // Sized before any thread starts and never resized, and each worker appends only to its own
    // inner vector, so the results need no lock.
    std::vector<std::vector<double>> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            HashCtx ctx(0);
            for (int i = 0; i < perThread; ++i)
                results[t].push_back(out.asReal(&ctx));
        });
    }
    for (std::thread& w : workers)
        w.join();

    std::vector<double> got;
    for (const auto& r : results)
        got.insert(got.end(), r.begin(), r.end());
    std::vector<double> expected;
    for (ox::u64 n = 0; n < threads * perThread; ++n)
        expected.push_back(spread(n, 0.0, 1.0));
    // Which thread gets which number is left to scheduling, so both lists are sorted first.
    // Equality then means that each of the numbers 0 to 1599 was drawn exactly once; a lost or
    // doubled count would change the list.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // The next draw follows all of them.
    EXPECT_DOUBLE_EQ(out.asReal(), spread(threads * perThread, 0.0, 1.0));
}

} // namespace
} // namespace nodes_test

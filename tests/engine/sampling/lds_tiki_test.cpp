#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/compress.h>

#include "chi_square.h"
#include "engine/sampling/lds_tiki.h"

namespace ox::tovra {
namespace {

using Sampler = LdsSystemTiki2::Sampler;

constexpr u32 K = Sampler::scrambleMultiplier;

// A table whose entries name their set and index: entry p of set k holds
// (k / 128 + p / 2^20, 0.25 + k / 128 + p / 2^20).
std::unique_ptr<TikiSampleTable> makeTable(u32 w = 4, u32 h = 3)
{
    auto t = std::make_unique<TikiSampleTable>();
    EXPECT_TRUE(t->build(w, h, 1234));
    for (u32 k = 0; k < TikiSampleTable::setCount; ++k) {
        for (u32 p = 0; p < TikiSampleTable::pointsPerSet; ++p) {
            const float base = static_cast<float>(k) / 128 + static_cast<float>(p) * 0x1p-20f;
            t->points[k * 4096 + p] = math::Vec2f(base, 0.25f + base);
        }
    }
    return t;
}

// Replays the sampler's table reads and jitters from its own copy of the state.
struct Replay {
    const TikiSampleTable& t;
    u32 scramble;
    u32 s;
    u64 state;
    u64 increment;
    u32 index()
    {
        scramble *= K;
        return ((scramble >> 20) + s) & 0xfff;
    }
    float jitter() { return static_cast<float>(pcg32Step(state, increment)) * 0x1p-38f; }
    const math::Vec2f& entry(u32 set) { return t.points[index() + 4096 * (set % 64)]; }
};

// ---- the built-in point sets ----

TEST(LdsTiki, EveryBuiltInSetIsStratifiedAtEveryLevel)
{
    const std::vector<u16>& cells = tikiPointSetCells();
    ASSERT_EQ(cells.size(), 64u * 4096u * 2u);
    for (u32 set = 0; set < 64; ++set) {
        const u16* c = cells.data() + u64(set) * 4096 * 2;
        for (u32 k = 1; k <= 6; ++k) {
            const u32 run = 1u << (2 * k);
            const u32 shift = 6 - k;
            for (u32 start = 0; start < 4096; start += run) {
                std::vector<bool> seen(run, false);
                for (u32 i = start; i < start + run; ++i) {
                    const u32 sx = c[2 * i] >> shift;
                    const u32 sy = c[2 * i + 1] >> shift;
                    ASSERT_FALSE(seen[sy * (1u << k) + sx])
                        << "set " << set << " level " << k << " run at " << start << " entry " << i;
                    seen[sy * (1u << k) + sx] = true;
                }
            }
        }
    }
}

TEST(LdsTiki, BuiltInSetsDifferFromEachOther)
{
    const std::vector<u16>& cells = tikiPointSetCells();
    ASSERT_EQ(cells.size(), 64u * 4096u * 2u);
    std::set<std::vector<u16>> distinct;
    for (u32 set = 0; set < 64; ++set)
        distinct.insert(std::vector<u16>(cells.begin() + set * 8192, cells.begin() + (set + 1) * 8192));
    EXPECT_EQ(distinct.size(), 64u);
}

TEST(LdsTiki, TableEntriesAreCellCornersJustBelowOneSixtyFourth)
{
    EXPECT_EQ(std::bit_cast<u32>(TikiSampleTable::cellScale), 0x3c7ffffeu);
    TikiSampleTable t;
    ASSERT_TRUE(t.build(2, 2, 7));
    ASSERT_TRUE(t.complete());
    const std::vector<u16>& cells = tikiPointSetCells();
    for (u64 i : {u64(0), u64(1), u64(4095), u64(4096), u64(262143)}) {
        EXPECT_EQ(t.points[i].x, static_cast<float>(cells[2 * i]) * 0.015624998f) << i;
        EXPECT_EQ(t.points[i].y, static_cast<float>(cells[2 * i + 1]) * 0.015624998f) << i;
    }
    // The last cell plus the largest jitter stays below 1.
    EXPECT_LT(63 * TikiSampleTable::cellScale + static_cast<float>(0xffffffffu) * 0x1p-38f, 1.0f);
}

// Resource framing: a good stream decodes, damaged ones are refused whole.
std::vector<unsigned char> framedSets(u32 sets, u16 value, bool trailing)
{
    std::vector<unsigned char> raw;
    std::vector<unsigned char> cells(16384, 0);
    for (std::size_t i = 0; i < cells.size(); i += 2)
        cells[i] = static_cast<unsigned char>(value);
    for (u32 s = 0; s < sets; ++s) {
        const ds::Vector<unsigned char> block = compressBlock(cells.data(), cells.size());
        raw.insert(raw.end(), block.begin(), block.end());
    }
    if (trailing)
        raw.push_back(0);
    const ds::Vector<unsigned char> z = compress(raw.data(), raw.size());
    return std::vector<unsigned char>(z.begin(), z.end());
}

TEST(LdsTiki, DecodingRefusesDamagedResources)
{
    struct Case {
        const char* name;
        u32 sets;
        u16 value;
        bool trailing;
        bool ok;
    };
    const Case cases[] = {
        {"complete", 64, 5, false, true},
        {"one set short", 63, 5, false, false},
        {"one set too many", 65, 5, false, false},
        {"trailing byte", 64, 5, true, false},
        {"coordinate above 63", 64, 64, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> z = framedSets(c.sets, c.value, c.trailing);
        std::vector<u16> cells = {1, 2, 3};
        EXPECT_EQ(decodeTikiPointSets(z.data(), z.size(), cells), c.ok) << c.name;
        EXPECT_EQ(cells.size(), c.ok ? 64u * 8192u : 0u) << c.name;
    }
    std::vector<u16> cells;
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(decodeTikiPointSets(junk, sizeof junk, cells));
    EXPECT_FALSE(decodeTikiPointSets(nullptr, 0, cells));
}

// ---- the sample table ----

TEST(LdsTiki, BuildFillsShuffledWordsFromTheTableStream)
{
    TikiSampleTable t;
    ASSERT_TRUE(t.build(5, 3, 99));
    EXPECT_EQ(t.seed, 99u);
    EXPECT_EQ(t.width, 5u);
    EXPECT_EQ(t.height, 3u);
    ASSERT_EQ(t.pixelWords.size(), 15u);
    // The same words as the stream gives, in some order.
    u64 state = (TikiSampleTable::tableIncrement + 99) * 0x5851f42d4c957f2dull + TikiSampleTable::tableIncrement;
    std::multiset<u32> expected;
    std::vector<u32> inOrder;
    for (int i = 0; i < 15; ++i) {
        inOrder.push_back(pcg32Step(state, TikiSampleTable::tableIncrement));
        expected.insert(inOrder.back());
    }
    EXPECT_EQ(std::multiset<u32>(t.pixelWords.begin(), t.pixelWords.end()), expected);
    EXPECT_NE(std::vector<u32>(t.pixelWords.begin(), t.pixelWords.end()), inOrder);

    // The same seed builds the same table; one pixel is left as drawn.
    TikiSampleTable again;
    ASSERT_TRUE(again.build(5, 3, 99));
    EXPECT_TRUE(std::equal(t.pixelWords.begin(), t.pixelWords.end(), again.pixelWords.begin()));
    TikiSampleTable one;
    ASSERT_TRUE(one.build(1, 1, 99));
    EXPECT_EQ(one.pixelWords[0], inOrder[0]);
}

// ---- the sampler ----

TEST(LdsTiki, BindSeedsFromTheTableWithTheWorkersStream)
{
    TikiSampleTable t;
    t.seed = 42;
    Sampler s;
    s.lightPathCounter = 5;
    s.bind(&t, 54);
    EXPECT_EQ(s.table, &t);
    EXPECT_EQ(s.lightPathCounter, ~0u);
    EXPECT_EQ(s.increment, 109u);
    EXPECT_EQ(s.state, (109u + 42u) * 0x5851f42d4c957f2dull + 109u);
    // The PCG32 reference generator seeded with (42, 54).
    EXPECT_EQ(s.nextUInt32(), 0xa15c02b7u);
    EXPECT_EQ(s.nextUInt32(), 0x7b47f409u);

    Sampler fresh;
    EXPECT_EQ(fresh.state, 0xea1b84321029ee21ull);
    EXPECT_EQ(fresh.increment, 0xb47c73972972b7b7ull);
    EXPECT_EQ(fresh.tableMode, 0u);
}

TEST(LdsTiki, RandomSlotsArePcg32WithOutputTimesTwoToTheMinus32)
{
    const auto t = makeTable();
    Sampler s;
    s.bind(t.get(), 3);
    s.startSample(1, 1, 7);
    const u16 pairs = s.pairCounter;
    StandardRandomManager ref;
    ref.state = s.state;
    ref.increment = s.increment;
    auto o = [&] { return ref.nextUInt32(); };

    EXPECT_EQ(s.nextUInt32(), o());
    EXPECT_EQ(s.randomFloat(), pcg32ToFloat(o()));
    EXPECT_EQ(s.randomDouble(), o() * 0x1p-32);
    const math::Vec2f f2 = s.randomFloat2();
    const u32 a = o();
    const u32 b = o();
    EXPECT_EQ(f2.y, pcg32ToFloat(a));
    EXPECT_EQ(f2.x, pcg32ToFloat(b));
    const math::Vec4d d4 = s.randomDouble4();
    EXPECT_EQ(d4.w, o() * 0x1p-32);
    EXPECT_EQ(d4.z, o() * 0x1p-32);
    EXPECT_EQ(d4.y, o() * 0x1p-32);
    EXPECT_EQ(d4.x, o() * 0x1p-32);
    EXPECT_EQ(s.state, ref.state);
    EXPECT_EQ(s.pairCounter, pairs); // the table is untouched
    // The largest output stays below 1.
    EXPECT_LT(tikiToDouble(0xffffffffu), 1.0);
}

TEST(LdsTiki, Get1DTakesTheXOfOneEntryThenTheYOfAnother)
{
    const auto t = makeTable();
    Sampler s;
    s.bind(t.get(), 2);
    s.tableMode = 1;
    s.scramble = 0xabcd;
    s.sampleIndex = 4100;
    s.pairCounter = 7;
    Replay r{*t, 0xabcd, 4100, s.state, s.increment};

    const math::Vec2f& first = r.entry(7);
    const float j0 = r.jitter();
    EXPECT_EQ(s.get1D(), static_cast<double>(first.x + j0));
    EXPECT_EQ(s.pairCounter, 8u);
    EXPECT_EQ(s.pendingHalf, 0x8007u);
    const math::Vec2f& second = r.entry(7); // same set, the index moved on
    const float j1 = r.jitter();
    EXPECT_EQ(s.get1D(), static_cast<double>(second.y + j1));
    EXPECT_NE(&first, &second);
    EXPECT_EQ(s.pendingHalf, 0u);
    EXPECT_EQ(s.pairCounter, 8u);

    // get2D: both coordinates of one entry of set 8, x jittered by the first output.
    const math::Vec2f& both = r.entry(8);
    const float jx = r.jitter();
    const float jy = r.jitter();
    const math::Vec2d d = s.get2D();
    EXPECT_EQ(d.x, static_cast<double>(both.x + jx));
    EXPECT_EQ(d.y, static_cast<double>(both.y + jy));
    EXPECT_EQ(s.pairCounter, 9u);

    // The float pair: two get1D draws, y first.
    const math::Vec2f& a = r.entry(9);
    const float ja = r.jitter();
    const math::Vec2f& b = r.entry(9);
    const float jb = r.jitter();
    const math::Vec2f f = s.sampleFloat2();
    EXPECT_EQ(f.y, a.x + ja);
    EXPECT_EQ(f.x, b.y + jb);
    EXPECT_EQ(s.state, r.state);
}

TEST(LdsTiki, MoreThanSixtyFourPairsWrapToSetZero)
{
    const auto t = makeTable();
    for (u16 counter : {u16(64), u16(64 + 3), u16(0x7fff), u16(0xffff)}) {
        Sampler s;
        s.bind(t.get(), 1);
        s.tableMode = 1;
        s.scramble = 5;
        s.pairCounter = counter;
        Replay r{*t, 5, 0, s.state, s.increment};
        const math::Vec2f& x = r.entry(counter % 64);
        const float jx = r.jitter();
        EXPECT_EQ(s.get1D(), static_cast<double>(x.x + jx)) << counter;
        EXPECT_NE(s.pendingHalf, 0u) << counter; // the y half is due whatever the counter
        const math::Vec2f& y = r.entry(counter % 64);
        const float jy = r.jitter();
        EXPECT_EQ(s.get1D(), static_cast<double>(y.y + jy)) << counter;
    }
}

TEST(LdsTiki, StartSamplePreparesThePixelOffsetLensAndFirstBounce)
{
    const auto t = makeTable(4, 3);
    Sampler s;
    s.bind(t.get(), 6);
    const u32 word = (0x1234u << 5) | 9;
    t->pixelWords[2 * 4 + 3] = word;
    Replay r{*t, word >> 5, 4097, s.state, s.increment};
    const double y = s.startSample(3, 2, 4097);
    EXPECT_EQ(s.tableMode, 1u);
    EXPECT_EQ(s.sampleIndex, 4097u);
    EXPECT_EQ(s.pendingHalf, 0x8000u | 11u);
    EXPECT_EQ(s.pairCounter, 12u);
    EXPECT_EQ(t->pixelWords[2 * 4 + 3], word); // read, not redrawn

    const math::Vec2f& e0 = r.entry(9);
    const float o1 = r.jitter();
    const float o2 = r.jitter();
    EXPECT_EQ(s.pixelOffset.x, static_cast<float>(static_cast<double>(e0.x + o1) * 0.9999999403953552));
    EXPECT_EQ(s.pixelOffset.y, static_cast<float>(static_cast<double>(e0.y + o2) * 0.9999999403953552));
    const math::Vec2f& e1 = r.entry(10);
    const float l1 = r.jitter();
    const float l2 = r.jitter();
    EXPECT_EQ(s.lens.x, static_cast<double>(e1.x + l1));
    EXPECT_EQ(s.lens.y, static_cast<double>(e1.y + l2));
    const math::Vec2f& e2 = r.entry(11);
    const float b = r.jitter();
    EXPECT_EQ(s.firstBounce1D, static_cast<double>(e2.x + b));

    const u32 w1 = r.scramble * K;
    const u32 w2 = w1 * K;
    const u32 w3 = w2 * K;
    const u32 w4 = w3 * K;
    EXPECT_EQ(s.scramble, w4);
    // The point is the sequence's at the pixel's shuffled index i: x = the
    // bit-reversed index, y = the XOR of V_j over the set bits j of i.
    const u32 i = tikiShuffledIndex(4097, w1 ^ w4);
    u64 rx = 0;
    u64 ry = 0;
    u64 v = u64(1) << 63;
    for (int j = 0; j < 32; ++j) {
        if (((i >> j) & 1u) != 0) {
            rx |= u64(1) << (63 - j);
            ry ^= v;
        }
        v ^= v >> 1;
    }
    EXPECT_EQ(s.firstBounce.x, static_cast<double>(rx ^ ((u64(w1) << 32) | w2)) * 0x1p-64);
    EXPECT_EQ(s.firstBounce.y, static_cast<double>(ry ^ ((u64(w3) << 32) | w4)) * 0x1p-64);
    EXPECT_EQ(y, s.firstBounce.y);
    EXPECT_EQ(s.state, r.state);
}

TEST(LdsTiki, ThePixelWordChangesEvery4096Samples)
{
    const auto t = makeTable(4, 3);
    Sampler s;
    s.bind(t.get(), 0);
    StandardRandomManager ref;
    ref.state = s.state;
    ref.increment = s.increment;
    const u32 drawn = ref.nextUInt32();
    s.startSample(1, 2, 0);
    const u32 word = t->pixelWords[2 * 4 + 1];
    EXPECT_EQ(word, drawn);
    for (u32 sample : {1u, 17u, 4095u}) {
        s.startSample(1, 2, sample);
        EXPECT_EQ(t->pixelWords[2 * 4 + 1], word) << sample;
    }
    s.startSample(1, 2, 4096);
    EXPECT_NE(t->pixelWords[2 * 4 + 1], word);
}

TEST(LdsTiki, SamplesSixtyFiveThousandApartShareEntriesButNotTheFirstBounce)
{
    const auto t = makeTable(2, 2);
    t->pixelWords[3] = 0xdeadbeef;
    Sampler a;
    a.bind(t.get(), 4);
    Sampler b = a;
    a.startSample(1, 1, 300);
    b.startSample(1, 1, 300 + 65536);
    EXPECT_EQ(a.pixelOffset.x, b.pixelOffset.x);
    EXPECT_EQ(a.pixelOffset.y, b.pixelOffset.y);
    EXPECT_EQ(a.lens.x, b.lens.x);
    EXPECT_EQ(a.lens.y, b.lens.y);
    EXPECT_EQ(a.firstBounce1D, b.firstBounce1D);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(a.get1D(), b.get1D()) << i;
    EXPECT_NE(a.firstBounce.x, b.firstBounce.x);
    EXPECT_NE(a.firstBounce.y, b.firstBounce.y);
}

TEST(LdsTiki, PixelsOutsideTheTableNeverTouchItsWords)
{
    const auto t = makeTable(2, 2);
    const std::vector<u32> before(t->pixelWords.begin(), t->pixelWords.end());
    Sampler s;
    s.bind(t.get(), 0);
    s.startSample(2, 0, 0);
    s.startSample(0, 2, 5);
    s.startSample(0xffffffffu, 0xffffffffu, 4096);
    EXPECT_EQ(std::vector<u32>(t->pixelWords.begin(), t->pixelWords.end()), before);
    EXPECT_EQ(s.tableMode, 1u);

    // No table at all: the sample runs on PCG32.
    Sampler bare;
    bare.bind(nullptr, 0);
    StandardRandomManager ref;
    ref.state = bare.state;
    ref.increment = bare.increment;
    ref.nextUInt32(); // the word
    const u32 y = ref.nextUInt32();
    const u32 x = ref.nextUInt32();
    bare.startSample(0, 0, 0);
    EXPECT_EQ(bare.pixelOffset.x, static_cast<float>(x * 0x1p-32 * 0.9999999403953552));
    EXPECT_EQ(bare.pixelOffset.y, static_cast<float>(y * 0x1p-32 * 0.9999999403953552));
}

TEST(LdsTiki, LightDimsSwitchTheSampleToPcg32)
{
    const auto t = makeTable();
    Sampler s;
    s.bind(t.get(), 9);
    s.startSample(0, 0, 3);
    StandardRandomManager ref;
    ref.state = s.state;
    ref.increment = s.increment;
    s.startLightDims();
    EXPECT_EQ(s.tableMode, 0u);
    EXPECT_EQ(s.lightPathCounter, 0u);
    EXPECT_EQ(s.lightWord, ref.nextUInt32()); // counter 0 is a multiple of 4096
    EXPECT_EQ(s.lightPick, ref.nextUInt32() * 0x1p-32);
    for (const math::Vec2d& p : s.lightPairs) {
        const u32 o1 = ref.nextUInt32();
        const u32 o2 = ref.nextUInt32();
        EXPECT_EQ(p.x, o2 * 0x1p-32);
        EXPECT_EQ(p.y, o1 * 0x1p-32);
    }
    // Later draws: plain PCG32.
    const u16 pairs = s.pairCounter;
    EXPECT_EQ(s.get1D(), ref.nextUInt32() * 0x1p-32);
    const math::Vec2d d = s.get2D();
    const u32 o1 = ref.nextUInt32();
    const u32 o2 = ref.nextUInt32();
    EXPECT_EQ(d.x, o2 * 0x1p-32);
    EXPECT_EQ(d.y, o1 * 0x1p-32);
    EXPECT_EQ(s.pairCounter, pairs);

    // The light word is drawn only every 4096 light paths.
    const u32 word = s.lightWord;
    s.startLightDims();
    EXPECT_EQ(s.lightPathCounter, 1u);
    EXPECT_EQ(s.lightWord, word);
    s.lightPathCounter = 4095;
    ref.state = s.state;
    s.startLightDims();
    EXPECT_EQ(s.lightWord, ref.nextUInt32());
}

TEST(LdsTiki, SamplesStayBelowOneAndTheUniformIntegerIsBounded)
{
    const auto t = makeTable();
    for (u64 i = 0; i < t->points.size(); ++i)
        t->points[i] = math::Vec2f(0.999f, 0.99999994f);
    Sampler s;
    s.bind(t.get(), 0);
    s.startSample(0, 0, 0);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(s.sampleFloat(), 1.0f);
        const math::Vec2d d = s.sampleDouble2();
        EXPECT_LT(d.x, 1.0);
        EXPECT_LT(d.y, 1.0);
    }
    // The first bounce of an index whose reversal is all ones stays below 1.
    s.startSample(0, 0, 0xffffffffu);
    EXPECT_LT(s.firstBounce.x, 1.0);
    EXPECT_LT(s.firstBounce.y, 1.0);

    std::vector<double> p(5, 0.2);
    EXPECT_GT(test::chiSquareDiscrete([&] { return static_cast<long long>(s.uniformUInt(5)); }, p, 50000), 0.01);
    for (u32 n : {1u, 2u, 1000u})
        for (int i = 0; i < 100; ++i)
            ASSERT_LT(s.uniformUInt(n), n);
}

TEST(LdsTiki, TableDimensionsAreStratifiedOverAPixelsSamples)
{
    // With the built-in sets, the first table dimension pair of 4096 samples
    // of one pixel puts 256 samples in each 1/16 x 1/16 square.
    TikiSampleTable t;
    ASSERT_TRUE(t.build(1, 1, 5));
    Sampler s;
    s.bind(&t, 0);
    std::vector<int> counts(256, 0);
    for (u32 i = 0; i < 4096; ++i) {
        s.startSample(0, 0, i);
        const int cx = static_cast<int>(s.pixelOffset.x * 16);
        const int cy = static_cast<int>(s.pixelOffset.y * 16);
        ++counts[cy * 16 + cx];
    }
    for (int c : counts)
        ASSERT_EQ(c, 16);
}

TEST(LdsTiki, ShuffledIndicesKeepAlignedRunsTogether)
{
    for (u32 seed : {0u, 1u, 0x9e3779b9u, 0xffffffffu}) {
        bool reordered = false;
        for (u32 k : {1u, 2u, 5u, 12u}) {
            const u32 n = 1u << k;
            for (u32 run : {0u, 1u, 7u}) {
                std::set<u32> low;
                const u32 high = tikiShuffledIndex(run * n, seed) >> k;
                for (u32 s = run * n; s < (run + 1) * n; ++s) {
                    const u32 i = tikiShuffledIndex(s, seed);
                    ASSERT_EQ(i >> k, high) << seed << " " << k << " " << s;
                    low.insert(i & (n - 1));
                    reordered = reordered || (i & (n - 1)) != (s & (n - 1));
                }
                EXPECT_EQ(low.size(), n) << seed << " " << k << " " << run;
            }
        }
        EXPECT_TRUE(reordered) << seed;
    }
    EXPECT_NE(tikiShuffledIndex(5, 1), tikiShuffledIndex(5, 2));
}

TEST(LdsTiki, FirstBouncePointsOfAPixelAreStratified)
{
    // The first 256 samples of a pixel put one point in each 1/16 x 1/16
    // square, the first 4096 one in each 1/64 x 1/64 square.
    TikiSampleTable t;
    ASSERT_TRUE(t.build(3, 2, 77));
    Sampler s;
    s.bind(&t, 1);
    for (u32 pixel = 0; pixel < 6; ++pixel) {
        std::vector<int> coarse(256, 0);
        std::vector<int> fine(4096, 0);
        for (u32 i = 0; i < 4096; ++i) {
            s.startSample(pixel % 3, pixel / 3, i);
            if (i < 256)
                ++coarse[int(s.firstBounce.y * 16) * 16 + int(s.firstBounce.x * 16)];
            ++fine[int(s.firstBounce.y * 64) * 64 + int(s.firstBounce.x * 64)];
        }
        for (int c : coarse)
            ASSERT_EQ(c, 1) << pixel;
        for (int c : fine)
            ASSERT_EQ(c, 1) << pixel;
    }
}

TEST(LdsTiki, FirstBouncePointDoesNotFollowThePixelOffset)
{
    // Over a pixel's samples the point's quadrant is independent of the
    // quadrant of the pixel offset: otherwise each sub-pixel sees its own
    // few directions, and the sub-pixel image shows the pattern.
    TikiSampleTable t;
    ASSERT_TRUE(t.build(4, 1, 5));
    ASSERT_TRUE(t.complete());
    Sampler s;
    s.bind(&t, 0);
    for (u32 x = 0; x < 4; ++x) {
        std::vector<double> observed(16, 0.0);
        const std::vector<double> expected(16, 4096.0 / 16.0);
        for (u32 i = 0; i < 4096; ++i) {
            s.startSample(x, 0, i);
            const int offset = int(s.pixelOffset.x * 2) + 2 * int(s.pixelOffset.y * 2);
            const int point = int(s.firstBounce.x * 2) + 2 * int(s.firstBounce.y * 2);
            observed[offset * 4 + point] += 1.0;
        }
        EXPECT_GT(test::chiSquarePValue(observed, expected), 1e-4) << x;
    }
}

// The values a camera path reads from the table, drawn as the path draws them
// (the sample's start, then per vertex a single number, a pair and a single
// number), are independent of each other over the pixels: the strata one
// draw falls in say nothing of another's. Reading the index from the scramble
// word's low bits tied them: the multiplier keeps those bits in step from
// draw to draw, so every draw of a sample read the same place in its runs of
// 4, whose cells follow the same pattern in every set (correlations up to
// 0.2 between the direction pairs of two vertices, felt in the image).
// How a render starts a sample: with its table, or with the pure-random
// option, which starts the sampler 65,536 samples on and takes the pixel
// offset from two single draws (y first).
struct SampleStart {
    const char* name;
    bool pureRandoms;
};

void PrintTo(const SampleStart& start, std::ostream* os)
{
    *os << start.name;
}

class LdsTikiDraws : public ::testing::TestWithParam<SampleStart> {};

TEST_P(LdsTikiDraws, DrawsOfOneSampleAreIndependentOfEachOther)
{
    TikiSampleTable t;
    ASSERT_TRUE(t.build(256, 256, 9));
    ASSERT_TRUE(t.complete());
    Sampler s;
    s.bind(&t, 0);
    const bool pure = GetParam().pureRandoms;
    // Each value, and the draw it came from (the two of a pair share one;
    // the pure start's offset is two draws of their own).
    std::vector<int> draw = pure ? std::vector<int>{0, 1, 2, 2, 3, 4, 4} : std::vector<int>{0, 0, 1, 1, 2, 3, 3};
    const int vertices = 4;
    for (int v = 0; v < vertices; ++v) {
        const int d = draw.back() + 1 + 3 * v;
        draw.insert(draw.end(), {d, d + 1, d + 1, d + 2});
    }
    const size_t n = draw.size();
    std::vector<double> product(n * n, 0.0);
    std::vector<double> cells(n * n * 16, 0.0);
    std::vector<double> u(n);
    double count = 0.0;
    for (u32 y = 0; y < t.height; ++y)
        for (u32 x = 0; x < t.width; ++x)
            for (u32 i = 0; i < 4; ++i) {
                size_t k = 0;
                if (pure) {
                    s.startSample(x, y, i + 65536u);
                    const double first = s.get1D();
                    u[k++] = s.get1D();
                    u[k++] = first;
                } else {
                    s.startSample(x, y, i);
                    u[k++] = s.pixelOffset.x;
                    u[k++] = s.pixelOffset.y;
                }
                u[k++] = s.lens.x;
                u[k++] = s.lens.y;
                u[k++] = s.firstBounce1D;
                u[k++] = s.firstBounce.x;
                u[k++] = s.firstBounce.y;
                for (int v = 0; v < vertices; ++v) {
                    u[k++] = s.get1D();
                    const math::Vec2d pair = s.get2D();
                    u[k++] = pair.x;
                    u[k++] = pair.y;
                    u[k++] = s.get1D();
                }
                for (size_t a = 0; a < n; ++a)
                    for (size_t b = a + 1; b < n; ++b) {
                        product[a * n + b] += (u[a] - 0.5) * (u[b] - 0.5);
                        cells[(a * n + b) * 16 + size_t(u[a] * 4) * 4 + size_t(u[b] * 4)] += 1.0;
                    }
                count += 1.0;
            }
    const std::vector<double> expected(16, count / 16.0);
    double worst = 0.0;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            if (draw[a] == draw[b])
                continue; // the two values of one pair are stratified together
            const double correlation = 12.0 * product[a * n + b] / count;
            worst = std::max(worst, std::fabs(correlation));
            EXPECT_LT(std::fabs(correlation), 0.02) << "values " << a << " and " << b;
            const std::vector<double> observed(cells.begin() + long((a * n + b) * 16),
                                               cells.begin() + long((a * n + b) * 16 + 16));
            EXPECT_GT(test::chiSquarePValue(observed, expected), 1e-6) << "values " << a << " and " << b;
        }
    RecordProperty("largestCorrelation", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Starts, LdsTikiDraws,
                         ::testing::Values(SampleStart{"table", false}, SampleStart{"pureRandoms", true}),
                         [](const ::testing::TestParamInfo<SampleStart>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ox::tovra

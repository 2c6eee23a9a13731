// The orvane progressive preview (stage map, fill lists, preview writes) and
// the luminance jobs (class and group combination, preview of live-light
// groups).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/orvane/luminance.h"
#include "engine/orvane/preview_order.h"

namespace ox::tovra::orvane::cpu {
namespace {

// The tests expect this value in both entries of a head that owns no nodes, and in nextFree of a
// list without storage. No node may ever carry this number.
constexpr u32 none = ~0u;

std::array<u32, 5> stageCounts(const PreviewOrder& order)
{
    // Values of 5 and above are dropped, so the counts add up to the pixel count only when each
    // stage is valid. For a 3 x 3 image 1 + 2 + 0 + 0 + 6 gives the full 9.
    std::array<u32, 5> counts{};
    for (u32 s : order.stages)
        if (s < 5)
            ++counts[s];
    return counts;
}

// target pixel -> source pixel of one list; fails when a target appears twice.
std::map<u32, u32> copySources(const FillList& list)
{
    std::map<u32, u32> sources;
    for (u32 p = 0; p < list.headCount; ++p)
        list.forEachCopy(p, [&](u32 q) {
            // emplace keeps the first source and returns false for a second one. A target in two
            // lists would take its colour from whichever source was written last, so this
            // uniqueness is what makes the preview independent of write order.
            EXPECT_TRUE(sources.emplace(q, p).second) << "pixel " << q << " copied twice";
        });
    return sources;
}

// Nodes are numbered after the heads, so the first node is headCount and nextFree is one past the
// last: 3 heads and nextFree 6 mean 3 nodes. The zero case comes first because an unallocated list
// holds nextFree == none, and the subtraction would give a huge count.
u32 nodeCount(const FillList& list) { return list.headCount == 0 ? 0 : list.nextFree - list.headCount; }

// ---- fill lists -------------------------------------------------------------------------

TEST(OrvaneFillList, AppendKeepsOrderAndStopsWhenFull)
{
    FillList list;
    ASSERT_TRUE(list.allocate(3));
    EXPECT_EQ(list.headCount, 3u);
    EXPECT_EQ(list.nextFree, 3u);
    list.append(1, 2);
    list.append(1, 0);
    list.append(0, 1);
    list.append(1, 7); // the third and last node
    list.append(2, 5); // full: ignored
    list.append(9, 5); // no such head: ignored
    auto copies = [&](u32 p) {
        std::vector<u32> v;
        list.forEachCopy(p, [&](u32 q) { v.push_back(q); });
        return v;
    };
    EXPECT_EQ(copies(0), std::vector<u32>({1}));
    // The first three appends take nodes 3, 4 and 5, which uses up the room that allocate(3)
    // gives. Head 1 therefore keeps 2 and 0 in append order, the 7 is not in its list, and
    // nextFree ends at 6.
    EXPECT_EQ(copies(1), std::vector<u32>({2, 0}));
    EXPECT_TRUE(copies(2).empty());
    // Head 3 is past the last head; walking it visits nothing instead of reading a node as if it
    // were a head.
    EXPECT_TRUE(copies(3).empty());
    EXPECT_EQ(list.nextFree, 6u);
}

// Packing keeps every list and its order and leaves each head's nodes one
// after another; later appends still go to the end.
TEST(OrvaneFillList, PackKeepsTheListsAndMakesTheirNodesConsecutive)
{
    FillList list;
    ASSERT_TRUE(list.allocate(5, 5));
    // The heads are interleaved on purpose: before packing, head 3 owns nodes 5 and 7, head 1
    // nodes 6 and 9, and head 0 node 8. Packing thus has to move nodes and not just confirm an
    // order that is already there.
    const u32 appends[][2] = {{3, 0}, {1, 4}, {3, 2}, {0, 1}, {1, 3}};
    for (const auto& a : appends)
        list.append(a[0], a[1]);
    auto copies = [&](u32 p) {
        std::vector<u32> v;
        list.forEachCopy(p, [&](u32 q) { v.push_back(q); });
        return v;
    };
    // pack works in place, so the lists have to be copied out first to have something to compare
    // with.
    std::vector<std::vector<u32>> before;
    for (u32 p = 0; p < 5; ++p)
        before.push_back(copies(p));
    list.pack();
    for (u32 p = 0; p < 5; ++p)
        EXPECT_EQ(copies(p), before[p]) << "head " << p;
    // Packing neither adds nor drops nodes: 5 heads plus 5 nodes still end at 10.
    EXPECT_EQ(list.nextFree, 10u);
    // Heads 0, 1 and 3 own nodes 5, 6-7 and 8-9; heads 2 and 4 none.
    const u32 firstLast[5][2] = {{5, 5}, {6, 7}, {none, none}, {8, 9}, {none, none}};
    // Entry 2p holds the first node of head p and entry 2p + 1 its last, so a single copy shows as
    // first == last (head 0: 5, 5). Nodes are handed out by ascending head, which puts head 1 on
    // 6-7 and head 3 on 8-9.
    for (u32 p = 0; p < 5; ++p) {
        EXPECT_EQ(list.entries[2 * p], firstLast[p][0]) << "head " << p;
        EXPECT_EQ(list.entries[2 * p + 1], firstLast[p][1]) << "head " << p;
    }
    FillList empty;
    empty.pack();
    EXPECT_TRUE(empty.entries.empty());
}

TEST(OrvaneFillList, UnallocatedListIgnoresEverything)
{
    FillList list;
    list.append(0, 0);
    int calls = 0;
    list.forEachCopy(0, [&](u32) { ++calls; });
    EXPECT_EQ(calls, 0);
    // With as many nodes as heads the numbers would run up to 0x80000000 + 0x80000000 - 1 =
    // 0xffffffff, which is none. A refused allocation must leave the list as if it had never been
    // allocated, so append and forEachCopy go on ignoring their input.
    EXPECT_FALSE(list.allocate(0x80000000u)); // node numbers would reach the end marker
    EXPECT_EQ(list.headCount, 0u);
    EXPECT_EQ(list.nextFree, none);
    EXPECT_TRUE(list.entries.empty());
}

// ---- Halton points ------------------------------------------------------------------------

TEST(OrvanePreviewOrder, HaltonPoints)
{
    // The digits are weighted with integers and scaled once at the end. Each weight is the
    // previous one divided by the base with the fraction dropped: 2147483647 then 1073741823 in
    // base 2, 1431655765 then 477218588 in base 3. The index 5 is 12 in base 3, lowest digit 2
    // first, hence 2 * 1431655765 + 477218588.
    const double unit = 2.328306437080797e-10;
    EXPECT_EQ(previewRadicalInverse(2, 0), 0.0);
    EXPECT_EQ(previewRadicalInverse(2, 1), 2147483647.0 * unit);
    EXPECT_EQ(previewRadicalInverse(3, 1), 1431655765.0 * unit);
    EXPECT_EQ(previewRadicalInverse(2, 3), (2147483647.0 + 1073741823.0) * unit);
    EXPECT_EQ(previewRadicalInverse(3, 5), (2.0 * 1431655765.0 + 477218588.0) * unit);
    // Even with all 32 digits set the value has to stay below 1, or scaling it by the image width
    // could name a column past the last.
    EXPECT_LT(previewRadicalInverse(2, 0xffffffffull), 1.0);
    const math::Vec2u p0 = previewHaltonPixel(0, 1920, 1080);
    const math::Vec2u p1 = previewHaltonPixel(1, 1920, 1080);
    EXPECT_EQ(p0.x, 0u);
    EXPECT_EQ(p0.y, 0u);
    // x uses base 2 and y base 3. Point 1 lies just under half of 1920, in column 959 and not 960,
    // and at about a third of 1080, in row 359.
    EXPECT_EQ(p1.x, 959u);
    EXPECT_EQ(p1.y, 359u);
}

// ---- stage map -------------------------------------------------------------------------------

TEST(OrvanePreviewOrder, StagesOf32x32)
{
    PreviewOrder order;
    order.build(32, 32, {0, 0}, {32, 32});
    ASSERT_EQ(order.stages.size(), 1024u);
    // There are 6 x 6 = 36 block centres. Stages 2 and 3 take 4 and 7 pixels per 25 of the image:
    // 1024 / 25 = 40 gives 160 and 280. Stage 1 holds the 7 x 7 = 49 pixels with both coordinates
    // divisible by 5 and 49 more, and stage 4 takes the remaining 450.
    EXPECT_EQ(stageCounts(order), (std::array<u32, 5>{36, 98, 160, 280, 450}));
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const u32 s = order.stages[y * 32 + x];
            EXPECT_EQ(s == 0, x % 5 == 2 && y % 5 == 2) << x << ", " << y;
            if (x % 5 == 0 && y % 5 == 0) {
                EXPECT_EQ(s, 1u);
            }
            // The Halton pixels of stage 1 keep away from the block centres.
            if (s == 1)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = int(x) + dx, ny = int(y) + dy;
                        if (nx >= 0 && ny >= 0 && nx < 32 && ny < 32) {
                            EXPECT_NE(order.stages[ny * 32 + nx], 0u);
                        }
                    }
        }
}

TEST(OrvanePreviewOrder, MatchesAnIndependentEvaluation)
{
    // Stage map and fill lists of a 17 x 13 image from a separate, direct
    // evaluation of the ordering rules (Halton digits, stage-1 rejection,
    // nearest-pixel ties drawn from the fixed PCG32 stream).
    const char* rows[13] = {
        "14231143411344213", "43344442443233443", "23043430444203424", "32434244233444414", "44423143142432334",
        "14144142431342412", "42444424324434434", "13032440344403144", "43241333442423443", "44234324344341432",
        "14344141421444313", "43434244343342424", "34023240414304334",
    };
    struct ListDigest {
        u32 copies;
        u64 hash; // FNV-1a over (target, source) in target order
    };
    // Entry 0 only keeps the index equal to the stage, as the loop starts at list 1. The copy
    // counts fall by the pixels each stage renders: 188 - 32 = 156 after stage 2 and 156 - 56 =
    // 100 after stage 3, with nothing left after stage 4.
    const ListDigest digests[5] = {
        {0, 0}, {188, 0x158b3f8f7b0dd74aull}, {156, 0x266c3261e304126dull}, {100, 0x7e25dc050a779996ull}, {0, 0}};
    PreviewOrder order;
    order.build(17, 13, {0, 0}, {17, 13});
    ASSERT_EQ(order.stages.size(), 221u);
    for (u32 y = 0; y < 13; ++y)
        for (u32 x = 0; x < 17; ++x)
            EXPECT_EQ(order.stages[y * 17 + x], u32(rows[y][x] - '0')) << x << ", " << y;
    for (u32 s = 1; s < 5; ++s) {
        const std::map<u32, u32> sources = copySources(order.lists[s]);
        EXPECT_EQ(sources.size(), digests[s].copies) << "list " << s;
        // List 4 has no copies, and its digest of 0 is not the hash of an empty sequence, which
        // would be the start value below.
        if (sources.empty())
            continue;
        // Each target and source is mixed in as one whole number, not byte by byte, so the
        // expected hashes fit this loop only. The map iterates by ascending target, which keeps
        // the hash independent of the order of nodes in the list.
        u64 hash = 1469598103934665603ull;
        for (const auto& [target, source] : sources)
            for (u32 v : {target, source})
                hash = (hash ^ v) * 1099511628211ull;
        EXPECT_EQ(hash, digests[s].hash) << "list " << s;
    }
}

TEST(OrvanePreviewOrder, LastPartialBlockCopiesTheNearestCentre)
{
    struct Case {
        u32 w;
        u32 x;
        u32 centreX;
    };
    // At width 33 the last block starts at 30 and its centre 32 still lies in the image. At widths
    // 32 and 31 that centre is outside, so pixels from 30 on step back one block to 27. At width 3
    // the only block is partial but has its centre at 2.
    const Case cases[] = {{33, 30, 32}, {33, 32, 32}, {32, 30, 27}, {32, 31, 27}, {31, 30, 27}, {3, 0, 2}};
    for (const Case& c : cases) {
        PreviewOrder order;
        order.build(c.w, 9, {0, 0}, {int(c.w), 9});
        const std::map<u32, u32> sources = copySources(order.lists[0]);
        // Rows 5..8 form the last partial block in y: centre row 7.
        const u32 target = 8 * c.w + c.x;
        // This has to be fatal, because at() below throws when the target has no source.
        ASSERT_EQ(sources.count(target), 1u) << c.w << " " << c.x;
        EXPECT_EQ(sources.at(target), 7 * c.w + c.centreX) << c.w << " " << c.x;
    }
}

// The origin is signed because a region may start outside the image and reach past its far edge.
struct OrderCase {
    u32 w, h;
    math::Vec2i origin, size;
};

// Structural checks of a built order against its definition.
void checkOrder(const OrderCase& c)
{
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " region (" << c.origin.x << ", " << c.origin.y
                                    << ") + (" << c.size.x << ", " << c.size.y << ")");
    PreviewOrder order;
    order.build(c.w, c.h, c.origin, c.size);
    const u64 n = u64(c.w) * c.h;
    ASSERT_EQ(order.stages.size(), n);
    for (u32 s : order.stages)
        ASSERT_LT(s, 5u);
    // The region is cut to the image: origin (-5, 30) with size (100, 100) on 40 x 40 leaves x
    // 0..39 and y 30..39. The ends are clamped from the starts upwards, so an empty region gives
    // an empty range and never a reversed one. The 64-bit sum keeps origin + size from
    // overflowing.
    const i64 rx0 = std::clamp<i64>(c.origin.x, 0, c.w), ry0 = std::clamp<i64>(c.origin.y, 0, c.h);
    const i64 rx1 = std::clamp<i64>(i64(c.origin.x) + c.size.x, rx0, c.w);
    const i64 ry1 = std::clamp<i64>(i64(c.origin.y) + c.size.y, ry0, c.h);
    auto inRegion = [&](i64 x, i64 y) { return x >= rx0 && x < rx1 && y >= ry0 && y < ry1; };

    const std::array<u32, 5> counts = stageCounts(order);
    // (w + 2) / 5 counts the columns with x % 5 == 2: 7 for width 33, 1 for width 3 and none for
    // width 2. The region has no part in it.
    u64 centres = ((c.w + 2) / 5) * ((c.h + 2) / 5);
    EXPECT_EQ(counts[0], centres);
    const u32 q = u32(n / 25);
    // A stage has its exact share only if pixels were left for a later one; otherwise it ends
    // early with whatever remained. Below 25 pixels q is 0, so stages 2 and 3 must be empty
    // whenever stage 4 has pixels.
    if (counts[3] + counts[4] > 0) {
        EXPECT_EQ(counts[2], 4 * q);
    }
    if (counts[4] > 0) {
        EXPECT_EQ(counts[3], 7 * q);
    }

    // List 0: every other pixel copies the centre of its (clamped) block.
    {
        const std::map<u32, u32> sources = copySources(order.lists[0]);
        // Without a centre there is nothing to copy from, as in the 2 x 9 case, and the list must
        // then be empty. Otherwise all pixels but the centres are targets, including those outside
        // the region.
        EXPECT_EQ(sources.size(), centres == 0 ? 0 : n - centres);
        for (const auto& [target, source] : sources) {
            const u32 tx = target % c.w, ty = target / c.w;
            u32 cx = 5 * (tx / 5) + 2, cy = 5 * (ty / 5) + 2;
            // Stepping back cannot wrap below zero: targets exist only if the image has a centre,
            // so it is at least 3 pixels wide and high and the first block's centre 2 is inside.
            if (cx >= c.w)
                cx -= 5;
            if (cy >= c.h)
                cy -= 5;
            EXPECT_EQ(source, cy * c.w + cx);
        }
    }
    // Lists 1..4: each not yet rendered pixel copies one of its nearest
    // rendered pixels within 5 inside the region, if there is one.
    for (u32 s = 1; s < 5; ++s) {
        SCOPED_TRACE(testing::Message() << "list " << s);
        const FillList& list = order.lists[s];
        // A list takes memory only while pixels are left to copy to: after
        // the last stage (or once every pixel is rendered) it has none.
        const bool pending = std::any_of(order.stages.begin(), order.stages.end(), [&](u32 t) { return t > s; });
        ASSERT_EQ(list.headCount, pending ? n : 0u);
        const std::map<u32, u32> sources = copySources(list);
        // Together with the duplicate check in copySources this shows that no node is spent on
        // anything but one distinct target.
        EXPECT_EQ(nodeCount(list), sources.size());
        for (u32 t = 0; t < n; ++t) {
            if (order.stages[t] <= s) {
                EXPECT_EQ(sources.count(t), 0u);
                continue;
            }
            const i64 tx = t % c.w, ty = t / c.w;
            // Brute-force search over the 11 x 11 square around the target, in squared distances;
            // INT64_MAX stands for no candidate. The region test must come before the stage
            // lookup, since it also rejects coordinates outside the image.
            i64 best = INT64_MAX;
            for (i64 y = ty - 5; y <= ty + 5; ++y)
                for (i64 x = tx - 5; x <= tx + 5; ++x)
                    if (inRegion(x, y) && order.stages[y * c.w + x] <= s)
                        best = std::min(best, (x - tx) * (x - tx) + (y - ty) * (y - ty));
            const auto it = sources.find(t);
            if (best == INT64_MAX) {
                EXPECT_EQ(it, sources.end()) << "pixel " << t;
                continue;
            }
            ASSERT_NE(it, sources.end()) << "pixel " << t;
            const i64 sx = it->second % c.w, sy = it->second / c.w;
            EXPECT_TRUE(inRegion(sx, sy));
            EXPECT_LE(order.stages[it->second], s);
            // Only the distance is compared, because several rendered pixels can be equally near.
            // Which of them wins is pinned by the 17 x 13 test above.
            EXPECT_EQ((sx - tx) * (sx - tx) + (sy - ty) * (sy - ty), best);
        }
        if (s == 4) {
            EXPECT_EQ(nodeCount(list), 0u);
        }
    }
}

TEST(OrvanePreviewOrder, ListsFollowTheirDefinition)
{
    // The odd cases are a region much smaller than the image, one that sticks out on several
    // sides, an image too narrow for any block centre, and an empty region, for which lists 1 to 4
    // must hold no copies at all.
    const OrderCase cases[] = {
        {32, 32, {0, 0}, {32, 32}},    {33, 17, {0, 0}, {33, 17}},  {64, 48, {20, 10}, {12, 9}},
        {40, 40, {-5, 30}, {100, 100}}, {7, 3, {0, 0}, {7, 3}},     {2, 9, {0, 0}, {2, 9}},
        {25, 25, {3, 3}, {0, 0}},       {101, 3, {0, 0}, {101, 3}},
    };
    for (const OrderCase& c : cases)
        checkOrder(c);
}

TEST(OrvanePreviewOrder, PixelsFarFromTheRegionGetNoCopySource)
{
    PreviewOrder order;
    order.build(60, 60, {20, 20}, {10, 10});
    for (u32 s = 1; s < 4; ++s) {
        const std::map<u32, u32> sources = copySources(order.lists[s]);
        EXPECT_FALSE(sources.empty());
        for (const auto& [target, source] : sources) {
            const int tx = int(target % 60), ty = int(target / 60);
            // The region covers 20..29 in both axes, and a source may be at most 5 pixels away per
            // axis, which gives targets in 15..34.
            EXPECT_TRUE(tx >= 15 && tx < 35 && ty >= 15 && ty < 35) << tx << ", " << ty;
        }
    }
}

TEST(OrvanePreviewOrder, BuildIsDeterministic)
{
    PreviewOrder a, b;
    a.build(57, 41, {0, 0}, {57, 41});
    b.build(57, 41, {0, 0}, {57, 41});
    EXPECT_EQ(a.stages, b.stages);
    for (u32 s = 0; s < 5; ++s) {
        // Comparing the raw entries is stricter than comparing sources: the node layout and the
        // order within each list must agree as well.
        EXPECT_EQ(a.lists[s].entries, b.lists[s].entries);
        EXPECT_EQ(a.lists[s].nextFree, b.lists[s].nextFree);
    }
    // A rebuild for another size replaces everything.
    a.build(8, 8, {0, 0}, {8, 8});
    EXPECT_EQ(a.stages.size(), 64u);
    EXPECT_EQ(a.lists[1].headCount, 64u);
}

TEST(OrvanePreviewOrder, TinyImages)
{
    struct Case {
        u32 w, h;
        std::array<u32, 5> counts;
    };
    // Images narrower or lower than 3 have no centre, so their first pixels come in stage 1. At 3
    // x 3 the one centre is stage 0, stage 1 takes 2 pixels, and with 9 / 25 = 0 the other 6 fall
    // to stage 4.
    const Case cases[] = {
        {1, 1, {0, 1, 0, 0, 0}}, {1, 2, {0, 2, 0, 0, 0}}, {2, 1, {0, 2, 0, 0, 0}},
        {2, 2, {0, 2, 0, 0, 2}}, {3, 3, {1, 2, 0, 0, 6}}, {0, 0, {0, 0, 0, 0, 0}},
        {0, 5, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        PreviewOrder order;
        order.build(c.w, c.h, {0, 0}, {int(c.w), int(c.h)});
        EXPECT_EQ(order.stages.size(), size_t(c.w) * c.h);
        EXPECT_EQ(stageCounts(order), c.counts);
        for (const FillList& list : order.lists) {
            EXPECT_TRUE(list.headCount == c.w * c.h || list.headCount == 0) << list.headCount;
            // With one or two pixels stage 1 renders the whole image and there is no centre for
            // list 0, so a list may have heads but never a node.
            if (c.w * c.h <= 2) {
                EXPECT_EQ(nodeCount(list), 0u);
            }
        }
    }
}

// ---- preview writes ------------------------------------------------------------------------

TEST(OrvanePreviewWrites, FillAndClearReachExactlyThePixelAndItsCopies)
{
    PreviewOrder order;
    order.build(12, 12, {0, 0}, {12, 12});
    const FillList& list = order.lists[0];
    const u32 centre = 2 * 12 + 2;
    std::vector<u32> expected = {centre};
    list.forEachCopy(centre, [&](u32 q) { expected.push_back(q); });
    // The centre (2, 2) serves the whole block 0..4 by 0..4: itself and 24 copies.
    ASSERT_EQ(expected.size(), 25u);

    ImageRgb sums;
    ASSERT_TRUE(sums.create(12, 12));
    // The channels differ and are negative, so both an untouched pixel and a mixed-up channel can
    // be told from the written colour.
    const math::RgbT<float> background(-1.0f, -2.0f, -3.0f);
    std::fill(sums.pixels, sums.pixels + 144, background);
    fillPreview(sums, list, centre, math::Vec3f(1.0f, 2.0f, 3.0f));
    for (u32 p = 0; p < 144; ++p) {
        const bool hit = std::find(expected.begin(), expected.end(), p) != expected.end();
        EXPECT_EQ(sums.pixels[p].r, hit ? 1.0f : -1.0f) << p;
        EXPECT_EQ(sums.pixels[p].b, hit ? 3.0f : -3.0f) << p;
    }
    // A later write replaces (does not add to) the copies.
    fillPreview(sums, list, centre, math::Vec3f(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(sums.pixels[0].g, 5.0f);
    clearPreviewPixel(sums, list, centre);
    for (u32 p : expected)
        EXPECT_EQ(sums.pixels[p].g, 0.0f);
    // Pixel 143 is (11, 11). Its own block centre would be at 12, outside the image, so it copies
    // from (7, 7) and must not change here.
    EXPECT_EQ(sums.pixels[143].g, -2.0f);

    // Without a list (allocation failed) only the pixel is written; pixels
    // outside the image are ignored.
    FillList empty;
    fillPreview(sums, empty, 0, math::Vec3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(sums.pixels[0].r, 7.0f);
    // Pixel 1 is still 0 from the clear above; a 7 would mean that the write spread without a
    // list.
    EXPECT_EQ(sums.pixels[1].r, 0.0f);
    fillPreview(sums, empty, 144, math::Vec3f(9.0f, 9.0f, 9.0f));
    // An image that was never created has no pixels, so the call has to return without writing.
    ImageRgb none0;
    fillPreview(none0, list, centre, math::Vec3f(1.0f, 1.0f, 1.0f));
}

// ---- luminance jobs ----------------------------------------------------------------------------

class OrvaneLuminance : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one gets its own pool, and a fatal failure
    // here skips the test body.
    void SetUp() override { ASSERT_TRUE(pool.start(3, false)); }

    // Deterministic, distinct values.
    static float value(u32 k, u32 i) { return float((k * 37 + i * 11) % 97) * 0.25f + 0.5f; }

    static void fillCounts(ImageU32& counts, u32 w, u32 h, const std::vector<u32>& values)
    {
        // A fatal assertion returns from this helper only, which is why it must return void. The
        // given counts are repeated over the image in row order.
        ASSERT_TRUE(counts.create(w, h));
        for (u32 i = 0; i < w * h; ++i)
            counts.pixels[i] = values[i % values.size()];
    }

    ThreadPool<ThreadRegion> pool;
};

TEST_F(OrvaneLuminance, CombineClassesNormalisesBySampleCount)
{
    // Large enough for the workers to split and steal.
    const u32 w = 37, h = 23;
    ImageU32 counts;
    // The counts mix an unsampled pixel, a single sample and the largest u32, so that both the
    // division by zero and the extreme scale are covered.
    fillCounts(counts, w, h, {8, 0, 1, 3, 1000, 7, 0xffffffffu});
    ImageF32 classes[8];
    for (u32 k = 0; k < 8; ++k) {
        ASSERT_TRUE(classes[k].create(2 * w, 2 * h));
        for (u32 i = 0; i < 4 * w * h; ++i)
            classes[k].pixels[i] = value(k, i);
    }
    ImageF32 luminance;
    ASSERT_TRUE(luminance.create(2 * w, 2 * h));
    // No expected value is negative, so a cell that the workers skip stays visible as -1.
    std::fill(luminance.pixels, luminance.pixels + 4 * w * h, -1.0f);
    combineClasses(pool, luminance, classes, counts);
    for (u32 y2 = 0; y2 < 2 * h; ++y2)
        for (u32 x2 = 0; x2 < 2 * w; ++x2) {
            const u32 i = y2 * 2 * w + x2;
            const u32 n = counts.at(x2 / 2, y2 / 2);
            float c[8];
            for (u32 k = 0; k < 8; ++k)
                c[k] = value(k, i);
            const float sum = ((c[0] + c[1]) + (c[2] + c[3])) + ((c[6] + c[7]) + (c[4] + c[5]));
            // A pixel's n samples are shared by its 2 x 2 cells, so the mean divides the sum by n
            // / 4: for n = 8 the factor is 32 / 8 * 0.125 = 0.5. The comparison is exact, so the
            // factors must be applied in this order. A count of 0 gives 0 instead of an infinity
            // or NaN.
            const float expected = n == 0 ? 0.0f : sum * (32.0f / float(n)) * 0.125f;
            EXPECT_EQ(luminance.pixels[i], expected) << x2 << ", " << y2;
            EXPECT_TRUE(std::isfinite(luminance.pixels[i]));
        }
}

TEST_F(OrvaneLuminance, CombineClassesGivesTheMeanLuminanceOfACell)
{
    // Eight samples of luminance 1 in one pixel, two per doubled cell, spread
    // over the classes: every cell's mean is 1.
    ImageU32 counts;
    fillCounts(counts, 1, 1, {8});
    ImageF32 classes[8];
    for (u32 k = 0; k < 8; ++k) {
        ASSERT_TRUE(classes[k].create(2, 2));
        classes[k].zero();
        // Classes 0 and 1 go to cell 0, classes 2 and 3 to cell 1, and so on. Each cell sums to 2,
        // and 2 * (32 / 8) * 0.125 = 1.
        classes[k].pixels[k / 2] = 1.0f;
    }
    ImageF32 luminance;
    ASSERT_TRUE(luminance.create(2, 2));
    combineClasses(pool, luminance, classes, counts);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(luminance.pixels[i], 1.0f);
}

TEST_F(OrvaneLuminance, JobsRefuseMismatchedSizes)
{
    ImageU32 counts;
    fillCounts(counts, 4, 4, {2});
    ImageF32 classes[8];
    for (ImageF32& c : classes) {
        ASSERT_TRUE(c.create(8, 8));
        c.zero();
    }
    ImageF32 wrong;
    // One row short of the 8 x 8 that 4 x 4 counts call for. A refused job must leave its output
    // alone, which the prefilled 3 shows here and in the calls below.
    ASSERT_TRUE(wrong.create(8, 7));
    std::fill(wrong.pixels, wrong.pixels + 56, 3.0f);
    combineClasses(pool, wrong, classes, counts);
    EXPECT_EQ(wrong.pixels[0], 3.0f);

    ImageF32 luminance;
    ASSERT_TRUE(luminance.create(8, 8));
    std::fill(luminance.pixels, luminance.pixels + 64, 3.0f);
    // One class of the wrong size among the eight is enough to refuse the whole job.
    ASSERT_TRUE(classes[5].create(4, 4));
    combineClasses(pool, luminance, classes, counts);
    EXPECT_EQ(luminance.pixels[0], 3.0f);
    ImageU32 noCounts;
    combineClasses(pool, luminance, classes, noCounts);
    EXPECT_EQ(luminance.pixels[0], 3.0f);

    std::vector<LightGroupBuffers> groups(1);
    ASSERT_TRUE(groups[0].luminance.create(8, 8));
    ASSERT_TRUE(groups[0].sums.create(4, 3)); // wrong
    groups[0].luminance.zero();
    groups[0].sums.zero();
    ImageRgb groupSum;
    ASSERT_TRUE(groupSum.create(4, 4));
    combineGroups(pool, luminance, groupSum, groups, counts);
    EXPECT_EQ(luminance.pixels[0], 3.0f);

    ImageRgb pixelSums;
    ASSERT_TRUE(pixelSums.create(4, 4));
    std::fill(pixelSums.pixels, pixelSums.pixels + 16, math::RgbT<float>(3.0f));
    previewGroups(pool, pixelSums, groups, FillList());
    EXPECT_EQ(pixelSums.pixels[0].r, 3.0f);
    // No groups also means no write: the image keeps its content and does not turn black.
    previewGroups(pool, pixelSums, {}, FillList());
    EXPECT_EQ(pixelSums.pixels[0].r, 3.0f);
}

TEST_F(OrvaneLuminance, CombineGroupsWeightsEachGroup)
{
    const u32 w = 4, h = 3;
    ImageU32 counts;
    fillCounts(counts, w, h, {4, 16, 0, 5});
    // The rows cover a real mix, a single group left on, and all groups off.
    const float multipliers[][3] = {{1.0f, 2.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& m : multipliers) {
        std::vector<LightGroupBuffers> groups(3);
        for (u32 k = 0; k < 3; ++k) {
            ASSERT_TRUE(groups[k].luminance.create(2 * w, 2 * h));
            ASSERT_TRUE(groups[k].sums.create(w, h));
            for (u32 i = 0; i < 4 * w * h; ++i)
                groups[k].luminance.pixels[i] = value(k, i);
            for (u32 i = 0; i < w * h; ++i)
                groups[k].sums.pixels[i] = math::RgbT<float>(value(k, i), value(k + 3, i), value(k + 6, i));
            groups[k].multiplier = m[k];
        }
        ImageF32 luminance;
        ImageRgb groupSum;
        ASSERT_TRUE(luminance.create(2 * w, 2 * h));
        ASSERT_TRUE(groupSum.create(w, h));
        groupSum.zero();
        combineGroups(pool, luminance, groupSum, groups, counts);
        for (u32 y2 = 0; y2 < 2 * h; ++y2)
            for (u32 x2 = 0; x2 < 2 * w; ++x2) {
                const u32 n = counts.at(x2 / 2, y2 / 2);
                float l = 0.0f;
                if (n != 0) {
                    // The expected value repeats the order of operations: count factor times
                    // multiplier first, then the group's value, added in group order. The results
                    // are compared exactly, so another order could differ in the last bit. With n
                    // = 5 and multiplier 2 the weight is 0.8 * 2 = 1.6.
                    const float d = 4.0f / float(n);
                    for (u32 k = 0; k < 3; ++k)
                        l += (d * m[k]) * groups[k].luminance.at(x2, y2);
                }
                EXPECT_EQ(luminance.at(x2, y2), l) << x2 << ", " << y2;
            }
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 n = counts.at(x, y);
                math::RgbT<float> s(0.0f, 0.0f, 0.0f);
                if (n != 0) {
                    const float d = 4.0f / float(n);
                    for (u32 k = 0; k < 3; ++k) {
                        const float g = d * m[k];
                        s.r += g * groups[k].sums.at(x, y).r;
                        s.g += g * groups[k].sums.at(x, y).g;
                        s.b += g * groups[k].sums.at(x, y).b;
                    }
                }
                EXPECT_EQ(groupSum.at(x, y).r, s.r);
                EXPECT_EQ(groupSum.at(x, y).g, s.g);
                EXPECT_EQ(groupSum.at(x, y).b, s.b);
            }
        if (m[0] == 0.0f && m[1] == 0.0f && m[2] == 0.0f) {
            // With all groups off the job must still write zeros, not skip the cells.
            for (u32 i = 0; i < 4 * w * h; ++i)
                EXPECT_EQ(luminance.pixels[i], 0.0f);
        }
    }
}

TEST_F(OrvaneLuminance, PreviewGroupsWritesEveryPixelAndCopiesItsSource)
{
    const u32 w = 23, h = 17;
    PreviewOrder order;
    order.build(w, h, {0, 0}, {int(w), int(h)});
    std::vector<LightGroupBuffers> groups(2);
    for (u32 k = 0; k < 2; ++k) {
        ASSERT_TRUE(groups[k].sums.create(w, h));
        for (u32 i = 0; i < w * h; ++i)
            groups[k].sums.pixels[i] = math::RgbT<float>(value(k, i), value(k + 1, i), value(k + 2, i));
    }
    groups[0].multiplier = 1.5f;
    groups[1].multiplier = 0.0f; // removed from the preview
    for (u32 s = 0; s < 5; ++s) {
        SCOPED_TRACE(testing::Message() << "stage " << s);
        const std::map<u32, u32> sources = copySources(order.lists[s]);
        if (s < 4) {
            EXPECT_FALSE(sources.empty());
        }
        ImageRgb pixelSums;
        ASSERT_TRUE(pixelSums.create(w, h));
        // Repeated runs must agree: copies and their own pixels never race.
        for (int run = 0; run < 3; ++run) {
            // Refilling before each run keeps a pixel missed in this run from passing with the
            // previous result. The expected values are at least 1.5 * 0.5, so -1 cannot be
            // mistaken for one.
            std::fill(pixelSums.pixels, pixelSums.pixels + w * h, math::RgbT<float>(-1.0f));
            previewGroups(pool, pixelSums, groups, order.lists[s]);
            for (u32 p = 0; p < w * h; ++p) {
                const auto it = sources.find(p);
                // A copy shows the combined colour of its source, not its own sums; a pixel
                // without a source shows its own. List 4 has no copies, so at that stage this
                // holds for the whole image.
                const u32 from = it == sources.end() ? p : it->second;
                const math::RgbT<float>& a = groups[0].sums.pixels[from];
                // No sample count enters here: the preview is the plain sum of each group times
                // its multiplier, so group 1 at 0 adds nothing and 1.5 times group 0 remains.
                ASSERT_EQ(pixelSums.pixels[p].r, 1.5f * a.r + 0.0f) << p;
                ASSERT_EQ(pixelSums.pixels[p].g, 1.5f * a.g + 0.0f) << p;
                ASSERT_EQ(pixelSums.pixels[p].b, 1.5f * a.b + 0.0f) << p;
            }
        }
    }
}

} // namespace
} // namespace ox::tovra::orvane::cpu

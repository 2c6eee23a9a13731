// The path-guiding directional quadtrees: reset thresholds, build, the
// sample/pdf pair against each other and against a chi-square test, the
// recording filters and the learned BSDF-selection probability.

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "chi_square.h"
#include "engine/guiding/ptg2_dtree.h"
#include "engine/sampling/random_manager.h"
#include "engine/solvers/light_selection.h"

using ox::i32;
using ox::u32;
using ox::math::Vec2d;
using ox::math::Vec2f;
using ox::math::Vec3d;
using ox::math::Vec3f;
using ox::tovra::StandardRandomManager;
using ox::tovra::ptg2::Dtree;
using ox::tovra::ptg2::DtreeNode;
using ox::tovra::ptg2::DtreeRecord;
using ox::tovra::ptg2::DtreeWrapper;

namespace {

// The solid angle of the whole sphere. The square maps to it with equal areas, so a density over
// the unit square divided by this is the density per steradian.
constexpr double kFourPi = 4.0 * std::numbers::pi;

// Maps x linearly to the cosine of the polar angle and y linearly to the azimuth, so equal areas
// on the square become equal solid angles: (0.5, 0.25) gives cosTheta 0 and phi π/2, the direction
// (0, 1, 0). It has to stay the inverse of directionToSquare, because the chi-square test draws
// through the one and looks its density up through the other.
Vec3d squareToDirection(Vec2d p)
{
    const double cosTheta = 2.0 * p.x - 1.0;
    const double phi = 2.0 * std::numbers::pi * p.y;
    // The max keeps the root real when p.x lies slightly outside [0, 1].
    const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    return {std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta};
}

Vec3f uniformSphere(StandardRandomManager& rng)
{
    // A braced list is evaluated left to right, so the first draw is x and the second y. That
    // keeps the directions for a given seed the same everywhere.
    const Vec3d d = squareToDirection({rng.randomDouble(), rng.randomDouble()});
    return {float(d.x), float(d.y), float(d.z)};
}

// A sky with a bright sun, a dimmer lobe elsewhere and a dark floor.
float skyRadiance(const Vec3f& d)
{
    // Both axes are unit vectors and perpendicular to each other, so each lobe is zero at the
    // other's peak: the sky reaches 60.3 at the sun and 4.3 at the dimmer lobe. The floor term is
    // never 0, so every direction records a positive radiance.
    const float sun = std::max(0.0f, 0.48f * d.x + 0.6f * d.y + 0.64f * d.z);
    const float lobe = std::max(0.0f, -0.8f * d.x + 0.6f * d.z);
    return (d.z < -0.5f ? 0.02f : 0.3f) + 60.0f * std::pow(sun, 40.0f) + 4.0f * std::pow(lobe, 4.0f);
}

// A record of a direction drawn uniformly, as the path tracer would make it.
DtreeRecord skyRecord(const Vec3f& d)
{
    // Only the fields the tree deposit needs are set. With a weight of 1 the record adds its plain
    // radiance, and without a product it leaves the optimizer alone.
    DtreeRecord r;
    r.direction = d;
    r.radiance = skyRadiance(d);
    r.statisticalWeight = 1.0f;
    return r;
}

// Learns the sky over `iterations` reset/record/build rounds.
DtreeWrapper learnSky(int iterations, int samplesPerIteration, i32 depthLimit, bool boxFilter)
{
    // The seed is fixed, so a call with the same arguments learns the same tree. The generator
    // lives outside the loop, so each round records fresh directions instead of repeating the
    // first ones.
    DtreeWrapper w;
    StandardRandomManager rng(17, 3);
    for (int it = 0; it < iterations; ++it) {
        // The order matters: reset shapes the building tree after the energy the last build
        // published in the sampling tree. The first round finds no energy there and splits evenly,
        // so it takes at least two rounds for the topology to follow the sky.
        w.reset(depthLimit, 0.01f);
        for (int s = 0; s < samplesPerIteration; ++s)
            w.record(skyRecord(uniformSphere(rng)), boxFilter);
        w.build();
    }
    return w;
}

// ∫ pdf over the square, exactly: the pdf is constant on every leaf quadrant.
double integratePdf(const Dtree& tree)
{
    // A node still to visit, with the lower corner and side of the square it covers; the root
    // covers the unit square.
    struct Item {
        u32 node;
        Vec2d origin;
        double size;
    };
    double sum = 0.0;
    std::vector<Item> stack{{0, {0.0, 0.0}, 1.0}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const DtreeNode& n = tree.node(item.node);
        const double h = item.size * 0.5;
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of the quadrant index selects the upper half in x and bit 1 the upper half in
            // y, so quadrant 3 starts at (h, h) from the node's corner. This has to match the
            // tree's own numbering.
            const Vec2d o(item.origin.x + ((i & 1) ? h : 0.0), item.origin.y + ((i & 2) ? h : 0.0));
            // The pdf is read at the quadrant's centre, far from the edges where rounding could
            // pick a neighbour. Its value times h² is then the leaf's whole mass, with no
            // quadrature error.
            if (n.isLeaf(i))
                sum += h * h * tree.pdf({o.x + 0.5 * h, o.y + 0.5 * h});
            else
                stack.push_back({n.children[i], o, h});
        }
    }
    return sum;
}

// ASSERT_EQ returns from this helper only, at the first sum that is not zero; the calling test is
// marked as failed but runs on.
void expectAllSumsZero(const Dtree& tree)
{
    for (u32 i = 0; i < tree.nodeCount(); ++i)
        for (int q = 0; q < 4; ++q)
            ASSERT_EQ(tree.node(i).sums[q].load(), 0.0f) << "node " << i << " quadrant " << q;
}

// ---- topology -------------------------------------------------------------------

TEST(Ptg2Dtree, NewTreeIsOneEmptyNode)
{
    const Dtree tree;
    EXPECT_EQ(tree.nodeCount(), 1u);
    // A tree that was never reset reports depth 0, while one reset to the root alone reports 1, as
    // the cases of the next test show.
    EXPECT_EQ(tree.maxDepth(), 0);
    EXPECT_EQ(tree.total(), 0.0f);
    EXPECT_EQ(tree.statisticalWeight(), 0.0f);
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(tree.node(0).isLeaf(q));
    expectAllSumsZero(tree);
}

// A quadrant gets a child node when its share is strictly above the fraction and the depth limit
// allows it. With 0.01 three levels pass, giving 1 + 4 + 16 + 64 = 85 nodes and leaf quadrants at
// depth 4; with 0.1 only the root's quadrants pass, giving 1 + 4 = 5.
TEST(Ptg2Dtree, ResetFromAnEmptyTreeSubdividesByDepthAlone)
{
    // Without a previous total every quadrant counts 0.25^depth.
    struct Case {
        i32 depthLimit;
        float fraction;
        u32 nodes;
        i32 depth;
    };
    const Case cases[] = {
        {21, 0.01f, 85, 4}, // 0.25, 0.0625, 0.015625 pass, 0.00390625 does not
        {3, 0.01f, 21, 3},
        {1, 0.01f, 1, 1},
        {21, 0.1f, 5, 2},
        {21, 0.25f, 1, 1}, // not strictly above
    };
    for (const Case& c : cases) {
        const Dtree previous;
        Dtree tree;
        // Gives the tree a weight beforehand, so that the zero expected below shows that reset
        // clears it.
        tree.addStatisticalWeight(5.0f);
        tree.reset(previous, c.depthLimit, c.fraction);
        EXPECT_EQ(tree.nodeCount(), c.nodes) << c.depthLimit << " " << c.fraction;
        EXPECT_EQ(tree.maxDepth(), c.depth) << c.depthLimit << " " << c.fraction;
        EXPECT_EQ(tree.total(), 0.0f);
        EXPECT_EQ(tree.statisticalWeight(), 0.0f);
        expectAllSumsZero(tree);
    }
}

TEST(Ptg2Dtree, ResetStopsAtTheNodeLimit)
{
    const Dtree previous;
    Dtree tree;
    // With a fraction of 0 every share 0.25^depth passes the threshold, and the depth limit is far
    // out of reach, so the node limit is what ends the subdivision.
    tree.reset(previous, 1000, 0.0f);
    ASSERT_EQ(tree.nodeCount(), ox::tovra::ptg2::kDtreeMaxNodes);
    for (u32 i = 0; i < tree.nodeCount(); ++i)
        for (int q = 0; q < 4; ++q) {
            // Child index 0 marks a leaf, which is unambiguous because the root is nobody's child.
            // Children always have a higher index than their parent, so there are no cycles and a
            // descent has to end.
            const u32 child = tree.node(i).children[q];
            ASSERT_TRUE(child == 0 || (child > i && child < tree.nodeCount())) << i;
        }
    // Still a working tree.
    tree.recordPoint({0.3, 0.6}, 1.0f);
    tree.build();
    EXPECT_EQ(tree.total(), 1.0f);
    EXPECT_GT(tree.pdf({0.3, 0.6}), 1.0);
}

// All the energy at one point: the quadrants holding it split down to the
// previous topology's depth (4), then the even split goes on while a share
// stays above 0.01 (1/4, 1/16, 1/64 do, 1/256 does not): depth 8, with
// 1 + 1 + 1 + 1 + 1 + 4 + 16 + 64 nodes.
TEST(Ptg2Dtree, AQuadrantWithEnoughEnergySplits)
{
    DtreeWrapper w;
    w.reset();
    ASSERT_EQ(w.building.nodeCount(), 85u);
    const Vec2d p(0.3, 0.7);
    w.building.recordPoint(p, 1.0f);
    w.build();
    EXPECT_EQ(w.sampling.total(), 1.0f);
    w.reset();
    EXPECT_EQ(w.building.nodeCount(), 89u);
    EXPECT_EQ(w.building.maxDepth(), 8);
    EXPECT_EQ(w.building.depthAt(p), 8);
    // This quadrant was split to depth 4 before but received no energy, so it falls back to a leaf
    // of the root: reset also coarsens and doesn't just add to the old topology.
    EXPECT_EQ(w.building.depthAt({0.8, 0.2}), 1);
    expectAllSumsZero(w.building);
}

TEST(Ptg2Dtree, ShareAtTheFractionDoesNotSplit)
{
    struct Case {
        float small;
        float large;
        i32 depthOfSmall;
    };
    // The total is 100 in both cases. A share of 1 / 100 equals the fraction and stays a leaf,
    // while 1.01 / 100 is above it. The point's energy sits in a single quadrant at each level, so
    // once it splits it keeps splitting down to the limit of 4.
    const Case cases[] = {{1.0f, 99.0f, 1}, {1.01f, 98.99f, 4}};
    for (const Case& c : cases) {
        DtreeWrapper w;
        w.reset(4, 0.01f);
        w.building.recordPoint({0.2, 0.2}, c.small);
        w.building.recordPoint({0.7, 0.7}, c.large);
        w.build();
        w.reset(4, 0.01f);
        EXPECT_EQ(w.building.depthAt({0.2, 0.2}), c.depthOfSmall) << c.small;
        EXPECT_EQ(w.building.depthAt({0.7, 0.7}), 4) << c.small;
    }
}

TEST(Ptg2Dtree, BuildSumsChildrenIntoParents)
{
    DtreeWrapper w;
    w.reset();
    // The first two points fall into the same leaf quadrant, so their energy has to add up: 2 + 3
    // = 5 in root quadrant 0. The third has both coordinates above 0.5 and puts its 5 in quadrant
    // 3.
    w.building.recordPoint({0.1, 0.1}, 2.0f);
    w.building.recordPoint({0.12, 0.11}, 3.0f);
    w.building.recordPoint({0.9, 0.6}, 5.0f);
    w.building.build();
    EXPECT_EQ(w.building.total(), 10.0f);
    const DtreeNode& root = w.building.node(0);
    EXPECT_EQ(root.sums[0].load(), 5.0f);
    EXPECT_EQ(root.sums[1].load(), 0.0f);
    EXPECT_EQ(root.sums[3].load(), 5.0f);
}

// ---- pdf and sample ---------------------------------------------------------------

TEST(Ptg2Dtree, PdfOfEqualSumsIsOneAndOfAnEmptyQuadrantZero)
{
    DtreeWrapper w;
    w.reset(); // 85 nodes, leaf quadrants of side 1/16
    // One point at the centre of each of the 256 leaf quadrants. Every quadrant then holds a
    // quarter of its parent, and each level contributes a factor of 4 × 1/4 = 1 to the pdf,
    // whatever the value recorded.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            w.building.recordPoint({(i + 0.5) / 16, (j + 0.5) / 16}, 0.75f);
    w.building.build();
    for (const Vec2d p : {Vec2d(0.01, 0.99), Vec2d(0.5, 0.5), Vec2d(0.33, 0.71), Vec2d(0.999, 0.0)})
        EXPECT_DOUBLE_EQ(w.building.pdf(p), 1.0);

    Dtree flat;
    flat.reset(Dtree{}, 1, 0.01f); // the root alone
    flat.recordPoint({0.25, 0.25}, 1.0f);
    flat.recordPoint({0.75, 0.25}, 1.0f);
    flat.recordPoint({0.25, 0.75}, 1.0f);
    flat.build();
    // Three of four quadrants hold 1 out of a total of 3, so the pdf there is 4 × 1/3. The fourth
    // holds nothing and can't be sampled.
    EXPECT_DOUBLE_EQ(flat.pdf({0.1, 0.1}), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(flat.pdf({0.9, 0.1}), 4.0 / 3.0);
    EXPECT_EQ(flat.pdf({0.9, 0.9}), 0.0);
}

TEST(Ptg2Dtree, SampleOfATreeWithoutMassIsTheSamplersDraw)
{
    DtreeWrapper w;
    w.reset();
    w.build();
    // Two generators with the same seeds stay in step only if sample takes exactly the numbers
    // sampleDouble2 does, so a single extra draw would break every later comparison.
    StandardRandomManager a(5, 9);
    StandardRandomManager b(5, 9);
    for (int i = 0; i < 100; ++i) {
        // Starts at an impossible value, so the 0 expected below must have been written by sample.
        // Callers see from that 0 that the tree had no density to offer.
        double pathPdf = -1.0;
        const Vec2d s = w.sampling.sample(a, &pathPdf);
        const Vec2d expected = b.sampleDouble2();
        EXPECT_EQ(s.x, expected.x);
        EXPECT_EQ(s.y, expected.y);
        EXPECT_EQ(pathPdf, 0.0);
    }
}

// Compares the density sample reports for its own draw with the one pdf finds by looking the point
// up again. They differ if a sample lands outside the leaf it was drawn for, or if the two weigh
// the quadrants differently.
TEST(Ptg2Dtree, SamplingDensityEqualsThePdfAtTheSample)
{
    for (const bool box : {false, true}) {
        const DtreeWrapper w = learnSky(3, 20000, 21, box);
        // The sun's quadrants went past the first reset's depth.
        ASSERT_GT(w.sampling.maxDepth(), 5);
        StandardRandomManager rng(1234, 7);
        for (int i = 0; i < 20000; ++i) {
            double pathPdf = 0.0;
            const Vec2d p = w.sampling.sample(rng, &pathPdf);
            ASSERT_TRUE(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0);
            const double pdf = w.sampling.pdf(p);
            ASSERT_GT(pdf, 0.0) << p.x << " " << p.y;
            // The tolerance is relative, because the densities range from the dark floor to the
            // narrow sun.
            ASSERT_NEAR(pathPdf, pdf, 1e-9 * pdf) << p.x << " " << p.y;
        }
    }
}

TEST(Ptg2Dtree, PdfIntegratesToOneOverTheSphere)
{
    // Exactly over the leaf quadrants of a deep tree.
    const DtreeWrapper deep = learnSky(4, 20000, 21, true);
    EXPECT_NEAR(integratePdf(deep.sampling), 1.0, 1e-9);

    // Over the sphere, with the density over the square divided by 4π; a
    // tree of depth 8 is constant on the 256² midpoint cells of the bins.
    const DtreeWrapper shallow = learnSky(3, 20000, 8, false);
    ASSERT_LE(shallow.sampling.maxDepth(), 8);
    const auto spherePdf = [&](double x, double y, double z) {
        const Vec2f q = ox::tovra::directionToSquare(float(x), float(y), float(z));
        return shallow.sampling.pdf({q.x, q.y}) / kFourPi;
    };
    double integral = 0.0;
    for (double m : ox::tovra::test::sphereBinMasses(spherePdf, 16, 16, 16))
        integral += m;
    EXPECT_NEAR(integral, 1.0, 1e-6);
}

TEST(Ptg2Dtree, SampledDirectionsFollowThePdf)
{
    const DtreeWrapper w = learnSky(3, 30000, 8, true);
    ASSERT_GT(w.sampling.maxDepth(), 5);
    ASSERT_LE(w.sampling.maxDepth(), 8);
    StandardRandomManager rng(99, 5);
    // Drawing goes through squareToDirection and the density through directionToSquare, so this
    // also fails if the two mappings disagree. With fixed seeds the p-value is the same on each
    // run, so the 0.01 threshold doesn't fail at random.
    const auto sample = [&]() -> std::optional<Vec3d> { return squareToDirection(w.sampling.sample(rng)); };
    const auto pdf = [&](double x, double y, double z) {
        const Vec2f q = ox::tovra::directionToSquare(float(x), float(y), float(z));
        return w.sampling.pdf({q.x, q.y}) / kFourPi;
    };
    EXPECT_GT(ox::tovra::test::chiSquareSphere(sample, pdf, 16, 16, 200000, 16), 0.01);
}

// ---- recording --------------------------------------------------------------------

TEST(Ptg2Dtree, RecordBoxSpreadsByOverlap)
{
    struct Case {
        Vec2d origin;
        double size;
        float value;
        float expectedTotal;
    };
    const double s = 1.0 / 16; // the leaf side after the first reset
    // The value is a density, so a box deposits value × overlapped area: 64 / 256 = 0.25 when
    // wholly inside. The first box straddles leaf quadrants, and its parts must still add up to
    // that. Whatever lies outside the square is lost, neither wrapped round nor moved inside.
    const Case cases[] = {
        {{0.3, 0.4}, s, 64.0f, 0.25f},           // inside: value × s²
        {{-0.5 * s, 0.4}, s, 64.0f, 0.125f},     // half outside on the left
        {{-0.5 * s, -0.5 * s}, s, 64.0f, 1.0f / 16}, // a quarter inside
        {{1.0, 0.4}, s, 64.0f, 0.0f},            // wholly outside
    };
    for (const Case& c : cases) {
        DtreeWrapper w;
        w.reset();
        w.building.recordBox(c.origin, c.size, c.value);
        w.building.build();
        EXPECT_FLOAT_EQ(w.building.total(), c.expectedTotal) << c.origin.x << " " << c.origin.y;
    }

    // A box centred on the corner of four leaf quadrants gives each a quarter.
    DtreeWrapper w;
    w.reset();
    // The value is chosen so that the box holds a mass of 4 in all. It is centred on (0.5, 0.5),
    // so each root quadrant overlaps a quarter of it and receives 1.
    w.building.recordBox({0.5 - 0.5 * s, 0.5 - 0.5 * s}, s, 4.0f / float(s * s));
    w.building.build();
    const DtreeNode& root = w.building.node(0);
    for (int q = 0; q < 4; ++q)
        EXPECT_FLOAT_EQ(root.sums[q].load(), 1.0f);
}

TEST(Ptg2Dtree, RecordDepositsOnlyFinitePositiveSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float weight;
        float radiance;
        bool delta;
        float expectedWeight;
        float expectedTotal;
    };
    // A delta record or an unusable weight rejects the whole record. An unusable or zero radiance
    // rejects only the energy: the sample was still taken, so its weight counts. The accepted case
    // deposits 2 × 3 = 6.
    const Case cases[] = {
        {2.0f, 3.0f, false, 2.0f, 6.0f},
        {2.0f, 3.0f, true, 0.0f, 0.0f},
        {0.0f, 3.0f, false, 0.0f, 0.0f},
        {-1.0f, 3.0f, false, 0.0f, 0.0f},
        {nan, 3.0f, false, 0.0f, 0.0f},
        {inf, 3.0f, false, 0.0f, 0.0f},
        {2.0f, 0.0f, false, 2.0f, 0.0f}, // the weight still counts
        {2.0f, nan, false, 2.0f, 0.0f},
        {2.0f, inf, false, 2.0f, 0.0f},
        {2.0f, -1.0f, false, 2.0f, 0.0f},
    };
    for (const bool box : {false, true})
        for (const Case& c : cases) {
            DtreeWrapper w;
            w.reset();
            DtreeRecord r;
            // The point this maps to must be well inside the square (x is (0.2 + 1) / 2 = 0.6),
            // since a box reaching over the border would lose energy and the total would fall
            // below 6.
            r.direction = {0.3f, -0.5f, 0.2f};
            r.statisticalWeight = c.weight;
            r.radiance = c.radiance;
            r.isDelta = c.delta;
            w.record(r, box);
            w.build();
            EXPECT_EQ(w.sampling.statisticalWeight(), c.expectedWeight) << c.weight << " " << c.radiance;
            EXPECT_FLOAT_EQ(w.sampling.total(), c.expectedTotal) << c.weight << " " << c.radiance << " " << box;
            // Only the optimizer takes records without a product; none here.
            EXPECT_EQ(w.optimizer.iteration, 0);
            EXPECT_EQ(w.optimizer.batchWeight, 0.0f);
        }
}

TEST(Ptg2Dtree, RecordLandsAtTheDirectionsPoint)
{
    DtreeWrapper w;
    w.reset();
    const Vec3f d(-0.2f, 0.7f, -0.6f);
    DtreeRecord r;
    r.direction = d;
    r.radiance = 1.0f;
    r.statisticalWeight = 1.0f;
    // The point filter is needed here: the box filter could spread the energy over neighbouring
    // quadrants and lower the density. With all of it in one leaf, each of the four levels
    // multiplies the pdf by 4, giving 4⁴ = 256.
    w.record(r, false);
    w.build();
    const Vec2f q = ox::tovra::directionToSquare(d.x, d.y, d.z);
    EXPECT_DOUBLE_EQ(w.sampling.pdf({q.x, q.y}), 256.0); // all mass in one 1/16 x 1/16 quadrant
}

// ---- the learned BSDF-selection probability ---------------------------------------

DtreeRecord optimizerRecord(float bsdfPdf, float treePdf, float product, float fraction = 0.5f)
{
    DtreeRecord r;
    r.direction = {0.0f, 0.0f, 1.0f};
    r.bsdfPdf = bsdfPdf;
    r.treePdf = treePdf;
    // The density of choosing the BSDF with probability `fraction` and the tree otherwise; for
    // 2.0, 0.5 and an even split it is 1.25. The fraction passed should be the one in force, as
    // the training loop further down does.
    r.mixturePdf = fraction * bsdfPdf + (1.0f - fraction) * treePdf;
    r.product = product;
    r.radiance = product;
    r.statisticalWeight = 1.0f;
    return r;
}

TEST(Ptg2Dtree, NewWrapperSamplesTheBsdfHalfTheTime)
{
    const DtreeWrapper w;
    EXPECT_EQ(w.bsdfSamplingFraction(), 0.5f);
    EXPECT_EQ(w.optimizer.hyper.learningRate, 0.01f);
    EXPECT_EQ(w.optimizer.hyper.batchSize, 1);
}

// The accumulated weight must be strictly above the batch size of 1, so unit-weight records make
// one step per pair. The step counts in the tests below rest on this.
TEST(Ptg2Dtree, ABatchCompletesOnlyAboveItsSize)
{
    DtreeWrapper w;
    w.reset();
    const DtreeRecord r = optimizerRecord(2.0f, 0.5f, 1.0f);
    w.record(r, true);
    EXPECT_EQ(w.optimizer.iteration, 0); // a weight of 1 is not above 1
    EXPECT_EQ(w.optimizer.batchWeight, 1.0f);
    EXPECT_EQ(w.optimizer.theta.load(), 0.0f);
    w.record(r, true);
    EXPECT_EQ(w.optimizer.iteration, 1);
    EXPECT_EQ(w.optimizer.batchWeight, 0.0f);
    EXPECT_EQ(w.optimizer.batchGradient, 0.0f);
    // Adam's first step moves by the learning rate against the gradient's
    // sign: the BSDF's density is the better one here, so θ grows.
    EXPECT_NEAR(w.optimizer.theta.load(), 0.01f, 1e-6f);
    EXPECT_GT(w.bsdfSamplingFraction(), 0.5f);
}

TEST(Ptg2Dtree, ProductsNotAboveZeroMakeNoStep)
{
    for (const float product : {0.0f, -1.0f}) {
        DtreeWrapper w;
        // Four records would make two steps if they were accepted, so an iteration of 0 shows that
        // none of them was.
        for (int i = 0; i < 4; ++i)
            w.record(optimizerRecord(2.0f, 0.5f, product), false);
        EXPECT_EQ(w.optimizer.iteration, 0);
        EXPECT_EQ(w.optimizer.batchWeight, 0.0f);
    }
}

TEST(Ptg2Dtree, GradientsThatAreNotFiniteAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DtreeRecord bad[] = {
        optimizerRecord(0.0f, 0.0f, 1.0f), // every density 0: 0 / 0
        optimizerRecord(2.0f, 0.5f, nan),  // lets the product through, then drops it
    };
    for (const DtreeRecord& r : bad) {
        DtreeWrapper w;
        for (int i = 0; i < 4; ++i)
            w.record(r, false);
        EXPECT_EQ(w.optimizer.iteration, 0);
        // A dropped record must leave no weight behind either; otherwise the good records that
        // follow would complete their batch too early and the count of 1 below would be wrong.
        EXPECT_EQ(w.optimizer.batchWeight, 0.0f);
        // Good samples still train afterwards.
        for (int i = 0; i < 2; ++i)
            w.record(optimizerRecord(2.0f, 0.5f, 1.0f), false);
        EXPECT_EQ(w.optimizer.iteration, 1);
        // Adam carries its moments from step to step, so a single NaN let in would stay in them
        // and spoil every later θ.
        EXPECT_TRUE(std::isfinite(w.optimizer.firstMoment));
        EXPECT_TRUE(std::isfinite(w.optimizer.theta.load()));
    }
}

TEST(Ptg2Dtree, FractionLearnsTheBetterDensity)
{
    struct Case {
        float bsdfPdf;
        float treePdf;
        bool bsdfBetter;
    };
    const Case cases[] = {{3.0f, 0.2f, true}, {0.2f, 3.0f, false}};
    for (const Case& c : cases) {
        DtreeWrapper w;
        // Each record is made with the current fraction, so its mixture density follows what has
        // been learned so far. 4000 unit weights make 2000 steps.
        for (int i = 0; i < 4000; ++i)
            w.record(optimizerRecord(c.bsdfPdf, c.treePdf, 1.0f, w.bsdfSamplingFraction()), false);
        EXPECT_EQ(w.optimizer.iteration, 2000);
        const float f = w.bsdfSamplingFraction();
        if (c.bsdfBetter)
            EXPECT_GT(f, 0.7f);
        else
            EXPECT_LT(f, 0.3f);
        EXPECT_GE(w.optimizer.theta.load(), -20.0f);
        EXPECT_LE(w.optimizer.theta.load(), 20.0f);
    }
}

TEST(Ptg2Dtree, LogitIsClampedToTwenty)
{
    struct Case {
        float bsdfPdf;
        float treePdf;
        float theta;
    };
    const Case cases[] = {{3.0f, 0.2f, 20.0f}, {0.2f, 3.0f, -20.0f}};
    for (const Case& c : cases) {
        DtreeWrapper w;
        // Adam's first step is about as long as the learning rate, so θ would go to roughly ±1000
        // and has to be cut to exactly ±20. Two records are needed, since the first one alone
        // doesn't complete a batch.
        w.optimizer.hyper.learningRate = 1000.0f; // one step overshoots
        w.record(optimizerRecord(c.bsdfPdf, c.treePdf, 1.0f), false);
        w.record(optimizerRecord(c.bsdfPdf, c.treePdf, 1.0f), false);
        EXPECT_EQ(w.optimizer.iteration, 1);
        EXPECT_EQ(w.optimizer.theta.load(), c.theta);
    }
}

TEST(Ptg2Dtree, CopiedWrapperKeepsTreesAndOptimizer)
{
    DtreeWrapper w = learnSky(2, 2000, 21, true);
    // An even number of records leaves no half-filled batch, so the two records added to the copy
    // further down make exactly one more step.
    for (int i = 0; i < 6; ++i)
        w.record(optimizerRecord(3.0f, 0.2f, 1.0f), false);
    const DtreeWrapper copy = w;
    EXPECT_EQ(copy.sampling.nodeCount(), w.sampling.nodeCount());
    EXPECT_EQ(copy.sampling.total(), w.sampling.total());
    EXPECT_EQ(copy.building.statisticalWeight(), w.building.statisticalWeight());
    EXPECT_EQ(copy.optimizer.iteration, w.optimizer.iteration);
    EXPECT_EQ(copy.optimizer.theta.load(), w.optimizer.theta.load());
    EXPECT_EQ(copy.sampling.pdf({0.7, 0.2}), w.sampling.pdf({0.7, 0.2}));
    // The copy records on its own.
    DtreeWrapper other = copy;
    other.record(optimizerRecord(3.0f, 0.2f, 1.0f), false);
    other.record(optimizerRecord(3.0f, 0.2f, 1.0f), false);
    // The original's count is the reference: if the copy shared its optimizer, both would have
    // advanced and the difference would be 0.
    EXPECT_EQ(other.optimizer.iteration, w.optimizer.iteration + 1);
}

} // namespace

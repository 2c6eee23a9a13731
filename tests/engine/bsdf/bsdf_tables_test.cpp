// Internal BSDF tables: the embedded blobs' structure, the decoded values
// (known cells, trends, a recomputation of a few cells), the slice lookup,
// the compensation routines' edge rules, and refusal of damaged blobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <ox/compress.h>
#include <ox/file.h>

#include "engine/bsdf/bsdf_table_cells.h"
#include "engine/bsdf/bsdf_tables.h"
#include "engine/data/bsdf_blobs.h"

namespace ox::tovra {
namespace {

constexpr u64 kCells = 65536;

BsdfTablePair cell(const Vector<BsdfTablePair>& t, int slice, int ri, int ci)
{
    return t[static_cast<u64>(slice) * kCells + static_cast<u64>(ri) * 256 + static_cast<u64>(ci)];
}

class BsdfTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(initBsdfTables()); }
};

TEST_F(BsdfTables, SecondInitReturnsTheFirstResultWithoutDecoding)
{
    const BsdfTablePair* before = bsdfTableCos.data();
    EXPECT_TRUE(initBsdfTables());
    EXPECT_EQ(bsdfTableCos.data(), before);
    EXPECT_EQ(bsdfTableCos.size(), kCells);
    EXPECT_EQ(bsdfTableFlat.size(), kCells);
    EXPECT_EQ(bsdfTableDielectricDenser.size(), 16 * kCells);
    EXPECT_EQ(bsdfTableDielectricRarer.size(), 16 * kCells);
}

TEST_F(BsdfTables, BlobsHoldTheirBlocks)
{
    const ds::Vector<unsigned char>& b1 = internalBsdfBlob1();
    ASSERT_GT(b1.size(), 21u);
    EXPECT_EQ(std::memcmp(b1.data(), ".1.", 3), 0);
    Compression c;
    u64 stored = 0, unpacked = 0;
    unsigned char* payload = nullptr;
    ASSERT_TRUE(File::decodeRawFileBlock(b1.data(), c, stored, unpacked, payload));
    EXPECT_EQ(unpacked, 786432u);
    EXPECT_EQ(21 + stored, b1.size());
    EXPECT_EQ(ox::decompress(payload, stored, false, unpacked).size(), unpacked);

    const ds::Vector<unsigned char>& b2 = internalBsdfBlob2();
    const unsigned char* p = b2.data();
    const unsigned char* end = b2.data() + b2.size();
    int blocks = 0;
    while (p < end) {
        ASSERT_GE(end - p, 21);
        ASSERT_TRUE(File::decodeRawFileBlock(p, c, stored, unpacked, payload));
        EXPECT_EQ(unpacked, 262144u);
        ASSERT_LE(stored, static_cast<u64>(end - payload));
        EXPECT_EQ(ox::decompress(payload, stored, false, unpacked).size(), unpacked);
        p = payload + stored;
        ++blocks;
    }
    EXPECT_EQ(blocks, 32);
    EXPECT_EQ(p, end);

    // Unpacked once: the same bytes come back.
    EXPECT_EQ(internalBsdfBlob1().data(), b1.data());
    EXPECT_EQ(internalBsdfBlob2().data(), b2.data());
}

// Cells whose values the tables are known to take (to about 1e-4).
struct KnownCell {
    int ri, ci;
    double x, y, z;
    double denser0, denser15;
};
const KnownCell kKnownCells[] = {
    {255, 255, 0.5045, 0.7734, 0.3871, 0.0050, 0.1640},
    {255, 0, 0.9981, 0.7660, 0.3835, 0.9296, 0.4774},
    {128, 128, 0.9293, 0.1440, 0.0808, 0.0350, 0.0322},
    {64, 64, 0.9848, 0.0805, 0.0244, 0.0083, 0.0103},
};

TEST_F(BsdfTables, KnownCells)
{
    for (const KnownCell& k : kKnownCells) {
        SCOPED_TRACE(::testing::Message() << k.ri << ", " << k.ci);
        EXPECT_NEAR(cell(bsdfTableCos, 0, k.ri, k.ci).first, k.x, 0.005);
        EXPECT_NEAR(cell(bsdfTableCos, 0, k.ri, k.ci).second, k.y, 0.005);
        EXPECT_NEAR(cell(bsdfTableFlat, 0, k.ri, k.ci).second, k.z, 0.005);
        EXPECT_NEAR(cell(bsdfTableDielectricDenser, 0, k.ri, k.ci).second, k.denser0, 0.005);
        EXPECT_NEAR(cell(bsdfTableDielectricDenser, 15, k.ri, k.ci).second, k.denser15, 0.005);
    }
    // Light leaving the denser medium, where total internal reflection sets in.
    EXPECT_NEAR(cell(bsdfTableDielectricRarer, 0, 64, 64).second, 0.0633, 0.005);
    EXPECT_NEAR(cell(bsdfTableDielectricRarer, 7, 64, 64).second, 0.0264, 0.005);
    EXPECT_NEAR(cell(bsdfTableDielectricRarer, 7, 128, 128).second, 0.1041, 0.005);
}

TEST_F(BsdfTables, RangesAndTrends)
{
    for (u64 i = 0; i < kCells; ++i) {
        const BsdfTablePair c = bsdfTableCos[i], f = bsdfTableFlat[i];
        ASSERT_EQ(c.first, f.first);
        ASSERT_GT(c.first, 0.45f);
        ASSERT_LE(c.first, 1.0f);
        ASSERT_GE(f.second, 0.0f);
        ASSERT_LT(f.second, 0.45f);
        ASSERT_GE(c.second, 0.0f);
        ASSERT_LT(c.second, 160.0f);
        for (u64 s = 0; s < 16; ++s) {
            const BsdfTablePair d = bsdfTableDielectricDenser[s * kCells + i];
            const BsdfTablePair r = bsdfTableDielectricRarer[s * kCells + i];
            ASSERT_EQ(d.first, c.first);
            ASSERT_EQ(r.first, c.first);
            ASSERT_GE(d.second, 0.0f);
            ASSERT_LE(d.second, 1.0f);
            ASSERT_GE(r.second, 0.0f);
            ASSERT_LE(r.second, 1.0f);
        }
    }
    // Smooth rows accept everything and lose nothing.
    for (int ci = 30; ci < 256; ci += 15) {
        EXPECT_EQ(cell(bsdfTableCos, 0, 2, ci).first, 1.0f);
        EXPECT_LT(cell(bsdfTableFlat, 0, 2, ci).second, 1e-3f);
    }
    // Rougher rows lose more and accept less (sampled every 32 rows, which
    // lies well above the integration noise).
    for (int ci : {32, 128, 250}) {
        for (int ri = 96; ri < 256; ri += 32) {
            EXPECT_GT(cell(bsdfTableFlat, 0, ri, ci).second, cell(bsdfTableFlat, 0, ri - 32, ci).second);
            EXPECT_LE(cell(bsdfTableCos, 0, ri, ci).first, cell(bsdfTableCos, 0, ri - 32, ci).first + 1e-3f);
        }
    }
    // Entering a denser medium at normal incidence loses more as the index rises.
    for (int s = 1; s < 16; ++s)
        EXPECT_GT(cell(bsdfTableDielectricDenser, s, 200, 255).second,
                  cell(bsdfTableDielectricDenser, s - 1, 200, 255).second);
}

// A few cells recomputed with many more samples agree with the stored ones.
TEST_F(BsdfTables, RecomputedCellsAgree)
{
    const int cells[][2] = {{255, 255}, {200, 17}, {128, 128}, {90, 230}, {40, 3}};
    for (const auto& rc : cells) {
        const bsdfcells::CellValues v = bsdfcells::computeCell(rc[0], rc[1], 40000, true, 0x5eed2ull);
        SCOPED_TRACE(::testing::Message() << rc[0] << ", " << rc[1]);
        EXPECT_NEAR(cell(bsdfTableCos, 0, rc[0], rc[1]).first, v.x, 0.004);
        EXPECT_NEAR(cell(bsdfTableCos, 0, rc[0], rc[1]).second, v.y, 0.004 + 0.01 * v.y); // y magnifies z's noise at grazing cosines
        EXPECT_NEAR(cell(bsdfTableFlat, 0, rc[0], rc[1]).second, v.z, 0.004);
        for (int s : {0, 5, 15}) {
            EXPECT_NEAR(cell(bsdfTableDielectricDenser, s, rc[0], rc[1]).second, v.denser[s], 0.004);
            EXPECT_NEAR(cell(bsdfTableDielectricRarer, s, rc[0], rc[1]).second, v.rarer[s], 0.004);
        }
    }
}

TEST(BsdfTableSlices, BoundsAndIndex)
{
    const float bounds[16] = {1.0905f, 1.1892f, 1.2969f, 1.4143f, 1.5423f, 1.6819f, 1.8342f, 2.0002f,
                              2.1813f, 2.3788f, 2.5941f, 2.8289f, 3.0850f, 3.3643f, 3.6688f, 4.0009f};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(bsdfIorSlices[k], bounds[k], 1e-4) << k;
    EXPECT_EQ(iorSliceIndex(1.0f), 0u);
    EXPECT_EQ(iorSliceIndex(1.0905f), 0u);
    EXPECT_EQ(iorSliceIndex(1.0906f), 1u);
    EXPECT_EQ(iorSliceIndex(1.5f), 4u);
    EXPECT_EQ(iorSliceIndex(3.67f), 15u);
    EXPECT_EQ(iorSliceIndex(10.0f), 15u);
    EXPECT_EQ(iorSliceIndex(0.5f), 0u);
    EXPECT_EQ(iorSliceIndex(NAN), 0u);
    // The coarse lookup gives the count of bounds not above q everywhere.
    for (int i = 0; i <= 40000; ++i) {
        const float q = 1.0f + 3.2f * static_cast<float>(i) / 40000.0f;
        u32 count = 0;
        for (int k = 0; k < 16; ++k)
            count += bsdfIorSlices[k] <= q ? 1 : 0;
        ASSERT_EQ(iorSliceIndex(q), std::min(count, 15u)) << q;
    }
}

TEST(BsdfTableSlices, TableRoughness)
{
    EXPECT_EQ(tableRoughness(0.3f, 0.3f), 0.3f);
    EXPECT_NEAR(tableRoughness(0.2f, 0.6f), 0.44f, 1e-6);
    EXPECT_NEAR(tableRoughness(0.6f, 0.2f), 0.44f, 1e-6);
    EXPECT_NEAR(tableRoughness(0.0f, 1.0f), 0.75f, 1e-6);
}

TEST_F(BsdfTables, ReflectionCompensationLookupEdges)
{
    const float tint[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float wo[3] = {0, 0, 1};
    const float wi[3] = {0, 0, 1};
    // Cosine 1 and roughness 1 read the last row and column.
    float weight[8] = {};
    const float rough1[2] = {1, 1};
    EXPECT_FLOAT_EQ(reflectCompensationF(weight, 0, tint, wo, wi, rough1, 0.0f),
                    1.0f / cell(bsdfTableCos, 0, 255, 255).first);
    EXPECT_FLOAT_EQ(weight[3], cell(bsdfTableFlat, 0, 255, 255).second);
    // Roughness 1/256 on both axes is compensated; 0.0039 on one is not.
    const float edge[2] = {0.00390625f, 0.00390625f};
    std::fill(weight, weight + 8, 0.5f);
    EXPECT_FLOAT_EQ(reflectCompensationF(weight, 0, tint, wo, wi, edge, 1.0f),
                    1.0f / cell(bsdfTableCos, 0, 1, 255).first);
    const float below[2] = {0.0039f, 0.5f};
    std::fill(weight, weight + 8, 0.5f);
    EXPECT_EQ(reflectCompensationF(weight, 0, tint, wo, wi, below, 1.0f), 1.0f);
    EXPECT_EQ(weight[0], 0.5f);

    float pdfScale[2] = {0, 0}, fwd[8] = {}, rev[8] = {};
    const double wod[3] = {0, 0.6, 0.8}, wid[3] = {0.6, 0, 0.8};
    reflectCompensation(pdfScale, fwd, rev, 1.0, 1.0, tint, wod, wid, below, true, true);
    EXPECT_EQ(pdfScale[0], 1.0f);
    EXPECT_EQ(pdfScale[1], 1.0f);
    EXPECT_EQ(fwd[0], 0.0f);
}

TEST_F(BsdfTables, DielectricCompensationFallbacks)
{
    const float rough[2] = {0.5f, 0.5f};
    const double wi[3] = {0.6, 0, 0.8};
    const double up[3] = {0, 0.6, 0.8};
    const double down[3] = {0, -0.6, -0.8};
    auto run = [&](const double* wo, float etaOut, float etaIn, float etaOverride, float scale, bool transport,
                   bool additive, float revValue, float pdfScale[2], float fwd[8], float rev[8]) {
        std::fill(fwd, fwd + 8, 0.5f);
        std::fill(rev, rev + 8, revValue);
        dielectricCompensation(pdfScale, fwd, rev, wo, wi, rough, etaOut, etaIn, etaOverride, scale, transport,
                               additive);
    };
    float pdfScale[2], fwd[8], rev[8];
    // Within one per cent of index matching only the scale applies.
    for (float q : {1.005f, 0.995f}) {
        run(up, q, 1.0f, 0.0f, 2.0f, true, true, 0.5f, pdfScale, fwd, rev);
        EXPECT_EQ(pdfScale[0], 1.0f);
        EXPECT_EQ(pdfScale[1], 1.0f);
        EXPECT_FLOAT_EQ(fwd[0], 1.0f);
        EXPECT_FLOAT_EQ(rev[7], 1.0f);
    }
    // An interface index with wo below the surface: fallback.
    run(down, 1.0f, 1.5f, 1.5f, 2.0f, true, true, 0.5f, pdfScale, fwd, rev);
    EXPECT_EQ(pdfScale[0], 1.0f);
    EXPECT_FLOAT_EQ(fwd[2], 1.0f);
    // A vanishing reverse weight: fallback.
    run(up, 1.0f, 1.5f, 0.0f, 1.0f, true, true, 1e-10f, pdfScale, fwd, rev);
    EXPECT_EQ(pdfScale[1], 1.0f);
    EXPECT_FLOAT_EQ(fwd[0], 0.5f);
    // Compensated: pdf scales are 1/x, and the additive gain never exceeds 16.
    run(up, 1.0f, 1.5f, 0.0f, 1.0f, true, true, 1e-6f, pdfScale, fwd, rev);
    EXPECT_GT(pdfScale[0], 1.0f);
    const float xI = 1.0f / pdfScale[0], xO = 1.0f / pdfScale[1];
    EXPECT_LE(fwd[0], 0.5f * (xI / xO) * 16.0f * 1.0001f);
    // Refraction reads the other table for wo and adds the loss when additive.
    run(down, 1.5f, 1.0f, 0.0f, 1.0f, false, true, 0.5f, pdfScale, fwd, rev);
    EXPECT_GT(fwd[0], 0.5f);

    // The single-precision twin.
    float weight[8];
    const float wif[3] = {0.6f, 0, 0.8f};
    std::fill(weight, weight + 8, 0.5f);
    EXPECT_EQ(dielectricCompensationF(weight, nullptr, wif, rough, 1.005f, 1.0f, 0.0f, 2.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(weight[0], 1.0f);
    std::fill(weight, weight + 8, 0.5f);
    const float p = dielectricCompensationF(weight, nullptr, wif, rough, 1.0f, 1.5f, 0.0f, 1.0f, true);
    const u64 i = 128 * 256 + 204; // row of roughness 0.5, column of cosine 0.8
    const BsdfTablePair d = bsdfTableDielectricDenser[iorSliceIndex(1.5f) * kCells + i];
    EXPECT_FLOAT_EQ(p, 1.0f / d.first);
    EXPECT_FLOAT_EQ(weight[5], 0.5f + d.second);
    std::fill(weight, weight + 8, 0.5f);
    EXPECT_FLOAT_EQ(dielectricCompensationF(weight, nullptr, wif, rough, 1.0f, 1.5f, 1.4f, 2.0f, true),
                    1.0f / bsdfTableCos[i].first);
    EXPECT_FLOAT_EQ(weight[0], 1.0f);
}

// Damaged blobs are refused without reading past their end.
TEST(BsdfTableDecode, DamagedBlobsAreRefused)
{
    const ds::Vector<unsigned char>& b1 = internalBsdfBlob1();
    const ds::Vector<unsigned char>& b2 = internalBsdfBlob2();
    ASSERT_FALSE(b1.empty());
    ASSERT_FALSE(b2.empty());
    BsdfTableSet set;
    ASSERT_TRUE(decodeBsdfTables(set, b1.data(), b1.size(), b2.data(), b2.size()));

    // Each damaged copy lives in a buffer of exactly its length, so a read
    // past it shows under the address sanitizer.
    auto tryDecode = [&](std::vector<unsigned char> a, std::vector<unsigned char> b) {
        BsdfTableSet s;
        std::unique_ptr<unsigned char[]> pa(new unsigned char[a.size() + 1]);
        std::unique_ptr<unsigned char[]> pb(new unsigned char[b.size() + 1]);
        std::copy(a.begin(), a.end(), pa.get());
        std::copy(b.begin(), b.end(), pb.get());
        return decodeBsdfTables(s, pa.get(), a.size(), pb.get(), b.size());
    };
    const std::vector<unsigned char> v1(b1.data(), b1.data() + b1.size());
    const std::vector<unsigned char> v2(b2.data(), b2.data() + b2.size());

    for (size_t cut : {size_t(0), size_t(10), size_t(21), v1.size() / 2, v1.size() - 1}) {
        EXPECT_FALSE(tryDecode(std::vector<unsigned char>(v1.begin(), v1.begin() + cut), v2)) << cut;
    }
    for (size_t cut : {size_t(0), size_t(20), v2.size() / 3, v2.size() - 1}) {
        EXPECT_FALSE(tryDecode(v1, std::vector<unsigned char>(v2.begin(), v2.begin() + cut))) << cut;
    }
    auto damaged = v1;
    damaged[0] = 'x'; // not a block head
    EXPECT_FALSE(tryDecode(damaged, v2));
    damaged = v1;
    damaged[1] = '0'; // stored, not zlib
    EXPECT_FALSE(tryDecode(damaged, v2));
    damaged = v1;
    damaged[4] ^= 0x10; // wrong unpacked size
    EXPECT_FALSE(tryDecode(damaged, v2));
    damaged = v1;
    damaged[19] = 0x7f; // stored size far past the end
    EXPECT_FALSE(tryDecode(damaged, v2));
    damaged = v1;
    for (size_t i = 100; i < 140; ++i)
        damaged[i] ^= 0xa5; // corrupt stream
    EXPECT_FALSE(tryDecode(damaged, v2));
    damaged = v1;
    damaged.push_back(0); // bytes after the block
    EXPECT_FALSE(tryDecode(damaged, v2));
    auto slices = v2;
    for (size_t i = slices.size() / 2; i < slices.size() / 2 + 40; ++i)
        slices[i] ^= 0xa5; // a slice's stream, inflated beside the others
    EXPECT_FALSE(tryDecode(v1, slices));
    auto longer = v2;
    longer.insert(longer.end(), v2.begin(), v2.begin() + 64);
    EXPECT_FALSE(tryDecode(v1, longer));
    EXPECT_FALSE(decodeBsdfTables(set, nullptr, 0, b2.data(), b2.size()));
}

} // namespace
} // namespace ox::tovra

// Wavelength sets, the RGB basis spectra and the spectrum tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/runtime/assertion.h"
#include "engine/spectral/cie.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/rgb_basis.h"
#include "engine/spectral/spectrum_table.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {
namespace {

// Checks the chain from an RGB colour to eight wavelength lanes and back. A wavelength set keeps
// the basis and colour-matching values at its eight bins; colours become lanes through the former,
// lanesToXyz weights and sums them with the latter, and xyzToRgb closes the loop. Averaged over a
// whole table, the matched spectra must return the colour, the legacy ones a known deviation. Two
// tables are shared, each built on first use and read through a const reference, so no test relies
// on another having run. The spectrum tables and the per-set cache are checked against the same
// sets and bins.
const WavelengthSetTable& sharedTable()
{
    // The local static is built by whichever test calls first, so running a subset of the tests
    // works too. ASSERT_TRUE would need a function returning void, and this lambda returns the
    // table, hence EXPECT_TRUE.
    static const WavelengthSetTable table = [] {
        WavelengthSetTable t;
        const WavelengthSampler sampler(2);
        EXPECT_TRUE(t.build(sampler.cmfTable, 0));
        return t;
    }();
    return table;
}

TEST(SpectralWavelengthSets, TableHoldsAlignedRecords)
{
    const WavelengthSetTable& table = sharedTable();
    ASSERT_EQ(table.size(), 8192u);
    // Eight 4-byte lanes fill 32 bytes, so each member listed below must start on a multiple of
    // 32. An aligned first record is not enough: unless the record size is a multiple of 32 as
    // well, table[1] would already be off.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.sets().data()) % 32, 0u);
    EXPECT_EQ(sizeof(WavelengthSet) % 32, 0u);
    const std::size_t offsets[] = {offsetof(WavelengthSet, wavelength),       offsetof(WavelengthSet, bin),
                                   offsetof(WavelengthSet, reflectanceBasis), offsetof(WavelengthSet, reflectanceWhite),
                                   offsetof(WavelengthSet, emissionBasis),    offsetof(WavelengthSet, emissionWhite),
                                   offsetof(WavelengthSet, cmfX),             offsetof(WavelengthSet, cmfY),
                                   offsetof(WavelengthSet, cmfZ)};
    for (std::size_t o : offsets)
        EXPECT_EQ(o % 32, 0u) << o;
    // pick accepts an index past the end and wraps it: 8197 becomes 5.
    EXPECT_EQ(&table.pick(8192 + 5), &table[5]);
}

TEST(SpectralWavelengthSets, PinnedSets)
{
    const WavelengthSetTable& table = sharedTable();
    // An offset lies within one eighth of the range. Set 0 has 0.5 / 8 = 0.0625 and set 1 has 0.25
    // / 8 = 0.03125. Set 8191 has 2^-14 / 8 = 2^-17, which is 8192 with its bits mirrored about
    // the binary point, over 8.
    EXPECT_EQ(wavelengthSetOffset(0, 0), 0.0625f);
    EXPECT_EQ(wavelengthSetOffset(1, 0), 0.03125f);
    EXPECT_EQ(wavelengthSetOffset(8191, 0), std::ldexp(1.0f, -17));

    // Lane k sits at 380 + 345 * (0.0625 + k / 8) nm: the first is 21.5625 nm into the range and
    // the rest follow 43.125 nm apart.
    const float set0[8] = {401.5625f, 444.6875f, 487.8125f, 530.9375f, 574.0625f, 617.1875f, 660.3125f, 703.4375f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(table[0].wavelength[k], set0[k]) << k;
        // Position 0.0625 lies on the edge between bins 15 and 16 of 256, and the lower one is
        // expected; truncating 0.0625 * 256 would give 16. Set 8191 lies just past the start of
        // each eighth, so its bins are 32k.
        EXPECT_EQ(table[0].bin[k], 15 + 32 * k);
        EXPECT_EQ(table[1].bin[k], 7 + 32 * k);
        EXPECT_EQ(table[8191].bin[k], 32 * k);
    }
    // 345 * 2^-17 is 0.0026 nm.
    EXPECT_NEAR(table[8191].wavelength[0], 380.0026f, 1e-4f);
}

TEST(SpectralWavelengthSets, LanesAreStratifiedAndConsistent)
{
    const WavelengthSetTable& table = sharedTable();
    const RgbBasis& refl = rgbReflectanceBasis();
    const RgbBasis& emis = rgbEmissionBasis();
    const WavelengthSampler sampler(2);
    // ASSERT stops at the first bad lane, where EXPECT could report up to 65536 failures for each
    // check.
    for (u64 i = 0; i < table.size(); ++i) {
        const WavelengthSet& s = table[i];
        for (int k = 0; k < 8; ++k) {
            // One lane in each eighth of the range.
            ASSERT_GE(s.bin[k], 32 * k);
            ASSERT_LE(s.bin[k], 32 * k + 31);
            ASSERT_EQ(s.bin[k], binOfWavelength(s.wavelength[k])) << i << " " << k;
            const int b = s.bin[k];
            // The set holds the table entry of its bin, not a value interpolated at its
            // wavelength, so the comparison is exact.
            ASSERT_EQ(s.cmfY[k], sampler.cmfTable[b].y);
            ASSERT_EQ(s.reflectanceBasis[1][k], refl.green[b]);
            ASSERT_EQ(s.emissionBasis[2][k], emis.blue[b]);
            ASSERT_GE(s.reflectanceWhite[k], 0.0f);
            ASSERT_LE(s.reflectanceWhite[k], 1.0f);
            ASSERT_GT(s.emissionWhite[k], 0.0f);
        }
        // The same relative place in every eighth.
        ASSERT_FLOAT_EQ(s.wavelength[7] - s.wavelength[0], 7.0f * 345.0f / 8.0f);
    }
}

TEST(SpectralWavelengthSets, MeanLuminanceWeightIsOne)
{
    // A single set's weights may add up to more or less than 1. It is the mean over the table that
    // gives a constant spectrum of 1 a luminance of 1.
    const WavelengthSetTable& table = sharedTable();
    double sum = 0.0;
    for (u64 i = 0; i < table.size(); ++i)
        sum += table[i].cmfY.sum();
    EXPECT_NEAR(sum / static_cast<double>(table.size()), 1.0, 2e-3);
}

TEST(SpectralWavelengthSets, BinEdges)
{
    // nextafter gives the largest float below the upper end. It must still land in bin 255,
    // because 256 would index past the tables.
    EXPECT_EQ(binOfPosition(0.0f), 0);
    EXPECT_EQ(binOfPosition(std::nextafter(1.0f, 0.0f)), 255);
    EXPECT_EQ(binOfWavelength(380.0f), 0);
    EXPECT_EQ(binOfWavelength(std::nextafter(725.0f, 0.0f)), 255);
}

TEST(SpectralWavelengthSets, UnknownSamplerModeIsASoftAssertion)
{
    // The assertion record is shared state. Clearing it first makes the count of 1 belong to this
    // constructor, and clearing it afterwards keeps the deliberate failure out of later tests.
    resetAssertions();
    const WavelengthSampler sampler(1);
    const AssertionRecord rec = assertionRecord();
    EXPECT_EQ(rec.failures, 1u);
    EXPECT_EQ(rec.texts[0], "false");
    // Construction carries on after the failed assertion: the table has its full size, so lookups
    // by bin stay in range, and reads as zero.
    ASSERT_EQ(sampler.cmfTable.size(), 256u);
    EXPECT_EQ(sampler.cmfTable[100].y, 0.0f);
    EXPECT_EQ(sampler.minWavelength, 380.0f);
    EXPECT_EQ(sampler.maxWavelength, 725.0f);
    resetAssertions();

    WavelengthSetTable table;
    CmfTable shortTable;
    shortTable.create(10);
    // Ten entries cannot serve bins up to 255, so the build refuses and the table stays empty.
    EXPECT_FALSE(table.build(shortTable, 0));
    EXPECT_EQ(table.size(), 0u);
}

TEST(SpectralWavelengthSets, LanesToXyzUsesTheSetWeights)
{
    const WavelengthSet& s = sharedTable()[3];
    const math::Vec3f xyz = lanesToXyz(Lanes8::splat(2.0f), s);
    EXPECT_FLOAT_EQ(xyz.y, 2.0f * s.cmfY.sum());
    EXPECT_FLOAT_EQ(xyz.x, 2.0f * s.cmfX.sum());
}

// The sums must keep the bits of adding the lane products in lane order
// from +0: images repeat bit for bit only so. Lanes where the order shows
// (a large lane cancelling later), signed zeros, an infinity and a NaN.
TEST(SpectralWavelengthSets, LanesToXyzAddsInLaneOrder)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the first case neighbouring floats near 1e8 are 8 apart, so a 1 added there is lost
    // before -1e8 cancels, while another order would keep it. In the second, +0 plus -0 is +0, but
    // a sum started from the first lane would end at -0.
    const Lanes8 cases[] = {
        {{1e8f, 1.0f, -1e8f, 3.0f, 0.1f, 1e-7f, 7.0f, 0.3f}},
        {{-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}},
        {{0.7f, -0.0f, 2.5e-3f, 1e-30f, 4e4f, -4e4f, 0.9f, 1.1f}},
        {{1.0f, 2.0f, inf, 0.5f, 0.25f, 1.0f, 1.0f, 3.0f}},
        {{1.0f, nan, 0.0f, 0.5f, 0.25f, 1.0f, 1.0f, 3.0f}},
    };
    // Bits are compared because == takes -0 and +0 as equal and a NaN as different from itself.
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    const WavelengthSetTable& table = sharedTable();
    for (u64 i : {u64(0), u64(3), u64(4097), u64(8191)}) {
        const WavelengthSet& s = table[i];
        for (const Lanes8& l : cases) {
            const math::Vec3f xyz = lanesToXyz(l, s);
            EXPECT_EQ(bits(xyz.x), bits((l * s.cmfX).sum())) << i;
            EXPECT_EQ(bits(xyz.y), bits((l * s.cmfY).sum())) << i;
            EXPECT_EQ(bits(xyz.z), bits((l * s.cmfZ).sum())) << i;
        }
    }
}

// ---- basis spectra ------------------------------------------------------------------------

struct BasisRow {
    // The e fields are emission values and the r fields reflectance values at that bin.
    int bin;
    float er, eg, eb, rr, rg, rb;
};
// Rows are 32 bins apart, plus the last bin. Reflectances in a row add up to 1 within rounding, as
// bin 0 shows with 0.33195 + 0.333405 + 0.334645; emissions need not, and bin 0 gives 1.29.
constexpr BasisRow kRows[] = {
    {0, 0.0555466f, 6.9999e-12f, 1.23499f, 0.33195f, 0.333405f, 0.334645f},
    {32, 0.0487323f, 1.22e-14f, 1.21026f, 0.0200268f, 0.0403807f, 0.939592f},
    {64, 3.75e-14f, 0.128553f, 0.729861f, 0.0129804f, 0.0425456f, 0.944474f},
    {96, 8.3e-15f, 1.0501f, 0.0436882f, 0.00728371f, 0.974887f, 0.017829f},
    {128, 7.7e-15f, 1.03839f, 1.39e-14f, 0.00804616f, 0.986884f, 0.00506985f},
    {160, 0.514072f, 0.218132f, 6.2e-14f, 0.942593f, 0.0527164f, 0.00469113f},
    {192, 1.03902f, 3.82e-14f, 0.0229092f, 0.959436f, 0.0329224f, 0.00764142f},
    {224, 1.11298f, 3.767e-13f, 0.0315325f, 0.673226f, 0.244507f, 0.0822667f},
    {255, 1.11617f, 4.9713e-12f, 0.0319297f, 0.355777f, 0.341274f, 0.302949f},
};

TEST(SpectralBasis, LegacyPassesThroughTheMeasuredRows)
{
    const RgbBasis& e = rgbEmissionBasis(RgbSpectra::legacy);
    const RgbBasis& r = rgbReflectanceBasis(RgbSpectra::legacy);
    for (const BasisRow& row : kRows) {
        EXPECT_EQ(e.red[row.bin], row.er) << row.bin;
        EXPECT_EQ(e.green[row.bin], row.eg) << row.bin;
        EXPECT_EQ(e.blue[row.bin], row.eb) << row.bin;
        EXPECT_EQ(r.red[row.bin], row.rr) << row.bin;
        EXPECT_EQ(r.green[row.bin], row.rg) << row.bin;
        EXPECT_EQ(r.blue[row.bin], row.rb) << row.bin;
    }
}

constexpr RgbSpectra kBothSpectra[] = {RgbSpectra::matched, RgbSpectra::legacy};

TEST(SpectralBasis, ReflectanceIsAPartitionOfUnity)
{
    for (RgbSpectra spectra : kBothSpectra) {
        const RgbBasis& r = rgbReflectanceBasis(spectra);
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(r.channel(c)[b], 0.0f);
                EXPECT_LE(r.channel(c)[b], 1.0f);
            }
            // A sum of 1 keeps greys flat: r = g = b = 0.5 reflects 0.5 at every bin. It also
            // means that channels of at most 1 never reflect more light than arrives.
            EXPECT_NEAR(r.red[b] + r.green[b] + r.blue[b], 1.0f, 1e-6f) << b;
        }
    }
}

TEST(SpectralBasis, MatchedEmissionIsPositiveAndWhiteStaysNearTheLegacyWhite)
{
    const RgbBasis& e = rgbEmissionBasis(RgbSpectra::matched);
    const RgbBasis& legacy = rgbEmissionBasis(RgbSpectra::legacy);
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(e.channel(c)[b], 0.0f) << c << " " << b;
        // White light keeps the legacy white's shape, tilted by a few percent.
        const float white = e.red[b] + e.green[b] + e.blue[b];
        // Dividing by this sum is sound because the legacy white stays above 0.70, which the next
        // test checks.
        const float old = legacy.red[b] + legacy.green[b] + legacy.blue[b];
        EXPECT_NEAR(white / old, 1.0f, 0.06f) << b;
    }
}

TEST(SpectralBasis, LegacyEmissionIsPositiveWithItsMeasuredPeaks)
{
    const RgbBasis& e = rgbEmissionBasis(RgbSpectra::legacy);
    float peak[3] = {0, 0, 0}, lo = 10.0f, hi = 0.0f, smallest = 1.0f;
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(e.channel(c)[b], 0.0f) << c << " " << b;
            peak[c] = std::max(peak[c], e.channel(c)[b]);
            smallest = std::min(smallest, e.channel(c)[b]);
        }
        const float s = e.red[b] + e.green[b] + e.blue[b];
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_NEAR(peak[0], 1.116f, 1e-3f);
    EXPECT_NEAR(peak[1], 1.216f, 1e-3f);
    EXPECT_NEAR(peak[2], 1.235f, 1e-3f);
    EXPECT_GT(lo, 0.70f);
    EXPECT_LT(hi, 1.30f);
    // Positive does not mean sizeable: green at bin 32 is 1.22e-14. A test for "no emission" must
    // not compare these curves with 0.
    EXPECT_LT(smallest, 1e-13f);
}

TEST(SpectralBasis, CurvesAreSmooth)
{
    // No jump between neighbouring bins larger than a few percent of the
    // curve's range: the legacy interpolants are C1 and never overshoot, the
    // matched curves are softmaxes of quadratics.
    for (RgbSpectra spectra : kBothSpectra)
        for (const RgbBasis* basis : {&rgbEmissionBasis(spectra), &rgbReflectanceBasis(spectra)})
            for (int c = 0; c < 3; ++c)
                for (int b = 1; b < 256; ++b)
                    EXPECT_LT(std::fabs(basis->channel(c)[b] - basis->channel(c)[b - 1]), 0.07f) << c << " " << b;
}

// The linear sRGB a colour develops to when every set of the table renders
// it once: reflected colours lit by white light (emissionWhite), emitted
// colours as they are. The same path as a render: lanes, lanesToXyz,
// xyzToRgb.
Triple developedThroughTheTable(const WavelengthSetTable& table, float r, float g, float b, bool reflected)
{
    // Accumulated in double so that 8192 additions add little rounding of their own; callers check
    // the result down to 1e-5.
    double xyz[3] = {0, 0, 0};
    for (u64 i = 0; i < table.size(); ++i) {
        const WavelengthSet& s = table[i];
        const Lanes8 lanes = reflected ? reflectanceLanes(s, r, g, b) * s.emissionWhite : emissionLanes(s, r, g, b);
        const math::Vec3f v = lanesToXyz(lanes, s);
        xyz[0] += v.x, xyz[1] += v.y, xyz[2] += v.z;
    }
    // The divisor counts sets, not lanes: the weights of a set's eight lanes already add up to a
    // luminance of 1 on average.
    const double n = static_cast<double>(table.size());
    Triple rgb;
    xyzToRgb(rgb, Triple(float(xyz[0] / n), float(xyz[1] / n), float(xyz[2] / n)));
    return rgb;
}

// Same sampler mode and second build argument as sharedTable, so the spectra are what differs
// between the two tables.
const WavelengthSetTable& legacyTable()
{
    static const WavelengthSetTable table = [] {
        WavelengthSetTable t;
        const WavelengthSampler sampler(2);
        EXPECT_TRUE(t.build(sampler.cmfTable, 0, RgbSpectra::legacy));
        return t;
    }();
    return table;
}

TEST(SpectralBasis, MatchedColoursDevelopAsTheyWentIn)
{
    // The corners and edges of the sRGB gamut, saturated colours and greys:
    // reflected and emitted, each channel back within 1e-4 of the colour's
    // largest channel.
    const WavelengthSetTable& table = sharedTable();
    // sharedTable passes no spectra to build, so this also pins matched as the default.
    ASSERT_EQ(table.spectra(), RgbSpectra::matched);
    // Six levels per channel make 216 colours. Without black, and each both reflected and emitted,
    // that is 430 averages over the whole table.
    const float levels[] = {0.0f, 0.05f, 0.12f, 0.45f, 0.65f, 1.0f};
    double worst = 0.0;
    for (float r : levels)
        for (float g : levels)
            for (float b : levels) {
                const float top = std::max(r, std::max(g, b));
                // Black has to be skipped: top is a divisor below, and no error can be less than
                // 1e-4 * 0.
                if (top == 0.0f)
                    continue;
                for (bool reflected : {true, false}) {
                    const Triple out = developedThroughTheTable(table, r, g, b, reflected);
                    const double e = std::max({std::fabs(out.x - r), std::fabs(out.y - g), std::fabs(out.z - b)});
                    // The error is relative to the brightest channel. A colour whose top is 0.05
                    // must come back within 5e-6, while a dark channel beside a channel of 1 is
                    // allowed 1e-4.
                    worst = std::max(worst, e / top);
                    EXPECT_LT(e, 1e-4 * top) << r << " " << g << " " << b << (reflected ? " reflected" : " emitted")
                                             << " -> " << out.x << " " << out.y << " " << out.z;
                }
            }
    // Stores the worst case in the test report, so a drift towards the limit can be seen while the
    // test still passes.
    RecordProperty("worstRelativeError", std::to_string(worst));
}

TEST(SpectralBasis, MatchedWhiteLightDevelopsNeutral)
{
    const Triple white = developedThroughTheTable(sharedTable(), 1, 1, 1, false);
    EXPECT_NEAR(white.x, 1.0f, 1e-5f);
    EXPECT_NEAR(white.y, 1.0f, 1e-5f);
    EXPECT_NEAR(white.z, 1.0f, 1e-5f);
}

TEST(SpectralBasis, LegacySpectraKeepTheirEarlierLook)
{
    // The legacy sets reproduce earlier renders, off as they were: white
    // light a little warm, saturated albedos pushed further out.
    const WavelengthSetTable& table = legacyTable();
    ASSERT_EQ(table.spectra(), RgbSpectra::legacy);
    const Triple white = developedThroughTheTable(table, 1, 1, 1, false);
    // Ratios to green drop the overall brightness and leave the tint: 1.024 is a slight excess of
    // red, 0.987 a slight lack of blue.
    EXPECT_NEAR(white.x / white.y, 1.024f, 0.003f);
    EXPECT_NEAR(white.z / white.y, 0.987f, 0.003f);
    const Triple red = developedThroughTheTable(table, 0.65f, 0.05f, 0.05f, true);
    const Triple lit = developedThroughTheTable(table, 1, 1, 1, true);
    // Dividing by white under the same light removes that light's tint and leaves the effective
    // albedo: 0.65 comes out as 0.711, and the two channels of 0.05 as 0.087 and 0.045.
    EXPECT_NEAR(red.x / lit.x, 0.711f, 0.003f);
    EXPECT_NEAR(red.y / lit.y, 0.087f, 0.003f);
    EXPECT_NEAR(red.z / lit.z, 0.045f, 0.003f);
}

TEST(SpectralBasis, DevelopmentWeightsCountEveryLaneOfTheTable)
{
    // The luminance row of the development weights is the table's mean cmfY.
    const SpectrumDevelopment& d = spectrumDevelopment();
    const WavelengthSampler sampler(2);
    double fromWeights = 0.0, fromTable = 0.0;
    const WavelengthSetTable& table = sharedTable();
    for (u64 i = 0; i < table.size(); ++i)
        fromTable += table[i].cmfY.sum();
    fromTable /= static_cast<double>(table.size());
    // Y = 0.2126729 R + 0.7151522 G + 0.0721750 B of the weights' rows.
    for (int b = 0; b < 256; ++b)
        fromWeights += 0.2126729 * d.weights[0][b] + 0.7151522 * d.weights[1][b] + 0.0721750 * d.weights[2][b];
    EXPECT_NEAR(fromWeights, fromTable, 1e-5);
}

// ---- RGB to spectrum --------------------------------------------------------------------------

TEST(SpectralRgbToSpectrum, WhiteReflectsOneAndEmitsTheClampedWhiteCurve)
{
    // The two setters differ in the curves they use: white reflectance is 1 throughout, whereas
    // the white emission curve exceeds 1 at some bins and is cut there.
    SpectrumTable refl, emis;
    refl.setReflectanceRgb(1, 1, 1);
    emis.setRgb(1, 1, 1);
    ASSERT_EQ(refl.count(), 256u);
    ASSERT_EQ(emis.count(), 256u);
    EXPECT_EQ(refl.minWavelength, 380.0);
    EXPECT_EQ(refl.maxWavelength, 725.0);
    const RgbBasis& e = rgbEmissionBasis();
    int clamped = 0;
    for (int b = 0; b < 256; ++b) {
        EXPECT_NEAR(refl.samples[b], 1.0, 1e-6);
        const float sum = e.red[b] + e.green[b] + e.blue[b];
        EXPECT_EQ(emis.samples[b], static_cast<double>(std::min(sum, 1.0f)));
        clamped += sum > 1.0f;
    }
    // Without this check, a curve that never passed 1 would satisfy the loop without exercising
    // the clamp.
    EXPECT_GT(clamped, 0);
}

TEST(SpectralRgbToSpectrum, NegativeAndNanBinsReadZero)
{
    float out[256];
    reflectanceSamplesFromRgb(out, -1.0f, 0.0f, 0.0f);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // A NaN channel makes the mix NaN at every bin, even with the other channels at 0, and the
    // clamp has to turn that into 0.
    reflectanceSamplesFromRgb(out, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // A mixed colour: some bins clamp to 0, others not.
    reflectanceSamplesFromRgb(out, 1.0f, -1.0f, 0.0f);
    // Red minus green is negative where green dominates. The legacy rows give the scale: 0.008 -
    // 0.987 at bin 128, but 0.959 - 0.033 = 0.93 at bin 192.
    EXPECT_EQ(out[128], 0.0f);
    EXPECT_GT(out[192], 0.9f);
}

TEST(SpectralRgbToSpectrum, SamplesAgreeWithTheSetLanes)
{
    const WavelengthSet& s = sharedTable()[77];
    float spectrum[256];
    // Two routes to the same lanes: work out 256 samples and pick the set's eight bins, or mix the
    // basis values stored in the set directly.
    reflectanceSamplesFromRgb(spectrum, 0.2f, 0.5f, 0.7f);
    const Lanes8 lanes = reflectanceLanes(s, 0.2f, 0.5f, 0.7f);
    const Lanes8 fromTable = gatherBins(spectrum, s);
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(fromTable[k], lanes[k]);
    const Lanes8 emitted = rgbToLanes(s, -1.0f, 0.0f, 0.0f);
    EXPECT_EQ(emitted, Lanes8{});
}

// ---- spectrum tables ------------------------------------------------------------------------

TEST(SpectralSpectrumTable, FromPointsInterpolatesAndHoldsTheEnds)
{
    const double wl[] = {400.0, 500.0, 600.0};
    const double v[] = {1.0, 3.0, 2.0};
    SpectrumTable t;
    // Entry 2 at 410 nm is 1 + 2 * 10 / 100 = 1.2, and entry 7 at 560 nm is 3 - 60 / 100 = 2.4.
    ASSERT_TRUE(t.fromPoints(11, 350.0, 650.0, wl, v, 3)); // 30 nm steps
    EXPECT_EQ(t.count(), 11u);
    EXPECT_DOUBLE_EQ(t.samples[0], 1.0);  // 350: below the first point
    EXPECT_DOUBLE_EQ(t.samples[1], 1.0);  // 380
    EXPECT_DOUBLE_EQ(t.samples[2], 1.2);  // 410
    EXPECT_DOUBLE_EQ(t.samples[5], 3.0);  // 500: on a point
    EXPECT_DOUBLE_EQ(t.samples[7], 2.4);  // 560
    EXPECT_DOUBLE_EQ(t.samples[10], 2.0); // 650: above the last
    SpectrumTable one;
    // One point spans no interval. The call still succeeds, but the entries are 0 instead of
    // repeating that point's value.
    ASSERT_TRUE(one.fromPoints(5, 380, 725, wl, v, 1));
    for (double s : one.samples)
        EXPECT_EQ(s, 0.0);
}

TEST(SpectralSpectrumTable, AssignmentCopiesAndEmptySourceReleases)
{
    SpectrumTable a;
    a.setRgb(0.5f, 0.2f, 0.1f);
    SpectrumTable b;
    b = a;
    ASSERT_EQ(b.count(), 256u);
    // Different addresses show that each table has its own samples, so changing one leaves the
    // other alone.
    EXPECT_NE(b.samples.data(), a.samples.data());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b.samples[i], a.samples[i]);
    SpectrumTable empty;
    empty.minWavelength = 1.0;
    empty.maxWavelength = 2.0;
    // b holds 256 samples at this point. An empty source must drop them, yet its wavelength range
    // is still taken over.
    b = empty;
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.samples.data(), nullptr);
    EXPECT_EQ(b.minWavelength, 1.0);
    EXPECT_EQ(b.maxWavelength, 2.0);
    const SpectrumTable c(a);
    EXPECT_EQ(c.samples[100], a.samples[100]);
}

TEST(SpectralSpectrumTable, SampleBinsResamplesLinearly)
{
    SpectrumTable t;
    // The two samples sit at the ends of the range, so 550 nm, for example, reads 1 + 3 * 150 /
    // 300 = 2.5.
    ASSERT_TRUE(t.init(2, 400.0, 700.0));
    t.samples[0] = 1.0;
    t.samples[1] = 4.0;
    float bins[256];
    sampleSpectrumBins(bins, t);
    EXPECT_EQ(bins[0], 1.0f);   // 380, below the range
    EXPECT_EQ(bins[255], 4.0f); // 725, above
    const double lambda = binWavelength(128);
    EXPECT_FLOAT_EQ(bins[128], static_cast<float>(1.0 + 3.0 * (lambda - 400.0) / 300.0));
    // bins still holds values between 1 and 4, so reading 0 shows that an empty table overwrites
    // the output.
    SpectrumTable none;
    sampleSpectrumBins(bins, none);
    EXPECT_EQ(bins[17], 0.0f);
}

TEST(SpectralSpectrumTable, GatherCmfCopiesLaneByLane)
{
    const WavelengthSampler sampler(2);
    // Both end bins, a repeated bin and no particular order: each lane is looked up on its own.
    const std::int32_t bins[8] = {0, 255, 3, 3, 100, 200, 17, 64};
    CmfEntry out[8];
    gatherCmf(out, sampler.cmfTable, bins);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(out[k].x, sampler.cmfTable[bins[k]].x);
        EXPECT_EQ(out[k].z, sampler.cmfTable[bins[k]].z);
    }
}

// The per-set lanes answer for the sets of the table they were filled from
// (each its own lanes), and for nothing else: a copy of a set, a set of
// another table, no set at all, or anything once cleared.
TEST(SetLanesCache, AnswersOnlyForTheSetsOfItsTable)
{
    const WavelengthSetTable& table = sharedTable();
    SetLanesCache cache;
    EXPECT_EQ(cache.find(table[0]), nullptr);
    // The offsets differ from set to set, so doubled wavelengths tell the sets apart and lanes
    // stored under the wrong set would show.
    ASSERT_TRUE(cache.fill(table, [](const WavelengthSet& set) { return set.wavelength * 2.0f; }));
    for (u64 i = 0; i < table.size(); ++i) {
        const Lanes8* lanes = cache.find(table[i]);
        ASSERT_NE(lanes, nullptr) << i;
        EXPECT_EQ(*lanes, table[i].wavelength * 2.0f) << i;
    }
    // Equal contents at another address find nothing, so identity goes by address. Code that
    // copies a set loses access to its cached lanes.
    const WavelengthSet copy = table[3];
    EXPECT_EQ(cache.find(copy), nullptr);
    EXPECT_EQ(cache.findAt(nullptr), nullptr);
    // Asking for a foreign set's lanes reads nothing.
    cache.prefetch(copy);
    WavelengthSetTable other;
    const WavelengthSampler sampler(2);
    // Built from the same inputs as the shared table, so neither index nor contents can tell the
    // two apart.
    ASSERT_TRUE(other.build(sampler.cmfTable, 0));
    EXPECT_EQ(cache.find(other[3]), nullptr);
    cache.clear();
    EXPECT_EQ(cache.find(table[3]), nullptr);
    EXPECT_FALSE(cache.fill(WavelengthSetTable(), [](const WavelengthSet&) { return Lanes8{}; }));
}

} // namespace
} // namespace ox::tovra

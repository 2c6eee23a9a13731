// The layered material's shading in double precision: the walk's draw
// order, the helpers' closed forms, the lobe set-up of beginShading, the
// float family's silence, and, for a coat over a rough conductor and over an
// Oren-Nayar base, the agreement of sampling and evaluation (per sample and
// as a chi-square over direction cells), reciprocity, and an albedo of at
// most 1 for a stack that absorbs nothing. Materials are built from nodes.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "layered_shading_support.h"

#include "engine/materials/material_std.h"
#include "engine/materials/medium_record.h"

namespace material_test
{
namespace
{

using ox::tovra::MsaLobeContext;

constexpr double kPi = std::numbers::pi;

// What to build: the material node's type with a layer on it.
struct Config {
    const char* type = "conductor";
    double coatRoughness = 30; // percent
    double baseRoughness = 50;
    bool absorbing = false; // a coloured layer transmittance
    RgbaD reflectance{0.9, 0.6, 0.3, 1};
    double coverage = 100; // percent
    bool withLayer = true;
    double scatterAlbedo = -1; // a scattering medium in the layer when 0 or more
    double anisotropy = 0;
    RgbaD scatterColor{1, 1, 1, 1};
};

// A prepared layered material and a record shaded with it.
class Shaded : public LayeredShading {
public:
    explicit Shaded(const Config& c) : material_(c.type), layer_("layer"), scattering_("scattering")
    {
        const std::string type = c.type;
        if (type == "conductor") {
            material_.in("roughness").set(c.baseRoughness);
            material_.in("reflectance").set(c.reflectance);
        } else if (type == "orenNayar") {
            material_.in("reflectance").set(c.reflectance);
        } else if (type == "dielectric") {
            material_.in("roughness").set(c.baseRoughness);
            material_.in("ior").set(1.5);
            material_.in("transmittance").set(RgbaD{1, 1, 1, 1});
        }
        layer_.in("roughness").set(c.coatRoughness);
        layer_.in("ior").set(1.5);
        if (c.coverage < 100)
            layer_.in("surfaceOpacity").set(c.coverage);
        if (c.absorbing)
            layer_.in("transmittance").set(RgbaD{0.5, 0.7, 0.9, 1});
        if (c.scatterAlbedo >= 0) {
            scattering_.in("albedo").set(c.scatterAlbedo);
            scattering_.in("anisotropy").set(c.anisotropy);
            scattering_.in("color").set(c.scatterColor);
            layer_.in("scattering").set(scattering_.node);
        }
        if (c.withLayer)
            material_.in("layer").set(layer_.node);
        prepare(material_.node);
    }

private:
    NodeScope material_;
    NodeScope layer_;
    NodeScope scattering_;
};

// ---- helpers
// ----------------------------------------------------------------------------

TEST(LayerHelpers, InterfaceSmoothnessFollowsTheIndexRatio)
{
    struct Case {
        float outer, inner, expected;
    };
    // Larger roughness 0.4.
    const Case cases[] = {
        {1.3f, 1.3f, -1.0f},         // index matched
        {1.0f, 1.5f, 0.6f},          // r = 1.5: 1 - rho
        {2.0f, 1.0f, 0.6f},          // above 1.5
        {1.1f, 1.0f, 1.0f - 0.04f},  // r = 1.1: 1 - 0.1 rho
        {1.0f, 1.05f, 1.0f - 0.02f}, // below 1.1: 1 - rho (r - 1)
        {1.3f, 1.0f, 1.0f - 0.4f * (0.2f * 2.25f + 0.1f)},
    };
    for (const Case& c : cases) {
        const Lanes8 outer = Lanes8::splat(c.outer), inner = Lanes8::splat(c.inner);
        MsaLobeContext lobe;
        lobe.outerEta = &outer;
        lobe.innerEta = &inner;
        lobe.roughness[0] = 0.1f;
        lobe.roughness[1] = 0.4f;
        EXPECT_NEAR(ox::tovra::interfaceSmoothness(lobe), c.expected, 1e-5f) << c.outer << " " << c.inner;
    }
}

TEST(LayerHelpers, NoScatterProbabilityClosedForms)
{
    Shaded s(Config{});
    StandardRandomManager random(3, 1);
    ASSERT_TRUE(s.begin(random, kWo));
    LayerShadingState& st = s.state();
    st.thickness = 1.0f;
    st.maxPathLength = 10.555f;
    float L = 0;
    EXPECT_EQ(s.m->noScatterProbability(L, st, Vec3f(0, 0, 0.5f)), 1.0f) << "no scattering";
    EXPECT_FLOAT_EQ(L, 2.0f);
    s.m->noScatterProbability(L, st, Vec3f(0, 0, 0.01f));
    EXPECT_FLOAT_EQ(L, 10.555f) << "a grazing path is capped";

    s.m->hasScattering = 1;
    st.scatteringAlbedo = 1.0f;
    EXPECT_EQ(s.m->noScatterProbability(L, st, Vec3f(0, 0, 0.5f)), 0.0f);
    st.scatteringAlbedo = 0.3f;
    st.meanAbsorption = 0.0f;
    EXPECT_FLOAT_EQ(s.m->noScatterProbability(L, st, Vec3f(0, 0, 0.5f)), 0.7f);
    st.meanAbsorption = 0.4f;
    EXPECT_NEAR(s.m->noScatterProbability(L, st, Vec3f(0, 0, 0.5f)), (0.3 * std::exp(-0.8) + 0.7) * 0.7, 1e-6);
    s.m->hasScattering = 0;
}

TEST(LayerHelpers, InterfacePairsKeepTheFirstThenDrawSeven)
{
    ScriptedRandom random = loggingRandom(5);
    Vec2f pairs[8];
    ox::tovra::drawInterfacePairs(pairs, random);
    EXPECT_EQ(random.log, "prrrrrrr");
    random.log.clear();
    ox::tovra::fillInterfacePairs(pairs, Vec2f(0.25f, 0.75f), random);
    EXPECT_EQ(random.log, "rrrrrrr");
    EXPECT_EQ(pairs[0].x, 0.25f);
    EXPECT_EQ(pairs[0].y, 0.75f);
}

// ---- beginShading and the walk
// ------------------------------------------------------------

TEST(LayerBegin, OpaqueInnerLobeShadesFromTheFrontWithTheCoatsIndexBelow)
{
    Shaded s(Config{});
    ScriptedRandom random = loggingRandom(7);
    ASSERT_TRUE(s.begin(random, kWo));
    EXPECT_EQ(random.log, "") << "full coverage draws nothing";
    EXPECT_NE(s.record.recordFlags & ox::tovra::kRecordNoFarSideIndex, 0u);
    EXPECT_EQ(s.record.etaNear, &s.eta);
    EXPECT_EQ(s.record.etaAfter, &s.eta);
    const LayerShadingState& st = s.state();
    EXPECT_FALSE(st.skipLayer);
    EXPECT_EQ(st.coatLobe.outerEta, &s.eta);
    const auto& baseLobe = *reinterpret_cast<const MsaLobeContext*>(st.baseLobe);
    EXPECT_EQ(baseLobe.outerEta, &st.coatLobe.ownEta) << "the conductor lies under the coat's medium";
    EXPECT_NEAR(st.coatLobe.ownEta[0], 1.5f, 1e-6f);
}

TEST(LayerBegin, PartialCoverageSkipsTheCoatForItsShareOfSamples)
{
    Shaded s(Config{"conductor", 30, 50, false, {0.9, 0.6, 0.3, 1}, 25});
    StandardRandomManager random(11, 2);
    int skipped = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(s.begin(random, kWo));
        if (s.state().skipLayer) {
            ++skipped;
            // A skipped coat takes the surrounding index: it neither
            // reflects nor refracts.
            EXPECT_EQ(s.state().coatLobe.ownEta, s.eta);
        }
    }
    EXPECT_NEAR(double(skipped) / n, 0.75, 0.03);
}

TEST(LayerWalk, DrawsInTheFixedOrder)
{
    struct Case {
        const char* name;
        Config config;
        const char* draws;
    };
    const Case cases[] = {
        {"Conductor", Config{},
         "prrrrrrr"
         "r"
         "rrrrrrr"
         "prrrrrrr"},
        {"AbsorbingConductor", Config{"conductor", 30, 50, true},
         "prrrrrrr"
         "r"
         "rrrrrrr"
         "prrrrrrr"
         "dd"},
        {"OrenNayar", Config{"orenNayar"},
         "prrrrrrr"
         "r"
         "prrrrrrr"
         "q"},
        // The medium's two numbers, then the scattering event's pair.
        {"ScatteringConductor",
         Config{"conductor", 30, 50, false, {0.9, 0.6, 0.3, 1}, 100, true, 0.5, 0.2},
         "prrrrrrr"
         "r"
         "rrrrrrr"
         "prrrrrrr"
         "dd"
         "q"},
        {"ScatteringOrenNayar",
         Config{"orenNayar", 30, 50, false, {0.8, 0.7, 0.5, 1}, 100, true, 0.5, 0.2},
         "prrrrrrr"
         "r"
         "prrrrrrr"
         "q"
         "dd"
         "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shaded s(c.config);
        ScriptedRandom random = loggingRandom(13);
        ASSERT_TRUE(s.begin(random, kWo));
        random.log.clear();
        s.walk = BsdfSampleD{};
        s.walk.random[0] = 0.3;
        s.walk.random[1] = 0.6;
        s.walk.randomManager = &random;
        s.m->setupSampleD(&s.walk, s.record, 0.0);
        ASSERT_NE(s.record.wavelengths, nullptr);
        EXPECT_EQ(random.log, c.draws);
    }
}

// A sample that passes a partial coat by meets no medium either (the layer's
// medium inherits the coat's coverage): its walk draws neither the medium's
// numbers nor the scattering event.
TEST(LayerWalk, SkippedCoatSwitchesTheScatteringMediumOff)
{
    Shaded s(Config{"conductor", 30, 50, false, {0.9, 0.6, 0.3, 1}, 50, true, 0.5, 0.2});
    ASSERT_EQ(s.m->mediumOpacityMode, ox::tovra::kMediumOpacityInherit);
    int seen[2] = {0, 0};
    for (u64 seed = 1; seed < 60; ++seed) {
        ScriptedRandom random = loggingRandom(seed);
        ASSERT_TRUE(s.begin(random, kWo));
        const bool skipped = s.state().skipLayer;
        random.log.clear();
        s.walk = BsdfSampleD{};
        s.walk.randomManager = &random;
        s.m->setupSampleD(&s.walk, s.record, 0.0);
        if (s.record.wavelengths == nullptr)
            continue;
        ++seen[skipped ? 1 : 0];
        EXPECT_EQ(s.state().scatteringOn, !skipped);
        EXPECT_EQ(s.state().mediumOn, !skipped);
        const std::string tail = random.log.substr(random.log.size() - 3);
        EXPECT_EQ(tail == "ddq", !skipped) << random.log;
    }
    EXPECT_GT(seen[0], 5);
    EXPECT_GT(seen[1], 5);
}

// From the front without the frontOnly rule the path enters the interior:
// into the surface, its density the walk's times the share the coat lets
// through, its weight the medium's attenuation along wo.
TEST(LayerSubsurface, EntryIntoTheInteriorCarriesTheMediumAndTheCoatsShare)
{
    Shaded s(Config{"subsurface", 30, 50, true});
    StandardRandomManager random(47, 3);
    int entries = 0;
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(s.begin(random, kWo));
        s.walk = BsdfSampleD{};
        s.walk.randomManager = &random;
        s.m->setupSampleD(&s.walk, s.record, 0.0);
        ASSERT_NE(s.record.wavelengths, nullptr);
        const BsdfSampleD out = s.sample();
        if (out.count == 0 || out.entry.direction.z > 0)
            continue;
        ++entries;
        const LayerShadingState& st = s.state();
        const double q = 1.0 - st.firstEvent.reflectProbability;
        EXPECT_NEAR(out.entry.pdf, std::fabs(out.entry.direction.z) / kPi * q, 1e-6);
        for (int k = 0; k < 8; ++k) {
            const float expected = std::exp(-st.mediumAbsorption[k] * st.thickness / kWo.z);
            EXPECT_NEAR(out.entry.weight[k], expected, 1e-4f) << k;
        }
    }
    EXPECT_GT(entries, 200);
}

TEST(LayerWalk, SheetIsWalkedAndSampled)
{
    // A sheet (no substrate) walks its two interfaces: the vertex stays
    // shaded and sampling gives a direction (the sheet's own cases are in
    // material_layer_sheet_test.cpp).
    NodeScope sheet("sheet");
    sheet.in("roughness").set(30.0);
    MaterialLayer m(sheet.node);
    m.prepare();
    ASSERT_TRUE(m.hasLayer());
    ASSERT_TRUE(m.configurationBuilt());
    ox::tovra::EvaluateContext context;
    WavelengthSet set = testWavelengths();
    StandardRandomManager random(17, 1);
    const Lanes8 eta = Lanes8::splat(1.0f);
    int sampled = 0;
    for (int i = 0; i < 20; ++i) {
        MaterialLayer::Record record{};
        prepareRecord(record, &context, &set, 1.0f);
        ASSERT_TRUE(m.beginShading(record, &random, kWo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
        BsdfSampleD walk;
        walk.randomManager = &random;
        walk.frontOnly = 1;
        m.setupSampleD(&walk, record, 0.0);
        ASSERT_NE(record.wavelengths, nullptr);
        m.sampleD(walk, record);
        sampled += static_cast<int>(walk.count);
    }
    EXPECT_GT(sampled, 15);
}

TEST(LayerShading, FloatFamilyGivesNothingWithALayer)
{
    Shaded s(Config{});
    StandardRandomManager random(19, 1);
    ASSERT_TRUE(s.shade(random, kWo));
    ox::tovra::BsdfSample out;
    out.pdf = 1.0f;
    s.m->sample(out, random, s.record);
    EXPECT_EQ(out.pdf, 0.0f);
    ox::tovra::EvaluationList list;
    s.m->evaluate(list, s.record, unit(0, 0, 1), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u);
}

TEST(LayerShading, LightInThePlaneOrBelowAddsNothing)
{
    Shaded s(Config{});
    StandardRandomManager random(23, 1);
    ASSERT_TRUE(s.shade(random, kWo));
    EXPECT_EQ(s.evaluate(Vec3d(1, 0, 0)).count, 0u);
    EXPECT_EQ(s.evaluate(Vec3d(0.6, 0, -0.8)).count, 0u);
    EXPECT_GT(s.evaluate(Vec3d(0, 0.6, 0.8)).count, 0u);
}

TEST(LayerShading, AlbedoOfACoatedConductorIsItsReflectanceAtNormalIncidence)
{
    Shaded rough(Config{});
    StandardRandomManager random(29, 1);
    ASSERT_TRUE(rough.begin(random, kWo));
    Lanes8 a;
    ASSERT_TRUE(rough.m->albedo(a, rough.record));
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(a[k] > 0.0f && a[k] < 1.0f) << k;

    Shaded smooth(Config{"conductor", 30, 0});
    ASSERT_TRUE(smooth.begin(random, kWo));
    ASSERT_TRUE(smooth.m->albedo(a, smooth.record));
    EXPECT_EQ(a, Lanes8::splat(1.0f));

    Shaded diffuse(Config{"orenNayar"});
    ASSERT_TRUE(diffuse.begin(random, kWo));
    EXPECT_FALSE(diffuse.m->albedo(a, diffuse.record));
}

// ---- sampling against evaluation
// ------------------------------------------------------------

struct StackCase {
    const char* name;
    Config config;
};

const StackCase kStacks[] = {
    {"CoatOverRoughConductor", Config{}},
    {"AbsorbingCoatOverRoughConductor", Config{"conductor", 20, 40, true}},
    {"CoatOverDiffuseBase", Config{"orenNayar", 30, 50, false, {0.8, 0.7, 0.5, 1}}},
    {"PartialCoatOverConductor", Config{"conductor", 40, 30, false, {0.9, 0.6, 0.3, 1}, 60}},
    {"CoatOverSubsurface", Config{"subsurface", 30, 50, true}},
    // Scattering in the layer: forward, isotropic and backward phase
    // functions, clear and absorbing media, coloured scattering.
    {"ScatteringCoatOverRoughConductor",
     Config{"conductor", 30, 40, false, {0.9, 0.6, 0.3, 1}, 100, true, 0.6, 0.3, {0.9, 0.8, 0.7, 1}}},
    {"AbsorbingScatteringCoatOverRoughConductor",
     Config{"conductor", 20, 50, true, {0.9, 0.6, 0.3, 1}, 100, true, 0.4, -0.3, {1, 1, 1, 1}}},
    {"ScatteringCoatOverDiffuseBase",
     Config{"orenNayar", 30, 50, false, {0.8, 0.7, 0.5, 1}, 100, true, 0.5, 0.0, {0.7, 0.9, 0.8, 1}}},
    {"DenseScatteringCoatOverDiffuseBase",
     Config{"orenNayar", 40, 50, true, {0.8, 0.7, 0.5, 1}, 100, true, 1.0, 0.5, {1, 1, 1, 1}}},
    {"ScatteringCoatOverSubsurface",
     Config{"subsurface", 30, 50, true, {0.9, 0.6, 0.3, 1}, 100, true, 0.7, -0.2, {0.9, 0.9, 0.8, 1}}},
    {"PartialScatteringCoatOverConductor",
     Config{"conductor", 30, 30, false, {0.9, 0.6, 0.3, 1}, 60, true, 0.6, 0.2, {1, 1, 1, 1}}},
};

class LayerStack : public ::testing::TestWithParam<StackCase> {
};

// Every sample off a rough lobe has an evaluated entry at its direction with
// its density and its weight, for the same walk.
TEST_P(LayerStack, SampledDirectionsAreEvaluatedWithTheirDensityAndWeight)
{
    Shaded s(GetParam().config);
    StandardRandomManager random(31, 5);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        if (!s.shade(random, kWo))
            continue;
        const BsdfSampleD out = s.sample();
        if (out.count == 0 || out.entry.specularity > 0.995f)
            continue;
        const EvaluationListD list = s.evaluate(out.entry.direction);
        bool found = false;
        for (u32 k = 0; k < list.count && !found; ++k) {
            const auto& e = list.entries[k];
            if (std::fabs(e.pdf - out.entry.pdf) > 1e-5 * out.entry.pdf)
                continue;
            found = true;
            EXPECT_NEAR(e.reversePdf, out.entry.reversePdf, 1e-5 * out.entry.reversePdf);
            for (int l = 0; l < 8; ++l) {
                EXPECT_NEAR(e.weight[l], out.entry.weight[l], 1e-4f * std::max(1.0f, out.entry.weight[l]));
                EXPECT_NEAR(e.reverseWeight[l], out.entry.reverseWeight[l],
                            1e-4f * std::max(1.0f, out.entry.reverseWeight[l]));
            }
        }
        EXPECT_TRUE(found) << "sample " << i << " pdf " << out.entry.pdf;
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// Regularised upper incomplete gamma Q(a, x) by its series or continued
// fraction: the p-value of a chi-square statistic x with 2a degrees of
// freedom.
double gammaQ(double a, double x)
{
    const double lg = std::lgamma(a);
    if (x < a + 1) {
        double sum = 1 / a, term = sum;
        for (int n = 1; n < 500; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return 1 - sum * std::exp(-x + a * std::log(x) - lg);
    }
    double b = x + 1 - a, c = 1e300, d = 1 / b, h = d;
    for (int i = 1; i < 500; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        d = std::fabs(d) < 1e-300 ? 1e-300 : d;
        c = b + an / c;
        c = std::fabs(c) < 1e-300 ? 1e-300 : c;
        d = 1 / d;
        h *= d * c;
    }
    return std::exp(-x + a * std::log(x) - lg) * h;
}

// The upper hemisphere in cells of equal solid angle: 6 bands of cos theta
// by 12 azimuths.
constexpr int kBands = 6, kAzimuths = 12, kCells = kBands * kAzimuths;

int cellOf(const Vec3d& d)
{
    const int band = std::min(kBands - 1, static_cast<int>(d.z * kBands));
    double phi = std::atan2(d.y, d.x);
    if (phi < 0)
        phi += 2 * kPi;
    const int az = std::min(kAzimuths - 1, static_cast<int>(phi / (2 * kPi) * kAzimuths));
    return band * kAzimuths + az;
}

// Per cell, the integral of f cos over the cell estimated twice: as the mean
// of the sample weights that land in it and as the mean of the evaluated
// f cos at uniformly drawn directions. The chi-square statistic of their
// differences (each with its own variance) must not be improbable.
TEST_P(LayerStack, SamplingAndEvaluationAgreeAsAChiSquareOverCells)
{
    Shaded s(GetParam().config);
    StandardRandomManager random(37, 7);
    const int n = 60000;
    std::vector<double> sw(kCells), sw2(kCells), ew(kCells), ew2(kCells);
    std::vector<int> sn(kCells), en(kCells);
    for (int i = 0; i < n; ++i) {
        if (s.shade(random, kWo)) {
            const BsdfSampleD out = s.sample();
            if (out.count == 1 && out.entry.direction.z > 0) {
                const double w = out.entry.weight.mean();
                const int c = cellOf(out.entry.direction);
                sw[c] += w;
                sw2[c] += w * w;
                ++sn[c];
            }
        }
        if (s.shade(random, kWo)) {
            const Vec2d u = random.randomDouble2();
            const double z = u.x, r = std::sqrt(std::max(0.0, 1 - z * z));
            const Vec3d wi(r * std::cos(2 * kPi * u.y), r * std::sin(2 * kPi * u.y), z);
            const double v = evaluated(s.evaluate(wi)) * 2 * kPi;
            const int c = cellOf(wi);
            ew[c] += v;
            ew2[c] += v * v;
            en[c] += v > 0 ? 1 : 0;
        }
    }
    double chi2 = 0;
    int dof = 0;
    for (int c = 0; c < kCells; ++c) {
        const double ms = sw[c] / n, me = ew[c] / n;
        const double vs = (sw2[c] / n - ms * ms) / n, ve = (ew2[c] / n - me * me) / n;
        // Cells that too few estimates reach have no usable variance.
        if (sn[c] < 20 || en[c] < 20)
            continue;
        chi2 += (ms - me) * (ms - me) / (vs + ve);
        ++dof;
    }
    ASSERT_GE(dof, 8);
    const double p = gammaQ(0.5 * dof, 0.5 * chi2);
    EXPECT_GT(p, 0.01) << "chi2 " << chi2 << " over " << dof << " cells";
}

INSTANTIATE_TEST_SUITE_P(Stacks, LayerStack, ::testing::ValuesIn(kStacks),
                         [](const auto& info) { return std::string(info.param.name); });

// f(wo, wi)/cos(wi) = f(wi, wo)/cos(wo): the forward values of one direction
// pair equal the reverse values of the swapped pair, and both equal the
// swapped pair's forward values over the other cosine.
TEST(LayerReciprocity, EvaluationIsReciprocal)
{
    // The microfacet lobes' tabled energy compensation is not symmetric in
    // its two directions, so the stack is checked over a lobe that is: the
    // Oren-Nayar base under a mirror-like coat (whose reflection is left to
    // sampling), clear, absorbing and partly covering.
    const Config configs[] = {
        Config{"orenNayar", 0, 50, false, {0.8, 0.7, 0.5, 1}},
        Config{"orenNayar", 0, 50, true, {0.8, 0.7, 0.5, 1}},
        Config{"orenNayar", 0, 50, true, {0.8, 0.7, 0.5, 1}, 40},
    };
    for (const Config& c : configs) {
        Shaded s(c);
        StandardRandomManager random(41, 3);
        const Vec3f pairs[][2] = {
            {unit(0.3f, 0.2f, 0.9f), unit(-0.5f, 0.1f, 0.6f)},
            {unit(0.8f, 0.0f, 0.3f), unit(-0.2f, -0.3f, 0.9f)},
            {unit(0.1f, 0.7f, 0.5f), unit(0.6f, -0.4f, 0.4f)},
        };
        for (const auto& p : pairs) {
            const Vec3f a = p[0], b = p[1];
            // Averaged over walks: a partial coat is met by chance, and the
            // evaluation reads the walk's choice. Per walk the forward and
            // reverse values of one pair are exact; the swapped pair agrees
            // within the spread of its walks.
            double ab = 0, ab2 = 0, ba = 0, ba2 = 0;
            const int n = 2000;
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(s.shade(random, a));
                const EvaluationListD l = s.evaluate(toD(b));
                const double x = evaluated(l) / b.z;
                EXPECT_NEAR(evaluatedReverse(l) / a.z, x, 1e-4 * x);
                ab += x, ab2 += x * x;
                ASSERT_TRUE(s.shade(random, b));
                const double y = evaluated(s.evaluate(toD(a))) / a.z;
                ba += y, ba2 += y * y;
            }
            ab /= n, ba /= n;
            const double err = std::sqrt(std::max(0.0, ab2 / n - ab * ab) / n + std::max(0.0, ba2 / n - ba * ba) / n);
            EXPECT_GT(ab, 0.0);
            EXPECT_NEAR(ab, ba, 4 * err + 1e-4 * ab);
        }
    }
}

// A stack that absorbs nothing (a white conductor or diffuse base, a clear
// layer, perhaps scattering without loss) reflects at most what arrives: the
// mean sample weight is at most 1, and not far below it.
TEST(LayerEnergy, NonAbsorbingStackKeepsItsAlbedoAtMostOne)
{
    const Config configs[] = {
        Config{"conductor", 30, 50, false, {1, 1, 1, 1}},
        Config{"conductor", 5, 90, false, {1, 1, 1, 1}},
        Config{"orenNayar", 60, 50, false, {1, 1, 1, 1}},
        Config{"conductor", 30, 50, false, {1, 1, 1, 1}, 100, true, 1.0, 0.0},
        Config{"conductor", 30, 50, false, {1, 1, 1, 1}, 100, true, 0.5, 0.6},
        Config{"orenNayar", 30, 50, false, {1, 1, 1, 1}, 100, true, 1.0, -0.4},
    };
    for (const Config& c : configs) {
        Shaded s(c);
        StandardRandomManager random(43, 1);
        for (const float cosine : {0.95f, 0.5f, 0.15f}) {
            const float sn = std::sqrt(1 - cosine * cosine);
            const Vec3f wo(sn * 0.6f, sn * 0.8f, cosine);
            const SampledAlbedo albedo = sampledAlbedo(s, random, wo, 20000);
            const double mean = albedo.mean, err = albedo.error;
            EXPECT_LE(mean, 1.0 + 3 * err) << c.type << " cos " << cosine;
            // Nothing absorbs: what the model loses is, in a scattering
            // layer, the light the coat reflects back down (it returns to
            // the base only through a layer that does not scatter) and, for
            // directions the medium spreads, the coat's larger reflectance at
            // grazing angles.
            EXPECT_GT(mean, 0.6) << c.type << " cos " << cosine;
        }
    }
}

// Clear rough glass neither gains nor loses light at one interface, met from
// outside or from inside (the glass's index on the path's side, air beyond),
// at every angle: near grazing from outside, where most of the light
// reflects, and around the critical angle from inside, where the microfacets
// share it between refraction and total internal reflection. The allowance
// beyond the noise is the energy tables' accuracy: their cells are taken
// whole, and the index slice that holds 1.5 is computed for 1.477, whose loss
// at grazing cosines from inside at 40 % roughness is 0.3 % above that of
// 1.5 (up to 0.48 % is measured there; at most 0.19 % at 20 %).
TEST(SubstrateEnergy, RoughGlassKeepsItsAlbedoFromEitherSideAtEveryAngle)
{
    const Lanes8 air = Lanes8::splat(1.0f);
    for (const double roughness : {5.0, 20.0, 40.0}) {
        for (const bool inside : {false, true}) {
            Shaded s(Config{"dielectric", 0, roughness, false, {1, 1, 1, 1}, 100, false});
            if (inside) {
                s.eta = Lanes8::splat(1.5f);
                s.after = &air;
            }
            StandardRandomManager random(53, inside ? 2 : 1);
            for (const float cosine : {0.95f, 0.8f, 0.745f, 0.7f, 0.3f, 0.1f, 0.03f}) {
                const float sn = std::sqrt(1 - cosine * cosine);
                const Vec3f wo(sn * 0.6f, sn * 0.8f, cosine);
                const SampledAlbedo albedo = sampledAlbedo(s, random, wo, 40000);
                EXPECT_NEAR(albedo.mean, 1.0, 3 * albedo.error + 3e-3)
                    << "roughness " << roughness << (inside ? " inside" : " outside") << ", cos " << cosine;
            }
        }
    }
}

// Seen from inside at grazing angles, rough glass has normals through which no
// refraction leaves below the surface. Such a normal reflects with certainty,
// so a reflection sampled there has the density and the weight evaluation
// gives it, forwards and in reverse; and so has one sampled at a normal whose
// mirror direction would itself refract upwards from the other side.
TEST(SubstrateEnergy, GlassSeenFromInsideIsEvaluatedWithTheDensityItsReflectionsAreSampledWith)
{
    const Lanes8 air = Lanes8::splat(1.0f);
    for (const double roughness : {40.0, 60.0}) {
        Shaded s(Config{"dielectric", 0, roughness, false, {1, 1, 1, 1}, 100, false});
        s.eta = Lanes8::splat(1.5f);
        s.after = &air;
        StandardRandomManager random(61, 3);
        for (const float cosine : {0.5f, 0.3f, 0.1f, 0.03f}) {
            const float sn = std::sqrt(1 - cosine * cosine);
            const Vec3f wo(sn * 0.6f, sn * 0.8f, cosine);
            int checked = 0, unmatched = 0;
            for (int i = 0; i < 4000; ++i) {
                if (!s.shade(random, wo))
                    continue;
                const BsdfSampleD out = s.sample();
                if (out.count == 0 || out.entry.direction.z <= 0)
                    continue;
                ++checked;
                const EvaluationListD list = s.evaluate(out.entry.direction);
                bool found = false;
                for (u32 k = 0; k < list.count && !found; ++k) {
                    const auto& e = list.entries[k];
                    // (The sampled normal and the one evaluation rebuilds
                    // from the two directions differ in their last bits.)
                    found = std::fabs(e.pdf - out.entry.pdf) <= 1e-3 * out.entry.pdf &&
                            std::fabs(e.reversePdf - out.entry.reversePdf) <= 1e-3 * out.entry.reversePdf &&
                            std::fabs(e.weight.mean() - out.entry.weight.mean()) <=
                                1e-3f * std::max(1.0f, out.entry.weight.mean()) &&
                            std::fabs(e.reverseWeight.mean() - out.entry.reverseWeight.mean()) <=
                                1e-3f * std::max(1.0f, out.entry.reverseWeight.mean());
                }
                unmatched += found ? 0 : 1;
            }
            EXPECT_GT(checked, 1000) << "roughness " << roughness << ", cos " << cosine;
            EXPECT_EQ(unmatched, 0) << "of " << checked << " reflections, roughness " << roughness << ", cos "
                                    << cosine;
        }
    }
}

// The unpolarised reflectance of a smooth interface from air into index n at
// the cosine of incidence c.
double fresnelInto(double c, double n)
{
    const double st = std::sqrt(std::max(0.0, 1.0 - c * c)) / n;
    const double ct = std::sqrt(1.0 - st * st);
    const double rs = (c - n * ct) / (c + n * ct);
    const double rp = (n * c - ct) / (n * c + ct);
    return 0.5 * (rs * rs + rp * rp);
}

// The light a smooth coat reflects back down on its way out is not lost: it
// returns to the base, which sends its share up again. Over a Lambertian base
// of reflectance r the stack then reflects F + (1 - F) r (1 - D) / (1 - r D)
// of what arrives at the cosine of F, D being the coat's reflectance averaged
// over a cosine-weighted hemisphere (0.092 at index 1.5), so a white base
// under a clear coat keeps everything; a white mirror under it likewise,
// F + (1 - F)^2 / (1 - F). Dropping the returned light leaves the white base
// at 1 - (1 - F) D, about 0.91.
TEST(LayerEnergy, LightTheCoatReflectsDownReturnsToTheBase)
{
    constexpr double n = 1.5;
    double D = 0;
    constexpr int steps = 200000;
    for (int i = 0; i < steps; ++i) {
        const double x = (i + 0.5) / steps; // the squared cosine: 2 mu d mu = dx
        D += fresnelInto(std::sqrt(x), n) / steps;
    }
    struct Case {
        const char* name;
        Config config;
    };
    const Case cases[] = {
        {"white diffuse", Config{"orenNayar", 0, 0, false, {1, 1, 1, 1}}},
        {"grey diffuse", Config{"orenNayar", 0, 0, false, {0.5, 0.5, 0.5, 1}}},
        {"coloured diffuse", Config{"orenNayar", 0, 0, false, {0.9, 0.6, 0.3, 1}}},
        {"white mirror", Config{"conductor", 0, 0, false, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shaded s(c.config);
        StandardRandomManager random(47, 2);
        for (const float cosine : {0.95f, 0.5f, 0.15f}) {
            const float sn = std::sqrt(1 - cosine * cosine);
            const Vec3f wo(sn * 0.6f, sn * 0.8f, cosine);
            const SampledAlbedo albedo = sampledAlbedo(s, random, wo, 40000);
            const double mean = albedo.mean, err = albedo.error;
            const double F = fresnelInto(cosine, n);
            double expected = 1.0;
            if (std::string(c.config.type) == "orenNayar") {
                ASSERT_TRUE(s.shade(random, wo));
                const auto& lobe = *reinterpret_cast<const ox::tovra::OrenNayarLobeContext*>(s.state().baseLobe);
                expected = 0;
                for (int k = 0; k < 8; ++k) {
                    const double r = lobe.reflectance[k];
                    expected += (F + (1 - F) * r * (1 - D) / (1 - r * D)) / 8;
                }
            }
            EXPECT_NEAR(mean, expected, 3 * err + 2e-3) << "cos " << cosine;
        }
    }
}

// The returns' factor of one walk is the same with the two directions
// swapped (the stack's reciprocity rests on it, also over the microfacet
// lobes whose tabled compensation keeps the whole stack from being checked),
// above 1 and finite where light returns; a layer that scatters leaves the
// weights alone.
TEST(LayerEnergy, ReturnsFactorIsSymmetricAndOnlyAddsLight)
{
    struct Case {
        const char* name;
        Config config;
        bool returns; // whether any light comes back to the inner lobe
    };
    const Case cases[] = {
        {"white rough conductor", Config{"conductor", 30, 50, false, {1, 1, 1, 1}}, true},
        {"coloured mirror", Config{"conductor", 0, 0, false, {0.9, 0.6, 0.3, 1}}, true},
        {"absorbing layer over conductor", Config{"conductor", 20, 40, true}, true},
        {"coloured diffuse", Config{"orenNayar", 30, 50, false, {0.9, 0.6, 0.3, 1}}, true},
        {"scattering layer", Config{"orenNayar", 30, 50, false, {1, 1, 1, 1}, 100, true, 0.5, 0.0}, false},
    };
    const Vec3f pairs[][2] = {
        {unit(0.3f, 0.2f, 0.9f), unit(-0.5f, 0.1f, 0.6f)},
        {unit(0.8f, 0.0f, 0.3f), unit(-0.2f, -0.3f, 0.9f)},
        {unit(0.1f, 0.7f, 0.5f), unit(0.6f, -0.4f, 0.4f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shaded s(c.config);
        StandardRandomManager random(59, 3);
        for (const auto& p : pairs) {
            ASSERT_TRUE(s.shade(random, p[0]));
            const Lanes8 ab = s.m->innerReturnFactor(s.state(), toD(p[0]), toD(p[1]));
            const Lanes8 ba = s.m->innerReturnFactor(s.state(), toD(p[1]), toD(p[0]));
            for (int k = 0; k < 8; ++k) {
                EXPECT_FLOAT_EQ(ab[k], ba[k]) << "lane " << k;
                ASSERT_TRUE(std::isfinite(ab[k]));
                if (c.returns)
                    EXPECT_GT(ab[k], 1.0f) << "lane " << k;
                else
                    EXPECT_EQ(ab[k], 1.0f) << "lane " << k;
            }
        }
    }
}

// ---- against the single-precision material
// ---------------------------------------------------

// Without a layer both kinds shade the substrate's lobe: the float
// evaluation of the standard material and the double evaluation of the
// layered one agree within float tolerance.
TEST(LayerPrecision, SingleAndDoubleEvaluationsOfOneMaterialAgree)
{
    for (const char* type : {"conductor", "orenNayar"}) {
        SCOPED_TRACE(type);
        NodeScope node(type);
        if (std::string(type) == "conductor") {
            node.in("roughness").set(40.0);
            node.in("reflectance").set(RgbaD{0.9, 0.6, 0.3, 1});
        }
        node.in("layer").set(sdk::Node());
        ox::tovra::MaterialStd single(node.node);
        MaterialLayer layered(node.node);
        single.prepare();
        layered.prepare();
        ASSERT_FALSE(layered.hasLayer());

        ox::tovra::EvaluateContext context;
        WavelengthSet set = testWavelengths();
        const Lanes8 eta = Lanes8::splat(1.0f);
        ox::tovra::MaterialStd::Record rs{};
        MaterialLayer::Record rd{};
        prepareRecord(rs, &context, &set, 1.0f);
        prepareRecord(rd, &context, &set, 1.0f);
        ASSERT_TRUE(single.beginShading(rs, nullptr, kWo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
        ASSERT_TRUE(layered.beginShading(rd, nullptr, kWo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
        for (const Vec3f wi : {unit(-0.3f, -0.2f, 0.9f), unit(0.5f, -0.1f, 0.5f), unit(0.0f, 0.9f, 0.3f)}) {
            ox::tovra::EvaluationList lf;
            single.evaluate(lf, rs, wi, Vec3f(0, 0, 1));
            EvaluationListD ld;
            ld.frontOnly = 1;
            layered.evaluateD(ld, toD(wi), Vec3d(0, 0, 1), rd);
            ASSERT_EQ(lf.count, 1u);
            ASSERT_EQ(ld.count, 1u);
            const double ff = lf.entries[0].pdf * lf.entries[0].weight.mean();
            const double fd = ld.entries[0].pdf * ld.entries[0].weight.mean();
            EXPECT_NEAR(ff, fd, 1e-4 * std::max(1.0, fd));
        }
    }
}

// With a layer the two kinds model the coat differently (the layered kind's
// coat does not bend the path over a substrate), so they meet where the coat
// is index-matched: only the layer's medium and the substrate's lobe remain,
// and per hit the float evaluation of the standard material and the double
// evaluation (after its walk) of the layered one agree within float
// tolerance, clear and absorbing, over a conductor and a diffuse base.
TEST(LayerPrecision, SingleAndDoubleEvaluationsAgreeUnderAnIndexMatchedLayer)
{
    struct Case {
        const char* type;
        bool absorbing;
    };
    for (const Case c : {Case{"conductor", false}, Case{"conductor", true}, Case{"orenNayar", true}}) {
        SCOPED_TRACE(testing::Message() << c.type << " absorbing " << c.absorbing);
        NodeScope node(c.type);
        NodeScope layer("layer");
        node.in("reflectance").set(RgbaD{0.9, 0.6, 0.3, 1});
        if (std::string(c.type) == "conductor")
            node.in("roughness").set(40.0);
        layer.in("ior").set(1.0);
        layer.in("roughness").set(30.0);
        if (c.absorbing)
            layer.in("transmittance").set(RgbaD{0.5, 0.7, 0.9, 1});
        node.in("layer").set(layer.node);
        ox::tovra::MaterialStd single(node.node);
        MaterialLayer layered(node.node);
        single.prepare();
        layered.prepare();
        ASSERT_TRUE(layered.hasLayer());
        ASSERT_EQ(layered.hasMedium != 0, c.absorbing);

        ox::tovra::EvaluateContext context;
        WavelengthSet set = testWavelengths();
        const Lanes8 eta = Lanes8::splat(1.0f);
        StandardRandomManager random(53, 1);
        int compared = 0;
        for (int i = 0; i < 50; ++i) {
            ox::tovra::MaterialStd::Record rs{};
            MaterialLayer::Record rd{};
            prepareRecord(rs, &context, &set, 1.0f);
            prepareRecord(rd, &context, &set, 1.0f);
            ASSERT_TRUE(single.beginShading(rs, &random, kWo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
            single.setupSample(rs, &random, 0.0);
            ASSERT_TRUE(layered.beginShading(rd, &random, kWo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
            BsdfSampleD walk;
            walk.randomManager = &random;
            walk.frontOnly = 1;
            layered.setupSampleD(&walk, rd, 0.0);
            ASSERT_NE(rd.wavelengths, nullptr);
            for (const Vec3f wi : {unit(-0.3f, -0.2f, 0.9f), unit(0.5f, -0.1f, 0.5f), unit(0.0f, 0.9f, 0.3f)}) {
                ox::tovra::EvaluationList lf;
                single.evaluate(lf, rs, wi, Vec3f(0, 0, 1));
                double ff = 0;
                for (u32 k = 0; k < lf.count; ++k)
                    ff += lf.entries[k].pdf * lf.entries[k].weight.mean();
                EvaluationListD ld;
                ld.frontOnly = 1;
                layered.evaluateD(ld, toD(wi), Vec3d(0, 0, 1), rd);
                const double fd = evaluated(ld);
                ASSERT_GT(fd, 0.0);
                EXPECT_NEAR(ff, fd, 1e-4 * std::max(1.0, fd));
                ++compared;
            }
        }
        EXPECT_EQ(compared, 150);
    }
}

// What the tile solvers' material tells a path about its inside, which they
// shade the surface met again from within with: the dielectric's index for
// plain glass (and for a coat over a dielectric without a depth, whose
// inner lobe leads into it), nothing where the stack gives back onto the
// world (a sheet alone, a layer over glass with a depth) and nothing for
// opaque or diffuse materials.
TEST(LayerInside, OnlyAStackThatLeadsIntoGlassNamesItsIndex)
{
    struct Case {
        const char* type;
        const char* layerType; // none: the material alone
        double ior;            // of the material node
        bool names;
    };
    const Case cases[] = {
        {"dielectric", nullptr, 1.5, true},
        {"dielectric", nullptr, 1.33, true},
        {"dielectric", "sheet", 1.5, false},
        {"dielectric", "layer", 1.5, false},
        {"sheet", nullptr, 1.51, false},
        {"conductor", nullptr, 1.5, false},
        {"conductor", "layer", 1.5, false},
        {"orenNayar", "layer", 1.5, false},
    };
    WavelengthSet set = testWavelengths();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " under " << (c.layerType ? c.layerType : "nothing") << ", "
                                        << c.ior);
        NodeScope node(c.type);
        std::unique_ptr<NodeScope> layer;
        if (std::string(c.type) != "orenNayar")
            node.in("ior").set(c.ior);
        node.in("roughness").set(0.0);
        if (c.layerType != nullptr) {
            layer = std::make_unique<NodeScope>(c.layerType);
            layer->in("ior").set(1.6);
            node.in("layer").set(layer->node);
        }
        MaterialLayer m(node.node);
        m.prepare();
        ASSERT_EQ(m.hasLayer(), c.layerType != nullptr || std::string(c.type) == "sheet");
        ox::tovra::MediumRecord inside;
        ox::tovra::EvaluateContext context;
        m.fillMediumRecord(&inside, &context, &set);
        EXPECT_EQ(inside.kind != 0, c.names);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(inside.index[k], c.names ? float(c.ior) : 1.0f);
    }
}

} // namespace
} // namespace material_test

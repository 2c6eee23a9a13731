// Statistical checks of the standard material built from real nodes: the
// mean weight of its samples against the integral of its evaluation over the
// sphere (coat over a rough conductor, with no medium, an absorbing medium
// and a scattering one), energy conservation of non-absorbing stacks over a
// grid of roughnesses and angles, degenerate medium inputs, and the
// single-lane refractions of a dispersive dielectric; and every sample being
// one of the evaluation's entries for its direction. Every estimate uses
// fixed seeds and a fresh per-sample walk for every sample.

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "material_test_support.h"
#include "sanitized_build.h"

#include "engine/bsdf/bsdf_tables.h"
#include "engine/materials/material_std.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSample;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationList;
using ox::tovra::kAllLanes;
using ox::tovra::MaterialStd;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;
using RgbaD = ox::math::RgbaT<double>;


int samples(int full) { return kSanitizedBuild ? full / 8 : full; }

constexpr double kPi = std::numbers::pi;

// Running mean and standard error of one scalar.
struct Estimate {
    double sum = 0;
    double sumSq = 0;
    long n = 0;

    void add(double v)
    {
        sum += v;
        sumSq += v * v;
        ++n;
    }
    double mean() const { return n > 0 ? sum / double(n) : 0.0; }
    double error() const
    {
        if (n < 2)
            return 0.0;
        const double m = mean();
        return std::sqrt(std::max(sumSq / double(n) - m * m, 0.0) / double(n - 1));
    }
};

double laneMean(const Lanes8& v)
{
    double s = 0;
    for (int k = 0; k < 8; ++k)
        s += v[k];
    return s / 8.0;
}

bool allFinite(const Lanes8& v)
{
    for (int k = 0; k < 8; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

// What a layered conductor is made of (roughnesses in percent, as the nodes
// take them).
struct StackSpec {
    const char* name;
    double coatRoughness = 30;
    double baseRoughness = 50;
    RgbaD reflectance{0.9, 0.6, 0.3, 1};
    bool absorbing = false;        // a coloured transmittance in the layer
    RgbaD transmittance{0.5, 0.7, 0.9, 1};
    bool scattering = false;       // a scattering node on the layer
    double albedo = 0.7;
    double anisotropy = 0.3;
    RgbaD scatteringColour{0.8, 0.8, 0.8, 1};
    // The layer's thickness forced to 0 after begin-shading (only a
    // complex-index coat has a thickness input, and its index tables come
    // from node data), so every path through the medium is empty.
    bool zeroThickness = false;
};

// A prepared standard material from a conductor with a layer (and a
// scattering node when asked), shaded with the test wavelength set.
class Stack {
public:
    explicit Stack(const StackSpec& spec)
        : zeroThickness_(spec.zeroThickness), conductor_("conductor"), layer_("layer"), scatter_("scattering")
    {
        ox::tovra::initBsdfTables();
        conductor_.in("roughness").set(spec.baseRoughness);
        conductor_.in("reflectance").set(spec.reflectance);
        layer_.in("roughness").set(spec.coatRoughness);
        layer_.in("ior").set(1.5);
        if (spec.absorbing)
            layer_.in("transmittance").set(spec.transmittance);
        if (spec.scattering) {
            scatter_.in("albedo").set(spec.albedo);
            scatter_.in("anisotropy").set(spec.anisotropy);
            scatter_.in("color").set(spec.scatteringColour);
            layer_.in("scattering").set(scatter_.node);
        }
        conductor_.in("layer").set(layer_.node);
        material_ = std::make_unique<MaterialStd>(conductor_.node);
        material_->prepare();
    }

    MaterialStd& material() { return *material_; }

    // Begin-shading and the per-sample walk on a fresh record; false when the
    // hit cannot be shaded or the walk terminated the sample.
    bool shade(MaterialStd::Record& record, StandardRandomManager& random, const Vec3f& wo)
    {
        record = MaterialStd::Record{};
        // A path seen sharply (as from the camera): smooth lobes refract and
        // the energy compensation applies in full.
        prepareRecord(record, &context_, &set_, 1.0f);
        if (!material_->beginShading(record, &random, wo, Vec3f(0, 0, 1), &eta_, nullptr, 0, 0))
            return false;
        if (zeroThickness_) {
            MaterialStd::sampleState(record).medium.thickness = 0.0f;
            MaterialStd::sampleState(record).medium.maxPathLength = 0.0f;
        }
        material_->setupSample(record, &random, 0.0);
        return record.wavelengths != nullptr;
    }

private:
    bool zeroThickness_;
    NodeScope conductor_;
    NodeScope layer_;
    NodeScope scatter_;
    std::unique_ptr<MaterialStd> material_;
    EvaluateContext context_;
    WavelengthSet set_ = testWavelengths();
    Lanes8 eta_ = Lanes8::splat(1.0f);
};

Vec3f outgoing(float cosTheta)
{
    const float s = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    return Vec3f(s * 0.8f, s * 0.6f, cosTheta);
}

// The mean of the sample weights (lane mean), a sample with pdf 0 or a
// terminated walk counting 0. Also checks that every weight is finite.
struct SampleStats {
    Estimate albedo;
    Estimate lane[8];
    long nonFinite = 0;
    long singleLane = 0;
    long negative = 0;
};

SampleStats sampleAlbedo(Stack& stack, const Vec3f& wo, int n, ox::u64 seed)
{
    SampleStats s;
    StandardRandomManager random(seed, 7);
    MaterialStd::Record record;
    for (int i = 0; i < n; ++i) {
        double value = 0;
        Lanes8 lanes{};
        if (stack.shade(record, random, wo)) {
            BsdfSample out;
            stack.material().sample(out, random, record);
            if (out.pdf > 0) {
                if (!allFinite(out.weight) || !std::isfinite(out.pdf)) {
                    ++s.nonFinite;
                } else {
                    value = laneMean(out.weight);
                    lanes = out.weight;
                }
                if (out.lobe != kAllLanes)
                    ++s.singleLane;
                for (int k = 0; k < 8; ++k)
                    s.negative += out.weight[k] < 0 ? 1 : 0;
            }
        }
        s.albedo.add(value);
        for (int k = 0; k < 8; ++k)
            s.lane[k].add(lanes[k]);
    }
    return s;
}

// Light directions for the integral of the evaluation: a mixture of cosine,
// uniform and two GGX reflection lobes about the mirror direction of wo
// (narrow and wide), so that glossy peaks are sampled as well as the broad
// parts. density() is the mixture's density of a direction.
class LightDirections {
public:
    explicit LightDirections(const Vec3f& wo) : wo_(wo) {}

    Vec3f draw(StandardRandomManager& random) const
    {
        const float pick = random.sampleFloat();
        const ox::math::Vec2f u = random.sampleFloat2();
        const double phi = 2.0 * kPi * double(u.y);
        if (pick < 0.5f) {
            const double cosTheta = pick < 0.3f ? std::sqrt(1.0 - double(u.x)) : 1.0 - double(u.x);
            const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
            return Vec3f(float(sinTheta * std::cos(phi)), float(sinTheta * std::sin(phi)), float(cosTheta));
        }
        const double alpha = pick < 0.75f ? kNarrow : kWide;
        // GGX normal with density D(h) cos(theta_h), then the mirror of wo.
        const double tan2 = alpha * alpha * double(u.x) / std::max(1e-12, 1.0 - double(u.x));
        const double cosH = 1.0 / std::sqrt(1.0 + tan2);
        const double sinH = std::sqrt(std::max(0.0, 1.0 - cosH * cosH));
        const double h[3] = {sinH * std::cos(phi), sinH * std::sin(phi), cosH};
        const double c = double(wo_.x) * h[0] + double(wo_.y) * h[1] + double(wo_.z) * h[2];
        return Vec3f(float(2 * c * h[0] - wo_.x), float(2 * c * h[1] - wo_.y), float(2 * c * h[2] - wo_.z));
    }

    double density(const Vec3f& wi) const
    {
        if (!(wi.z > 0.0f))
            return 0.0;
        const double cosTheta = double(wi.z);
        double d = 0.3 * cosTheta / kPi + 0.2 / (2.0 * kPi);
        double h[3] = {double(wi.x) + wo_.x, double(wi.y) + wo_.y, double(wi.z) + wo_.z};
        const double len = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        if (len > 1e-9 && h[2] > 0) {
            for (int j = 0; j < 3; ++j)
                h[j] /= len;
            const double woh = double(wo_.x) * h[0] + double(wo_.y) * h[1] + double(wo_.z) * h[2];
            if (woh > 0)
                d += 0.25 * (ggx(h[2], kNarrow) + ggx(h[2], kWide)) * h[2] / (4.0 * woh);
        }
        return d;
    }

private:
    static double ggx(double cosH, double alpha)
    {
        const double c2 = cosH * cosH;
        const double t = alpha * alpha * c2 + (1.0 - c2);
        return alpha * alpha / (kPi * t * t);
    }
    static constexpr double kNarrow = 0.06;
    static constexpr double kWide = 0.3;
    Vec3f wo_;
};

// The integral over the upper hemisphere of the evaluation's sum of
// pdf x weight (BSDF x cosine), each light direction with its own walk; the
// lane mean, and each lane in `lanes` when given.
Estimate evaluateAlbedo(Stack& stack, const Vec3f& wo, int n, ox::u64 seed, long* nonFinite = nullptr,
                        Estimate* lanes = nullptr)
{
    Estimate e;
    StandardRandomManager random(seed, 11);
    StandardRandomManager directions(seed, 13);
    const LightDirections light(wo);
    MaterialStd::Record record;
    for (int i = 0; i < n; ++i) {
        const Vec3f wi = light.draw(directions);
        const double density = light.density(wi);
        double value = 0;
        double laneValue[8] = {};
        const bool shaded = stack.shade(record, random, wo);
        if (shaded && density > 0) {
            EvaluationList list;
            stack.material().evaluate(list, record, wi, Vec3f(0, 0, 1));
            for (ox::u32 j = 0; j < list.count; ++j) {
                const auto& entry = list.entries[j];
                if (!allFinite(entry.weight) || !std::isfinite(entry.pdf)) {
                    if (nonFinite)
                        ++*nonFinite;
                    continue;
                }
                value += double(entry.pdf) * laneMean(entry.weight);
                for (int k = 0; k < 8; ++k)
                    laneValue[k] += double(entry.pdf) * double(entry.weight[k]);
            }
            value /= density;
            for (double& v : laneValue)
                v /= density;
        }
        e.add(value);
        if (lanes) {
            for (int k = 0; k < 8; ++k)
                lanes[k].add(laneValue[k]);
        }
    }
    return e;
}

// ---- sampling against evaluation ---------------------------------------------------------

class StdSamplingMatchesEvaluation : public ::testing::TestWithParam<StackSpec> {};

TEST_P(StdSamplingMatchesEvaluation, MeanSampleWeightIsTheIntegralOfTheEvaluation)
{
    const StackSpec spec = GetParam();
    Stack stack(spec);
    ASSERT_FALSE(stack.material().buildFailed);
    ASSERT_TRUE(stack.material().hasLayer());
    ASSERT_EQ(bool(stack.material().hasMedium), spec.absorbing || spec.scattering);
    ASSERT_EQ(bool(stack.material().hasScattering), spec.scattering);

    // The evaluation's estimate has a long tail (narrow coat and phase
    // peaks), so its standard error settles only with this many samples. A
    // conductor stack reflects only: the upper hemisphere is the sphere's
    // whole contribution.
    const int n = samples(400000);
    for (const float cosTheta : {0.95f, 0.6f, 0.3f}) {
        SCOPED_TRACE(::testing::Message() << spec.name << " cos " << cosTheta);
        const Vec3f wo = outgoing(cosTheta);
        const SampleStats sampled = sampleAlbedo(stack, wo, n, 101);
        long evaluatedNonFinite = 0;
        Estimate evaluatedLanes[8];
        const Estimate evaluated = evaluateAlbedo(stack, wo, n, 202, &evaluatedNonFinite, evaluatedLanes);
        const double sigma = std::sqrt(sampled.albedo.error() * sampled.albedo.error() +
                                       evaluated.error() * evaluated.error());
        std::printf("[ stats    ] %-22s cos %.2f  sample %.5f +- %.5f  evaluate %.5f +- %.5f\n", spec.name,
                    double(cosTheta), sampled.albedo.mean(), sampled.albedo.error(), evaluated.mean(),
                    evaluated.error());
        EXPECT_EQ(sampled.nonFinite, 0);
        EXPECT_EQ(evaluatedNonFinite, 0);
        EXPECT_EQ(sampled.singleLane, 0) << "a layered conductor's samples hold for all lanes";
        EXPECT_EQ(sampled.negative, 0);
        EXPECT_GT(sampled.albedo.mean(), 0.05) << "the stack reflects";
        EXPECT_NEAR(sampled.albedo.mean(), evaluated.mean(), 3.0 * sigma);
        // Each lane as well (the metal's colour and the medium's spectra
        // differ by lane); 4 sigma for the eight comparisons of each angle.
        for (int k = 0; k < 8; ++k) {
            const double laneSigma = std::sqrt(sampled.lane[k].error() * sampled.lane[k].error() +
                                               evaluatedLanes[k].error() * evaluatedLanes[k].error());
            EXPECT_NEAR(sampled.lane[k].mean(), evaluatedLanes[k].mean(), 4.0 * laneSigma) << "lane " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, StdSamplingMatchesEvaluation,
    ::testing::Values(StackSpec{.name = "ClearCoat"}, StackSpec{.name = "SmoothBaseClearCoat", .coatRoughness = 20,
                                                                .baseRoughness = 25},
                      StackSpec{.name = "AbsorbingCoat", .absorbing = true},
                      StackSpec{.name = "ScatteringCoat", .absorbing = true, .scattering = true},
                      StackSpec{.name = "ForwardScatteringCoat", .scattering = true, .albedo = 0.9,
                                .anisotropy = 0.7}),
    [](const auto& info) { return std::string(info.param.name); });

// Each sample is one of the evaluation's lobes: evaluating the sampled
// direction on the same record (the same walk) gives an entry with the
// sample's pdf and weight, so the solver's multiple importance sampling sees
// one density for a direction whichever way it was found.
TEST(StdSampleIsAnEntry, EverySampleIsAnEntryOfTheEvaluation)
{
    const StackSpec specs[] = {
        StackSpec{.name = "ClearCoat"},
        StackSpec{.name = "AbsorbingCoat", .absorbing = true},
        StackSpec{.name = "ScatteringCoat", .absorbing = true, .scattering = true},
    };
    const int n = samples(8000);
    for (const StackSpec& spec : specs) {
        Stack stack(spec);
        for (const float cosTheta : {0.95f, 0.6f, 0.3f}) {
            SCOPED_TRACE(::testing::Message() << spec.name << " cos " << cosTheta);
            StandardRandomManager random(77, 1);
            MaterialStd::Record record;
            int sampled = 0;
            int unmatched = 0;
            for (int i = 0; i < n; ++i) {
                if (!stack.shade(record, random, outgoing(cosTheta)))
                    continue;
                BsdfSample out;
                stack.material().sample(out, random, record);
                if (out.pdf <= 0)
                    continue;
                ++sampled;
                EvaluationList list;
                stack.material().evaluate(list, record, out.direction, Vec3f(0, 0, 1));
                bool found = false;
                for (ox::u32 j = 0; j < list.count && !found; ++j) {
                    const auto& entry = list.entries[j];
                    bool same = std::fabs(entry.pdf - out.pdf) <= 1e-3f * out.pdf;
                    for (int k = 0; k < 8 && same; ++k)
                        same = std::fabs(entry.weight[k] - out.weight[k]) <= 1e-3f * std::fabs(out.weight[k]) + 1e-6f;
                    found = same;
                }
                unmatched += found ? 0 : 1;
            }
            EXPECT_GT(sampled, n / 2);
            EXPECT_EQ(unmatched, 0) << "of " << sampled << " samples";
        }
    }
}

// ---- energy conservation ---------------------------------------------------------------

// A white conductor under a clear coat (and under a white, fully scattering
// medium) loses energy but never gains it, at every coat roughness, base
// roughness and viewing angle of the grid; under a smooth clear coat it
// keeps all of it.
TEST(StdEnergy, NonAbsorbingStacksReflectAtMostWhatArrives)
{
    const double coats[] = {0, 30, 70};
    const double bases[] = {10, 50, 90};
    const float cosines[] = {1.0f, 0.5f, 0.15f};
    const int n = samples(40000);
    for (const bool scattering : {false, true}) {
        std::printf("[ albedo   ] white conductor, %s\n",
                    scattering ? "white scattering medium (albedo 1)" : "clear coat");
        std::printf("[ albedo   ] coat  base   cos 1.00   cos 0.50   cos 0.15\n");
        for (const double coat : coats)
            for (const double base : bases) {
                StackSpec spec{.name = "white", .coatRoughness = coat, .baseRoughness = base,
                               .reflectance = RgbaD(1, 1, 1, 1), .scattering = scattering, .albedo = 1.0,
                               .anisotropy = 0.0, .scatteringColour = RgbaD(1, 1, 1, 1)};
                Stack stack(spec);
                ASSERT_FALSE(stack.material().buildFailed);
                std::printf("[ albedo   ] %4.0f  %4.0f ", coat, base);
                for (const float c : cosines) {
                    SCOPED_TRACE(::testing::Message() << "coat " << coat << " base " << base << " cos " << c
                                                      << (scattering ? " scattering" : ""));
                    const SampleStats s = sampleAlbedo(stack, outgoing(c), n, 17);
                    std::printf("  %.4f+-%.4f", s.albedo.mean(), s.albedo.error());
                    EXPECT_EQ(s.nonFinite, 0);
                    EXPECT_EQ(s.negative, 0);
                    EXPECT_LE(s.albedo.mean(), 1.0 + 3.0 * s.albedo.error());
                    EXPECT_GT(s.albedo.mean(), 0.3) << "a white stack keeps most of the light";
                    if (coat == 0 && !scattering) {
                        EXPECT_NEAR(s.albedo.mean(), 1.0, 0.005 + 3.0 * s.albedo.error())
                            << "a smooth clear coat over a white mirror metal loses nothing";
                    }
                }
                std::printf("\n");
            }
    }
}

// ---- degenerate medium inputs -------------------------------------------------------------

struct DegenerateCase {
    const char* name;
    StackSpec spec;
};

class StdDegenerateMedium : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(StdDegenerateMedium, WeightsStayFiniteAndAlbedoAtMostOne)
{
    const DegenerateCase c = GetParam();
    Stack stack(c.spec);
    ASSERT_FALSE(stack.material().buildFailed);
    const int n = samples(20000);
    for (const float cosTheta : {0.9f, 0.2f}) {
        SCOPED_TRACE(::testing::Message() << c.name << " cos " << cosTheta);
        const SampleStats s = sampleAlbedo(stack, outgoing(cosTheta), n, 31);
        long nonFinite = 0;
        const Estimate e = evaluateAlbedo(stack, outgoing(cosTheta), n, 37, &nonFinite);
        EXPECT_EQ(s.nonFinite, 0);
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(s.negative, 0);
        EXPECT_TRUE(std::isfinite(s.albedo.mean()));
        EXPECT_TRUE(std::isfinite(e.mean()));
        EXPECT_LE(s.albedo.mean(), 1.0 + 3.0 * s.albedo.error());
        EXPECT_LE(e.mean(), 1.0 + 3.0 * e.error());
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const RgbaD kWhite(1, 1, 1, 1);

INSTANTIATE_TEST_SUITE_P(
    Inputs, StdDegenerateMedium,
    ::testing::Values(
        DegenerateCase{"ZeroThickness", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                         .scattering = true, .zeroThickness = true}},
        DegenerateCase{"ZeroAbsorptionScattering", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                                    .transmittance = kWhite, .scattering = true, .albedo = 1.0,
                                                    .scatteringColour = kWhite}},
        DegenerateCase{"BlackTransmittance", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                              .transmittance = RgbaD(0, 0, 0, 1)}},
        DegenerateCase{"ZeroAlbedo", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                      .scattering = true, .albedo = 0.0}},
        DegenerateCase{"HugeAlbedo", {.name = "z", .reflectance = kWhite, .scattering = true, .albedo = 1e9,
                                      .scatteringColour = kWhite}},
        DegenerateCase{"FullAnisotropy", {.name = "z", .reflectance = kWhite, .scattering = true,
                                          .albedo = 1.0, .anisotropy = 1.0, .scatteringColour = kWhite}},
        DegenerateCase{"FullBackScatter", {.name = "z", .reflectance = kWhite, .scattering = true,
                                           .albedo = 1.0, .anisotropy = -1.0, .scatteringColour = kWhite}},
        DegenerateCase{"NaNTransmittance", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                            .transmittance = RgbaD(kNaN, kNaN, kNaN, 1), .scattering = true}},
        DegenerateCase{"InfiniteTransmittance", {.name = "z", .reflectance = kWhite, .absorbing = true,
                                                 .transmittance = RgbaD(kInf, kInf, kInf, 1)}},
        DegenerateCase{"NaNScattering", {.name = "z", .reflectance = kWhite, .scattering = true, .albedo = kNaN,
                                         .anisotropy = kNaN, .scatteringColour = RgbaD(kNaN, kNaN, kNaN, 1)}},
        DegenerateCase{"InfiniteScatteringColour", {.name = "z", .reflectance = kWhite, .scattering = true,
                                                    .albedo = kInf,
                                                    .scatteringColour = RgbaD(kInf, kInf, kInf, 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- dispersion ----------------------------------------------------------------------------

// A smooth dispersive dielectric: its refractions hold for one lane only,
// the lane given to begin-shading, and bend by that lane's index (more for
// shorter wavelengths); without dispersion they hold for all lanes.
TEST(StdDispersion, RefractionsFollowOneLane)
{
    ox::tovra::initBsdfTables();
    for (const double roughness : {0.0, 20.0}) {
        NodeScope glass("dielectric");
        glass.in("roughness").set(roughness);
        glass.in("ior").set(1.6);
        glass.in("abbe").set(20.0);
        glass.in("dispersion").set(true);
        NodeScope plain("dielectric");
        plain.in("roughness").set(roughness);
        plain.in("ior").set(1.6);
        MaterialStd dispersive(glass.node);
        dispersive.prepare();
        MaterialStd constant(plain.node);
        constant.prepare();
        ASSERT_FALSE(dispersive.hasLayer());
        ASSERT_FALSE(dispersive.buildFailed);

        EvaluateContext context;
        WavelengthSet set = testWavelengths();
        const Lanes8 air = Lanes8::splat(1.0f);
        const Vec3f wo = unit(0.7f, 0.0f, 0.714f);
        const int n = samples(4000);
        double meanSinByLane[8] = {};
        for (int tag = 0; tag < 8; ++tag) {
            SCOPED_TRACE(::testing::Message() << "roughness " << roughness << " lane " << tag);
            StandardRandomManager random(5, ox::u64(tag));
            long refractions = 0;
            long reflections = 0;
            double sinSum = 0;
            for (int i = 0; i < n; ++i) {
                MaterialStd::Record record;
                prepareRecord(record, &context, &set, 1.0f);
                ASSERT_TRUE(dispersive.beginShading(record, &random, wo, Vec3f(0, 0, 1), &air, nullptr, tag, 0));
                dispersive.setupSample(record, &random, 0.0);
                BsdfSample out;
                dispersive.sample(out, random, record);
                if (out.pdf <= 0)
                    continue;
                ASSERT_TRUE(allFinite(out.weight));
                ASSERT_TRUE(std::isfinite(out.pdf));
                if (out.direction.z < 0) {
                    ++refractions;
                    ASSERT_EQ(out.lobe, tag) << "a dispersive refraction holds for its lane only";
                    EXPECT_GT(out.weight[tag], 0.0f);
                    sinSum += std::hypot(double(out.direction.x), double(out.direction.y));
                } else {
                    ++reflections;
                }
            }
            EXPECT_GT(refractions, n / 2) << "glass mostly transmits";
            EXPECT_GT(reflections, 0);
            meanSinByLane[tag] = sinSum / double(std::max(refractions, 1L));
        }
        // Lanes run from short to long wavelengths: the index falls, so the
        // refracted ray bends less towards the normal.
        if (roughness == 0.0) {
            for (int k = 1; k < 8; ++k)
                EXPECT_GT(meanSinByLane[k], meanSinByLane[k - 1]) << "lane " << k;
            // Snell's law with the nominal index lies within the lanes' spread.
            const double nominal = std::hypot(double(wo.x), double(wo.y)) / 1.6;
            EXPECT_LT(meanSinByLane[0], nominal);
            EXPECT_GT(meanSinByLane[7], nominal * 0.98);
        }

        // Without dispersion refractions hold for every lane.
        StandardRandomManager random(9, 1);
        long refractions = 0;
        for (int i = 0; i < n; ++i) {
            MaterialStd::Record record;
            prepareRecord(record, &context, &set, 1.0f);
            ASSERT_TRUE(constant.beginShading(record, &random, wo, Vec3f(0, 0, 1), &air, nullptr, 3, 0));
            constant.setupSample(record, &random, 0.0);
            BsdfSample out;
            constant.sample(out, random, record);
            if (out.pdf > 0 && out.direction.z < 0) {
                ++refractions;
                EXPECT_EQ(out.lobe, kAllLanes);
                ASSERT_TRUE(allFinite(out.weight));
            }
        }
        EXPECT_GT(refractions, n / 2);
    }
}

} // namespace
} // namespace material_test

// The substrate material: parsed from real substrate nodes (conductor,
// dielectric, Oren-Nayar, subsurface), its lobe sides, priority and albedo,
// the white furnace of a white conductor (with and without the energy
// compensation), chi-square of its sampling against its evaluation for a
// conductor and an Oren-Nayar substrate, agreement of the double family's
// samples with its evaluations, and the directions it must refuse.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "chi_square.h"
#include "material_test_support.h"

#include "engine/bsdf/bsdf_tables.h"
#include "engine/materials/substrate.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSample;
using ox::tovra::BsdfSampleD;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationEntry;
using ox::tovra::EvaluationList;
using ox::tovra::EvaluationListD;
using ox::tovra::MaterialSubstrate;
using ox::tovra::MsaLobeContext;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;
using RgbaD = ox::math::RgbaT<double>;

// A prepared substrate material of one node, with a record begun at wo.
struct Shaded {
    explicit Shaded(NodeScope& n) : material(n.node) { material.prepare(); }

    bool begin(const Vec3f& wo, float detailWeight = 1.0f)
    {
        prepareRecord(record, &context, &set, detailWeight);
        return material.beginShading(record, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0);
    }
    const MsaLobeContext& msa() { return *static_cast<const MsaLobeContext*>(MaterialSubstrate::lobeContext(record)); }

    MaterialSubstrate material;
    MaterialSubstrate::Record record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
};

Vec3f spherical(float theta, float phi)
{
    return Vec3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// ---- parse ------------------------------------------------------------------------------

struct KindCase {
    const char* type;
    ox::u8 lobeSides;
    bool microfacet;
};

class SubstrateKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(SubstrateKind, ParseAndPrepareSetTheKindsFields)
{
    const KindCase c = GetParam();
    NodeScope n(c.type);
    ASSERT_TRUE(n.node) << c.type;
    MaterialSubstrate m(n.node);
    EXPECT_TRUE(m.parse());
    EXPECT_EQ(m.lobeSides, c.lobeSides);
    EXPECT_EQ(m.lobeCount, 1);
    EXPECT_EQ(m.innerBsdf, nullptr);
    EXPECT_FALSE(m.prepared());
    m.prepare();
    EXPECT_TRUE(m.prepared());
    const ox::tovra::Bsdf* expected = c.microfacet ? static_cast<const ox::tovra::Bsdf*>(&m.base)
                                      : std::string(c.type) == "subsurface"
                                          ? static_cast<const ox::tovra::Bsdf*>(&m.subsurface)
                                          : static_cast<const ox::tovra::Bsdf*>(&m.orenNayar);
    EXPECT_EQ(m.innerBsdf, expected);
    EXPECT_EQ(m.stateSize, sizeof(ox::tovra::ShadingRecord) + expected->lobeContextSize());
    EXPECT_LE(m.stateSize, sizeof(MaterialSubstrate::Record));
    if (!c.microfacet) {
        EXPECT_EQ(m.minSmoothness, 0.0f);
        EXPECT_EQ(m.maxSmoothness, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SubstrateKind,
                         ::testing::Values(KindCase{"conductor", 1, true}, KindCase{"dielectric", 7, true},
                                           KindCase{"complexMaterial", 7, true}, KindCase{"orenNayar", 1, false},
                                           KindCase{"subsurface", 2, false}),
                         [](const auto& info) { return std::string(info.param.type); });

TEST(Substrate, OtherNodeTypesAreNotParsed)
{
    NodeScope n("lambert");
    MaterialSubstrate m(n.node);
    EXPECT_FALSE(m.parse());
    EXPECT_EQ(m.lobeCount, -1) << "nothing was read";
    EXPECT_EQ(m.lobeSides, 0);
    // Shading an unparsed, unprepared material gives nothing.
    MaterialSubstrate::Record record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    prepareRecord(record, &context, &set);
    const Lanes8 eta = Lanes8::splat(1.0f);
    EXPECT_FALSE(m.beginShading(record, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), &eta, nullptr, 0, 0));
    Lanes8 albedo{};
    EXPECT_FALSE(m.albedo(albedo, record));
}

TEST(Substrate, MicrofacetSmoothnessComesFromTheLobe)
{
    NodeScope n("conductor");
    n.in("roughness").set(20.0);
    MaterialSubstrate m(n.node);
    EXPECT_FLOAT_EQ(m.minSmoothness, 0.8f);
    EXPECT_FLOAT_EQ(m.maxSmoothness, 0.8f);
}

TEST(Substrate, PriorityIsClamped)
{
    struct Case {
        ox::i64 given, stored;
    };
    for (const Case c : {Case{5000000, 1000000}, Case{-2000000, -1000000}, Case{7, 7}}) {
        NodeScope n("dielectric");
        n.in("priority").set(c.given);
        MaterialSubstrate m(n.node);
        EXPECT_EQ(m.priority, c.stored) << c.given;
    }
}

// ---- albedo -----------------------------------------------------------------------------

TEST(SubstrateAlbedo, SmoothBaseIsOneRoughDielectricIsItsNormalReflectance)
{
    {
        NodeScope n("conductor");
        n.in("roughness").set(0.0);
        n.in("reflectance").set(RgbaD(0.3, 0.5, 0.7, 1));
        Shaded s(n);
        ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
        Lanes8 a{};
        ASSERT_TRUE(s.material.albedo(a, s.record));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(a[k], 1.0f);
    }
    {
        NodeScope n("dielectric");
        n.in("roughness").set(40.0);
        n.in("ior").set(1.5);
        Shaded s(n);
        ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
        Lanes8 a{};
        ASSERT_TRUE(s.material.albedo(a, s.record));
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(a[k], 0.04f, 1e-6f) << "lane " << k;
    }
}

TEST(SubstrateAlbedo, DiffuseAndSubsurfaceGiveTheirColours)
{
    NodeScope on("orenNayar");
    on.in("reflectance").set(RgbaD(0.2, 0.4, 0.6, 1));
    Shaded s(on);
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    Lanes8 a{};
    ASSERT_TRUE(s.material.albedo(a, s.record));
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(a[k], testLane(k, 0.2f, 0.4f, 0.6f));

    NodeScope ss("subsurface");
    Shaded t(ss);
    ASSERT_TRUE(t.begin(Vec3f(0, 0, 1)));
    ASSERT_TRUE(t.material.albedo(a, t.record));
    const auto& rw = *static_cast<const ox::tovra::RwLobeContext*>(MaterialSubstrate::lobeContext(t.record));
    EXPECT_EQ(a, rw.albedo);
    EXPECT_EQ(t.record.mediumKind, ox::tovra::kMediumRandomWalk);
}

// A conductor seen from a fully rough path is replaced by a diffuse lobe of
// its colour: its albedo is that colour (its lanes hold no index).
TEST(SubstrateAlbedo, ConductorTurnedDiffuseGivesItsColour)
{
    NodeScope n("conductor");
    n.in("roughness").set(30.0);
    n.in("reflectance").set(RgbaD(0.5, 0.5, 0.5, 1));
    Shaded s(n);
    prepareRecord(s.record, &s.context, &s.set, 0.0f);
    s.record.pathSmoothness = 1.0f;
    ASSERT_TRUE(s.material.beginShading(s.record, nullptr, Vec3f(0, 0, 1), Vec3f(0, 0, 1), &s.eta, nullptr, 0, 0));
    ASSERT_EQ(s.msa().diffuse, 1);
    Lanes8 a{};
    ASSERT_TRUE(s.material.albedo(a, s.record));
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(a[k] >= 0.0f && a[k] <= 1.0f);
        EXPECT_EQ(a[k], s.msa().ownEta[k]);
    }
}

// ---- refused directions -----------------------------------------------------------------

TEST(SubstrateEvaluate, RefusesThePlaneTheWrongSideAndCrossings)
{
    NodeScope n("conductor");
    n.in("roughness").set(50.0);
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(0.3f, 0.1f, 1.0f)));
    EvaluationList list;
    s.material.evaluate(list, s.record, Vec3f(1, 0, 0), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u) << "in the surface plane";
    s.material.evaluate(list, s.record, unit(0.2f, 0.0f, -1.0f), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u) << "a conductor has no lobe below";
    s.material.evaluate(list, s.record, unit(0.2f, 0.0f, 1.0f), unit(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(list.count, 0u) << "across the geometric surface";
    const float nan = std::nanf("");
    s.material.evaluate(list, s.record, Vec3f(nan, 0, 1), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u) << "NaN";
    s.material.evaluate(list, s.record, unit(0.2f, 0.0f, 1.0f), Vec3f(0, 0, 1));
    ASSERT_EQ(list.count, 1u);
    EXPECT_NEAR(list.entries[0].specularity, 0.5f, 1e-6f) << "1 - the larger roughness";
    EXPECT_EQ(list.entries[0].record, &s.record);

    EvaluationListD listD;
    s.material.evaluateD(listD, Vec3d(1, 0, 0), Vec3d(0, 0, 1), s.record);
    s.material.evaluateD(listD, ox::math::normalize(Vec3d(0.2, 0, -1)), Vec3d(0, 0, 1), s.record);
    EXPECT_EQ(listD.count, 0u);
    s.material.evaluateD(listD, ox::math::normalize(Vec3d(0.2, 0, 1)), Vec3d(0, 0, 1), s.record);
    ASSERT_EQ(listD.count, 1u);
    EXPECT_NEAR(listD.entries[0].specularity, 1.0f - 0.99f * 0.5f, 1e-6f);
}

TEST(SubstrateEvaluate, ListIsNeverWrittenPastItsRoom)
{
    NodeScope n("orenNayar");
    Shaded s(n);
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    EvaluationList list;
    for (unsigned i = 0; i < EvaluationList::capacity + 3; ++i)
        s.material.evaluate(list, s.record, unit(0.1f, 0.2f, 1.0f), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, EvaluationList::capacity);
    EXPECT_EQ(list.refused, 3u);
}

TEST(SubstrateSampleD, FrontOnlyFromBelowAndFlaggedAddNothing)
{
    const char* types[] = {"conductor", "orenNayar", "subsurface", "dielectric"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        NodeScope n(type);
        Shaded s(n);
        ASSERT_TRUE(s.begin(unit(0.3f, 0.0f, 1.0f)));
        StandardRandomManager random(3, 1);
        BsdfSampleD out;
        out.random[0] = 0.3;
        out.random[1] = 0.6;
        out.randomManager = &random;
        out.flagged = 1;
        s.material.sampleD(out, s.record);
        EXPECT_EQ(out.count, 0u) << "flagged";
        out.flagged = 0;
        out.frontOnly = 1;
        s.record.woLocal = unit(0.3f, 0.0f, -1.0f); // the path arrives from below
        s.material.sampleD(out, s.record);
        EXPECT_EQ(out.count, 0u) << "front only, from below";
    }
}

// ---- white furnace ----------------------------------------------------------------------

// The mean sample weight of a white conductor (every sample, failures
// counting 0) and the integral of pdf x weight of its evaluation over the
// sphere; both are its albedo.
struct Furnace {
    double sampled = 0, evaluated = 0, single = 0, sampledD = 0, evaluatedD = 0;
};

Furnace conductorFurnace(float roughnessPercent, float woTheta)
{
    NodeScope n("conductor");
    n.in("roughness").set(double(roughnessPercent));
    n.in("reflectance").set(RgbaD(1, 1, 1, 1));
    Shaded s(n);
    const Vec3f wo = spherical(woTheta, 0.4f);
    EXPECT_TRUE(s.begin(wo));
    Furnace f;
    StandardRandomManager random(17, 9);
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        BsdfSample out;
        s.material.sample(out, random, s.record);
        if (out.pdf >= 1e-6f)
            f.sampled += out.weight[0];
    }
    f.sampled /= samples;
    double sd = 0;
    for (int i = 0; i < samples; ++i) {
        BsdfSampleD out;
        const ox::math::Vec2d u = random.sampleDouble2();
        out.random[0] = u.x;
        out.random[1] = u.y;
        out.randomManager = &random;
        s.material.sampleD(out, s.record);
        if (out.count == 1)
            sd += out.entry.weight[0];
    }
    f.sampledD = sd / samples;
    // Evaluation by the midpoint rule over the upper hemisphere.
    const int nc = 400, nphi = 400;
    const double dw = (1.0 / nc) * (2 * std::numbers::pi / nphi);
    for (int i = 0; i < nc; ++i) {
        const double c = (i + 0.5) / nc;
        const double sn = std::sqrt(1 - c * c);
        for (int j = 0; j < nphi; ++j) {
            const double phi = (j + 0.5) * 2 * std::numbers::pi / nphi;
            const Vec3f wi(float(sn * std::cos(phi)), float(sn * std::sin(phi)), float(c));
            EvaluationList list;
            s.material.evaluate(list, s.record, wi, Vec3f(0, 0, 1));
            if (list.count == 1)
                f.evaluated += double(list.entries[0].pdf) * list.entries[0].weight[0] * dw;
            EvaluationListD listD;
            s.material.evaluateD(listD, Vec3d(wi.x, wi.y, wi.z), Vec3d(0, 0, 1), s.record);
            if (listD.count == 1)
                f.evaluatedD += listD.entries[0].pdf * listD.entries[0].weight[0] * dw;
            EvaluationEntry e{};
            s.material.base.evaluateLobe(e, wi, s.record.woLocal, s.msa(), -1.0f, false);
            if (e.pdf >= 1e-6f)
                f.single += double(e.pdf) * e.weight[0] * dw;
        }
    }
    return f;
}

TEST(SubstrateFurnace, WhiteConductorKeepsItsEnergyWithCompensation)
{
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    struct Case {
        float roughness, theta;
    };
    for (const Case c : {Case{30, 0.3f}, Case{60, 0.9f}, Case{100, 0.5f}, Case{100, 1.2f}}) {
        SCOPED_TRACE(::testing::Message() << "roughness " << c.roughness << "%, theta " << c.theta);
        const Furnace f = conductorFurnace(c.roughness, c.theta);
        EXPECT_NEAR(f.sampled, 1.0, 0.01);
        EXPECT_NEAR(f.evaluated, 1.0, 0.01);
        EXPECT_NEAR(f.sampledD, 1.0, 0.01);
        EXPECT_NEAR(f.evaluatedD, 1.0, 0.01);
        EXPECT_TRUE(f.single < f.evaluated) << f.single;
        if (c.roughness >= 60) {
            EXPECT_LT(f.single, 0.99) << "a rough lobe loses visibly more without compensation";
        }
    }
}

// A rough dielectric of index 1.5 in air with multiple scattering: every
// sample either reflects or refracts, and the mean weight of both families
// is 1 (the interface absorbs nothing).
TEST(SubstrateFurnace, RoughDielectricKeepsItsEnergy)
{
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    for (const double roughness : {30.0, 70.0}) {
        for (const float theta : {0.4f, 1.1f}) {
            SCOPED_TRACE(::testing::Message() << "roughness " << roughness << "%, theta " << theta);
            NodeScope n("dielectric");
            n.in("roughness").set(roughness);
            n.in("ior").set(1.5);
            Shaded s(n);
            ASSERT_TRUE(s.begin(spherical(theta, 0.3f)));
            StandardRandomManager random(41, 3);
            const int samples = 200000;
            double sampled = 0, sampledD = 0;
            for (int i = 0; i < samples; ++i) {
                BsdfSample out;
                s.material.sample(out, random, s.record);
                if (out.pdf >= 1e-6f)
                    sampled += out.weight[0];
                BsdfSampleD outD;
                const ox::math::Vec2d u = random.sampleDouble2();
                outD.random[0] = u.x;
                outD.random[1] = u.y;
                outD.randomManager = &random;
                s.material.sampleD(outD, s.record);
                if (outD.count == 1)
                    sampledD += outD.entry.weight[0];
            }
            EXPECT_NEAR(sampled / samples, 1.0, 0.01);
            EXPECT_NEAR(sampledD / samples, 1.0, 0.01);
        }
    }
}

// ---- chi-square -------------------------------------------------------------------------

// Sampled directions against the evaluated density, by the shape (the
// microfacet sampler retries rejected normals).
template <class Sampler, class Pdf>
double directionChiSquare(Sampler&& sample, Pdf&& pdf, int samples)
{
    return ox::tovra::test::chiSquareSphereShape(sample, pdf, 16, 24, samples, 12);
}

struct ChiCase {
    const char* name;
    const char* type;
    double roughness; // conductor roughness or Oren-Nayar gd, percent
    double anisotropy;
    float woTheta;
};

class SubstrateChiSquare : public ::testing::TestWithParam<ChiCase> {};

TEST_P(SubstrateChiSquare, SamplingFollowsTheEvaluation)
{
    const ChiCase c = GetParam();
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    NodeScope n(c.type);
    if (std::string(c.type) == "conductor") {
        n.in("roughness").set(c.roughness);
        n.in("anisotropy").set(c.anisotropy);
        n.in("rotation").set(30.0);
        n.in("reflectance").set(RgbaD(0.9, 0.6, 0.3, 1));
    } else if (std::string(c.type) == "dielectric") {
        n.in("roughness").set(c.roughness);
        n.in("ior").set(1.5);
    } else {
        n.in("gd").set(c.roughness);
        n.in("reflectance").set(RgbaD(0.7, 0.7, 0.7, 1));
    }
    Shaded s(n);
    ASSERT_TRUE(s.begin(spherical(c.woTheta, 0.7f)));
    StandardRandomManager random(101, 7);
    const double p = directionChiSquare(
        [&]() -> std::optional<Vec3f> {
            BsdfSample out;
            s.material.sample(out, random, s.record);
            if (!(out.pdf >= 1e-6f))
                return std::nullopt;
            EXPECT_EQ(out.record, &s.record);
            return out.direction;
        },
        [&](double x, double y, double z) {
            EvaluationList list;
            s.material.evaluate(list, s.record, Vec3f(float(x), float(y), float(z)), Vec3f(0, 0, 1));
            return list.count == 1 ? double(list.entries[0].pdf) : 0.0;
        },
        200000);
    EXPECT_GT(p, 0.01) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SubstrateChiSquare,
                         ::testing::Values(ChiCase{"Conductor", "conductor", 45, 0, 0.6f},
                                           ChiCase{"ConductorAnisotropic", "conductor", 60, 70, 1.0f},
                                           ChiCase{"OrenNayarRough", "orenNayar", 80, 0, 0.5f},
                                           ChiCase{"Dielectric", "dielectric", 50, 0, 0.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The double family of a rough conductor: sampleD's directions against
// evaluateD's density.
TEST(SubstrateChiSquare, DoubleFamilyConductorFollowsItsEvaluation)
{
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    NodeScope n("conductor");
    n.in("roughness").set(55.0);
    n.in("reflectance").set(RgbaD(0.9, 0.6, 0.3, 1));
    Shaded s(n);
    ASSERT_TRUE(s.begin(spherical(0.9f, 2.0f)));
    StandardRandomManager random(53, 1);
    const double p = directionChiSquare(
        [&]() -> std::optional<Vec3f> {
            BsdfSampleD out;
            const ox::math::Vec2d u = random.sampleDouble2();
            out.random[0] = u.x;
            out.random[1] = u.y;
            out.randomManager = &random;
            s.material.sampleD(out, s.record);
            if (out.count != 1)
                return std::nullopt;
            const Vec3d& d = out.entry.direction;
            return Vec3f(float(d.x), float(d.y), float(d.z));
        },
        [&](double x, double y, double z) {
            EvaluationListD list;
            s.material.evaluateD(list, Vec3d(x, y, z), Vec3d(0, 0, 1), s.record);
            return list.count == 1 ? list.entries[0].pdf : 0.0;
        },
        200000);
    EXPECT_GT(p, 0.01);
}

// The Oren-Nayar substrate samples cosine-distributed directions exactly:
// chi-square against cos/pi itself, not only the shape.
TEST(SubstrateChiSquare, OrenNayarSamplesTheCosineDensity)
{
    NodeScope n("orenNayar");
    n.in("gd").set(60.0);
    Shaded s(n);
    ASSERT_TRUE(s.begin(spherical(0.8f, 0.0f)));
    StandardRandomManager random(5, 2);
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3f> {
            BsdfSample out;
            s.material.sample(out, random, s.record);
            if (!(out.pdf >= 1e-6f))
                return std::nullopt;
            return out.direction;
        },
        [](double, double, double z) { return z > 0 ? z / std::numbers::pi : 0.0; }, 12, 16, 100000);
    EXPECT_GT(p, 0.01);
}

// ---- sample and evaluation agree --------------------------------------------------------

struct AgreeCase {
    const char* name;
    const char* type;
    double roughness;
    double ior; // dielectrics only
};

class SubstrateAgreement : public ::testing::TestWithParam<AgreeCase> {};

std::unique_ptr<NodeScope> makeNode(const AgreeCase& c)
{
    auto n = std::make_unique<NodeScope>(c.type);
    const std::string type = c.type;
    if (type == "orenNayar") {
        n->in("gd").set(c.roughness);
        n->in("reflectance").set(RgbaD(0.8, 0.5, 0.3, 1));
    } else if (type == "conductor") {
        n->in("roughness").set(c.roughness);
        n->in("reflectance").set(RgbaD(0.8, 0.5, 0.3, 1));
    } else if (type == "dielectric") {
        n->in("roughness").set(c.roughness);
        n->in("ior").set(c.ior);
    }
    return n;
}

// Float family: a sample's pdf and weight equal the evaluation in its
// direction.
TEST_P(SubstrateAgreement, SampleMatchesEvaluate)
{
    const AgreeCase c = GetParam();
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    auto n = makeNode(c);
    Shaded s(*n);
    ASSERT_TRUE(s.begin(spherical(0.7f, 1.0f)));
    StandardRandomManager random(23, 4);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        BsdfSample out;
        s.material.sample(out, random, s.record);
        if (!(out.pdf >= 1e-6f) || out.specularity == -1.0f)
            continue;
        EvaluationList list;
        s.material.evaluate(list, s.record, out.direction, Vec3f(0, 0, 1));
        if (list.count != 1)
            continue; // e.g. a grazing refraction sampled as a reflection
        ++checked;
        const EvaluationEntry& e = list.entries[0];
        EXPECT_NEAR(e.pdf, out.pdf, 2e-3f * out.pdf);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(e.pdf * e.weight[k], out.pdf * out.weight[k], 3e-3f * out.pdf * out.weight[k] + 1e-6f);
    }
    EXPECT_GT(checked, 1000);
}

// Double family: a sample's pdf, reverse pdf and both weights equal the
// evaluation in its direction; the reverse pdf equals the forward pdf of the
// swapped pair. (Refracted samples have no double evaluation to meet.)
TEST_P(SubstrateAgreement, DoubleSampleMatchesEvaluateAndReversePdfIsReciprocal)
{
    const AgreeCase c = GetParam();
    const bool dielectric = std::string(c.type) == "dielectric";
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    auto n = makeNode(c);
    Shaded s(*n);
    const Vec3f wo = spherical(0.7f, 1.0f);
    ASSERT_TRUE(s.begin(wo));
    StandardRandomManager random(29, 8);
    int checked = 0;
    for (int i = 0; i < 1500; ++i) {
        BsdfSampleD out;
        const ox::math::Vec2d u = random.sampleDouble2();
        out.random[0] = u.x;
        out.random[1] = u.y;
        out.randomManager = &random;
        s.material.sampleD(out, s.record);
        if (out.count == 0)
            continue;
        const auto& e = out.entry;
        ASSERT_EQ(e.record, &s.record);
        if (e.direction.z < 0)
            continue; // a refraction: the double evaluation covers reflection only
        EvaluationListD list;
        s.material.evaluateD(list, e.direction, Vec3d(0, 0, 1), s.record);
        if (list.count != 1)
            continue;
        ++checked;
        const auto& v = list.entries[0];
        EXPECT_NEAR(v.pdf, e.pdf, 1e-4 * e.pdf);
        EXPECT_NEAR(v.reversePdf, e.reversePdf, 1e-4 * e.reversePdf);
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(v.weight[k], e.weight[k], 1e-3f * e.weight[k] + 1e-6f);
            EXPECT_NEAR(v.reverseWeight[k], e.reverseWeight[k], 1e-3f * e.reverseWeight[k] + 1e-6f);
        }
        // The swapped pair: shade from the sampled direction, evaluate towards wo.
        MaterialSubstrate::Record swapped;
        prepareRecord(swapped, &s.context, &s.set, 1.0f);
        const Vec3f wi(float(e.direction.x), float(e.direction.y), float(e.direction.z));
        if (!s.material.beginShading(swapped, nullptr, wi, Vec3f(0, 0, 1), &s.eta, nullptr, 0, 0))
            continue;
        EvaluationListD back;
        s.material.evaluateD(back, Vec3d(wo.x, wo.y, wo.z), Vec3d(0, 0, 1), swapped);
        if (back.count == 1) {
            EXPECT_NEAR(back.entries[0].pdf, v.reversePdf, 1e-3 * v.reversePdf + 1e-9);
        }
    }
    EXPECT_GT(checked, dielectric ? 30 : 500);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubstrateAgreement,
                         ::testing::Values(AgreeCase{"Conductor", "conductor", 40, 0},
                                           AgreeCase{"ConductorRough", "conductor", 90, 0},
                                           AgreeCase{"OrenNayar", "orenNayar", 50, 0},
                                           AgreeCase{"Dielectric", "dielectric", 35, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rough dielectric: sampleD both reflects and refracts, refractions enter
// the inner side, and reflected samples agree with evaluateD.
TEST(SubstrateSampleD, DielectricReflectsAndRefracts)
{
    ASSERT_TRUE(ox::tovra::initBsdfTables());
    NodeScope n("dielectric");
    n.in("roughness").set(30.0);
    n.in("ior").set(1.5);
    Shaded s(n);
    ASSERT_TRUE(s.begin(spherical(0.5f, 0.2f)));
    StandardRandomManager random(31, 6);
    int reflected = 0, refracted = 0;
    for (int i = 0; i < 4000; ++i) {
        BsdfSampleD out;
        const ox::math::Vec2d u = random.sampleDouble2();
        out.random[0] = u.x;
        out.random[1] = u.y;
        out.randomManager = &random;
        s.material.sampleD(out, s.record);
        if (out.count == 0)
            continue;
        const auto& e = out.entry;
        ASSERT_TRUE(std::isfinite(e.pdf) && std::isfinite(e.reversePdf));
        if (e.direction.z < 0) {
            ++refracted;
            EXPECT_EQ(e.enteredSide, s.msa().innerEta);
            EXPECT_GT(e.reversePdf, 0.0);
            continue;
        }
        ++reflected;
        EXPECT_EQ(e.enteredSide, nullptr);
        EvaluationListD list;
        s.material.evaluateD(list, e.direction, Vec3d(0, 0, 1), s.record);
        ASSERT_EQ(list.count, 1u);
        EXPECT_NEAR(list.entries[0].pdf, e.pdf, 1e-4 * e.pdf);
        EXPECT_NEAR(list.entries[0].weight[0], e.weight[0], 1e-3f * e.weight[0]);
    }
    EXPECT_GT(refracted, 3000);
    EXPECT_GT(reflected, 100);
}

} // namespace
} // namespace material_test

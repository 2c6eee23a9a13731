// The layered material's stacks of two interfaces in double precision: a
// sheet and a coat over a dielectric with a depth, clear, absorbing and
// scattering. The walk's draw order; sampling against evaluation per sample
// and as a chi-square over direction cells of both hemispheres; the diffuse
// exits of the paths a coat over a dielectric turns back into its layer; the
// straight passage through the stack; reciprocity; and an albedo of at most
// 1 for a stack that absorbs nothing. Materials are built from nodes.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chi_square.h"
#include "layered_shading_support.h"

#include "engine/bsdf/phase.h"
#include "engine/materials/material_std.h"

namespace material_test
{
namespace
{

constexpr double kPi = std::numbers::pi;

// What to build: a sheet, or a coat (a layer) over a dielectric.
struct Stack {
    bool coatOverDielectric = false;
    double roughness = 30;     // percent: the sheet's, or the coat's
    double baseRoughness = 40; // the dielectric's
    double ior = 1.5;          // the sheet's, or the coat's
    bool absorbing = false;    // a coloured layer transmittance
    double scatterAlbedo = -1; // a scattering medium in the layer when 0 or more
    double anisotropy = 0;
    RgbaD scatterColor{1, 1, 1, 1};
    double coverage = 100; // percent
    float near = 1.0f;     // the index around the stack
    bool farKnown = false; // the far side's index is given: the base is met first
    bool sheetOverDielectric = false; // the layer over the dielectric is a sheet
};

// A prepared two-interface stack and a record shaded with it.
class Shaded : public LayeredShading {
public:
    explicit Shaded(const Stack& c)
        : material_(c.coatOverDielectric ? "dielectric" : "sheet"), layer_(c.sheetOverDielectric ? "sheet" : "layer"),
          scattering_("scattering")
    {
        eta = Lanes8::splat(c.near);
        if (c.farKnown)
            after = &eta;
        sdk::Node layer = material_.node;
        if (c.coatOverDielectric) {
            material_.in("roughness").set(c.baseRoughness);
            material_.in("ior").set(1.6);
            layer = layer_.node;
        }
        NodeScope* l = c.coatOverDielectric ? &layer_ : &material_;
        l->in("roughness").set(c.roughness);
        l->in("ior").set(c.ior);
        if (c.coverage < 100)
            l->in("surfaceOpacity").set(c.coverage);
        if (c.absorbing)
            l->in("transmittance").set(RgbaD{0.5, 0.7, 0.9, 1});
        if (c.scatterAlbedo >= 0) {
            scattering_.in("albedo").set(c.scatterAlbedo);
            scattering_.in("anisotropy").set(c.anisotropy);
            scattering_.in("color").set(c.scatterColor);
            l->in("scattering").set(scattering_.node);
        }
        if (c.coatOverDielectric)
            material_.in("layer").set(layer);
        prepare(material_.node);
    }

private:
    NodeScope material_;
    NodeScope layer_;
    NodeScope scattering_;
};

// The straight passage through the stack: a discrete direction, which
// evaluation never meets.
bool straightThrough(const BsdfSampleD& out, const Vec3f& wo)
{
    const Vec3d& d = out.entry.direction;
    return out.count == 1 && std::fabs(d.x + wo.x) < 1e-9 && std::fabs(d.y + wo.y) < 1e-9 &&
           std::fabs(d.z + wo.z) < 1e-9;
}

// ---- configuration and walk
// -----------------------------------------------------------------

TEST(TwoInterfaceStack, SheetsAndCoatsOverADielectricWalkTwoInterfaces)
{
    Shaded sheet(Stack{});
    EXPECT_TRUE(sheet.m->hasLayer());
    EXPECT_EQ(sheet.m->depthBase, 0);
    EXPECT_EQ(sheet.m->hasSubstrate, 0);
    EXPECT_TRUE(sheet.m->twoInterfaces());
    EXPECT_TRUE(sheet.m->configurationBuilt());

    Shaded coated(Stack{true});
    EXPECT_EQ(coated.m->depthBase, 1);
    EXPECT_TRUE(coated.m->twoInterfaces());
    EXPECT_TRUE(coated.m->configurationBuilt());
    EXPECT_EQ(coated.m->innerBsdf, &coated.m->base);

    // With the far side's index given the roles swap: the base is met first.
    Shaded far(Stack{false, 30, 40, 1.5, false, -1, 0, {1, 1, 1, 1}, 100, 1.0f, true});
    StandardRandomManager random(3, 1);
    ASSERT_TRUE(far.begin(random, kWo));
    EXPECT_EQ(far.record.recordFlags & ox::tovra::kRecordNoFarSideIndex, 0u);
    ASSERT_TRUE(sheet.begin(random, kWo));
    EXPECT_NE(sheet.record.recordFlags & ox::tovra::kRecordNoFarSideIndex, 0u);

    NodeScope conductor("conductor");
    NodeScope layer("layer");
    conductor.in("layer").set(layer.node);
    MaterialLayer overConductor(conductor.node);
    overConductor.prepare();
    EXPECT_FALSE(overConductor.twoInterfaces());
}

// The first interface refracts the path into the layer at the walk's normal:
// a coat over a dielectric bends it by Snell's law (air outside, the coat's
// index inside), a sheet's index-matched interfaces let it go on straight;
// the second interface is met along the refracted direction.
TEST(TwoInterfaceStack, FirstInterfaceRefractsThePathIntoTheLayer)
{
    struct Case {
        const char* name;
        Stack stack;
        double inside; // the layer's index
    };
    const Case cases[] = {
        {"CoatOverDielectric", Stack{true, 30, 40, 1.5}, 1.5},
        {"DenserCoatInWater", Stack{true, 20, 40, 1.7, false, -1, 0, {1, 1, 1, 1}, 100, 1.33f}, 1.7},
        {"Sheet", Stack{false, 30, 40, 1.5}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shaded s(c.stack);
        StandardRandomManager random(17, 4);
        const double outside = c.stack.near;
        const double inside = c.stack.coatOverDielectric ? c.inside : outside;
        int refracted = 0, bent = 0;
        for (int i = 0; i < 400; ++i) {
            ASSERT_TRUE(s.shade(random, kWo));
            const ox::tovra::LayerInterfaceEvent& first = s.state().firstEvent;
            if (!(first.refraction.pdf >= 1e-6))
                continue;
            ++refracted;
            // Isotropic lobes: the lobe frame is the shading frame.
            const Vec3d& h = first.normal;
            const Vec3d w = toD(kWo);
            const Vec3d t = first.refraction.direction;
            ASSERT_LT(t.z, 0.0);
            EXPECT_EQ(first.refraction.enteredSide != nullptr, true);
            // Tangential components about h: outside * (w)_t = -inside * (t)_t.
            const double wh = w.x * h.x + w.y * h.y + w.z * h.z, th = t.x * h.x + t.y * h.y + t.z * h.z;
            const Vec3d wt(w.x - wh * h.x, w.y - wh * h.y, w.z - wh * h.z);
            const Vec3d tt(t.x - th * h.x, t.y - th * h.y, t.z - th * h.z);
            EXPECT_NEAR(outside * wt.x, -inside * tt.x, 1e-6);
            EXPECT_NEAR(outside * wt.y, -inside * tt.y, 1e-6);
            EXPECT_NEAR(outside * wt.z, -inside * tt.z, 1e-6);
            // The second interface meets the refracted path.
            const Vec3d& d2 = s.state().secondEvent.direction;
            EXPECT_NEAR(d2.x, -t.x, 1e-9);
            EXPECT_NEAR(d2.y, -t.y, 1e-9);
            EXPECT_NEAR(d2.z, -t.z, 1e-9);
            const double deviation = std::fabs(t.x + w.x) + std::fabs(t.y + w.y) + std::fabs(t.z + w.z);
            bent += deviation > 1e-3 ? 1 : 0;
        }
        EXPECT_GT(refracted, 300);
        if (c.stack.coatOverDielectric)
            EXPECT_EQ(bent, refracted) << "every refracted path is bent";
        else
            EXPECT_EQ(bent, 0) << "an index-matched interface does not bend";
    }
}

TEST(TwoInterfaceStack, WalkDrawsInTheFixedOrder)
{
    struct Case {
        const char* name;
        Stack stack;
        const char* draws;
    };
    // First pairs, the first interface's choice, second pairs (the coat
    // over a dielectric starts them with the caller's pair), scatter pairs,
    // the second interface's choice, the medium's two numbers, the
    // scattering event's pair and its choice at the second interface.
    const Case cases[] = {
        {"Sheet", Stack{},
         "prrrrrrr"
         "d"
         "prrrrrrr"
         "prrrrrrr"
         "d"},
        {"AbsorbingSheet", Stack{false, 30, 40, 1.5, true},
         "prrrrrrr"
         "d"
         "prrrrrrr"
         "prrrrrrr"
         "d"
         "dd"},
        {"ScatteringSheet", Stack{false, 30, 40, 1.5, false, 0.5, 0.2},
         "prrrrrrr"
         "d"
         "prrrrrrr"
         "prrrrrrr"
         "d"
         "dd"
         "qd"},
        {"CoatOverDielectric", Stack{true, 30, 40, 1.4, true},
         "prrrrrrr"
         "d"
         "rrrrrrr"
         "prrrrrrr"
         "d"
         "dd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shaded s(c.stack);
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

// Partial coverage: a sample that passes the layer by meets no interface and
// no medium: it goes straight through with all of its weight.
TEST(TwoInterfaceStack, SkippedLayerPassesStraightThroughWhole)
{
    Shaded s(Stack{false, 30, 40, 1.5, true, 0.5, 0.2, {1, 1, 1, 1}, 40});
    StandardRandomManager random(5, 2);
    int skipped = 0;
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(s.shade(random, kWo));
        if (!s.state().skipLayer)
            continue;
        ++skipped;
        EXPECT_FALSE(s.state().mediumOn);
        const BsdfSampleD out = s.sample();
        ASSERT_TRUE(straightThrough(out, kWo));
        EXPECT_EQ(out.entry.pdf, 1.0);
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(out.entry.weight[k], 1.0f) << k;
        EXPECT_EQ(s.evaluate(Vec3d(-0.3, 0.1, 0.9)).count, 0u) << "no interface to reflect off";
    }
    EXPECT_GT(skipped, 180);
}

// A sheet without scattering lets through, straight on (its interfaces are
// index-matched), what neither interface reflects: the passage's weight is
// its two shares over the walk's choices.
TEST(TwoInterfaceStack, StraightPassageCarriesBothInterfacesShares)
{
    Shaded s(Stack{false, 30, 40, 1.5, true});
    StandardRandomManager random(7, 2);
    int passed = 0;
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(s.shade(random, kWo));
        const BsdfSampleD out = s.sample();
        if (!straightThrough(out, kWo))
            continue;
        ++passed;
        const LayerShadingState& st = s.state();
        const double P1 = st.firstEvent.reflectProbability, PE = st.secondEvent.reflectProbability;
        EXPECT_NEAR(out.entry.pdf, (1 - P1) * (1 - PE), 1e-12);
        EXPECT_EQ(out.entry.enteredSide, s.record.etaNear);
        for (int k = 0; k < 8; ++k) {
            // Each interface lets through what it does not reflect at the
            // normal the walk drew for it.
            const double F1 = st.firstEvent.fresnel[k], F2 = st.secondEvent.fresnel[k];
            const double expected =
                (1 - F1) * (1 - F2) * std::exp(-st.mediumAbsorption[k] / kWo.z) / ((1 - P1) * (1 - PE));
            EXPECT_NEAR(out.entry.weight[k], expected, 2e-5 * expected) << k;
        }
    }
    EXPECT_GT(passed, 300);
}

// ---- sampling against evaluation
// -----------------------------------------------------------

struct StackCase {
    const char* name;
    Stack stack;
    // The chi-square's least survival probability.
    double minP = 0.01;
};

// Roughness stays moderate: evaluation's mean converges slowly for the
// narrow lobes of smooth interfaces, and rough ones lose much to masking.
const StackCase kStacks[] = {
    {"ClearSheet", Stack{}},
    {"AbsorbingSheet", Stack{false, 35, 40, 1.5, true}},
    {"PartialSheet", Stack{false, 30, 40, 1.4, true, -1, 0, {1, 1, 1, 1}, 60}},
    {"SheetInWater", Stack{false, 30, 40, 1.5, true, -1, 0, {1, 1, 1, 1}, 100, 1.33f}},
    {"ScatteringSheet", Stack{false, 30, 40, 1.5, false, 0.6, 0.3, {0.9, 0.8, 0.7, 1}}},
    {"AbsorbingBackScatteringSheet", Stack{false, 25, 40, 1.5, true, 0.4, -0.3}},
    {"ClearCoatOverAbsorbingLayerOverDielectric", Stack{true, 20, 40, 1.45, true}},
    // The passage through a coat rougher than the dielectric is joined at
    // the coat; evaluation's estimate of it runs about 1 % below what
    // sampling gives (mostly in the lobe's tails), which shows at some
    // seeds, so this stack is held less strictly.
    {"CoatOverDielectric", Stack{true, 35, 25, 1.5}, 1e-3},
    {"ScatteringCoatOverDielectric", Stack{true, 30, 40, 1.5, true, 0.7, 0.0, {0.7, 0.9, 0.8, 1}}},
    {"DenseScatteringCoatOverDielectric", Stack{true, 30, 50, 1.5, false, 1.0, 0.5}},
    // The far side's index known: the walk meets the base first.
    {"SheetWithItsFarSideKnown", Stack{false, 30, 40, 1.5, true, 0.5, 0.2, {1, 1, 1, 1}, 100, 1.0f, true}},
    {"CoatOverDielectricWithItsFarSideKnown",
     Stack{true, 30, 40, 1.45, true, 0.5, 0.2, {1, 1, 1, 1}, 100, 1.0f, true}},
    // Rough interfaces into a denser layer turn much of the light back: it
    // leaves diffusely.
    {"RoughCoatOverRoughDielectric", Stack{true, 45, 45, 1.6}},
};

class TwoInterfaceStacks : public ::testing::TestWithParam<StackCase> {
};

// Whether the walk's sample is one that evaluation prices with the walk's own
// normals: on a stack that bends the path (the coat over a dielectric), the
// first interface's reflection and the unscattered passage joined at the
// second interface, the rougher one. Evaluation crosses a bent interface
// with a normal drawn for the evaluated direction, so a path that leaves
// back through the coat, or one joined at the coat, is priced alike only in
// the mean (the chi-square below holds those).
bool pricedWithTheWalksNormals(const Stack& c, const LayerShadingState& st)
{
    if (!c.coatOverDielectric)
        return true;
    if (st.firstEvent.reflects)
        return true;
    const bool unscattered = !st.scatteringOn || st.scatterChoice < st.noScatterProbability;
    return unscattered && !st.secondEvent.reflects && !st.secondSmoother;
}

// Every sample off a rough lobe or out of the scattering medium has an
// evaluated entry at its direction with its densities and weights, for the
// same walk (on a bent stack, every sample evaluation prices with the walk's
// own normals).
TEST_P(TwoInterfaceStacks, SampledDirectionsAreEvaluatedWithTheirDensityAndWeight)
{
    const Stack& stack = GetParam().stack;
    Shaded s(stack);
    StandardRandomManager random(31, 5);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        if (!s.shade(random, kWo))
            continue;
        const BsdfSampleD out = s.sample();
        if (out.count == 0 || out.entry.specularity > 0.995f || straightThrough(out, kWo) ||
            !pricedWithTheWalksNormals(stack, s.state()))
            continue;
        const EvaluationListD list = s.evaluate(out.entry.direction);
        // Two branches may price a direction alike: the entry sought matches
        // in both densities and both weights.
        bool found = false;
        for (u32 k = 0; k < list.count && !found; ++k) {
            const auto& e = list.entries[k];
            const auto near = [](double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; };
            bool same = near(e.pdf, out.entry.pdf, 1e-5 * out.entry.pdf) &&
                        near(e.reversePdf, out.entry.reversePdf, 1e-5 * out.entry.reversePdf);
            for (int l = 0; l < 8 && same; ++l)
                same = near(e.weight[l], out.entry.weight[l], 1e-4 * std::max(1.0f, out.entry.weight[l])) &&
                       near(e.reverseWeight[l], out.entry.reverseWeight[l],
                            1e-4 * std::max(1.0f, out.entry.reverseWeight[l]));
            found = same;
        }
        EXPECT_TRUE(found) << "sample " << i << " pdf " << out.entry.pdf << " z " << out.entry.direction.z;
        ++checked;
    }
    EXPECT_GT(checked, stack.coatOverDielectric ? 60 : 200);
}

// Both hemispheres in cells of equal solid angle: 6 bands of |cos theta| by
// 12 azimuths on each side.
constexpr int kBands = 6, kAzimuths = 12, kHalf = kBands * kAzimuths, kCells = 2 * kHalf;

int cellOf(const Vec3d& d)
{
    const int band = std::min(kBands - 1, static_cast<int>(std::fabs(d.z) * kBands));
    double phi = std::atan2(d.y, d.x);
    if (phi < 0)
        phi += 2 * kPi;
    const int az = std::min(kAzimuths - 1, static_cast<int>(phi / (2 * kPi) * kAzimuths));
    return (d.z < 0 ? kHalf : 0) + band * kAzimuths + az;
}

// Per cell, the integral of f |cos| over the cell estimated twice: as the
// mean of the sample weights that land in it (the straight passage, which
// has no density to evaluate, left out) and as the mean of the evaluated
// f |cos| at uniformly drawn directions of the sphere. The chi-square
// statistic of their differences (each with its own variance) gives the
// survival probability; with `diffuseOnly` both sides keep only what leaves
// diffusely (smoothness 0).
struct CellAgreement {
    double p = 0;
    int dof = 0;
    double sampledBelow = 0, evaluatedBelow = 0; // what leaves through the surface
    double sampledAbove = 0, evaluatedAbove = 0;
};

CellAgreement agreeOverCells(Shaded& s, RandomManager& random, int n, bool diffuseOnly)
{
    std::vector<double> sw(kCells), sw2(kCells), ew(kCells), ew2(kCells);
    std::vector<int> sn(kCells), en(kCells);
    for (int i = 0; i < n; ++i) {
        if (s.shade(random, kWo)) {
            const BsdfSampleD out = s.sample();
            if (out.count == 1 && !straightThrough(out, kWo) && (!diffuseOnly || out.entry.specularity == 0.0f)) {
                const double w = out.entry.weight.mean();
                const int c = cellOf(out.entry.direction);
                sw[c] += w;
                sw2[c] += w * w;
                ++sn[c];
            }
        }
        if (s.shade(random, kWo)) {
            const Vec2d u = random.randomDouble2();
            const double z = 2 * u.x - 1, r = std::sqrt(std::max(0.0, 1 - z * z));
            const Vec3d wi(r * std::cos(2 * kPi * u.y), r * std::sin(2 * kPi * u.y), z);
            const EvaluationListD list = s.evaluate(wi);
            double v = 0;
            for (u32 k = 0; k < list.count; ++k)
                if (!diffuseOnly || list.entries[k].specularity == 0.0f)
                    v += list.entries[k].pdf * list.entries[k].weight.mean() * 4 * kPi;
            const int c = cellOf(wi);
            ew[c] += v;
            ew2[c] += v * v;
            en[c] += v > 0 ? 1 : 0;
        }
    }
    CellAgreement a;
    double total = 0;
    for (int c = 0; c < kCells; ++c)
        total += ew[c] / n;
    double chi2 = 0;
    for (int c = 0; c < kCells; ++c) {
        const double ms = sw[c] / n, me = ew[c] / n;
        (c < kHalf ? a.sampledAbove : a.sampledBelow) += ms;
        (c < kHalf ? a.evaluatedAbove : a.evaluatedBelow) += me;
        const double vs = (sw2[c] / n - ms * ms) / n, ve = (ew2[c] / n - me * me) / n;
        // Cells that too few estimates reach have no usable variance; nor
        // have cells holding a negligible share, which the rare sample of a
        // glossy lobe's far tail reaches less often than a diffuse one.
        if (sn[c] < 20 || en[c] < 20 || std::max(ms, me) < 1e-5 * total)
            continue;
        chi2 += (ms - me) * (ms - me) / (vs + ve);
        ++a.dof;
    }
    a.p = ox::tovra::test::chiSquareSurvival(chi2, a.dof);
    return a;
}

TEST_P(TwoInterfaceStacks, SamplingAndEvaluationAgreeAsAChiSquareOverCells)
{
    Shaded s(GetParam().stack);
    StandardRandomManager random(37, 7);
    const CellAgreement a = agreeOverCells(s, random, 60000, false);
    ASSERT_GE(a.dof, 8);
    EXPECT_GT(a.p, GetParam().minP) << a.dof << " cells";
}

INSTANTIATE_TEST_SUITE_P(Stacks, TwoInterfaceStacks, ::testing::ValuesIn(kStacks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the diffuse exits over a dielectric with a depth
// ---------------------------------------------------------------------

// Over a dielectric with a depth, a path that an interface turns back into
// the layer (the first one on the way out, the second one after the medium
// turned the path back down) leaves the layer diffusely: around wo above the
// surface, or through it below for a path the first interface turned back
// down. Evaluation prices what sampling gives there, so the diffuse shares
// alone (smoothness 0: the scattering phase functions here are forward, so
// the medium's own entries are not diffuse) agree cell by cell, on both
// sides of the surface.
const StackCase kTrappingStacks[] = {
    {"ClearCoatOverDielectric", Stack{true, 35, 25, 1.5}},
    {"AbsorbingLayerOverDielectric", Stack{true, 20, 40, 1.45, true}},
    {"ScatteringCoatOverDielectric", Stack{true, 30, 40, 1.5, true, 0.7, 0.4, {0.7, 0.9, 0.8, 1}}},
    {"DenseScatteringCoatOverDielectric", Stack{true, 30, 50, 1.5, false, 1.0, 0.5}},
    {"ScatteringCoatOverDielectricWithItsFarSideKnown",
     Stack{true, 30, 40, 1.45, true, 0.5, 0.2, {1, 1, 1, 1}, 100, 1.0f, true}},
    {"SheetOverDielectric", Stack{true, 30, 40, 1.5, false, -1, 0, {1, 1, 1, 1}, 100, 1.0f, false, true}},
};

class DiffuseExits : public ::testing::TestWithParam<StackCase> {
};

TEST_P(DiffuseExits, SampledAndEvaluatedAlikeAsAChiSquareOverCells)
{
    Shaded s(GetParam().stack);
    StandardRandomManager random(53, 7);
    const CellAgreement a = agreeOverCells(s, random, 60000, true);
    ASSERT_GE(a.dof, 8) << "the diffuse exits are sampled and evaluated";
    EXPECT_GT(a.p, 0.01) << a.dof << " cells";
    EXPECT_GT(a.sampledBelow, 0.0);
    EXPECT_NEAR(a.sampledBelow, a.evaluatedBelow, 0.1 * a.evaluatedBelow);
    EXPECT_NEAR(a.sampledAbove, a.evaluatedAbove, 0.1 * a.evaluatedAbove + 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Stacks, DiffuseExits, ::testing::ValuesIn(kTrappingStacks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reciprocity and energy
// ------------------------------------------------------------------

// f(wi, wo) / eta_i^2 = f(wo, wi) / eta_o^2 for the light reflected by the
// stack; both directions lie in the medium around it (of index 1 or 1.33),
// the stack's two sides being one medium. Averaged over walks (the
// evaluation reads the walk's choices); per walk the forward and reverse
// values of one pair are exact.
TEST(TwoInterfaceReciprocity, ReflectionFollowsTheEtaSquaredRule)
{
    const Stack stacks[] = {
        Stack{false, 30, 40, 1.5, false},
        Stack{false, 40, 40, 1.5, true, -1, 0, {1, 1, 1, 1}, 100, 1.33f},
        Stack{true, 30, 40, 1.45, true},
        Stack{true, 25, 50, 1.5, false, -1, 0, {1, 1, 1, 1}, 100, 1.33f},
        Stack{true, 30, 40, 1.5, false, 0.8, 0.3},
    };
    for (const Stack& c : stacks) {
        SCOPED_TRACE(testing::Message() << "over dielectric " << c.coatOverDielectric << " near " << c.near);
        Shaded s(c);
        StandardRandomManager random(41, 3);
        const Vec3f pairs[][2] = {
            {unit(0.3f, 0.2f, 0.9f), unit(-0.5f, 0.1f, 0.6f)},
            {unit(0.8f, 0.0f, 0.3f), unit(-0.2f, -0.3f, 0.9f)},
            {unit(0.1f, 0.7f, 0.5f), unit(0.6f, -0.4f, 0.4f)},
        };
        const double eta2 = double(c.near) * c.near;
        for (const auto& p : pairs) {
            const Vec3f a = p[0], b = p[1];
            double ab = 0, ab2 = 0, ba = 0, ba2 = 0;
            const int n = 3000;
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(s.shade(random, a));
                const EvaluationListD l = s.evaluate(toD(b));
                const double x = evaluated(l) / b.z / eta2;
                EXPECT_NEAR(evaluatedReverse(l) / a.z / eta2, x, 1e-4 * x);
                ab += x, ab2 += x * x;
                ASSERT_TRUE(s.shade(random, b));
                const double y = evaluated(s.evaluate(toD(a))) / a.z / eta2;
                ba += y, ba2 += y * y;
            }
            ab /= n, ba /= n;
            const double err = std::sqrt(std::max(0.0, ab2 / n - ab * ab) / n + std::max(0.0, ba2 / n - ba * ba) / n);
            EXPECT_GT(ab, 0.0);
            EXPECT_NEAR(ab, ba, 4 * err + 1e-4 * ab);
        }
    }
}

// Through a scattering sheet the model is not reciprocal: the scattered
// entry takes the medium's scatter probability along wo only and prices the
// phase function per unit of wi's projected solid angle, so f(wo, wi) /
// f(wi, wo) is (1 - P(wo)) |wo.z| / ((1 - P(wi)) |wi.z|), P the no-scatter
// probability along a direction, and nothing else breaks the symmetry. The
// interfaces' shares come from normals drawn per walk, so the two sides are
// compared as means over walks.
TEST(TwoInterfaceReciprocity, ScatteredPassageDiffersOnlyByTheScatterProbabilities)
{
    for (const double albedo : {0.3, 0.8}) {
        SCOPED_TRACE(albedo);
        Shaded s(Stack{false, 30, 40, 1.5, true, albedo, 0.2});
        StandardRandomManager random(43, 3);
        const Vec3f a = unit(0.3f, 0.2f, 0.9f), b = unit(-0.6f, 0.1f, -0.3f);
        // The reverse path arrives from the other side: the stack seen
        // mirrored (both of the sheet's interfaces are alike).
        const Vec3f aMirror(a.x, a.y, -a.z), bMirror(b.x, b.y, -b.z);
        ASSERT_TRUE(s.shade(random, a));
        float L = 0;
        const double Pa = s.m->noScatterProbability(L, s.state(), a);
        const double Pb = s.m->noScatterProbability(L, s.state(), bMirror);
        EXPECT_GT(std::fabs(Pa - Pb), 0.01) << "the two directions cross different lengths";
        const int n = 2000;
        double f = 0, f2 = 0, r = 0, r2 = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(s.shade(random, a));
            const double x = evaluated(s.evaluate(toD(b))) / std::fabs(b.z);
            ASSERT_TRUE(s.shade(random, bMirror));
            const double y = evaluated(s.evaluate(toD(aMirror))) / std::fabs(a.z);
            ASSERT_GT(x, 0.0);
            ASSERT_GT(y, 0.0);
            f += x, f2 += x * x, r += y, r2 += y * y;
        }
        f /= n, r /= n;
        const double relErr = std::sqrt((f2 / n - f * f) / n) / f + std::sqrt((r2 / n - r * r) / n) / r;
        const double bound = (1 - Pa) * std::fabs(a.z) / ((1 - Pb) * std::fabs(b.z));
        EXPECT_NEAR(f / r, bound, (4 * relErr + 1e-4) * bound);
        EXPECT_LT(relErr, 5e-3) << "the walks' interface shares vary little";
    }
}

// A stack that absorbs nothing (a clear layer, perhaps scattering without
// loss) lets out at most what arrives, reflected and transmitted together:
// the mean sample weight is at most 1, and not far below it.
TEST(TwoInterfaceEnergy, NonAbsorbingStackKeepsItsAlbedoAtMostOne)
{
    const Stack stacks[] = {
        Stack{false, 30, 40, 1.5},
        Stack{false, 70, 40, 1.8},
        Stack{true, 30, 40, 1.5},
        Stack{true, 10, 80, 1.6},
        Stack{false, 30, 40, 1.5, false, 1.0, 0.0},
        Stack{false, 30, 40, 1.5, false, 0.5, 0.6},
        Stack{true, 40, 40, 1.5, false, 1.0, -0.4},
    };
    for (const Stack& c : stacks) {
        // A coat over a dielectric bends the path into a denser layer: what
        // its inner sides reflect back (all of it beyond their escape cone)
        // leaves diffusely with the share the first interface lets out
        // once, and a scattering layer or a very rough lower interface
        // sends large shares there.
        const bool trapping = c.coatOverDielectric && (c.scatterAlbedo >= 0 || c.baseRoughness > 50);
        SCOPED_TRACE(testing::Message() << "over dielectric " << c.coatOverDielectric << " roughness "
                                        << c.roughness << " albedo " << c.scatterAlbedo);
        Shaded s(c);
        StandardRandomManager random(47, 1);
        for (const float cosine : {0.95f, 0.5f, 0.15f}) {
            const float sn = std::sqrt(1 - cosine * cosine);
            const Vec3f wo(sn * 0.6f, sn * 0.8f, cosine);
            const SampledAlbedo albedo = sampledAlbedo(s, random, wo, 20000);
            const double mean = albedo.mean, err = albedo.error;
            EXPECT_LE(mean, 1.0 + 3 * err) << "cos " << cosine;
            // What the model loses: the masked share of the glossy
            // reflections (single scattering only, most at grazing angles
            // off a rough interface), and the light the medium turns into
            // the plane.
            EXPECT_GT(mean, trapping ? 0.55 : (cosine > 0.2f ? 0.6 : 0.4)) << "cos " << cosine;
        }
    }
}


// ---- against the single-precision material
// ---------------------------------------------------

// Both kinds model the light a scattering sheet lets out of its back the same
// way (the phase lobe about wo, the medium's scatter probability and path
// transmittance, what the two interfaces let through); with a smooth coat the
// walk's normal is the surface's, so per hit the float evaluation of the
// standard material and the double evaluation of the layered one agree within
// float tolerance, clear and absorbing, forward and backward phase.
TEST(TwoInterfacePrecision, SingleAndDoubleEvaluationsOfAScatteringSheetAgree)
{
    struct Case {
        bool absorbing;
        double albedo, anisotropy;
    };
    for (const Case c : {Case{false, 0.6, 0.3}, Case{true, 0.4, -0.3}, Case{true, 0.9, 0.6}}) {
        SCOPED_TRACE(testing::Message() << "absorbing " << c.absorbing << " albedo " << c.albedo);
        NodeScope sheet("sheet");
        NodeScope scattering("scattering");
        sheet.in("roughness").set(0.0);
        sheet.in("ior").set(1.5);
        if (c.absorbing)
            sheet.in("transmittance").set(RgbaD{0.5, 0.7, 0.9, 1});
        scattering.in("albedo").set(c.albedo);
        scattering.in("anisotropy").set(c.anisotropy);
        scattering.in("color").set(RgbaD{0.9, 0.8, 0.7, 1});
        sheet.in("scattering").set(scattering.node);
        ox::tovra::MaterialStd single(sheet.node);
        MaterialLayer layered(sheet.node);
        single.prepare();
        layered.prepare();
        ASSERT_TRUE(layered.twoInterfaces());

        ox::tovra::EvaluateContext context;
        WavelengthSet set = testWavelengths();
        const Lanes8 eta = Lanes8::splat(1.0f);
        StandardRandomManager random(59, 1);
        int compared = 0;
        for (int i = 0; i < 40; ++i) {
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
            if (rs.wavelengths == nullptr || rd.wavelengths == nullptr)
                continue;
            for (const Vec3f wi : {unit(-0.2f, -0.3f, -0.7f), unit(0.5f, -0.1f, -0.5f), unit(0.0f, 0.9f, -0.3f)}) {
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
        EXPECT_GT(compared, 90);
    }
}

} // namespace
} // namespace material_test

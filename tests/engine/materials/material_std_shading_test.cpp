// The standard material's per-sample routines, step by step: the layer walk's
// draw order, termination and reflection probability; the exits of the layer
// (reflection at the coat, entry with or without absorption, scattering on
// the way in up or back out); the layered, subsurface and sheet samplers; and
// the evaluation's rules (sides, skipped and mirror-like coats, phase
// smoothness, the contribution threshold). Materials are built from nodes;
// single branches are reached by setting the walk's stored values directly.

#include <cmath>
#include <memory>
#include <string>

#include "material_test_support.h"
#include "scripted_random_support.h"

#include "engine/bsdf/bsdf_tables.h"
#include "engine/bsdf/phase.h"
#include "engine/bsdf/shading_terms.h"
#include "engine/materials/material_std.h"
#include "engine/runtime/assertion.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::u32;
using ox::u64;
using ox::tovra::BsdfSample;
using ox::tovra::clampChoiceProbability;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationList;
using ox::tovra::kAllLanes;
using ox::tovra::MaterialStd;
using ox::tovra::MsaLobeContext;
using ox::tovra::RandomManager;
using ox::tovra::StandardRandomManager;
using ox::tovra::StdSampleState;
using ox::tovra::WavelengthSet;
using random_test::ScriptedRandom;
using RgbaD = ox::math::RgbaT<double>;

// Draws from a PCG32 stream and writes one letter per call: 'p' a pair of
// floats, 'f' a float, 'd' a double, 'r' any other draw.
ScriptedRandom loggingRandom(u64 seed)
{
    // One letter per operation, in the manager's slot order.
    return random_test::loggedStream(seed, "rrdrfprrrrrrrr");
}

// None leaves the layer's transmittance unset, Absorbing sets a transmittance alone, and
// Scattering sets the same transmittance and connects a scattering node as well, so a scattering
// layer absorbs too.
enum class Medium { None, Absorbing, Scattering };

// What to build: the material node's type (with a layer unless it is a
// sheet, which is its own layer), roughnesses in percent and the medium.
struct Config {
    const char* type = "conductor";
    // Goes to the layer node's roughness; for a sheet that is the sheet node itself.
    double coatRoughness = 30;
    // Read for the "conductor" type alone; the other types ignore it.
    double baseRoughness = 50;
    Medium medium = Medium::None;
    // Has an effect only with Medium::Scattering, since no other medium sets up the scattering
    // node.
    double anisotropy = 0.5;
    // At 100 the input is left unset, so a fully covered layer runs with the node's own default.
    double coverage = 100;     // surfaceOpacity, percent
    float pathSmoothness = 0;  // 1 turns a rough conductor diffuse
};

// A prepared standard material and a record shaded with it.
class Built {
public:
    // Fills the nodes, connects them and then builds the material from them. Inputs must be set
    // before the material is constructed and prepared at the end; a test that wants other
    // conditions afterwards changes the record or the sample state, not the nodes.
    explicit Built(const Config& c) : material_(c.type), layer_("layer"), scatter_("scattering")
    {
        ox::tovra::initBsdfTables();
        const bool sheet = std::string(c.type) == "sheet";
        // For a sheet this reference is the material node, so the coat, index and medium settings
        // below land on the sheet itself and layer_ stays unconnected.
        NodeScope& layer = sheet ? material_ : layer_;
        if (std::string(c.type) == "conductor") {
            // The channels of the reflectance differ, so the base is not grey and a mix-up of
            // lanes can show in the results.
            material_.in("roughness").set(c.baseRoughness);
            material_.in("reflectance").set(RgbaD{0.9, 0.6, 0.3, 1});
        }
        layer.in("roughness").set(c.coatRoughness);
        layer.in("ior").set(1.5);
        if (c.coverage < 100)
            layer.in("surfaceOpacity").set(c.coverage);
        pathSmoothness = c.pathSmoothness;
        // Applies to both media: scattering is added on top of the absorbing transmittance.
        if (c.medium != Medium::None)
            layer.in("transmittance").set(RgbaD{0.5, 0.7, 0.9, 1});
        if (c.medium == Medium::Scattering) {
            scatter_.in("albedo").set(0.7);
            scatter_.in("anisotropy").set(c.anisotropy);
            scatter_.in("color").set(RgbaD{0.8, 0.8, 0.8, 1});
            layer.in("scattering").set(scatter_.node);
        }
        if (!sheet)
            material_.in("layer").set(layer_.node);
        // Construction reads a finished node graph, and prepare comes before the first
        // beginShading, as in the layerless conductor test.
        m = std::make_unique<MaterialStd>(material_.node);
        m->prepare();
    }

    // beginShading only; false when it fails. farSide: give a far-side index.
    bool begin(RandomManager& random, const Vec3f& wo, bool farSide = false)
    {
        // Starts from an empty record, so that a terminated walk, which leaves the wavelengths
        // null, or values forced by a test do not reach the next sample.
        record = MaterialStd::Record{};
        prepareRecord(record, &context, &set, pathSmoothness >= 1.0f ? 0.0f : 1.0f);
        // Written after prepareRecord so that this value stands when beginShading reads the
        // record.
        record.pathSmoothness = pathSmoothness;
        // Passes the addresses of eta and far, not their values. Samples hand such a pointer back
        // in enteredSide, and a test compares it with &b.eta, so a Built must stay where it is
        // while its samples are in use.
        return m->beginShading(record, &random, wo, Vec3f(0, 0, 1), &eta, farSide ? &far : nullptr, 0, 0);
    }

    // beginShading and the walk; false when either fails.
    bool shade(RandomManager& random, const Vec3f& wo, bool farSide = false)
    {
        if (!begin(random, wo, farSide))
            return false;
        // The walk has no result to test here: it reports termination by clearing
        // record.wavelengths, which is why the return value below looks at that pointer.
        m->setupSample(record, &random, 0.0);
        return record.wavelengths != nullptr;
    }

    // A reference into the sample state of the current record. Tests write through it to force a
    // branch: before setupSample to steer the walk, after it to steer sampling and evaluation.
    // Values the walk computes itself, such as the coat's reflection probability, have to be
    // forced after the walk. The next begin starts over with a fresh record.
    StdSampleState& state() { return MaterialStd::sampleState(record); }

    std::unique_ptr<MaterialStd> m;
    MaterialStd::Record record;
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
    // Used only when begin is asked for a far side; otherwise beginShading gets a null pointer for
    // it.
    Lanes8 far = Lanes8::splat(1.3f);
    float pathSmoothness = 0;

private:
    NodeScope material_;
    NodeScope layer_;
    NodeScope scatter_;
};

// Tilted in both x and y, so a swapped or lost tangent component changes the results.
const Vec3f kWo = unit(0.3f, 0.2f, 0.9f);

// The tolerance is absolute up to a magnitude of 1 and relative above it: with 1e-6, an expected
// 0.01 may be off by 1e-6 and an expected 4 by 4e-6. A tolerance of 0 demands equal values.
void expectLanesNear(const Lanes8& a, const Lanes8& b, float tolerance, const char* what)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance * std::max(1.0f, std::fabs(b[k]))) << what << " lane " << k;
}

// ---- the walk -----------------------------------------------------------------------------

struct DrawCase {
    const char* name;
    Config config;
    // One letter per draw in the logger's code. It shows the kind and order of the draws but not
    // which pair went to which use, so swapping two pairs would pass unnoticed.
    const char* draws; // after beginShading
};

class StdWalkDraws : public ::testing::TestWithParam<DrawCase> {};

// Compares the log of one whole walk with the expected string. Code that replays a stream from a
// copy depends on this order: an extra or missing draw shifts the numbers that follow it.
TEST_P(StdWalkDraws, DrawInTheFixedOrder)
{
    const DrawCase& c = GetParam();
    Built b(c.config);
    ScriptedRandom random = loggingRandom(11);
    ASSERT_TRUE(b.begin(random, kWo));
    // beginShading gets the same manager and may draw from it; clearing here limits the log to the
    // walk.
    random.log.clear();
    b.m->setupSample(b.record, &random, 0.0);
    // Checked before the log because a terminated walk stops drawing early, and its short string
    // would look like a wrong order.
    ASSERT_NE(b.record.wavelengths, nullptr) << "the walk terminated";
    EXPECT_EQ(random.log, c.draws);
}

// The draws of a coat whose eight attempts all fail: one pair each and nothing after them.
const std::string kEight(8, 'p');

// Adjacent string literals join into one. The scattering stack thus expects sixteen pairs, three
// floats and a last pair, 20 draws; Oren-Nayar expects eight pairs, two pairs and a float, 11
// draws.
INSTANTIATE_TEST_SUITE_P(
    Stacks, StdWalkDraws,
    ::testing::Values(
        // coat pairs, base pairs, one spare
        DrawCase{"Clear", Config{}, "pppppppppppppppp" "f"},
        // ... then r1 and a spare
        DrawCase{"Absorbing", Config{"conductor", 30, 50, Medium::Absorbing}, "pppppppppppppppp" "f" "ff"},
        // ... and the scattering pair
        DrawCase{"Scattering", Config{"conductor", 30, 50, Medium::Scattering}, "pppppppppppppppp" "f" "ff" "p"},
        // coat pairs, the kept pair and the lobe's pair, one spare
        DrawCase{"OrenNayar", Config{"orenNayar"}, "pppppppp" "pp" "f"},
        // coat pairs, second coat pairs, the sheet's spare, the walk's spare
        DrawCase{"Sheet", Config{"sheet"}, "pppppppppppppppp" "f" "f"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a far-side index given, setupSample draws nothing and leaves the record alive. The empty
// log alone would not tell this from a terminated sample, hence the check of the wavelengths as
// well.
TEST(StdWalk, NoSubsurfaceWalkWhenTheFarSideIsKnown)
{
    Built b(Config{"subsurface"});
    ScriptedRandom random = loggingRandom(5);
    ASSERT_TRUE(b.begin(random, kWo, true));
    random.log.clear();
    b.m->setupSample(b.record, &random, 0.0);
    EXPECT_EQ(random.log, "");
    EXPECT_NE(b.record.wavelengths, nullptr);
}

TEST(StdWalk, CoatWhoseNormalsAllFailTerminatesTheSample)
{
    Built b(Config{});
    ScriptedRandom random = loggingRandom(5);
    ASSERT_TRUE(b.begin(random, kWo));
    // No microfacet faces a direction from below: all eight attempts fail.
    b.record.woLocal = Vec3f(0, 0, -1);
    // Has to come after beginShading and before the walk, so that just the failed attempts are
    // counted.
    random.log.clear();
    b.m->setupSample(b.record, &random, 0.0);
    EXPECT_EQ(b.record.wavelengths, nullptr);
    // Eight pairs and no more: the walk ends at the coat, before the base pairs and the spare
    // float that a clear stack draws next.
    EXPECT_EQ(random.log, kEight);

    // Sampling and evaluating a terminated sample give nothing.
    BsdfSample out;
    // A non-zero start value, so that the zero below proves sample wrote the density itself and
    // did not just return early.
    out.pdf = 1.0f;
    // Sampling takes the stream inside the scripted manager, so its draws do not pass through the
    // logging wrapper.
    b.m->sample(out, *random.stream, b.record);
    EXPECT_EQ(out.pdf, 0.0f);
    EvaluationList list;
    b.m->evaluate(list, b.record, unit(0, 0.1f, 1), Vec3f(0, 0, 1));
    EXPECT_EQ(list.count, 0u);
}

// The neutral values for a clear layer. With noScatter at 1 and the stored number at 0 the path
// counts as unscattered, and a transmittance of 1 leaves its weight unchanged.
TEST(StdWalk, WithoutMediumNothingScattersOrAbsorbs)
{
    Built b(Config{});
    StandardRandomManager random(3, 1);
    ASSERT_TRUE(b.shade(random, kWo));
    const auto& m = b.state().medium;
    EXPECT_EQ(m.noScatter, 1.0f);
    EXPECT_EQ(m.storedRandom, 0.0f);
    expectLanesNear(m.alongPathTransmittance, Lanes8::splat(1.0f), 0.0f, "transmittance");
}

TEST(StdWalk, ReflectionProbabilityWeighsCoatAgainstBase)
{
    for (const Medium medium : {Medium::None, Medium::Scattering}) {
        Built b(Config{"conductor", 30, 50, medium});
        StandardRandomManager random(17, 1);
        // The stream runs on between rounds, so the walks draw different coat normals and the
        // formula is checked for several Fresnel values.
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(b.shade(random, kWo));
            const StdSampleState& st = b.state();
            const Lanes8& F = st.coatFresnel;
            float P = 0.0f;
            if (medium == Medium::Scattering) {
                P = F.mean(); // the medium hides the base
            } else {
                const Lanes8& B = st.innerWalk.base.reflectance;
                for (int k = 0; k < 8; ++k)
                    P += F[k] / (F[k] + (1.0f - F[k]) * B[k]);
                // Turns the sum over the eight lanes into their mean; the clamp is applied to the
                // mean and not lane by lane.
                P *= 0.125f;
            }
            EXPECT_FLOAT_EQ(st.coatReflectProbability, clampChoiceProbability(P));
            EXPECT_GT(st.coatReflectProbability, 0.0f);
        }
    }
}

TEST(StdWalk, SkippedCoatNeverReflects)
{
    Built b(Config{});
    StandardRandomManager random(3, 1);
    ASSERT_TRUE(b.begin(random, kWo));
    // Set between beginShading and the walk, because the walk reads the flag when it computes the
    // Fresnel term and the probability.
    b.state().coatSkipped = true;
    b.m->setupSample(b.record, &random, 0.0);
    ASSERT_NE(b.record.wavelengths, nullptr);
    expectLanesNear(b.state().coatFresnel, Lanes8{}, 0.0f, "Fresnel");
    // Exactly zero, not the smallest clamped probability: the clamp maps a mean of 0 to 0, so a
    // skipped coat can't be chosen.
    EXPECT_EQ(b.state().coatReflectProbability, 0.0f);
}

TEST(StdWalk, ReflectionProbabilityIsTheClampedMean)
{
    // The bounds widen as the mean nears 0 or 1. Means of 0.05 and 0.9 stop at 1/8 from the nearer
    // end, 0.0005 and 0.999 reach 0.05 and 0.9, and 0.0002 and 0.9999 stop at 1/32 from the end.
    // Zero alone stays zero.
    const struct {
        float mean, probability;
    } cases[] = {{0.5f, 0.5f},   {0.9f, 0.875f}, {0.999f, 0.9f},      {0.9999f, 0.96875f},
                 {0.05f, 0.125f}, {0.0005f, 0.05f}, {0.0002f, 0.03125f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(clampChoiceProbability(c.mean), c.probability, 2e-6f) << c.mean;
}

TEST(StdWalk, DrawSamplePairsKeepsTheFirstThenDrawsSeven)
{
    ScriptedRandom random = loggingRandom(9);
    // Copied before the call, so the copy yields the same numbers that drawSamplePairs takes from
    // the original.
    StandardRandomManager copy = *random.stream;
    Vec2f pairs[8];
    ox::tovra::drawSamplePairs(pairs, Vec2f(0.25f, 0.75f), random);
    EXPECT_EQ(random.log, "ppppppp");
    EXPECT_EQ(pairs[0].x, 0.25f);
    EXPECT_EQ(pairs[0].y, 0.75f);
    // Starts at 1 because entry 0 is the pair passed in; the drawn pairs must fill the rest in
    // stream order.
    for (int i = 1; i < 8; ++i) {
        const Vec2f p = copy.sampleFloat2();
        EXPECT_EQ(pairs[i].x, p.x);
        EXPECT_EQ(pairs[i].y, p.y);
    }
}

// ---- leaving the layer --------------------------------------------------------------------

enum class Branch { Reflect, Enter, EnterUnscattered, ScatterUp, ScatterBack };

struct ExitCase {
    const char* name;
    Medium medium;
    // Written in this order to coatReflectProbability, medium.noScatter, medium.storedRandom and
    // medium.phase.phaseSplit.
    float P, nu, r1, d;
    Branch branch;
};

class StdLayerExit : public ::testing::TestWithParam<ExitCase> {};

// Runs an ordinary walk, overwrites the four values that choose the branch and calls
// sampleLayerExit once. Directions, densities and transmittances stay as the walk left them, so
// the expected results can be read from the same state.
TEST_P(StdLayerExit, TakesTheBranchOfItsStoredValues)
{
    const ExitCase& c = GetParam();
    Built b(Config{"conductor", 30, 50, c.medium, 0.5});
    StandardRandomManager random(23, 1);
    // The walk must run first: it computes the reflection probability and the medium values and
    // would overwrite anything forced earlier.
    ASSERT_TRUE(b.shade(random, kWo));
    StdSampleState& st = b.state();
    auto& m = st.medium;
    st.coatReflectProbability = c.P;
    m.noScatter = c.nu;
    m.storedRandom = c.r1;
    m.phase.phaseSplit = c.d;
    const float v = ox::tovra::layerPhaseSpecularity(m.anisotropy);

    // The coat's own choice, from the same number.
    StandardRandomManager copy = random;
    BsdfSample coatSample;
    // Only the copy advances here. sampleLayerExit below therefore draws the same float, makes the
    // same choice at the coat, and its result can be compared with this one.
    b.m->coat.sampleGivenNormal(coatSample, st.coatFresnel, st.walkWo, st.coatNormal, copy.sampleFloat(), st.coatLobe,
                                c.P);
    ASSERT_GT(coatSample.pdf, 0.0f);

    BsdfSample out;
    // Start values that no branch produces, so an output that was not written fails its check.
    Lanes8 X = Lanes8::splat(-7.0f);
    float Q = -7.0f, specularity = -7.0f;
    // Returns true when the path goes on below the coat; X is then the transmittance so far, Q the
    // probability of the way it took and specularity its smoothness. On false, the sample in out
    // is complete.
    const bool entered = b.m->sampleLayerExit(out, random, X, Q, specularity, b.record);
    switch (c.branch) {
    case Branch::Reflect:
        EXPECT_FALSE(entered);
        EXPECT_EQ(out.enteredSide, nullptr);
        EXPECT_GT(out.direction.z, 0.0f);
        // The coat states its smoothness with a factor of 0.99: a lobe roughness of 0.3 gives
        // 0.703.
        EXPECT_FLOAT_EQ(specularity, 1.0f - 0.99f * maxRoughness(st.coatLobe));
        EXPECT_EQ(out.record, &b.record);
        break;
    case Branch::Enter:
        EXPECT_TRUE(entered);
        EXPECT_EQ(Q, 1.0f);
        expectLanesNear(X, Lanes8::splat(1.0f), 0.0f, "X");
        // A value of -1 means that no smoothness has been set, because the path was neither
        // reflected nor scattered.
        EXPECT_EQ(specularity, -1.0f);
        break;
    case Branch::EnterUnscattered:
        EXPECT_TRUE(entered);
        // The stored number 0.2 lies below noScatter 0.7, so the path passes unscattered, and Q is
        // the probability of that, 0.7.
        EXPECT_EQ(Q, c.nu);
        expectLanesNear(X, m.alongPathTransmittance, 0.0f, "X");
        EXPECT_EQ(specularity, -1.0f);
        break;
    case Branch::ScatterUp:
        EXPECT_TRUE(entered);
        // For this case (1 - 0.2) * (1 - 0.3) = 0.56: the probability of scattering times that of
        // taking the upper direction.
        EXPECT_FLOAT_EQ(Q, (1.0f - c.d) * (1.0f - c.nu));
        expectLanesNear(X, m.scatteredTransmittance, 0.0f, "X");
        // The phase directions are stored opposite to the direction of travel, so the sample
        // negates them; the other scattering branch does the same.
        EXPECT_FLOAT_EQ(out.direction.z, -m.phase.phaseUpper.z);
        EXPECT_FLOAT_EQ(specularity, v);
        break;
    case Branch::ScatterBack: {
        EXPECT_FALSE(entered);
        // The path leaves through the coat again, so out must carry the final density and weight.
        // The density is (1 - 0.3) times the lower direction's own density here, as P is 0;
        // phaseSplit does not enter as a further factor.
        const Vec3f& lower = m.phase.phaseLower;
        EXPECT_FLOAT_EQ(out.pdf, (1.0f - c.nu) * m.phase.phaseLowerDensity * (1.0f - c.P));
        EXPECT_FLOAT_EQ(out.direction.x, -lower.x);
        EXPECT_FLOAT_EQ(out.direction.z, -lower.z);
        EXPECT_EQ(out.enteredSide, nullptr);
        EXPECT_FLOAT_EQ(out.specularity, v);
        Lanes8 T;
        // This transmittance is not taken from the stored state: it depends on the lower direction
        // and on kWo, and is computed here from the layer's absorption, colour and thickness.
        ox::tovra::layerScatterTransmittance(T, m.absorption, m.scatteringColour, Vec3d(lower.x, lower.y, lower.z),
                                             Vec3d(kWo.x, kWo.y, kWo.z), m.thickness);
        expectLanesNear(out.weight, coatSample.weight * T, 1e-6f, "weight");
        break;
    }
    }
    // On the entering branches the weight is still the coat's alone. The medium's part is returned
    // separately in X, so applying it is left to the caller, and a second application inside would
    // show up here.
    if (c.branch != Branch::Reflect && c.branch != Branch::ScatterBack)
        expectLanesNear(out.weight, coatSample.weight, 0.0f, "coat transmission weight");
}

// P of 1 or 0 forces reflection or entry whatever float is drawn. With a medium, a stored number
// above noScatter (0.9 or 0.4 against 0.3) makes the path scatter, and the split then decides
// between going on up and going back out. Without one, noScatter 1 rules scattering out.
INSTANTIATE_TEST_SUITE_P(Branches, StdLayerExit,
                         ::testing::Values(ExitCase{"Reflect", Medium::None, 1.0f, 1, 0, 0, Branch::Reflect},
                                           ExitCase{"Enter", Medium::None, 0.0f, 1, 0, 0, Branch::Enter},
                                           ExitCase{"EnterUnscattered", Medium::Scattering, 0.0f, 0.7f, 0.2f, 0.5f,
                                                    Branch::EnterUnscattered},
                                           ExitCase{"ScatterUp", Medium::Scattering, 0.0f, 0.3f, 0.9f, 0.2f,
                                                    Branch::ScatterUp},
                                           ExitCase{"ScatterBack", Medium::Scattering, 0.0f, 0.3f, 0.4f, 0.95f,
                                                    Branch::ScatterBack}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the layered samplers -----------------------------------------------------------------

TEST(StdSampleLayered, InnerSpecularityUnsetPassesTheExitOneThrough)
{
    // Scattered on the way in (exit smoothness v), then an inner sample
    // without smoothness and no further event.
    Built b(Config{"conductor", 30, 50, Medium::Scattering, 0.5});
    StandardRandomManager random(29, 1);
    ASSERT_TRUE(b.shade(random, kWo));
    StdSampleState& st = b.state();
    // No reflection at the coat, then the same medium values as the ScatterUp exit case.
    st.coatReflectProbability = 0.0f;
    st.medium.noScatter = 0.3f;
    st.medium.storedRandom = 0.9f;
    st.medium.phase.phaseSplit = 0.2f;
    // Index 1 belongs to paths that scattered on the way in, index 0 to unscattered ones. A value
    // of 1 rules out another event on the way out.
    st.medium.innerNoScatter[1] = 1.0f;
    // A path scattered on the way in continues with the second inner sample; -1 marks its
    // smoothness as unset, so the one from the exit must survive.
    st.secondInner.specularity = -1.0f;
    BsdfSample out;
    b.m->sample(out, random, b.record);
    ASSERT_GT(out.pdf, 0.0f);
    EXPECT_FLOAT_EQ(out.specularity, ox::tovra::layerPhaseSpecularity(0.5f));
    // Pins the number as well as the function: 0.5 to the fourth power is 0.0625.
    EXPECT_FLOAT_EQ(out.specularity, 0.0625f);
    EXPECT_EQ(out.enteredSide, nullptr);
    EXPECT_EQ(out.lobe, kAllLanes);
}

TEST(StdSampleLayered, MediumEventBelowTheSurfaceRejects)
{
    // Backward scattering after the inner lobe sends most events down.
    Built b(Config{"conductor", 30, 50, Medium::Scattering, -1.0});
    StandardRandomManager random(31, 1);
    int rejected = 0, kept = 0;
    for (int i = 0; i < 400; ++i) {
        if (!b.shade(random, kWo))
            continue;
        StdSampleState& st = b.state();
        st.coatReflectProbability = 0.0f;
        // Noscatter 1 against a stored 0 sends the path in unscattered, so the event after the
        // inner lobe is governed by innerNoScatter[0].
        st.medium.noScatter = 1.0f;
        st.medium.storedRandom = 0.0f;
        st.medium.innerNoScatter[0] = 0.0f; // the event always scatters
        BsdfSample out;
        b.m->sample(out, random, b.record);
        // A zero density is how the sampler reports a rejected sample; the other fields then carry
        // no meaning.
        if (out.pdf == 0.0f) {
            ++rejected;
        } else {
            ++kept;
            // The same order of size as the limit in evaluation, which refuses a light direction
            // with z near 5e-7.
            EXPECT_GE(out.direction.z, 1e-6f);
        }
    }
    // Both outcomes must occur often, or the loop would prove nothing. The seed is fixed, so the
    // counts repeat from run to run.
    EXPECT_GT(rejected, 40);
    EXPECT_GT(kept, 20);
}

TEST(StdSampleLayered, SubsurfaceEnteredFromOutsideIsNotDividedByQ)
{
    Built b(Config{"subsurface"});
    StandardRandomManager random(37, 1);
    int entered = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(b.shade(random, kWo));
        StdSampleState& st = b.state();
        // Left at the value the walk chose, so reflections and entries both occur and the loop has
        // to sort them out.
        const float P = st.coatReflectProbability;
        // Replay the draws: the coat's number, then the subsurface pair.
        StandardRandomManager copy = random;
        BsdfSample coatSample;
        b.m->coat.sampleGivenNormal(coatSample, st.coatFresnel, st.walkWo, st.coatNormal, copy.sampleFloat(),
                                    st.coatLobe, P);
        BsdfSample out;
        b.m->sample(out, random, b.record);
        // A null enteredSide means the coat reflected; the subsurface walk was not sampled and
        // there is nothing to compare.
        if (coatSample.enteredSide == nullptr)
            continue;
        BsdfSample walk;
        // The lobe context lies in the walk state as raw storage and is read as the type the
        // subsurface sampler uses. The pair has to be drawn after the coat's float, or the replay
        // gets other numbers.
        b.m->subsurface.sample(walk, *reinterpret_cast<const ox::tovra::RwLobeContext*>(st.innerWalk.subsurfaceLobe),
                               copy.sampleFloat2());
        ASSERT_GT(walk.pdf, 0.0f);
        ++entered;
        // With P = 0.125 and a walk density of 0.4 the sample's density is 0.35. The coat's
        // transmission choice is the only other factor.
        EXPECT_FLOAT_EQ(out.pdf, (1.0f - P) * walk.pdf);
        EXPECT_LT(out.direction.z, 0.0f);
        EXPECT_EQ(out.specularity, 0.0f);
        expectLanesNear(out.weight, coatSample.weight * walk.weight, 1e-6f, "weight");
    }
    EXPECT_GT(entered, 10);
}

TEST(StdSampleSheet, WithoutMediumTheSheetIsPassedStraight)
{
    Built b(Config{"sheet", 30});
    StandardRandomManager random(41, 1);
    int through = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(b.shade(random, kWo));
        BsdfSample out;
        b.m->sample(out, random, b.record);
        ASSERT_GT(out.pdf, 0.0f);
        if (out.direction.z > 0.0f)
            continue; // reflected at the coat
        ++through;
        EXPECT_EQ(out.specularity, -1.0f);
        EXPECT_EQ(out.enteredSide, &b.eta); // the path stays in its medium
        // The direction is exactly reversed, with no bend from the layer's index of 1.5: what
        // refraction does on entry is undone on leaving.
        EXPECT_NEAR(out.direction.x, -kWo.x, 1e-6f);
        EXPECT_NEAR(out.direction.y, -kWo.y, 1e-6f);
        EXPECT_NEAR(out.direction.z, -kWo.z, 1e-6f);
    }
    EXPECT_GT(through, 50);
}

TEST(StdSampleSheet, UnscatteredPathIsWeightedByTheAlongPathTransmittance)
{
    Built b(Config{"sheet", 30, 50, Medium::Absorbing});
    StandardRandomManager random(43, 1);
    int through = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(b.shade(random, kWo));
        StdSampleState& st = b.state();
        // Precondition for the comparison: an absorbing layer without scattering must take the
        // unscattered path.
        ASSERT_GT(st.medium.noScatter, st.medium.storedRandom);
        StandardRandomManager copy = random;
        BsdfSample coatSample;
        b.m->coat.sampleGivenNormal(coatSample, st.coatFresnel, st.walkWo, st.coatNormal, copy.sampleFloat(),
                                    st.coatLobe, st.coatReflectProbability);
        BsdfSample out;
        b.m->sample(out, random, b.record);
        if (coatSample.enteredSide == nullptr)
            continue;
        ++through;
        // Absorption changes the weight and leaves the density alone, so the coat's value comes
        // back unchanged.
        EXPECT_EQ(out.pdf, coatSample.pdf);
        EXPECT_EQ(out.specularity, -1.0f);
        expectLanesNear(out.weight, coatSample.weight * st.medium.alongPathTransmittance, 1e-6f, "weight");
        // Guards against a transmittance of 1, with which the weight check would pass even if
        // absorption were left out.
        for (int k = 0; k < 8; ++k)
            EXPECT_LT(st.medium.alongPathTransmittance[k], 1.0f);
    }
    EXPECT_GT(through, 20);
}

TEST(StdSample, UnsupportedDoubleFamilyRecordsASoftAssertion)
{
    Built b(Config{});
    StandardRandomManager random(3, 1);
    ASSERT_TRUE(b.shade(random, kWo));
    // The assertion record is shared by the whole process, so earlier failures have to go before
    // counting; the call at the end keeps these two from later tests.
    ox::tovra::clearAssertions();
    ox::tovra::BsdfSampleD sampleD;
    b.m->sampleD(sampleD, b.record);
    ox::tovra::EvaluationListD listD;
    b.m->evaluateD(listD, Vec3d(0, 0, 1), Vec3d(0, 0, 1), b.record);
    const auto rec = ox::tovra::assertionRecord();
    // One from sampleD and one from evaluateD. Both return normally and leave their output empty,
    // so a caller can carry on.
    EXPECT_EQ(rec.failures, 2u);
    EXPECT_EQ(rec.texts[0], "0");
    EXPECT_EQ(sampleD.count, 0u);
    EXPECT_EQ(listD.count, 0u);
    ox::tovra::clearAssertions();
}

TEST(StdSample, PlainRoughConductorSamplesWhatItEvaluates)
{
    // Lends its context, wavelengths and index to the records below; its own layered material is
    // not used.
    Built b(Config{"conductor"});
    // Without a layer: a plain conductor node.
    NodeScope plain("conductor");
    plain.in("roughness").set(40.0);
    MaterialStd m(plain.node);
    m.prepare();
    ASSERT_FALSE(m.hasLayer());
    StandardRandomManager random(47, 1);
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        MaterialStd::Record record;
        prepareRecord(record, &b.context, &b.set, 1.0f);
        ASSERT_TRUE(m.beginShading(record, &random, kWo, Vec3f(0, 0, 1), &b.eta, nullptr, 0, 0));
        m.setupSample(record, &random, 0.0);
        BsdfSample out;
        m.sample(out, random, record);
        if (out.pdf == 0.0f)
            continue;
        EvaluationList list;
        m.evaluate(list, record, out.direction, Vec3f(0, 0, 1));
        // Without a layer there is one lobe, so evaluation gives a single entry to hold against
        // the sample.
        ASSERT_EQ(list.count, 1u);
        // A relative bound of 0.2 percent: a density of 5 may differ by 0.01.
        EXPECT_NEAR(list.entries[0].pdf, out.pdf, 2e-3f * out.pdf);
        expectLanesNear(list.entries[0].weight, out.weight, 2e-3f, "weight");
        // plainLobe returns an untyped pointer. The cast is right only while the base is a rough
        // conductor, which is why pathSmoothness stays at 0 here.
        const auto& lobe = *static_cast<const MsaLobeContext*>(MaterialStd::plainLobe(record));
        // Unlike the coat's smoothness this has no 0.99 factor: a lobe roughness of 0.4 gives
        // exactly 0.6.
        EXPECT_FLOAT_EQ(list.entries[0].specularity, 1.0f - maxRoughness(lobe));
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

// Light sampling weighs its samples with the density evaluation reports, so a
// sampled direction must get the same density from both.
TEST(StdSampleDensity, SampledDirectionsGetTheirEvaluatedDensity)
{
    enum class Path { SheetThrough, ScatteredBackOut, InnerLobeDirect };
    const struct {
        const char* name;
        Config config;
        Path path;
    } cases[] = {
        {"SheetThrough", Config{"sheet", 30, 50, Medium::Scattering, 0.3}, Path::SheetThrough},
        {"ScatteredBackOut", Config{"sheet", 30, 50, Medium::Scattering, 0.3}, Path::ScatteredBackOut},
        {"InnerLobeDirect", Config{"conductor", 30, 50, Medium::Scattering, 0.3}, Path::InnerLobeDirect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.config);
        StandardRandomManager random(71, 1);
        int compared = 0;
        for (int i = 0; i < 60; ++i) {
            if (!b.shade(random, kWo))
                continue;
            StdSampleState& st = b.state();
            auto& m = st.medium;
            st.coatReflectProbability = 0.0f; // no coat reflections among the samples
            if (c.path == Path::InnerLobeDirect) {
                // 0.1 is below 0.6: the path reaches the inner lobe without scattering.
                m.noScatter = 0.6f;
                m.storedRandom = 0.1f;
            } else {
                // 0.9 is above 0.3, so the path scatters; a split of 0 then sends it through the
                // sheet and a split of 1 back out of the front.
                m.noScatter = 0.3f;
                m.storedRandom = 0.9f;
                m.phase.phaseSplit = c.path == Path::SheetThrough ? 0.0f : 1.0f;
            }
            BsdfSample out;
            b.m->sample(out, random, b.record);
            if (out.pdf == 0.0f)
                continue;
            // Chooses by side and drops samples with a smoothness of -1, the straight passages,
            // for which evaluation has no entry.
            const bool wanted = c.path == Path::SheetThrough ? out.direction.z < 0 && out.specularity != -1.0f
                                                             : out.direction.z > 0 && out.specularity != -1.0f;
            if (!wanted)
                continue;
            EvaluationList list;
            if (c.path == Path::SheetThrough)
                b.m->evaluateSheetTransmission(list, out.direction, b.record);
            else if (c.path == Path::ScatteredBackOut)
                b.m->evaluateLayerFront(list, out.direction, b.record);
            else
                b.m->evaluateLayered(list, out.direction, b.record);
            // The entry whose density is the sample's.
            const ox::tovra::EvaluationEntry* entry = nullptr;
            // The evaluation can return several entries for one direction, so the match is
            // searched by density within 0.2 percent.
            for (u32 k = 0; k < list.count; ++k)
                if (std::fabs(list.entries[k].pdf - out.pdf) <= 2e-3f * out.pdf)
                    entry = &list.entries[k];
            // Unscattered or scattered on the way out, the path has its entry.
            ASSERT_NE(entry, nullptr) << "no entry with pdf " << out.pdf;
            if (c.path != Path::InnerLobeDirect) {
                // (The inner paths' entries state their smoothness in their
                // own way; the sheet's agree.)
                EXPECT_EQ(entry, &list.entries[list.count - 1]);
                // The scattering entry is the last one appended, and its smoothness has to agree
                // with the sampled one too.
                EXPECT_FLOAT_EQ(entry->specularity, out.specularity);
            }
            ++compared;
        }
        EXPECT_GT(compared, 10);
    }
}

// ---- evaluation ---------------------------------------------------------------------------

struct SideCase {
    const char* name;
    Vec3f light;
    // Varies apart from the shading normal, which begin fixes at +z.
    Vec3f geometricNormal;
    bool adds;
};

class StdEvaluateSides : public ::testing::TestWithParam<SideCase> {};

TEST_P(StdEvaluateSides, LightMustLieAboveBothSurfaces)
{
    const SideCase& c = GetParam();
    Built b(Config{});
    StandardRandomManager random(53, 1);
    ASSERT_TRUE(b.shade(random, kWo));
    EvaluationList list;
    b.m->evaluate(list, b.record, c.light, c.geometricNormal);
    if (c.adds)
        EXPECT_GT(list.count, 0u);
    else
        EXPECT_EQ(list.count, 0u);
}

// BelowGeometric has the light above the shading plane but behind the geometric one, and
// BelowShading the reverse, so each case fails on one test alone. AlmostTangent is above both
// planes, but its z of about 5e-7 is too small to count.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdEvaluateSides,
    ::testing::Values(SideCase{"Above", unit(-0.3f, -0.2f, 0.9f), Vec3f(0, 0, 1), true},
                      SideCase{"TangentPlane", Vec3f(1, 0, 0), Vec3f(0, 0, 1), false},
                      SideCase{"AlmostTangent", unit(1, 0, 5e-7f), Vec3f(0, 0, 1), false},
                      SideCase{"BelowGeometric", unit(-0.3f, -0.2f, 0.9f), Vec3f(0, 0, -1), false},
                      SideCase{"BelowShading", unit(-0.3f, -0.2f, -0.9f), Vec3f(0, 0, -1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StdEvaluate, SkippedCoatWithoutScatteringAddsNothingInFront)
{
    for (const bool skipped : {false, true}) {
        Built b(Config{"orenNayar"});
        StandardRandomManager random(59, 1);
        ASSERT_TRUE(b.shade(random, kWo));
        // Changed after the walk, so both rounds evaluate the same kind of state and differ in
        // this flag alone.
        b.state().coatSkipped = skipped;
        EvaluationList list;
        b.m->evaluateLayerFront(list, unit(-0.3f, -0.2f, 0.9f), b.record);
        // Without scattering the coat's reflection is the one possible entry in front, so skipping
        // the coat empties the list.
        EXPECT_EQ(list.count, skipped ? 0u : 1u) << skipped;
    }
}

TEST(StdEvaluate, MirrorLikeCoatAddsNoCoatEntry)
{
    // Roughness is in percent. A coat counts as mirror-like once 1 - 0.99 r exceeds 0.995, that is
    // for a lobe roughness r below about 0.00505; the first two cases fall under that, 30 percent
    // does not.
    const struct {
        double roughness;
        u32 entries;
    } cases[] = {{0.0, 0u}, {0.3, 0u}, {30.0, 1u}};
    for (const auto& c : cases) {
        Built b(Config{"orenNayar", c.roughness});
        StandardRandomManager random(61, 1);
        ASSERT_TRUE(b.shade(random, kWo));
        const float specularity = 1.0f - 0.99f * maxRoughness(b.state().coatLobe);
        EvaluationList list;
        // Near the mirror direction, where a rough coat surely answers.
        b.m->evaluateLayerFront(list, unit(-0.3f, -0.2f, 0.9f), b.record);
        EXPECT_EQ(list.count, c.entries) << c.roughness;
        if (list.count == 1)
            EXPECT_FLOAT_EQ(list.entries[0].specularity, specularity);
        else
            EXPECT_GT(specularity, 0.995f);
    }
}

TEST(StdEvaluate, ScatteringEntriesCarryThePhaseSmoothness)
{
    // Zero for backward and even scattering, then the fourth power: 0.9 gives 0.6561. Full forward
    // scattering stops at 0.995 instead of reaching 1.
    const struct {
        float g, smoothness;
    } cases[] = {{-0.5f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0625f}, {0.9f, 0.6561f}, {1.0f, 0.995f}};
    for (const auto& c : cases)
        EXPECT_NEAR(ox::tovra::layerPhaseSpecularity(c.g), c.smoothness, 1e-6f) << c.g;

    // A sheet's single scattering back out and its transmission carry it.
    Built b(Config{"sheet", 30, 50, Medium::Scattering, 0.5});
    StandardRandomManager random(67, 1);
    ASSERT_TRUE(b.shade(random, kWo));
    // Leaves half of the probability to scattering, so both directions have a scattering entry to
    // look at.
    b.state().medium.noScatter = 0.5f;
    EvaluationList front, back;
    b.m->evaluateLayerFront(front, unit(0.1f, 0.0f, 1.0f), b.record);
    b.m->evaluateSheetTransmission(back, unit(-0.3f, -0.2f, -0.9f), b.record);
    ASSERT_GE(front.count, 1u);
    // The coat may add its own entry first; the scattering entry is the last one.
    EXPECT_FLOAT_EQ(front.entries[front.count - 1].specularity, 0.0625f);
    ASSERT_EQ(back.count, 1u);
    EXPECT_FLOAT_EQ(back.entries[0].specularity, 0.0625f);
}

TEST(StdEvaluate, PhaseDensityIsTheSchlickLobe)
{
    // Without anisotropy the density is the same in all directions: 1 / (4 pi) = 0.0795775.
    EXPECT_NEAR(ox::tovra::layerPhaseDensity(0.3f, 0.0f), 0.0795775f, 1e-6f);
    // The lobe is written in k, not in the anisotropy itself. With a positive k the density grows
    // towards a cosine of 1, where it is (1 + k) / (4 pi (1 - k)).
    const float k = ox::tovra::schlickK(0.5f);
    for (const float c : {-1.0f, -0.2f, 0.0f, 0.7f, 1.0f})
        EXPECT_NEAR(ox::tovra::layerPhaseDensity(c, 0.5f), (1 - k * k) / (12.566371f * (1 - c * k) * (1 - c * k)),
                    1e-5f);
}

TEST(StdEvaluate, ContributionNeedsADensityAndFiniteValues)
{
    const float nan = std::nanf("");
    // 1e-6f widened to double is slightly less than 1e-6 and still has to pass, so comparing with
    // the double constant 1e-6 would break the first case. Not-a-number and infinite densities are
    // refused even though infinity is above the threshold.
    const struct {
        double pdf;
        float lane;
        bool added;
    } cases[] = {{1e-6f, 1.0f, true},       {9.9e-7, 1.0f, false}, {0.5, 1.0f, true},       {nan, 1.0f, false},
                 {INFINITY, 1.0f, false}, {0.5, nan, false},     {0.5, INFINITY, false}};
    for (const auto& c : cases) {
        EvaluationList list;
        ox::tovra::ShadingRecord record;
        Lanes8 w = Lanes8::splat(0.5f);
        // One bad lane out of eight is enough to refuse the whole entry.
        w[3] = c.lane;
        ox::tovra::addContribution(list, record, c.pdf, w, 0.25f);
        ASSERT_EQ(list.count, c.added ? 1u : 0u) << c.pdf << " " << c.lane;
        if (c.added) {
            EXPECT_EQ(list.entries[0].pdf, static_cast<float>(c.pdf));
            // The entry keeps the record's address, so the record must live as long as the list is
            // used.
            EXPECT_EQ(list.entries[0].record, &record);
            EXPECT_EQ(list.entries[0].specularity, 0.25f);
        }
    }
}

// ---- damaged medium values ---------------------------------------------------------------

TEST(StdDamagedMedium, NonFiniteOrEmptyLayerValuesGiveFiniteResults)
{
    // Each function spoils one or two values of the layer's medium. The lambdas capture nothing,
    // so they convert to plain function pointers.
    const struct {
        const char* name;
        void (*damage)(ox::tovra::StdLayerMedium&);
    } cases[] = {
        {"NaNAbsorption", [](ox::tovra::StdLayerMedium& m) { m.absorption[2] = std::nanf(""); }},
        {"InfiniteAbsorption", [](ox::tovra::StdLayerMedium& m) { m.absorption = Lanes8::splat(INFINITY); }},
        {"NegativeAbsorption", [](ox::tovra::StdLayerMedium& m) { m.absorption[0] = -3.0f; }},
        {"NaNColour", [](ox::tovra::StdLayerMedium& m) { m.scatteringColour[5] = std::nanf(""); }},
        {"NaNAlbedoAndAnisotropy",
         [](ox::tovra::StdLayerMedium& m) {
             m.albedo = std::nanf("");
             m.anisotropy = std::nanf("");
         }},
        {"ZeroThickness",
         [](ox::tovra::StdLayerMedium& m) {
             m.thickness = 0.0f;
             m.maxPathLength = 0.0f;
         }},
        {"NaNThickness", [](ox::tovra::StdLayerMedium& m) { m.thickness = std::nanf(""); }},
        {"NaNMeanAbsorption", [](ox::tovra::StdLayerMedium& m) { m.meanAbsorption = std::nanf(""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built b(Config{"conductor", 30, 50, Medium::Scattering, 0.3});
        StandardRandomManager random(79, 1);
        int sampled = 0;
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(b.begin(random, kWo));
            // After beginShading, which sets up the medium, and before the walk, which derives its
            // probabilities and transmittances from it.
            c.damage(b.state().medium);
            b.m->setupSample(b.record, &random, 0.0);
            // Termination is an accepted answer to damaged values; the count at the end keeps it
            // from being the usual one.
            if (b.record.wavelengths == nullptr)
                continue;
            const auto& m = b.state().medium;
            // noScatter is used as a probability and divides the paths, so it must stay within 0
            // and 1 as well as finite.
            EXPECT_TRUE(std::isfinite(m.noScatter) && m.noScatter >= 0.0f && m.noScatter <= 1.0f);
            BsdfSample out;
            b.m->sample(out, random, b.record);
            if (out.pdf > 0.0f) {
                ++sampled;
                EXPECT_TRUE(std::isfinite(out.pdf));
                for (int k = 0; k < 8; ++k)
                    EXPECT_TRUE(std::isfinite(out.weight[k]) && out.weight[k] >= 0.0f) << k;
            }
            // Evaluated even if the sample was rejected, because the two use the damaged values in
            // different ways.
            EvaluationList list;
            b.m->evaluate(list, b.record, unit(-0.2f, 0.1f, 0.8f), Vec3f(0, 0, 1));
            for (u32 e = 0; e < list.count; ++e) {
                EXPECT_TRUE(std::isfinite(list.entries[e].pdf));
                for (int k = 0; k < 8; ++k)
                    EXPECT_TRUE(std::isfinite(list.entries[e].weight[k])) << k;
            }
        }
        // More than 20 of 60 rounds must give a sample; otherwise a material that rejects
        // everything would pass.
        EXPECT_GT(sampled, 20);
    }
}

// Two estimates of the same quantity, each with the standard error of its mean.
struct Agreement {
    double sample, sampleErr, eval, evalErr;
};

// Estimates the reflected share of light in two ways: as the mean weight of the material's own
// samples, and as the integral of the evaluation over uniformly drawn directions. They agree only
// if weights, densities and choice probabilities fit together.
Agreement agreement(Built& b, const Vec3f& wo, int n, u64 seed)
{
    StandardRandomManager random(seed, 9);
    double s = 0, s2 = 0, e = 0, e2 = 0;
    for (int i = 0; i < n; ++i) {
        // Stays 0 for failed walks, rejected samples and those left out. They still count in n;
        // dropping them would raise the mean.
        double v = 0;
        if (b.shade(random, wo)) {
            BsdfSample out;
            b.m->sample(out, random, b.record);
            // Straight passages and entries into a subsurface walk are not
            // evaluated: leave them out.
            const bool straight = out.specularity == -1.0f && out.direction.z < 0;
            const bool walk = b.m->innerBsdf == &b.m->subsurface && out.direction.z < 0;
            if (out.pdf > 0 && !straight && !walk)
                v = out.weight.mean();
        }
        s += v, s2 += v * v;
        double w = 0;
        // A second walk instead of reusing the first, so that the two estimates come from separate
        // draws and their errors can be combined as independent ones.
        if (b.shade(random, wo)) {
            const Vec2f u = random.randomFloat2();
            // z is uniform in -1 to 1, which gives uniform directions on the sphere: u.x = 0.25
            // gives z = 0.5 and r = 0.866. The max keeps rounding from putting a negative number
            // under the root.
            const float z = 1 - 2 * u.x, r = std::sqrt(std::max(0.0f, 1 - z * z));
            const Vec3f l(r * std::cos(6.2831853f * u.y), r * std::sin(6.2831853f * u.y), z);
            EvaluationList list;
            b.m->evaluate(list, b.record, l, Vec3f(0, 0, 1));
            for (u32 k = 0; k < list.count; ++k)
                w += double(list.entries[k].pdf) * list.entries[k].weight.mean();
            // Divides by the uniform density 1 / (4 pi). The product of density and weight summed
            // above is the integrand itself, whichever entry it came from.
            w *= 4 * 3.14159265358979;
        }
        e += w, e2 += w * w;
    }
    const double ms = s / n, me = e / n;
    // Variance of the mean: a mean of 0.5 and a mean square of 0.29 give a variance of 0.04, and
    // with n = 40000 an error of 0.2 / 200 = 0.001.
    return {ms, std::sqrt((s2 / n - ms * ms) / n), me, std::sqrt((e2 / n - me * me) / n)};
}

struct AgreementCase {
    const char* name;
    Config config;
};

class StdAgreement : public ::testing::TestWithParam<AgreementCase> {};

// The stacks whose paths the conductor statistics do not reach: the mean
// weight of the samples equals the integral of the evaluation over the
// sphere. Straight passages and entries into a subsurface walk have no
// evaluation and are left out of the samples.
TEST_P(StdAgreement, MeanSampleWeightIsTheIntegralOfTheEvaluation)
{
    Built b(GetParam().config);
    // One steep and one slanting view; 0.8 and 0.6 split the sine so that the direction keeps unit
    // length.
    for (const float cosine : {0.9f, 0.4f}) {
        const float sn = std::sqrt(1 - cosine * cosine);
        const Agreement a = agreement(b, Vec3f(sn * 0.8f, sn * 0.6f, cosine), 40000, 13);
        // Independent errors add in squares: 0.003 and 0.004 give 0.005, so the means may differ
        // by 0.015.
        const double sigma = std::sqrt(a.sampleErr * a.sampleErr + a.evalErr * a.evalErr);
        EXPECT_NEAR(a.sample, a.eval, 3.0 * sigma) << "cos " << cosine;
        // Two zero estimates would agree as well; this rules them out.
        EXPECT_GT(a.sample, 0.0);
    }
}

// The last two values are coverage and pathSmoothness: the diffuse case keeps full coverage and
// sets smoothness 1, the partial case covers 40 percent and scatters mostly backwards.
INSTANTIATE_TEST_SUITE_P(
    Stacks, StdAgreement,
    ::testing::Values(AgreementCase{"OrenNayarScattering", Config{"orenNayar", 30, 50, Medium::Scattering, 0.3}},
                      AgreementCase{"SheetScattering", Config{"sheet", 30, 50, Medium::Scattering, 0.3}},
                      AgreementCase{"SubsurfaceScattering", Config{"subsurface", 30, 50, Medium::Scattering, 0.3}},
                      AgreementCase{"DiffuseBaseScattering",
                                    Config{"conductor", 30, 50, Medium::Scattering, 0.3, 100, 1.0f}},
                      AgreementCase{"PartialCoverageScattering",
                                    Config{"conductor", 30, 50, Medium::Scattering, -0.6, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace material_test

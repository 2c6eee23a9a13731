// The Lambert material: reflectance lanes, both sampling and evaluation
// families, the white furnace (weight exactly 1, pdf·weight = cos/π, albedo
// 1), chi-square of its sampling against its pdf, and reciprocity of the
// double family.

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "chi_square.h"
#include "material_test_support.h"

#include "engine/materials/lambert.h"
#include "engine/sampling/random_manager.h"

namespace material_test {
namespace {

using ox::tovra::BsdfSample;
using ox::tovra::BsdfSampleD;
using ox::tovra::BsdfSampleEntryD;
using ox::tovra::EvaluateContext;
using ox::tovra::EvaluationList;
using ox::tovra::EvaluationListD;
using ox::tovra::MaterialLambert;
using ox::tovra::StandardRandomManager;
using ox::tovra::WavelengthSet;

// EvaluateCases compares a pdf with this for exact equality and derives its edge cosine from it,
// so other digits that round to a different float would move both checks.
constexpr float kInvPi = 0.31830987f;

// A prepared Lambert material of one node, with a record begun at wo.
struct Shaded {
    // prepare() runs in the constructor, so node inputs have to be set before a Shaded is built; a
    // later change is not seen until the test calls prepare() itself.
    explicit Shaded(NodeScope& n) : material(n.node) { material.prepare(); }

    // Passes the address of the member set, so a test can assign another set to s.set and begin
    // again.
    bool begin(const Vec3f& wo, float detailWeight = 0.0f) { return beginWith(&set, wo, detailWeight); }
    // Begun with the wavelengths of `sets` in place of its own.
    bool beginWith(const WavelengthSet* sets, const Vec3f& wo, float detailWeight = 0.0f)
    {
        prepareRecord(record, &context, sets, detailWeight);
        // The start writes reflectance and woLocal into the record, so a test that overrides
        // either does it after this call. The geometric normal is world +z, no far-side index is
        // given, and the last argument leaves the bend unskipped.
        return material.beginShading(record, nullptr, wo, Vec3f(0, 0, 1), &eta, nullptr, 0, 0);
    }

    MaterialLambert material;
    MaterialLambert::Record record;
    // The start is handed the addresses of context, set and eta, so they live in the same object
    // as the record and last as long as it does.
    EvaluateContext context;
    WavelengthSet set = testWavelengths();
    Lanes8 eta = Lanes8::splat(1.0f);
};

// A record whose reflectance is exactly 1 on every lane (the furnace).
void makeWhite(MaterialLambert::Record& r) { r.reflectance = Lanes8::splat(1.0f); }

// The table of wavelength sets a render prepares, over the built-in basis.
struct PreparedSets {
    // The constructor cannot return build's result, so it is kept in built, which each test
    // asserts before it reads the table.
    PreparedSets() { built = table.build(sampler.cmfTable, 0); }

    ox::tovra::WavelengthSampler sampler{2};
    ox::tovra::WavelengthSetTable table;
    bool built = false;
};

// Sets n's reflectance to white and connects a colour node of 0.2 grey to it.
bool connectGrey(NodeScope& n, NodeScope& colour)
{
    // White differs from the connected 0.2, so a material that read its constant in place of the
    // connection would shade 1 and be noticed.
    n.in("reflectance").set(ox::math::RgbaT<double>(1, 1, 1, 1));
    colour.in("color").set(ox::math::RgbaT<double>(0.2, 0.2, 0.2, 1));
    // The colour node is prepared first and the connection is tried only if that succeeds; either
    // failure returns false and stops the caller's ASSERT.
    return colour.prep() && colour.out("outColor").connect(n.in("reflectance"));
}

// Separates what construction does from what prepare does: the limits and the record size are
// there at once, while the colour 0.2, 0.4, 0.6 stays unread until prepare.
TEST(Lambert, ParseSetsTheKindsFields)
{
    NodeScope n("lambert");
    n.in("reflectance").set(ox::math::RgbaT<double>(0.2, 0.4, 0.6, 1));
    MaterialLambert m(n.node);
    EXPECT_EQ(m.lobeSides, ox::tovra::kReflectSide);
    EXPECT_EQ(m.lobeCount, 1);
    EXPECT_EQ(m.minSmoothness, 0.0f);
    EXPECT_EQ(m.maxSmoothness, 0.0f);
    EXPECT_EQ(m.stateSize, sizeof(MaterialLambert::Record));
    // A lower bound on purpose, since alignment may pad the record beyond its base and the eight
    // reflectance lanes.
    EXPECT_GE(m.stateSize, sizeof(ox::tovra::ShadingRecord) + sizeof(Lanes8));
    EXPECT_EQ(m.reflectanceRgb.x, 0.0f) << "the default until prepare";
    EXPECT_FALSE(m.prepared());
    m.prepare();
    EXPECT_TRUE(m.prepared());
    EXPECT_FLOAT_EQ(m.reflectanceRgb.y, 0.4f);
}

struct ColourCase {
    float r, g, b;
};

class LambertColour : public ::testing::TestWithParam<ColourCase> {};

// The clamp belongs to the mixed lane, not to the colour. With (2, 0, 0), a lane whose red share
// is 0.3 must give 0.6; clamping red to 1 first would give 0.3. With (-1, 0, 0) the same lane
// mixes to -0.3 and ends at 0.
TEST_P(LambertColour, LanesAreTheBasisMixClampedAfterConversion)
{
    const ColourCase c = GetParam();
    NodeScope n("lambert");
    n.in("reflectance").set(ox::math::RgbaT<double>(c.r, c.g, c.b, 1));
    Shaded s(n);
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    for (int k = 0; k < 8; ++k) {
        const float v = testLane(k, c.r, c.g, c.b);
        EXPECT_FLOAT_EQ(s.record.reflectance[k], v < 0 ? 0.0f : (v > 1 ? 1.0f : v)) << "lane " << k;
    }
    Lanes8 albedo{};
    EXPECT_TRUE(s.material.albedo(albedo, s.record));
    EXPECT_EQ(albedo, s.record.reflectance);
}

// One colour inside the unit range, one above it, one below it, and one with unequal channels,
// which would show swapped basis rows.
INSTANTIATE_TEST_SUITE_P(Cases, LambertColour,
                         ::testing::Values(ColourCase{0.5f, 0.5f, 0.5f}, ColourCase{2, 0, 0}, ColourCase{-1, 0, 0},
                                           ColourCase{0.9f, 0.1f, 0.3f}));

// Equal channels mix to 0.5 times the sum of the three basis values, so this holds if that sum is
// 1 in each lane, to within about 2e-6.
TEST(Lambert, GreyIsFlatOnTheBuiltInBasis)
{
    const PreparedSets sets;
    ASSERT_TRUE(sets.built);
    NodeScope n("lambert");
    n.in("reflectance").set(ox::math::RgbaT<double>(0.5, 0.5, 0.5, 1));
    Shaded s(n);
    for (ox::u32 i : {0u, 1u, 4095u, 8191u}) {
        // The set is copied into s.set and the material was given no table, so each start converts
        // the colour afresh.
        s.set = sets.table[i];
        ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(s.record.reflectance[k], 0.5f, 1e-6f);
    }
}

// Lanes converted once per set when the render is prepared are the lanes a
// hit would convert, to the bit, clamp included; prepare drops them so that
// an edited colour is not shaded with the old lanes; a set from outside the
// table is converted as before.
TEST(Lambert, PreparedLanesAreTheConversionToTheBit)
{
    const PreparedSets sets;
    ASSERT_TRUE(sets.built);
    const ox::tovra::WavelengthSetTable& table = sets.table;
    NodeScope n("lambert");
    // Blue is above 1 so that the upper clamp can come into play in the kept lanes as well as in
    // the converted ones.
    n.in("reflectance").set(ox::math::RgbaT<double>(0.9, 0.3, 1.4, 1));
    Shaded cached(n);
    Shaded plain(n);
    // Only cached receives the table. plain is refused with a null table and goes on converting at
    // each start, which makes it the reference.
    ASSERT_TRUE(cached.material.prepareWavelengths(&table));
    EXPECT_FALSE(plain.material.prepareWavelengths(nullptr));
    auto begin = [](Shaded& s, const WavelengthSet* set) { return s.beginWith(set, Vec3f(0, 0, 1)); };
    for (ox::u64 i : {0u, 1u, 777u, 4095u, 8191u}) {
        // Both starts get the address of the table's own entry, not a copy, because cached has to
        // recognise the set as one it keeps lanes for.
        ASSERT_TRUE(begin(cached, &table[i]));
        ASSERT_TRUE(begin(plain, &table[i]));
        EXPECT_EQ(cached.record.reflectance, plain.record.reflectance) << "set " << i;
        // The conversion written out for lane 0, with the sum taken in red, green, blue order. The
        // comparison is exact, so a different order of additions could already fail it by
        // rounding. A mix of 1.1 passes fmax unchanged and fmin brings it to 1.
        EXPECT_EQ(cached.record.reflectance[0],
                  std::fmin(std::fmax(0.9f * table[i].reflectanceBasis[0][0] + 0.3f * table[i].reflectanceBasis[1][0] +
                                          1.4f * table[i].reflectanceBasis[2][0],
                                      0.0f),
                            1.0f));
    }
    // Outside the table: the material's own set, converted at the hit.
    ASSERT_TRUE(begin(cached, &cached.set));
    // Compared within a few units in the last place, unlike the exact checks above, because the
    // expected value comes from the test helper's own arithmetic.
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(cached.record.reflectance[k], std::fmin(testLane(k, 0.9f, 0.3f, 1.4f), 1.0f)) << k;
    // An edit re-prepares the material: the new colour, not the kept lanes.
    n.in("reflectance").set(ox::math::RgbaT<double>(0, 0, 0, 1));
    // prepareWavelengths is deliberately not called again. Set 777 had kept lanes before the edit,
    // so black here proves that prepare discarded them.
    cached.material.prepare();
    ASSERT_TRUE(begin(cached, &table[777]));
    EXPECT_EQ(cached.record.reflectance, Lanes8{});
}

// A material whose colour is kept per set and that has nothing connected is
// begun without its evaluation context; that start gives the record, to the
// bit, the start that evaluates would give it, bend and side test included.
struct StartCase {
    const char* name;
    Vec3f normal; // of the record's frame, before the start
    Vec3f wo;
    // Passed to prepareRecord; the cases differ in whether the normal may be bent towards a wo
    // below it, and this is one of the inputs that decide.
    float detailWeight;
    ox::u8 skipBend;
    // Chooses between an index of 1.5 on every lane and a null pointer for the far side.
    bool farSide;
};

// Starts every case three ways: with the mark set, with it cleared, and through beginConstant. The
// start with the mark cleared is the reference for the other two, and the results are compared as
// bits where a tolerance could hide a different order of arithmetic.
TEST(Lambert, ContextFreeStartIsTheEvaluatedStart)
{
    const PreparedSets sets;
    ASSERT_TRUE(sets.built);
    NodeScope n("lambert");
    n.in("reflectance").set(ox::math::RgbaT<double>(0.7, 0.4, 0.2, 1));
    Shaded s(n);
    EXPECT_EQ(s.material.contextFree, 0) << "prepared without a table";
    ASSERT_TRUE(s.material.prepareWavelengths(&sets.table));
    ASSERT_EQ(s.material.contextFree, 1);
    const Lanes8 far = Lanes8::splat(1.5f);
    // The tilted cases put wo above the geometric normal but below the shading normal. For normal
    // (0.6, 0, 0.8) and wo along (-0.9, 0.1, 0.2) the dot product is -0.54 + 0.16 = -0.38 before
    // wo is scaled to unit length, while wo's z stays positive. The last case is behind both
    // normals.
    const StartCase cases[] = {
        {"above", Vec3f(0, 0, 1), unit(0.3f, -0.2f, 0.9f), 0.0f, 0, false},
        {"above with detail", Vec3f(0, 0, 1), unit(0.3f, -0.2f, 0.9f), 1.0f, 0, true},
        {"below, bent", unit(0.6f, 0.0f, 0.8f), unit(-0.9f, 0.1f, 0.2f), 1.0f, 0, false},
        {"below, no detail", unit(0.6f, 0.0f, 0.8f), unit(-0.9f, 0.1f, 0.2f), 0.0f, 0, false},
        {"below, bend skipped", unit(0.6f, 0.0f, 0.8f), unit(-0.9f, 0.1f, 0.2f), 1.0f, 1, true},
        {"grazing", Vec3f(0, 0, 1), Vec3f(1, 0, 0), 0.5f, 0, false},
        {"behind", Vec3f(0, 0, 1), unit(0.1f, 0.1f, -1.0f), 1.0f, 0, false},
    };
    bool bent = false;
    for (const StartCase& c : cases) {
        // Index 0 holds the start without evaluation, index 1 the evaluated one.
        MaterialLambert::Record got[2];
        bool shaded[2];
        for (int evaluated = 0; evaluated < 2; ++evaluated) {
            // The mark is flipped by hand so that one material, with the same kept lanes, takes
            // both paths. It is put back to 1 after the loop, before the inline start runs.
            s.material.contextFree = evaluated != 0 ? 0 : 1;
            MaterialLambert::Record& r = got[evaluated];
            prepareRecord(r, &s.context, &sets.table[321], c.detailWeight);
            // Must follow prepareRecord and precede the start, which may bend this frame. Building
            // it anew for each start keeps a bend from the previous one out of the next.
            r.frame = ox::tovra::ShadingFrame::fromNormal(c.normal);
            shaded[evaluated] = s.material.beginShading(r, nullptr, c.wo, Vec3f(0, 0, 1), &s.eta,
                                                        c.farSide ? &far : nullptr, 0, c.skipBend);
        }
        s.material.contextFree = 1;
        // Remembers whether any case really bent its normal; without that the frame comparisons
        // would pass without testing the bend.
        bent = bent || (got[1].recordFlags & ox::tovra::kRecordNormalBent) != 0;
        EXPECT_EQ(shaded[0], shaded[1]) << c.name;
        EXPECT_EQ(got[0].recordFlags, got[1].recordFlags) << c.name;
        EXPECT_EQ(got[0].coverage, got[1].coverage) << c.name;
        EXPECT_EQ(got[0].etaNear, got[1].etaNear) << c.name;
        EXPECT_EQ(got[0].etaAfter, got[1].etaAfter) << c.name;
        // memcmp tells 0.0 from -0.0 and accepts equal NaNs, neither of which == would do.
        EXPECT_EQ(std::memcmp(&got[0].frame, &got[1].frame, sizeof(got[0].frame)), 0) << c.name;
        // A refused start need not leave a usable direction or colour, so these two are compared
        // only after a successful one.
        if (shaded[1]) {
            EXPECT_EQ(std::memcmp(&got[0].woLocal, &got[1].woLocal, sizeof(Vec3f)), 0) << c.name;
            EXPECT_EQ(got[0].reflectance, got[1].reflectance) << c.name;
        }
        // The solver's inline start writes neither the indices nor woLocal's
        // x and y; the lobe it starts evaluates and samples as the generic
        // start's does.
        MaterialLambert::Record inlined;
        prepareRecord(inlined, &s.context, &sets.table[321], c.detailWeight);
        inlined.frame = ox::tovra::ShadingFrame::fromNormal(c.normal);
        // Poison for the fields. If evaluate or sampleWith read x or y, a NaN would reach the
        // results and fail the equality checks, as NaN equals nothing. 7 cannot be a cosine, so a
        // z the start forgot to write fails the comparison below.
        inlined.woLocal = Vec3f(std::nanf(""), std::nanf(""), 7.0f);
        const bool started = s.material.beginConstant(inlined, c.wo, Vec3f(0, 0, 1), &s.eta,
                                                      c.farSide ? &far : nullptr, c.skipBend);
        EXPECT_EQ(started, shaded[1]) << c.name;
        // The inline start does not record the lack of a far-side index, so that flag is taken out
        // of the expected value; all other flags must agree.
        EXPECT_EQ(inlined.recordFlags, got[1].recordFlags & ~ox::u32(ox::tovra::kRecordNoFarSideIndex)) << c.name;
        EXPECT_EQ(std::memcmp(&inlined.frame, &got[1].frame, sizeof(inlined.frame)), 0) << c.name;
        if (!started)
            continue;
        EXPECT_EQ(std::memcmp(&inlined.woLocal.z, &got[1].woLocal.z, sizeof(float)), 0) << c.name;
        EXPECT_EQ(inlined.reflectance, got[1].reflectance) << c.name;
        // Two directions above the geometric normal and one below it, so that the refusal to add
        // an entry is compared too.
        for (const Vec3f& wi : {unit(0.2f, 0.5f, 0.8f), unit(-0.7f, 0.1f, 0.3f), unit(0.1f, 0.0f, -1.0f)}) {
            EvaluationList a;
            EvaluationList b;
            s.material.evaluate(a, got[1], wi, Vec3f(0, 0, 1));
            s.material.evaluate(b, inlined, wi, Vec3f(0, 0, 1));
            // An ASSERT, because the loop below indexes both lists by a's count.
            ASSERT_EQ(a.count, b.count) << c.name;
            for (ox::u32 k = 0; k < a.count; ++k) {
                EXPECT_EQ(a.entries[k].pdf, b.entries[k].pdf) << c.name;
                EXPECT_EQ(a.entries[k].weight, b.entries[k].weight) << c.name;
            }
        }
        // Both samples start zeroed, so fields that a refused draw leaves alone still compare
        // equal.
        BsdfSample a{};
        BsdfSample b{};
        s.material.sampleWith(a, Vec2f(0.35f, 0.6f), got[1]);
        s.material.sampleWith(b, Vec2f(0.35f, 0.6f), inlined);
        EXPECT_EQ(a.pdf, b.pdf) << c.name;
        EXPECT_EQ(std::memcmp(&a.direction, &b.direction, sizeof(Vec3f)), 0) << c.name;
        EXPECT_EQ(a.weight, b.weight) << c.name;
    }
    EXPECT_TRUE(bent) << "the table reaches the bend";
    // Any parse or prepare drops the mark until the lanes are kept again.
    s.material.prepare();
    // contextFree promises that the lanes are kept, so it must fall whenever they may be stale:
    // after prepare here, and after parseNode below, each time until prepareWavelengths succeeds
    // again.
    EXPECT_EQ(s.material.contextFree, 0);
    ASSERT_TRUE(s.material.prepareWavelengths(&sets.table));
    s.material.parseNode(Vec3f(0, 0, 0));
    EXPECT_EQ(s.material.contextFree, 0);
}

TEST(Lambert, ConnectedReflectanceKeepsNoLanes)
{
    const PreparedSets sets;
    ASSERT_TRUE(sets.built);
    NodeScope n("lambert");
    NodeScope colour("color");
    ASSERT_TRUE(connectGrey(n, colour));
    Shaded s(n);
    // The table is valid; it is the connection that makes this return false, since a connected
    // colour may change from hit to hit and cannot be kept per set.
    EXPECT_FALSE(s.material.prepareWavelengths(&sets.table));
    EXPECT_EQ(s.material.contextFree, 0) << "a connected colour is evaluated";
    ASSERT_TRUE(s.beginWith(&sets.table[5], Vec3f(0, 0, 1)));
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(s.record.reflectance[k], 0.2f, 1e-3f) << "the connected colour, lane " << k;
}

TEST(Lambert, ConnectedReflectanceIgnoresTheConstant)
{
    NodeScope n("lambert");
    NodeScope colour("color");
    ASSERT_TRUE(connectGrey(n, colour));
    Shaded s(n);
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    // 0.2 from the connected node, although the constant on the input is white.
    EXPECT_FLOAT_EQ(s.record.reflectance[0], 0.2f);

    // Unconnected: a change takes effect at the next prepare.
    n.in("reflectance").disconnect();
    // After the disconnection the lane goes 0.2, 0, 0.6: parseNode resets the colour to black, the
    // new constant 0.6 is set but not yet read, and prepare reads it.
    s.material.parseNode(Vec3f(0, 0, 0));
    n.in("reflectance").set(ox::math::RgbaT<double>(0.6, 0.6, 0.6, 1));
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    EXPECT_FLOAT_EQ(s.record.reflectance[0], 0.0f) << "parse left the default";
    s.material.prepare();
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    EXPECT_FLOAT_EQ(s.record.reflectance[0], 0.6f);
}

TEST(Lambert, SampleEnds)
{
    NodeScope n("lambert");
    Shaded s(n);
    ASSERT_TRUE(s.begin(Vec3f(0, 0, 1)));
    BsdfSample out;
    // A nonzero start value, so that the 0 expected next has to be written by sampleWith and
    // cannot be left over.
    out.pdf = 5.0f;
    s.material.sampleWith(out, Vec2f(1.0f, 0.3f), s.record);
    EXPECT_EQ(out.pdf, 0.0f) << "u1 = 1: no sample";
    // The cosine drawn is sqrt(1 - u1). At u1 = 0 it is 1 and the radius is 0, so the second
    // number has no effect and the direction is exactly the normal, with pdf 1/π; at u1 = 1 it is
    // 0 and there is nothing to sample.
    s.material.sampleWith(out, Vec2f(0.0f, 0.3f), s.record);
    EXPECT_FLOAT_EQ(out.pdf, 1.0f / float(std::numbers::pi));
    EXPECT_EQ(out.direction.x, 0.0f);
    EXPECT_EQ(out.direction.y, 0.0f);
    EXPECT_EQ(out.direction.z, 1.0f);
    EXPECT_EQ(out.enteredSide, nullptr);
    EXPECT_EQ(out.specularity, 0.0f);
    EXPECT_EQ(out.lobe, ox::tovra::kAllLanes);
    EXPECT_EQ(out.record, &s.record);

    BsdfSampleD d;
    d.random[0] = 1.0;
    d.random[1] = 0.5;
    // The double family reports a refused draw by a count of 0, not by a pdf of 0.
    s.material.sampleD(d, s.record);
    EXPECT_EQ(d.count, 0u) << "u1 = 1: no entry";
}

TEST(Lambert, EvaluateCases)
{
    NodeScope n("lambert");
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(0.3f, 0, 1)));
    const Vec3f up(0, 0, 1);

    EvaluationList list;
    s.material.evaluate(list, s.record, up, up);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].pdf, kInvPi);
    EXPECT_EQ(list.entries[0].weight, s.record.reflectance);
    EXPECT_EQ(list.entries[0].record, &s.record);

    EvaluationList none;
    // Three refusals into one list: wi below the surface, wi above the shading normal but behind
    // the geometric one, and wi so low that its pdf, 5e-7 / π or about 1.6e-7, is under the bound.
    s.material.evaluate(none, s.record, unit(0, 1, -1), up);
    s.material.evaluate(none, s.record, unit(0, 1, 1), Vec3f(0, 0, -1));
    s.material.evaluate(none, s.record, Vec3f(1, 0, 5e-7f), up);
    EXPECT_EQ(none.count, 0u);

    // The pdf bound is the double 1e-6, to the last bit of z around it
    // (towards (1, 0, z) the cosine is z itself).
    const float edge = float(1e-6 / double(kInvPi));
    int kept = 0;
    int refused = 0;
    // Adding to the bit pattern of a positive float moves to its neighbours, so this visits the 64
    // floats on each side of about 3.14e-6. A negative step wraps in u32 and so subtracts.
    for (int step = -64; step <= 64; ++step) {
        const float z = std::bit_cast<float>(std::bit_cast<ox::u32>(edge) + ox::u32(step));
        EvaluationList near;
        s.material.evaluate(near, s.record, Vec3f(1, 0, z), up);
        // The product is rounded as a float first and then widened, and the order matters: 1e-6f
        // is slightly less than the double 1e-6, so a product equal to it is refused here but
        // would pass a float comparison.
        const bool reaches = double(z * kInvPi) >= 1e-6;
        EXPECT_EQ(near.count, reaches ? 1u : 0u) << step;
        ++(reaches ? kept : refused);
    }
    // Both outcomes must occur, or the loop would not have crossed the bound.
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);

    // wo below the surface: the float family still adds (absolute value),
    // the double family never does (its reverse pdf is negative).
    s.record.woLocal = Vec3f(0.866f, 0, -0.5f);
    EvaluationList below;
    s.material.evaluate(below, s.record, up, up);
    EXPECT_EQ(below.count, 1u);
    EvaluationListD front;
    // The refusal is checked with frontOnly set and again with it left at its default, to show
    // that it does not depend on that flag.
    front.frontOnly = 1;
    s.material.evaluateD(front, Vec3d(0, 0, 1), Vec3d(0, 0, 1), s.record);
    EXPECT_EQ(front.count, 0u);
    EvaluationListD both;
    s.material.evaluateD(both, Vec3d(0, 0, 1), Vec3d(0, 0, 1), s.record);
    EXPECT_EQ(both.count, 0u);
}

// ---- white furnace --------------------------------------------------------------

TEST(LambertFurnace, SampleWeightIsExactlyOneAndPdfTimesWeightIsCosOverPi)
{
    NodeScope n("lambert");
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(0.2f, -0.4f, 1)));
    // Has to come after begin, which writes the reflectance from the node.
    makeWhite(s.record);
    StandardRandomManager random(7, 3);
    int made = 0;
    for (int i = 0; i < 20000; ++i) {
        BsdfSample out;
        s.material.sample(out, random, s.record);
        if (out.pdf == 0.0f)
            continue;
        ++made;
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(out.weight[k], 1.0f);
        // The same direction evaluated: pdf·weight = cos/π.
        const Vec3f wi = s.record.frame.toWorld(out.direction);
        EvaluationList list;
        // sample returns a direction in the record's frame while evaluate takes a world direction,
        // hence the toWorld above. The round trip costs some rounding, which the 2e-6 tolerances
        // allow for.
        s.material.evaluate(list, s.record, wi, Vec3f(0, 0, 1));
        ASSERT_EQ(list.count, 1u);
        const float z = out.direction.z;
        EXPECT_NEAR(list.entries[0].pdf * list.entries[0].weight[3], z / float(std::numbers::pi), 2e-6f);
        EXPECT_NEAR(list.entries[0].pdf, out.pdf, 2e-6f);
    }
    // Allows at most nine refused draws in 20000; a sampler that refused often would otherwise
    // pass on the few it made.
    EXPECT_GT(made, 19990);
}

TEST(LambertFurnace, AlbedoOverTheSphereIsOne)
{
    // Σ pdf·weight over uniformly spread directions estimates ∫ f cos dω = 1.
    NodeScope n("lambert");
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(-0.5f, 0.1f, 1)));
    makeWhite(s.record);
    const int thetaSteps = 400;
    const int phiSteps = 64;
    double sum = 0.0;
    for (int i = 0; i < thetaSteps; ++i)
        for (int j = 0; j < phiSteps; ++j) {
            // Midpoints evenly spaced in z, from -0.9975 to 0.9975. Equal steps in z cut the
            // sphere into bands of equal area, so every direction carries the same weight and no
            // sine factor is needed.
            const double z = -1.0 + 2.0 * (i + 0.5) / thetaSteps;
            const double phi = 2.0 * std::numbers::pi * (j + 0.5) / phiSteps;
            const double r = std::sqrt(1.0 - z * z);
            EvaluationList list;
            s.material.evaluate(list, s.record, Vec3f(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)),
                                Vec3f(0, 0, 1));
            for (ox::u32 e = 0; e < list.count; ++e)
                sum += double(list.entries[e].pdf) * list.entries[e].weight[0];
        }
    // Each direction stands for 4π / 25600 of the sphere. The 200 upper z values add up to 100, so
    // over 64 azimuths the sum is 6400 / π, and the product is 1.
    const double albedo = sum * 4.0 * std::numbers::pi / (thetaSteps * phiSteps);
    EXPECT_NEAR(albedo, 1.0, 2e-3);
}

TEST(LambertChiSquare, SamplingFollowsItsPdf)
{
    NodeScope n("lambert");
    Shaded s(n);
    // wo is well off the normal, because the draw must not depend on it: the expected density
    // below has no wo in it.
    ASSERT_TRUE(s.begin(unit(0.7f, 0.1f, 0.3f)));
    StandardRandomManager random(42, 11);
    const double p = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3f> {
            BsdfSample out;
            s.material.sample(out, random, s.record);
            if (out.pdf == 0.0f)
                return std::nullopt;
            return out.direction;
        },
        [](double, double, double z) { return z > 0 ? z / std::numbers::pi : 0.0; }, 10, 16, 200000);
    // p is the chance that a correct sampler would deviate at least this much, so a small value
    // means that the directions do not follow z / π.
    EXPECT_GT(p, 0.01);

    // The double family from the caller's random numbers.
    StandardRandomManager randomD(43, 5);
    const double pD = ox::tovra::test::chiSquareSphere(
        [&]() -> std::optional<Vec3d> {
            BsdfSampleD d;
            d.random[0] = randomD.randomDouble();
            d.random[1] = randomD.randomDouble();
            s.material.sampleD(d, s.record);
            // A refused draw is passed on as an empty optional, as in the float family above.
            if (d.count == 0)
                return std::nullopt;
            return d.entry.direction;
        },
        [](double, double, double z) { return z > 0 ? z / std::numbers::pi : 0.0; }, 10, 16, 200000);
    EXPECT_GT(pD, 0.01);
}

// ---- double family --------------------------------------------------------------

TEST(LambertDouble, ReciprocityOfEvaluateD)
{
    NodeScope n("lambert");
    n.in("reflectance").set(ox::math::RgbaT<double>(0.3, 0.6, 0.9, 1));
    Shaded s(n);
    const Vec3f wos[] = {unit(0, 0, 1), unit(0.5f, 0.2f, 0.4f), unit(-0.9f, 0.1f, 0.2f)};
    // Already of unit length (0.09 + 0.81 + 0.1 = 1 for the last), because z is used below as the
    // cosine itself.
    const Vec3d wis[] = {Vec3d(0, 0, 1), Vec3d(0.6, 0, 0.8), Vec3d(-0.3, 0.9, 0.3162277660168379)};
    for (const Vec3f& wo : wos)
        for (const Vec3d& wi : wis) {
            ASSERT_TRUE(s.begin(wo));
            EvaluationListD list;
            list.frontOnly = 1;
            s.material.evaluateD(list, wi, Vec3d(0, 0, 1), s.record);
            ASSERT_EQ(list.count, 1u);
            const auto& e = list.entries[0];
            const double cosWi = wi.z;
            const double cosWo = wo.z;
            for (int k = 0; k < 8; ++k)
                EXPECT_NEAR(e.pdf * e.weight[k] / cosWi, e.reversePdf * e.reverseWeight[k] / cosWo, 1e-6);
            EXPECT_NEAR(e.pdf, cosWi / std::numbers::pi, 1e-12);
            // Uses the record's own woLocal.z, not wo.z, so that it can be held to 1e-12; the
            // reciprocity check above uses wo.z and is held to 1e-6.
            EXPECT_NEAR(e.reversePdf, double(s.record.woLocal.z) / std::numbers::pi, 1e-12);
        }
}

TEST(LambertDouble, SampleDMatchesEvaluateD)
{
    NodeScope n("lambert");
    Shaded s(n);
    ASSERT_TRUE(s.begin(unit(0.4f, 0.4f, 1)));
    BsdfSampleD d;
    // 0.36 gives a radius of 0.6 and a cosine of 0.8; 0.125 of a turn is 45 degrees, so x is 0.6
    // times sin 45°, about 0.424, and the pdf is 0.8 / π.
    d.random[0] = 0.36;
    d.random[1] = 0.125;
    s.material.sampleD(d, s.record);
    ASSERT_EQ(d.count, 1u);
    EXPECT_NEAR(d.entry.pdf, 0.8 / std::numbers::pi, 1e-12);
    EXPECT_NEAR(d.entry.direction.x, std::sin(0.25 * std::numbers::pi) * 0.6, 1e-12);
    EXPECT_EQ(d.entry.record, &s.record);

    EvaluationListD list;
    s.material.evaluateD(list, d.entry.direction, Vec3d(0, 0, 1), s.record);
    ASSERT_EQ(list.count, 1u);
    EXPECT_NEAR(list.entries[0].pdf, d.entry.pdf, 1e-7);
    EXPECT_NEAR(list.entries[0].reversePdf, d.entry.reversePdf, 1e-12);

    // frontOnly with wo below: nothing drawn.
    s.record.woLocal.z = -0.2f;
    BsdfSampleD below;
    below.frontOnly = 1;
    // 0.5 would be a valid draw, so the empty result comes from wo being below the surface.
    below.random[0] = 0.5;
    s.material.sampleD(below, s.record);
    EXPECT_EQ(below.count, 0u);

    // The free function used by the layered material.
    BsdfSampleEntryD e{};
    EXPECT_FALSE(ox::tovra::sampleLambertD(e, Vec3d(0, 0, 1), Lanes8::splat(0.5f), 1.0, 0.0));
    // With first number 0 the direction is the normal and the forward pdf is 1/π, whatever wo is;
    // the reverse pdf comes from wo's cosine, 0.8.
    ASSERT_TRUE(ox::tovra::sampleLambertD(e, Vec3d(0, 0.6, 0.8), Lanes8::splat(0.5f), 0.0, 0.0));
    EXPECT_NEAR(e.pdf, 1.0 / std::numbers::pi, 1e-15);
    EXPECT_NEAR(e.reversePdf, 0.8 / std::numbers::pi, 1e-15);
    EXPECT_EQ(e.direction.z, 1.0);
    EXPECT_EQ(e.reverseWeight[2], 0.5f);
}

} // namespace
} // namespace material_test

// Nested media of orvane paths and shadow rays: which surfaces are real
// interfaces, which material applies there, and what the stacks remember.

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/handles.h>

#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"
#include "engine/orvane/medium_stack.h"
#include "engine/spectral/wavelength.h"

namespace {

using namespace ox;
using namespace ox::tovra;
using namespace ox::tovra::orvane::cpu;
using ox::math::Vec2f;
using ox::math::Vec3f;

// The medium record as materials fill it.
struct RecordLayout {
    Lanes8 index;
    Lanes8 extinction;
    Lanes8 scattering;
    Lanes8 albedo;
    float anisotropy;
    u16 kind;
};

// A material with a priority and, optionally, an interior: an index of
// refraction and an absorption (negative: none), or a medium record.
class FakeMaterial : public Material {
public:
    explicit FakeMaterial(i32 prio, bool volumetric = false, u8 flagByte = 0)
        : Material(tovra_sdk::Node()), volume(volumetric)
    {
        priority = prio;
        flags = flagByte;
    }

    bool isVolumetric() const override { return volume; }
    bool interiorIor(Lanes8& out, const Lanes8&, EvaluateContext*, const WavelengthSet*, u8) override
    {
        if (ior <= 0.0f)
            return false;
        out = Lanes8::splat(ior);
        return true;
    }
    bool interiorAbsorption(Lanes8& out, EvaluateContext*, const WavelengthSet*) override
    {
        if (!hasAbsorption)
            return false;
        out = Lanes8::splat(absorption);
        return true;
    }
    void fillMediumRecord(MediumRecord* out, EvaluateContext*, const WavelengthSet*) override
    {
        auto* r = reinterpret_cast<RecordLayout*>(out);
        r->index = Lanes8::splat(1.0f);
        r->extinction = Lanes8::splat(0.4f);
        r->scattering = Lanes8::splat(0.1f);
        r->albedo = Lanes8::splat(0.25f);
        r->anisotropy = 0.3f;
        r->kind = 3 | 0x80 | 0x100;
    }

    bool volume;
    float ior = 0.0f;
    bool hasAbsorption = false;
    float absorption = 0.0f;
};

// A scene of objects: each an instance with its own material.
struct Objects {
    FakeMaterial defaultMaterial{0};
    std::vector<std::unique_ptr<FakeMaterial>> materials;
    std::vector<std::unique_ptr<Instance>> instances;
    WavelengthSet wavelengths{};

    Instance& add(i32 priority, u32 instanceFlags = 0, bool volumetric = false, u8 materialFlags = 0)
    {
        materials.push_back(std::make_unique<FakeMaterial>(priority, volumetric, materialFlags));
        instances.push_back(std::make_unique<Instance>());
        Instance& i = *instances.back();
        i.material = materials.back().get();
        i.flags = instanceFlags;
        i.index = static_cast<u32>(instances.size() - 1);
        return i;
    }
    FakeMaterial& materialOf(const Instance& i) { return *static_cast<FakeMaterial*>(i.material); }
};

const MediumDescription kNoMedium{};

// A path meets the surface of `object` and, when it is a real interface,
// crosses it with `crossing` as the far side's index. Returns whether the
// surface was an interface.
bool meetAndCross(MediumStack& s, const Instance& object, const Lanes8& crossing,
                  const MediumDescription& d = kNoMedium)
{
    const Material* m = object.material;
    i32 uvEntry = -1;
    if (!s.onSurfaceHit(&object, m, uvEntry))
        return false;
    s.onCrossing(&object, m, &crossing, d, Vec2f{0.25f, 0.5f}, 3);
    return true;
}

// ---- path stack ----------------------------------------------------------------------------

TEST(OrvaneMediumStack, ResetGivesTheOutsideWorld)
{
    Objects o;
    MediumStack s;
    EXPECT_EQ(s.count, 0u); // the empty form of a constructed slot
    s.pendingMaterial = &o.defaultMaterial;
    s.reset(&o.defaultMaterial);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.current, 0);
    EXPECT_EQ(s.next, 0);
    EXPECT_EQ(s.interface, nullptr);
    EXPECT_EQ(s.pendingMaterial, nullptr);
    EXPECT_EQ(s.defaultMaterial, &o.defaultMaterial);
    EXPECT_EQ(s.entries[0].instance, nullptr);
    EXPECT_EQ(s.entries[0].material, nullptr);
    EXPECT_EQ(s.entries[0].flags, 3);
    for (int k = 0; k < kLaneCount; ++k)
        EXPECT_EQ(s.entries[0].interface[k], 1.0f);
    EXPECT_FALSE(s.attenuates());
    EXPECT_FALSE(s.scatters());
}

TEST(OrvaneMediumStack, ResetClearsTheOutsideWorldsCoefficients)
{
    // Whatever a previous path left in the outside world's entry, a reset
    // path neither attenuates nor scatters there.
    Objects o;
    MediumStack s;
    s.reset(&o.defaultMaterial);
    MediumEntry& outside = s.entries[0];
    outside.flags |= kMediumAttenuates | kMediumScatters | kMediumSubsurface;
    outside.sigmaT = outside.sigmaS = outside.albedo = Lanes8::splat(3.0f);
    outside.anisotropy = 0.5f;
    s.reset(&o.defaultMaterial);
    EXPECT_EQ(outside.flags, kMediumInUse | kMediumInterfaceSet);
    EXPECT_EQ(outside.anisotropy, 0.0f);
    EXPECT_FALSE(s.attenuates());
    EXPECT_FALSE(s.scatters());
    EXPECT_FALSE(s.subsurface());
}

TEST(OrvaneMediumStack, HitsFromTheOutsideWorld)
{
    // Every surface met from outside all media is an interface with its own
    // material, whatever its priority (or none); the stack keeps its one
    // entry, the hit's UVs come from the hit and no interface record applies.
    struct Case {
        const char* name;
        bool hasMaterial;
        i32 priority;
    };
    const Case cases[] = {
        {"ordinary priority", true, 5},
        {"lowest priority", true, -1000000},
        {"the missing material's priority", true, 2147483647},
        {"no material", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Objects o;
        Instance& object = o.add(c.priority);
        MediumStack s;
        s.reset(&o.defaultMaterial);
        const Lanes8 stale = Lanes8::splat(2.0f);
        s.interface = &stale;
        const Material* m = c.hasMaterial ? object.material : nullptr;
        i32 uvEntry = 7;
        EXPECT_TRUE(s.onSurfaceHit(&object, m, uvEntry, Vec2f{0.1f, 0.2f}, 4));
        EXPECT_EQ(m, c.hasMaterial ? object.material : nullptr);
        EXPECT_EQ(uvEntry, -1);
        EXPECT_EQ(s.interface, nullptr);
        EXPECT_EQ(s.count, 1u);
        EXPECT_EQ(s.current, 0);
        EXPECT_EQ(s.next, 0);
    }
}

TEST(OrvaneMediumStack, PriorityOfMaterials)
{
    FakeMaterial plain(-3), volume(5, true), lifted(100000005, true);
    EXPECT_EQ(mediumPriority(nullptr), 2147483647);
    EXPECT_EQ(mediumPriority(&plain), -3);
    EXPECT_EQ(mediumPriority(&volume), 100000005);
    EXPECT_EQ(mediumPriority(&lifted), 100000005);
}

TEST(OrvaneMediumStack, AllocateFindAndBestOther)
{
    Objects o;
    MediumStack s;
    s.reset(&o.defaultMaterial);
    const i32 priorities[] = {5, 3, 3, 9, 1, 7, 2};
    std::vector<Instance*> objects;
    for (u8 i = 1; i < kMediumEntries; ++i) {
        Instance& object = o.add(priorities[i - 1]);
        objects.push_back(&object);
        const u8 e = s.allocate();
        EXPECT_EQ(e, i);
        s.fill(e, &object, object.material, Vec2f{0.0f, 0.0f}, 0, false);
    }
    EXPECT_EQ(s.count, 8u);
    EXPECT_EQ(s.allocate(), kNoMediumEntry);
    EXPECT_EQ(s.find(objects[3]), 4);
    EXPECT_EQ(s.find(nullptr), 0); // the outside world

    // Smallest priority wins: entry 5 (priority 1).
    EXPECT_EQ(s.bestOther(), 5);
    // The current entry is never the other one.
    s.current = 5;
    EXPECT_EQ(s.bestOther(), 7);
    // Equal priority: the later entry (2 and 3 both have 3).
    s.entries[7].flags = 0;
    EXPECT_EQ(s.bestOther(), 3);
    // A freed entry is found again by allocate, and no longer by find.
    s.entries[4].flags = 0;
    EXPECT_EQ(s.find(objects[3]), kNoMediumEntry);
    EXPECT_EQ(s.allocate(), 4);
    // Nothing else in use: 0.
    for (u8 i = 1; i < kMediumEntries; ++i)
        if (i != 5)
            s.entries[i].flags = 0;
    EXPECT_EQ(s.bestOther(), 0);
}

TEST(OrvaneMediumStack, FillSetsFlagsFromInstanceBits)
{
    Objects o;
    MediumStack s;
    s.reset(&o.defaultMaterial);
    const struct { u32 instanceFlags; bool crossed; u16 flags; } cases[] = {
        {0, false, 0x1}, {0, true, 0x3}, {0x400, true, 0x7}, {0x800, false, 0x9}, {0xc00 | 0x2000, true, 0xf},
    };
    for (const auto& c : cases) {
        Instance& object = o.add(0, c.instanceFlags);
        s.fill(1, &object, object.material, Vec2f{0.5f, 0.75f}, 11, c.crossed);
        EXPECT_EQ(s.entries[1].flags, c.flags) << std::hex << c.instanceFlags;
        EXPECT_EQ(s.entries[1].instance, &object);
        EXPECT_EQ(s.entries[1].entryPrim, 11);
        EXPECT_EQ(s.entries[1].entryUv.y, 0.75f);
    }
}

TEST(OrvaneMediumStack, EqualPrioritiesMakeTheSecondBoundaryAnInterface)
{
    Objects o;
    Instance& a = o.add(5);
    Instance& b = o.add(5);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(s, a, Lanes8::splat(1.33f)));
    EXPECT_EQ(s.currentEntry().instance, &a);

    const Material* m = b.material;
    i32 uvEntry = 7;
    EXPECT_TRUE(s.onSurfaceHit(&b, m, uvEntry));
    EXPECT_EQ(m, b.material);
    EXPECT_EQ(s.interface, nullptr);
    EXPECT_EQ(uvEntry, -1);
}

TEST(OrvaneMediumStack, LowerPrecedenceObjectIsRecordedButNoInterface)
{
    // Water (priority 0) holds an ice cube (priority 10) that reaches out of it.
    Objects o;
    Instance& water = o.add(0);
    Instance& ice = o.add(10);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(s, water, Lanes8::splat(1.33f)));
    ASSERT_EQ(s.current, 1);

    // The ice surface inside the water is no interface, but the ice is
    // remembered and becomes the medium to return to.
    const Material* m = ice.material;
    i32 uvEntry = -1;
    EXPECT_FALSE(s.onSurfaceHit(&ice, m, uvEntry, Vec2f{0.1f, 0.2f}, 4));
    const u8 iceEntry = s.find(&ice);
    ASSERT_NE(iceEntry, kNoMediumEntry);
    EXPECT_EQ(s.next, iceEntry);
    EXPECT_EQ(s.entries[iceEntry].flags & kMediumInterfaceSet, 0);
    EXPECT_EQ(s.entries[iceEntry].entryPrim, 4);
    EXPECT_EQ(s.current, 1);

    // Leaving the water while inside the ice: a real interface with the ice.
    m = water.material;
    EXPECT_TRUE(s.onSurfaceHit(&water, m, uvEntry));
    EXPECT_EQ(m, ice.material);
    EXPECT_EQ(s.interface, nullptr); // the ice has no interface record yet

    // Crossing copies the crossing record into the ice's entry.
    const Lanes8 crossing = Lanes8::splat(1.31f);
    s.onCrossing(&water, m, &crossing, kNoMedium, Vec2f{0.0f, 0.0f}, 0);
    EXPECT_EQ(s.current, iceEntry);
    EXPECT_EQ(s.next, 0);
    EXPECT_NE(s.entries[iceEntry].flags & kMediumInterfaceSet, 0);
    EXPECT_EQ(s.entries[iceEntry].interface[3], 1.31f);
    EXPECT_EQ(s.find(&water), kNoMediumEntry);
}

TEST(OrvaneMediumStack, LeavingANestedObjectWithoutInterface)
{
    // Inside glass (priority 0) the path passes through a lower-precedence
    // object: entering and leaving it are both no interfaces.
    Objects o;
    Instance& glass = o.add(0);
    Instance& inner = o.add(20);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(s, glass, Lanes8::splat(1.5f)));
    const Material* m = inner.material;
    i32 uvEntry = -1;
    EXPECT_FALSE(s.onSurfaceHit(&inner, m, uvEntry));
    const u8 e = s.find(&inner);
    ASSERT_EQ(s.next, e);
    EXPECT_FALSE(s.onSurfaceHit(&inner, m, uvEntry));
    EXPECT_EQ(s.find(&inner), kNoMediumEntry);
    EXPECT_EQ(s.next, 0);
    EXPECT_EQ(s.currentEntry().instance, &glass);
}

TEST(OrvaneMediumStack, VolumeMediaNeverReplaceASurfaceInterface)
{
    struct Case {
        i32 outerPriority;
        bool outerVolumetric;
        bool glassKeepsItsMaterial;
    };
    const Case cases[] = {
        {0, true, true},          // glass in fog: 100,000,000 against 0
        {90000000, false, true},  // the rule starts at 90,000,000
        {89999999, false, false}, // just below it the outer medium's material applies
        {10, false, false},       // glass in water
    };
    for (const Case& c : cases) {
        Objects o;
        Instance& outer = o.add(c.outerPriority, 0, c.outerVolumetric);
        Instance& glass = o.add(-5);
        MediumStack s;
        s.reset(&o.defaultMaterial);
        ASSERT_TRUE(meetAndCross(s, outer, Lanes8::splat(1.0f)));
        ASSERT_TRUE(meetAndCross(s, glass, Lanes8::splat(1.5f)));
        ASSERT_EQ(s.currentEntry().instance, &glass);

        const Material* m = glass.material;
        i32 uvEntry = -1;
        EXPECT_TRUE(s.onSurfaceHit(&glass, m, uvEntry));
        EXPECT_EQ(m == glass.material, c.glassKeepsItsMaterial) << c.outerPriority;
        if (!c.glassKeepsItsMaterial) {
            EXPECT_EQ(m, outer.material);
        }
        EXPECT_EQ(s.interface, &s.entries[s.next].interface);
    }
}

TEST(OrvaneMediumStack, FullStackIgnoresFurtherObjects)
{
    Objects o;
    MediumStack s;
    s.reset(&o.defaultMaterial);
    // Each object takes precedence over the one before, so each is entered.
    for (int i = 0; i < 7; ++i) {
        Instance& object = o.add(100 - i);
        ASSERT_TRUE(meetAndCross(s, object, Lanes8::splat(1.1f + 0.01f * i)));
        EXPECT_EQ(s.currentEntry().instance, &object);
    }
    EXPECT_EQ(s.count, 8u);
    const u8 before = s.current;
    Instance& extra = o.add(0);
    EXPECT_TRUE(meetAndCross(s, extra, Lanes8::splat(2.0f)));
    EXPECT_EQ(s.current, before);
    EXPECT_EQ(s.find(&extra), kNoMediumEntry);

    // A lower-precedence object met inside is not recorded either.
    Instance& low = o.add(1000);
    const Material* m = low.material;
    i32 uvEntry = -1;
    EXPECT_FALSE(s.onSurfaceHit(&low, m, uvEntry));
    EXPECT_EQ(s.find(&low), kNoMediumEntry);
}

TEST(OrvaneMediumStack, CrossingTakesTheLobesMediumDescription)
{
    Lanes8 sigmaT = Lanes8::splat(2.0f);
    sigmaT[6] = 0.0f;
    const Lanes8 sigmaS = Lanes8::splat(0.5f);
    struct Case {
        MediumDescription d;
        u16 coefficientFlags;
    };
    const Case cases[] = {
        {{nullptr, nullptr, 0.0f, 0}, 0},
        {{&sigmaT, nullptr, 0.0f, 0}, 0x80},
        {{&sigmaT, &sigmaS, 0.6f, 0}, 0x180},
        {{&sigmaT, &sigmaS, 0.6f, 1}, 0x380},
        {{nullptr, &sigmaS, 0.6f, 1}, 0}, // scattering without extinction is unset
    };
    for (const Case& c : cases) {
        Objects o;
        Instance& milk = o.add(0);
        MediumStack s;
        s.reset(&o.defaultMaterial);
        ASSERT_TRUE(meetAndCross(s, milk, Lanes8::splat(1.35f), c.d));
        const MediumEntry& e = s.currentEntry();
        EXPECT_EQ(e.flags & 0x380, c.coefficientFlags);
        EXPECT_EQ(s.attenuates(), (c.coefficientFlags & 0x80) != 0);
        EXPECT_EQ(s.scatters(), (c.coefficientFlags & 0x100) != 0);
        EXPECT_EQ(s.subsurface(), (c.coefficientFlags & 0x200) != 0);
        EXPECT_EQ(e.entryPrim, 3);
        EXPECT_EQ(e.entryUv.x, 0.25f);
        EXPECT_EQ(e.interface[0], 1.35f);
        if (c.coefficientFlags & 0x100) {
            EXPECT_EQ(e.albedo[0], 0.25f);
            EXPECT_EQ(e.albedo[6], 0.0f); // no extinction on that lane
            EXPECT_EQ(e.anisotropy, 0.6f);
        }
    }
}

TEST(OrvaneMediumStack, EnclosingVolumeAtTheCamera)
{
    Objects o;
    Instance& fog = o.add(0, 0x400, true);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    EXPECT_FALSE(s.pushInitial(nullptr, o.wavelengths));
    ASSERT_TRUE(s.pushInitial(&fog, o.wavelengths));
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.next, 0);
    const MediumEntry& e = s.currentEntry();
    EXPECT_EQ(e.instance, &fog);
    EXPECT_EQ(e.material, fog.material);
    EXPECT_EQ(e.flags, 0x1 | 0x2 | 0x4 | 0x80 | 0x100);
    EXPECT_EQ(e.sigmaT[2], 0.4f);
    EXPECT_EQ(e.sigmaS[2], 0.1f);
    EXPECT_EQ(e.albedo[2], 0.25f);
    EXPECT_EQ(e.anisotropy, 0.3f);
    EXPECT_EQ(e.interface[2], 1.0f);
    EXPECT_TRUE(s.scatters());

    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(s.pushInitial(&fog, o.wavelengths));
    EXPECT_FALSE(s.pushInitial(&fog, o.wavelengths)); // full
}

TEST(OrvaneMediumStack, AutoBooleanLeavesThroughAPendingMaterial)
{
    Objects o;
    Instance& cutter = o.add(0, 0, false, kMaterialAutoBoolean);
    Instance& inner = o.add(10);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(s, cutter, Lanes8::splat(1.5f)));
    const Material* m = inner.material;
    i32 uvEntry = -1;
    ASSERT_FALSE(s.onSurfaceHit(&inner, m, uvEntry));
    const u8 innerEntry = s.find(&inner);

    // The boundary of the auto-boolean medium uses the outside interface.
    m = cutter.material;
    EXPECT_TRUE(s.onSurfaceHit(&cutter, m, uvEntry));
    EXPECT_EQ(m, cutter.material);
    EXPECT_EQ(s.interface, &s.entries[0].interface);

    // Crossing into a medium without interface record is undone; the same
    // hit is then shaded with that medium's material.
    const Lanes8 crossing = Lanes8::splat(1.0f);
    s.onCrossing(&cutter, cutter.material, &crossing, kNoMedium, Vec2f{0.0f, 0.0f}, 0);
    EXPECT_EQ(s.currentEntry().instance, &cutter);
    EXPECT_EQ(s.next, innerEntry);
    EXPECT_EQ(s.pendingMaterial, inner.material);

    m = cutter.material;
    EXPECT_TRUE(s.onSurfaceHit(&cutter, m, uvEntry));
    EXPECT_EQ(m, inner.material);
    EXPECT_EQ(s.pendingMaterial, nullptr);
    EXPECT_EQ(s.interface, nullptr);
}

TEST(OrvaneMediumStack, ObjectsThatBoundNoVolume)
{
    Objects o;
    Instance& sheet = o.add(-100, 0x400);
    MediumStack s;
    s.reset(&o.defaultMaterial);
    const Material* m = sheet.material;
    i32 uvEntry = -1;
    EXPECT_TRUE(s.onSurfaceHit(&sheet, m, uvEntry));
    EXPECT_EQ(m, &o.defaultMaterial);
    EXPECT_EQ(s.interface, nullptr);
}

TEST(OrvaneMediumStack, BoundaryMaterialOfObjectsWithBooleanFlags)
{
    struct Case {
        u32 instanceFlags;
        int material; // 0 the object's own, 1 the next medium's, 2 the default
        i32 uvEntry;
    };
    const Case cases[] = {
        {0x800, 1, 2},
        {0x800 | 0x2000, 0, -1},
        {0x800 | 0x2000 | 0x1000, 1, -1},
        {0x400, 2, -1},
        {0xc00, 2, -1},
    };
    for (const Case& c : cases) {
        Objects o;
        Instance& object = o.add(0, c.instanceFlags);
        Instance& water = o.add(5);
        MediumStack s;
        s.reset(&o.defaultMaterial);
        s.fill(s.allocate(), &object, object.material, Vec2f{0.0f, 0.0f}, 0, true);
        s.fill(s.allocate(), &water, water.material, Vec2f{0.0f, 0.0f}, 0, true);
        s.current = 1;
        s.next = 2;
        const Material* m = object.material;
        i32 uvEntry = 9;
        EXPECT_TRUE(s.onSurfaceHit(&object, m, uvEntry));
        const Material* expected[] = {object.material, water.material, &o.defaultMaterial};
        EXPECT_EQ(m, expected[c.material]) << std::hex << c.instanceFlags;
        EXPECT_EQ(uvEntry, c.uvEntry) << std::hex << c.instanceFlags;
        EXPECT_EQ(s.interface, &s.entries[2].interface);
    }
}

// ---- shadow stack --------------------------------------------------------------------------

TEST(OrvaneShadowStack, ResetAndThinObjects)
{
    Objects o;
    Instance& solid = o.add(0);
    Instance& leafA = o.add(0, 0x400);
    Instance& leafB = o.add(0, 0x800);
    ShadowMediumStack s;
    s.count = 3;
    s.refractionFactor = 0.2f;
    s.crossings = 4;
    s.thinInstance = 7;
    s.reset();
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.refractionFactor, 1.0f);
    EXPECT_EQ(s.crossings, 0u);
    EXPECT_EQ(s.thinInstance, -1);
    EXPECT_FALSE(s.attenuates());

    struct Step {
        const Instance* hit;
        bool counts;
        i32 thinAfter;
    };
    const i32 a = static_cast<i32>(leafA.index), b = static_cast<i32>(leafB.index);
    const Step steps[] = {
        {&solid, true, -1}, {&leafA, false, a}, {&solid, false, a}, {&leafA, false, -1},
        {&solid, true, -1}, {&leafA, false, a}, {&leafB, false, b}, {&leafB, false, -1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(s.thinToggle(steps[i].hit), steps[i].counts) << "step " << i;
        EXPECT_EQ(s.thinInstance, steps[i].thinAfter) << "step " << i;
    }
}

TEST(OrvaneShadowStack, RefractionFactor)
{
    const Vec3f z{0.0f, 0.0f, 1.0f};
    const Vec3f x{1.0f, 0.0f, 0.0f};
    const Vec3f tilted{0.0f, std::sqrt(0.75f), 0.5f};
    const float c99 = (0.99f - 0.98039216f) * 51.000004f;

    // Index ratio 0.99: the first crossing stores -0.99, resolved per
    // direction and blended about halfway towards 1.
    ShadowMediumStack s;
    s.reset();
    s.updateRefractionFactor(z, 1.0f, 0.99f);
    EXPECT_FLOAT_EQ(s.refractionFactor, -0.99f);
    EXPECT_EQ(s.crossings, 1u);
    EXPECT_NEAR(c99, 0.5f, 0.02f);
    EXPECT_NEAR(s.refractionFactorFor(x), c99, 1e-6f);
    EXPECT_NEAR(s.refractionFactorFor(tilted), 0.5f * (1.0f - c99) + c99, 1e-6f);
    EXPECT_NEAR(s.refractionFactorFor(z), 1.0f, 1e-6f);

    // A second crossing out of a denser medium: min(1, 1000 |cos|); the
    // negative first factor is not multiplied in.
    const Vec3f near{0.0f, std::sqrt(1.0f - 4e-8f), 2e-4f};
    s.updateRefractionFactor(near, 1.5f, 1.0f);
    EXPECT_NEAR(s.refractionFactor, 0.2f, 1e-4f);
    // A third one multiplies by the stored factor.
    s.updateRefractionFactor(near, 1.5f, 0.75f);
    EXPECT_NEAR(s.refractionFactor, 1.0f * 0.2f, 1e-4f);
    EXPECT_NEAR(s.refractionFactorFor(x), s.refractionFactor, 0.0f);
    EXPECT_EQ(s.crossings, 3u);

    // Into a denser medium: first -a / b, later a negative factor becomes 1.
    ShadowMediumStack d;
    d.reset();
    d.updateRefractionFactor(z, 1.0f, 1.5f);
    EXPECT_FLOAT_EQ(d.refractionFactor, -1.0f / 1.5f);
    d.updateRefractionFactor(x, 1.0f, 1.5f);
    EXPECT_EQ(d.refractionFactor, 1.0f);
    d.refractionFactor = 0.3f;
    d.updateRefractionFactor(x, 1.0f, 1.5f);
    EXPECT_EQ(d.refractionFactor, 0.3f);
    EXPECT_EQ(d.crossDirection.x, 1.0f);

    // Indices that are not positive record nothing.
    ShadowMediumStack n;
    n.reset();
    n.updateRefractionFactor(z, 0.0f, 1.0f);
    n.updateRefractionFactor(z, 1.0f, -1.0f);
    EXPECT_EQ(n.refractionFactor, 1.0f);
    EXPECT_EQ(n.crossings, 0u);
}

TEST(OrvaneShadowStack, InitFromPathCopiesTheStack)
{
    Objects o;
    Instance& water = o.add(0);
    Lanes8 sigmaT = Lanes8::splat(0.7f);
    MediumDescription d;
    d.sigmaT = &sigmaT;
    MediumStack path;
    path.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(path, water, Lanes8::splat(1.33f), d));
    path.interface = &path.entries[0].interface;

    ShadowMediumStack s;
    s.reset();
    s.initFromPath(path, &water, nullptr, true, nullptr, o.wavelengths);
    EXPECT_EQ(s.count, path.count);
    EXPECT_EQ(s.current, path.current);
    EXPECT_EQ(s.next, path.next);
    EXPECT_EQ(s.entries[1].instance, &water);
    EXPECT_EQ(s.entries[1].flags, path.entries[1].flags);
    EXPECT_EQ(s.entries[1].sigmaT[4], 0.7f);
    EXPECT_EQ(s.entries[1].interface[4], 1.33f);
    EXPECT_EQ(s.interface, &s.entries[0].interface); // points into its own copy
    EXPECT_EQ(s.hitInstance, &water);
    EXPECT_TRUE(s.attenuates());
}

TEST(OrvaneShadowStack, InitFromPathCrossesTheVertexSurface)
{
    struct Case {
        bool lightBehind;
        bool absorbing;
        u32 count;
        bool attenuates;
    };
    const Case cases[] = {
        {false, true, 1, false}, // light in front: the ray stays outside
        {true, true, 2, true},   // light behind: the ray starts inside the glass
        {true, false, 2, false}, // ... which has no absorption
    };
    for (const Case& c : cases) {
        Objects o;
        Instance& glass = o.add(0);
        o.materialOf(glass).hasAbsorption = c.absorbing;
        o.materialOf(glass).absorption = 0.3f;
        MediumStack path;
        path.reset(&o.defaultMaterial);
        ShadowMediumStack s;
        s.reset();
        s.initFromPath(path, &glass, glass.material, c.lightBehind, nullptr, o.wavelengths);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.attenuates(), c.attenuates);
        if (c.count == 2) {
            EXPECT_EQ(s.currentEntry().instance, &glass);
            EXPECT_EQ(s.next, 0);
        }
        if (c.attenuates) {
            EXPECT_EQ(s.currentEntry().sigmaT[0], 0.3f);
        }
    }
}

TEST(OrvaneShadowStack, ThroughAGlassBlock)
{
    Objects o;
    Instance& glass = o.add(0, 0, false, kMaterialClear);
    FakeMaterial& g = o.materialOf(glass);
    g.ior = 1.5f;
    g.hasAbsorption = true;
    g.absorption = 0.2f;
    MediumStack path;
    path.reset(&o.defaultMaterial);
    ShadowMediumStack s;
    s.reset();
    s.initFromPath(path, nullptr, nullptr, false, nullptr, o.wavelengths);
    const Vec3f z{0.0f, 0.0f, 1.0f};

    // Entering: the glass becomes current, its absorption scaled by O.
    ASSERT_TRUE(s.onShadowHit(&glass, glass.material, &o.defaultMaterial));
    EXPECT_EQ(s.material, glass.material);
    EXPECT_TRUE(s.crossTransmissive(nullptr, o.wavelengths, z, 0.5f, 0, false));
    EXPECT_EQ(s.currentEntry().instance, &glass);
    EXPECT_TRUE(s.attenuates());
    EXPECT_FLOAT_EQ(s.currentEntry().sigmaT[1], 0.1f);
    EXPECT_EQ(s.currentEntry().interface[1], 1.5f);
    EXPECT_FLOAT_EQ(s.refractionFactor, -1.0f / 1.5f);

    // Leaving into the outside world, which has its interface: no absorption.
    ASSERT_TRUE(s.onShadowHit(&glass, glass.material, &o.defaultMaterial));
    EXPECT_EQ(s.material, glass.material); // the outside has no material
    EXPECT_TRUE(s.crossTransmissive(nullptr, o.wavelengths, z, 0.5f, 0, false));
    EXPECT_EQ(s.current, 0);
    EXPECT_FALSE(s.attenuates());
    EXPECT_EQ(s.crossings, 2u);
    EXPECT_EQ(s.refractionFactor, 1.0f); // straight through, |cos| = 1

    // A material without interior changes nothing and lets the ray pass.
    Instance& leaf = o.add(-1);
    ASSERT_TRUE(s.onShadowHit(&leaf, leaf.material, &o.defaultMaterial));
    EXPECT_TRUE(s.crossTransmissive(nullptr, o.wavelengths, z, 0.5f, 0, false));
    EXPECT_EQ(s.current, 0);
    EXPECT_EQ(s.count, 2u);
}

TEST(OrvaneShadowStack, CrossingFailures)
{
    Objects o;
    Instance& glass = o.add(0);
    o.materialOf(glass).ior = 1.5f;
    MediumStack path;
    path.reset(&o.defaultMaterial);

    // An interior whose absorption the material cannot give blocks.
    ShadowMediumStack s;
    s.reset();
    s.initFromPath(path, nullptr, nullptr, false, nullptr, o.wavelengths);
    ASSERT_TRUE(s.onShadowHit(&glass, glass.material, &o.defaultMaterial));
    EXPECT_FALSE(s.crossTransmissive(nullptr, o.wavelengths, Vec3f{0.0f, 0.0f, 1.0f}, 1.0f, 0, false));

    // Initialising inside a medium while leaving into a known one fails.
    MediumStack inside;
    inside.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(inside, glass, Lanes8::splat(1.5f)));
    ShadowMediumStack t;
    t.reset();
    t.initFromPath(inside, &glass, glass.material, true, nullptr, o.wavelengths);
    EXPECT_EQ(t.current, 0); // left the glass, but the crossing failed
    EXPECT_FALSE(t.attenuates());

    // A full stack blocks a further object.
    ShadowMediumStack f;
    f.reset();
    f.initFromPath(path, nullptr, nullptr, false, nullptr, o.wavelengths);
    for (int i = 0; i < 7; ++i) {
        Instance& object = o.add(50 - i);
        o.materialOf(object).ior = 1.2f;
        o.materialOf(object).hasAbsorption = true;
        ASSERT_TRUE(f.onShadowHit(&object, object.material, &o.defaultMaterial));
        ASSERT_TRUE(f.crossTransmissive(nullptr, o.wavelengths, Vec3f{0.0f, 0.0f, 1.0f}, 1.0f, 0, false));
    }
    Instance& last = o.add(0);
    o.materialOf(last).ior = 1.2f;
    o.materialOf(last).hasAbsorption = true;
    ASSERT_TRUE(f.onShadowHit(&last, last.material, &o.defaultMaterial));
    EXPECT_FALSE(f.crossTransmissive(nullptr, o.wavelengths, Vec3f{0.0f, 0.0f, 1.0f}, 1.0f, 0, false));
}

TEST(OrvaneShadowStack, BoundaryMaterials)
{
    struct Case {
        u32 objectFlags;  // of the current medium's instance
        bool nextHasMaterial;
        bool outerVolumetric;
        int material;     // 0 the hit material, 1 the next medium's, 2 the default
    };
    const Case cases[] = {
        {0, true, false, 1},          // water around: its material
        {0, true, true, 0},           // fog around: the hit material stays
        {0, false, false, 0},         // outside world: the hit material
        {0x400, true, false, 2},
        {0x800, true, false, 1},
        {0x800 | 0x2000, true, false, 0},
        {0x800, false, false, 2},
    };
    for (const Case& c : cases) {
        Objects o;
        Instance& object = o.add(0, c.objectFlags);
        Instance& outer = o.add(5, 0, c.outerVolumetric);
        ShadowMediumStack s;
        s.reset();
        s.count = 1;
        s.entries[0] = ShadowMediumEntry{};
        s.entries[0].interface = Lanes8::splat(1.0f);
        s.entries[0].flags = 3;
        if (c.nextHasMaterial) {
            s.fill(s.allocate(), &outer, outer.material, true);
            s.fill(s.allocate(), &object, object.material, true);
            s.current = 2;
            s.next = 1;
        } else {
            s.fill(s.allocate(), &object, object.material, true);
            s.current = 1;
            s.next = 0;
        }
        EXPECT_TRUE(s.onShadowHit(&object, object.material, &o.defaultMaterial));
        const Material* expected[] = {object.material, outer.material, &o.defaultMaterial};
        EXPECT_EQ(s.material, expected[c.material]) << std::hex << c.objectFlags << " " << c.nextHasMaterial;
        EXPECT_EQ(s.hitInstance, &object);
        EXPECT_EQ(s.interface, &s.entries[s.next].interface);
    }
}

TEST(OrvaneShadowStack, PrecedenceAtOtherObjects)
{
    Objects o;
    Instance& water = o.add(0);
    Instance& same = o.add(0);
    Instance& lower = o.add(10);
    Instance& higher = o.add(-10);
    Instance& sheet = o.add(0, 0xc00);
    MediumStack path;
    path.reset(&o.defaultMaterial);
    ASSERT_TRUE(meetAndCross(path, water, Lanes8::splat(1.33f)));
    ShadowMediumStack s;
    s.reset();
    s.initFromPath(path, nullptr, nullptr, false, nullptr, o.wavelengths);

    EXPECT_TRUE(s.onShadowHit(&same, same.material, &o.defaultMaterial));
    EXPECT_EQ(s.material, same.material);
    EXPECT_TRUE(s.onShadowHit(&higher, higher.material, &o.defaultMaterial));
    EXPECT_EQ(s.material, higher.material);
    EXPECT_TRUE(s.onShadowHit(&sheet, sheet.material, &o.defaultMaterial));
    EXPECT_EQ(s.material, &o.defaultMaterial);
    // Lower precedence: recorded, no interface; met again: forgotten.
    EXPECT_FALSE(s.onShadowHit(&lower, lower.material, &o.defaultMaterial));
    const u8 e = s.find(&lower);
    ASSERT_NE(e, kNoMediumEntry);
    EXPECT_EQ(s.next, e);
    EXPECT_FALSE(s.onShadowHit(&lower, lower.material, &o.defaultMaterial));
    EXPECT_EQ(s.find(&lower), kNoMediumEntry);
    EXPECT_EQ(s.next, 0);
}

} // namespace

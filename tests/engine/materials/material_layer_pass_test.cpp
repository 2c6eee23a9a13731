// Straight rays through the layered material: which inner lobes let them
// pass, the opacity override, a substrate that closes the layer, the
// interfaces' reflectance and the medium's attenuation of a sheet (with its
// path-length cap), the grazing ray, and a medium that scatters everything.

#include <cmath>
#include <string>

#include "material_test_support.h"

#include "engine/materials/material_layer.h"

namespace material_test {
namespace {

using ox::tovra::LayerSideRecord;
using ox::tovra::MaterialLayer;
using RgbaD = ox::math::RgbaT<double>;

// Reflectance of an interface from index 1 into 1.5 at cosine 0.5, by the
// Fresnel equations: Rs = 0.176557, Rp = 0.001801.
constexpr double kFresnelHalf = 0.5 * (0.176557 + 0.001801);

struct Ray {
    Lanes8 out = Lanes8::splat(-1.0f);
    double distance = -1.0;
    const LayerSideRecord* side = nullptr;
};

class PassFixture {
public:
    explicit PassFixture(const sdk::Node& node) : m(node) { m.prepare(); }

    Ray pass(const Vec3f& direction, float override, bool far = false)
    {
        Ray r;
        r.side = m.passThroughLayer(r.out, &set, r.distance, &context, direction, frame, a, far ? &b : nullptr,
                                    override);
        return r;
    }

    MaterialLayer m;
    ox::tovra::EvaluateContext context;
    ox::tovra::WavelengthSet set = testWavelengths();
    ox::tovra::ShadingFrame frame;
    LayerSideRecord a{Lanes8::splat(1.0f), Lanes8{}};
    LayerSideRecord b{Lanes8::splat(1.0f), Lanes8{}};
};

const Vec3f kDir = unit(0.0f, 0.6f, 0.8f);

void expectLanes(const Lanes8& v, double expected, double tolerance, const char* what)
{
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(v[k], expected, tolerance) << what << " lane " << k;
}

TEST(LayerPassThrough, InnerLobesOtherThanTheBaseStopStraightRays)
{
    for (const char* type : {"orenNayar", "subsurface"}) {
        SCOPED_TRACE(type);
        NodeScope material(type);
        NodeScope layer("layer");
        material.in("layer").set(layer.node);
        PassFixture f(material.node);
        ASSERT_TRUE(f.m.hasLayer());
        for (const float override : {-1.0f, 0.0f, 0.5f, 1.0f})
            EXPECT_EQ(f.pass(kDir, override).side, nullptr) << override;
    }
}

TEST(LayerPassThrough, SubstrateClosesTheLayerSoOnlyTheOpacityGap)
{
    NodeScope material("dielectric");
    NodeScope layer("layer");
    material.in("layer").set(layer.node);
    PassFixture f(material.node);
    ASSERT_TRUE(f.m.hasLayer());
    ASSERT_EQ(f.m.innerBsdf, &f.m.base);
    const Ray r = f.pass(kDir, 0.3f);
    ASSERT_EQ(r.side, &f.a);
    expectLanes(r.out, 0.7, 1e-6, "1 - u");
    EXPECT_EQ(r.distance, 0.0);
    EXPECT_EQ(f.pass(kDir, 1.0f).side, nullptr) << "an opaque material stops the ray";
}

TEST(LayerPassThrough, ClearSheetLosesTheTwoInterfacesReflectance)
{
    NodeScope sheet("sheet");
    sheet.in("ior").set(1.5);
    PassFixture f(sheet.node);
    ASSERT_FALSE(f.m.hasMedium);
    const double expected = (1 - kFresnelHalf) * (1 - kFresnelHalf);
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far);
        const Ray r = f.pass(kDir, 1.0f, far);
        ASSERT_EQ(r.side, far ? &f.b : &f.a);
        expectLanes(r.out, expected, 1e-3, "interfaces");
        // Half opaque: the other half passes untouched.
        const Ray h = f.pass(kDir, 0.5f, far);
        expectLanes(h.out, 0.5 * expected + 0.5, 1e-3, "half opaque");
    }
}

TEST(LayerPassThrough, SheetMediumAttenuatesAlongACappedPath)
{
    NodeScope sheet("sheet");
    sheet.in("ior").set(1.5);
    sheet.in("transmittance").set(RgbaD{0.5, 0.5, 0.5, 1});
    PassFixture f(sheet.node);
    ASSERT_TRUE(f.m.hasMedium);
    const double interfaces = (1 - kFresnelHalf) * (1 - kFresnelHalf);
    struct Case {
        float cosine;
        double length;
    };
    for (const Case c : {Case{0.8f, 1.25}, Case{1.0f, 1.0}, Case{0.05f, 10.555}}) {
        const float s = std::sqrt(1 - c.cosine * c.cosine);
        const Ray r = f.pass(Vec3f(0, s, c.cosine), 1.0f);
        ASSERT_NE(r.side, nullptr);
        expectLanes(r.out, std::pow(0.5, c.length) * interfaces, 2e-3 * interfaces, "medium");
    }
}

TEST(LayerPassThrough, GrazingRayPassesOnlyTheOpacityGap)
{
    NodeScope sheet("sheet");
    PassFixture f(sheet.node);
    const Vec3f grazing = unit(1.0f, 0.0f, 1e-8f);
    const Ray r = f.pass(grazing, 0.4f);
    ASSERT_EQ(r.side, &f.a);
    expectLanes(r.out, 0.6, 1e-6, "1 - u");
    EXPECT_EQ(f.pass(grazing, 1.0f).side, nullptr);
}

TEST(LayerPassThrough, MediumThatScattersEverythingStopsStraightRays)
{
    for (const char* mode : {"ignore", "inherit"}) {
        SCOPED_TRACE(mode);
        NodeScope sheet("sheet");
        NodeScope scattering("scattering");
        scattering.in("albedo").set(1.0);
        sheet.in("scattering").set(scattering.node);
        sheet.in("mediumOpacity").set(String(mode));
        PassFixture f(sheet.node);
        ASSERT_TRUE(f.m.hasScattering);
        const Ray r = f.pass(kDir, 1.0f);
        if (std::string(mode) == "ignore") {
            EXPECT_EQ(r.side, nullptr);
        } else {
            // Covered only as far as the coat reaches: still a straight ray,
            // the scattering medium passing none of its share.
            ASSERT_NE(r.side, nullptr);
            for (int k = 0; k < 8; ++k)
                EXPECT_TRUE(r.out[k] >= 0.0f && r.out[k] < 1.0f) << k;
        }
    }
}

// The Material pass-through slot: the same answer as the layer's own routine
// when the path's wavelength set comes in `extra` (fallback the near side,
// preferred the far one, mode the opacity override); a ray that brings no
// wavelength set or frame stops; without a layer the base answers.
TEST(LayerPassThrough, MaterialSlotCarriesTheWavelengthSet)
{
    NodeScope sheet("sheet");
    sheet.in("ior").set(1.5);
    sheet.in("transmittance").set(RgbaD{0.4, 0.6, 0.8, 1});
    PassFixture f(sheet.node);
    ox::tovra::Material& slot = f.m;
    for (const bool far : {false, true}) {
        for (const float mode : {-1.0f, 0.4f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "far " << far << " mode " << mode);
            const Ray direct = f.pass(kDir, mode, far);
            ASSERT_NE(direct.side, nullptr);
            Lanes8 w = Lanes8::splat(-1.0f);
            double distance = -1.0;
            const void* side = slot.passThrough(w, nullptr, distance, nullptr, kDir, nullptr, &f.frame, nullptr, &f.a,
                                                far ? &f.b : nullptr, &f.set, mode);
            EXPECT_EQ(side, direct.side);
            EXPECT_EQ(distance, 0.0);
            for (int k = 0; k < 8; ++k)
                EXPECT_FLOAT_EQ(w[k], direct.out[k]) << k;
        }
    }
    struct Missing {
        const char* what;
        bool set, frame;
    };
    for (const Missing m : {Missing{"no wavelength set", false, true}, Missing{"no frame", true, false}}) {
        Lanes8 w = Lanes8::splat(-1.0f);
        double distance = -1.0;
        EXPECT_EQ(slot.passThrough(w, nullptr, distance, nullptr, kDir, nullptr, m.frame ? &f.frame : nullptr,
                                   nullptr, &f.a, nullptr, m.set ? &f.set : nullptr, -1.0f),
                  nullptr)
            << m.what;
        expectLanes(w, 0.0, 0.0, m.what);
    }
}

TEST(LayerPassThrough, MaterialSlotWithoutALayerIsTheBases)
{
    NodeScope node("conductor");
    node.in("layer").set(sdk::Node());
    PassFixture f(node.node);
    ASSERT_FALSE(f.m.hasLayer());
    ox::tovra::Material& slot = f.m;
    Lanes8 w = Lanes8::splat(-1.0f);
    double distance = -1.0;
    // The base blocks for any mode of 0 or more, and an opaque material
    // blocks for every mode.
    EXPECT_EQ(slot.passThrough(w, nullptr, distance, nullptr, kDir, nullptr, &f.frame, nullptr, &f.a, nullptr, &f.set,
                               0.5f),
              nullptr);
    expectLanes(w, 0.0, 0.0, "mode 0.5");
    EXPECT_EQ(slot.passThrough(w, nullptr, distance, nullptr, kDir, nullptr, &f.frame, nullptr, &f.a, nullptr, &f.set,
                               -1.0f),
              nullptr);
}

} // namespace
} // namespace material_test

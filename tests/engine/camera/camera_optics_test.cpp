// The post-process view of the active camera: exposure queries in each mode,
// the aperture outline, the ND filter product and the lens-effect flags.

#include <cmath>

#include <gtest/gtest.h>

#include "camera_test_support.h"
#include "engine/camera/camera_optics.h"

namespace {

using namespace camera_test;
using ox::tovra::CameraOptics;

// Apart from the empty-optics test, each test fills a CameraSettings, builds a scene from it and
// checks what a CameraOptics attached through setScene answers. OpticsScene holds the pair; the
// scene is declared first, so it is built before the optics and destroyed after them. The settings
// go in at construction, so a test that edits them builds a new OpticsScene before it queries
// again.
struct OpticsScene {
    explicit OpticsScene(const CameraSettings& s) : scene(s) { optics.setScene(scene.scene); }
    CameraScene scene;
    CameraOptics optics;
};

TEST(CameraOptics, NewOpticsIsEmpty)
{
    CameraOptics optics;
    // One is the neutral value of a product: with no filter, nothing is dimmed.
    EXPECT_EQ(optics.ndFactor(), 1.0f);
    EXPECT_FALSE(optics.hasLensEffects());
    EXPECT_TRUE(optics.aperturePolygon().empty());
    EXPECT_EQ(optics.gratingRotation, 0.0f);
    EXPECT_EQ(optics.fStop(), 0.01f); // no scene: an empty lens
}

TEST(CameraOptics, ExposureQueries)
{
    CameraSettings s;
    s.ev = 14;
    s.fStop = 5.6;
    s.shutter = 250;
    s.iso = 400;
    s.exposureMode = "aperture";
    OpticsScene a(s);
    // EV 14 at f/5.6 gives 2^14 / 5.6^2 = 16384 / 31.36, about 522.45; the entered 250 plays no
    // part.
    EXPECT_NEAR(a.optics.shutter(), 16384 / 31.36, 1e-2);
    EXPECT_NEAR(a.optics.shutter(), 522.4, 0.05);
    EXPECT_FLOAT_EQ(a.optics.effectiveFStop(), 5.6f);
    EXPECT_EQ(a.optics.iso(), 400.0f);

    s.exposureMode = "shutter";
    OpticsScene sh(s);
    // sqrt(2^14 / 250) = sqrt(65.536), about 8.095, while fStop() below still gives the entered
    // 5.6.
    EXPECT_NEAR(sh.optics.effectiveFStop(), 8.095, 0.0005);
    EXPECT_EQ(sh.optics.shutter(), 250.0f);
    EXPECT_FLOAT_EQ(sh.optics.fStop(), 5.6f);

    s.exposureMode = "both";
    s.fStop = 8;
    OpticsScene both(s);
    // With both fixed the ISO gives way: 100 * 8^2 * 250 / 2^14 = 97.66, not the entered 400.
    EXPECT_NEAR(both.optics.iso(), 97.66, 0.005);

    EXPECT_EQ(both.optics.resolution().x, 640u);
    EXPECT_FLOAT_EQ(both.optics.sensorSize().x, 0.036f);
    EXPECT_FLOAT_EQ(both.optics.focalLength(), 0.05f);
    EXPECT_EQ(both.optics.shutterInput(), 250.0f);
}

TEST(CameraOptics, AperturePolygon)
{
    CameraSettings s;
    s.shape = "circular";
    OpticsScene round(s);
    EXPECT_EQ(round.optics.apertureShape(), 2);
    EXPECT_TRUE(round.optics.aperturePolygon().empty());

    s.shape = "straight";
    s.blades = 5;
    s.rotation = 90;
    s.fStop = 2;
    OpticsScene straight(s);
    EXPECT_EQ(straight.optics.apertureShape(), 1);
    const auto& poly = straight.optics.aperturePolygon();
    ASSERT_EQ(poly.size(), 5u);
    // A 50 mm lens at f/2 opens 25 mm wide, so each corner lies 0.0125 m from the centre; the 90
    // degree rotation puts the first one on the +y axis.
    const float radius = 0.05f / 2 * 0.5f;
    EXPECT_NEAR(poly[0].x, 0.0f, 1e-8);
    EXPECT_NEAR(poly[0].y, radius, 1e-8);
    for (const auto& v : poly)
        EXPECT_NEAR(std::hypot(v.x, v.y), radius, 1e-8);
}

TEST(CameraOptics, NdFiltersMultiplyAndGratingsDoNot)
{
    CameraSettings s;
    s.prelude = "ndFilter nd2:\n  .ndNumber = 0.5;\nndFilter nd8:\n  .ndNumber = 0.125;\ngratingFilter grating:\n"
                "  .rotation = 30;\n";
    s.lensExtra = "  .filters[0] = nd2;\n  .filters[1] = grating;\n  .filters[2] = nd8;\n";
    OpticsScene t(s);
    // 0.5 * 0.125 = 0.0625. The grating sits between the two ND filters, so the product has to
    // carry on past it.
    EXPECT_FLOAT_EQ(t.optics.ndFactor(), 0.0625f);
    EXPECT_EQ(t.optics.gratingFilterNode().name(), String("grating"));
    EXPECT_TRUE(t.optics.filtersInput());
}

TEST(CameraOptics, LensEffectFlags)
{
    struct Case {
        const char* apply;
        double uniform, vertical;
        const char* diffraction;
        bool bloom, eachLevel, diffract;
    };
    // A uniform strength of 0.0005 is too weak to turn bloom on, a vertical strength alone is
    // enough, and "never" wins over strengths of 0.5. Diffraction has its own setting, so the last
    // row has it without bloom.
    const Case cases[] = {
        {"atEnd", 0.0005, 0, "never", false, false, false},
        {"atEnd", 0.5, 0, "never", true, false, false},
        {"eachLevel", 0, 0.2, "atEnd", true, true, true},
        {"never", 0.5, 0.5, "atEnd", false, false, true},
    };
    for (const Case& c : cases) {
        CameraSettings s;
        s.sensorExtra = std::string("  .bloom.apply = \"") + c.apply + "\";\n  .bloom.uniform = " + num(c.uniform) +
                        ";\n  .bloom.vertical = " + num(c.vertical) + ";\n";
        s.lensExtra = std::string("  .aperture.diffraction = \"") + c.diffraction + "\";\n";
        OpticsScene t(s);
        EXPECT_EQ(t.optics.bloomEnabled(), c.bloom) << c.apply << " " << c.uniform;
        EXPECT_EQ(t.optics.bloomEachLevel(), c.eachLevel) << c.apply;
        EXPECT_EQ(t.optics.diffractionEnabled(), c.diffract) << c.diffraction;
        EXPECT_FALSE(t.optics.dirtEnabled());
        EXPECT_EQ(t.optics.hasLensEffects(), c.bloom || c.diffract);
        EXPECT_FLOAT_EQ(t.optics.bloomUniform(), static_cast<float>(c.uniform));
    }
}

} // namespace

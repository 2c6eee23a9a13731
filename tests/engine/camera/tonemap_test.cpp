// The sensor's tonemapping operators, configured from real tonemapping nodes
// connected to a sensor node.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/camera/tonemapping.h"
#include "material_test_support.h"

namespace {

using material_test::NodeScope;
using ox::tovra::Tonemapping;
using ox::tovra::TonemappingSet;
using ox::tovra::Triple;

Triple xyzOf(float r, float g, float b)
{
    Triple xyz;
    return ox::tovra::rgbToXyz(xyz, Triple(r, g, b));
}

Triple rgbOf(const Triple& xyz)
{
    Triple rgb;
    return ox::tovra::xyzToRgb(rgb, xyz);
}

void expectNear(const Triple& a, const Triple& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

Triple applyCopy(const Tonemapping& op, Triple in)
{
    Triple out;
    op.apply(out, in);
    return out;
}

// A sensor node with a tonemapping node of `type` connected to it.
struct SensorWith {
    explicit SensorWith(const char* type) : sensor("sensor"), tonemapping(type)
    {
        EXPECT_TRUE(sensor.in("tonemapping").set(tonemapping.node));
    }
    // Sets the tonemapping node's input (a path such as "toe.strength").
    template <class T>
    void set(const char* path, T value)
    {
        ox::tovra_sdk::Input input = tonemapping.in(path);
        ASSERT_TRUE(input) << path;
        ASSERT_TRUE(input.set(value)) << path;
    }
    Tonemapping* configure(TonemappingSet& set)
    {
        set.setFromSensor(sensor.node);
        return set.active();
    }
    NodeScope sensor;
    NodeScope tonemapping;
};

TEST(Tonemapping, NoNodeOrAnUnknownTypeIsTheIdentity)
{
    TonemappingSet set;
    EXPECT_EQ(set.active(), nullptr);
    NodeScope sensor("sensor");
    set.setFromSensor(sensor.node);
    ASSERT_EQ(set.active(), &set.reinhard);
    const Triple colour(0.3f, 2.5f, 7.0f);
    EXPECT_EQ(applyCopy(*set.active(), colour), colour);

    // A node of none of the operator types.
    NodeScope other("sensorNoise");
    ASSERT_TRUE(other.node);
    set.setFromNode(other.node);
    ASSERT_EQ(set.active(), &set.reinhard);
    EXPECT_EQ(applyCopy(*set.active(), colour), colour);
}

TEST(Tonemapping, Reinhard)
{
    TonemappingSet set;
    SensorWith s("reinhard");
    // The node's default burn is 75 %.
    ASSERT_EQ(s.configure(set), &set.reinhard);
    EXPECT_FLOAT_EQ(set.reinhard.burn, 0.75f);
    EXPECT_FLOAT_EQ(set.reinhard.exposure, 1.0f);

    // Burn 0: Y = 1 is halved, and so is the whole colour.
    s.set("burn", 0.0);
    s.configure(set);
    const Triple in(0.9f, 1.0f, 1.2f);
    expectNear(applyCopy(*set.active(), in), Triple(0.45f, 0.5f, 0.6f), 1e-7f);

    // Burn 100: linear with the exposure bias.
    s.set("burn", 100.0);
    s.set("exposureBias", 2.5);
    s.configure(set);
    EXPECT_EQ(applyCopy(*set.active(), in), Triple(0.9f * 2.5f, 2.5f, 1.2f * 2.5f));

    // In between, f = (L k + 1) / (L + 1) with L = e Y.
    s.set("burn", 40.0);
    s.set("exposureBias", 0.5);
    s.configure(set);
    const Triple colour(2.0f, 3.0f, 1.0f);
    const float l = 0.5f * 3.0f, f = (l * 0.4f + 1.0f) / (l + 1.0f);
    expectNear(applyCopy(*set.active(), colour), Triple(2.0f * 0.5f * f, 3.0f * 0.5f * f, 0.5f * f), 1e-6f);
}

TEST(Tonemapping, UnchangedNodeIsNotReadAgain)
{
    TonemappingSet set;
    SensorWith s("reinhard");
    s.set("burn", 0.0);
    s.configure(set);
    s.tonemapping.node.setDirty(false);
    set.reinhard.exposure = 7.0f; // would be overwritten by a re-read
    s.configure(set);
    EXPECT_EQ(set.reinhard.exposure, 7.0f);
    // A change marks the node and is picked up.
    s.set("exposureBias", 3.0);
    ASSERT_TRUE(s.tonemapping.node.dirty(true));
    s.configure(set);
    EXPECT_EQ(set.reinhard.exposure, 3.0f);

    // Another, unchanged node is read all the same.
    NodeScope aces("aces");
    aces.node.setDirty(false);
    set.setFromNode(aces.node);
    EXPECT_EQ(set.active(), &set.aces);
}

double hable(double x)
{
    const double a = 0.15, b = 0.5, c = 0.1, d = 0.2, e = 0.02, f = 0.3;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

TEST(Tonemapping, FilmicUncharted2)
{
    // The white scale of the preset, recomputed from Hable's constants.
    EXPECT_NEAR(1.0 / hable(11.2), 1.3790643, 1e-6);

    TonemappingSet set;
    SensorWith s("filmicHable");
    s.set("type", "uncharted2");
    ASSERT_EQ(s.configure(set), &set.filmicHable);
    EXPECT_EQ(set.filmicHable.whiteScale, 1.3790643f);
    EXPECT_EQ(set.filmicHable.exposure, 2.0f);
    // Linear sRGB 5.6 becomes 11.2 after the bias: the white.
    expectNear(rgbOf(applyCopy(*set.active(), xyzOf(5.6f, 5.6f, 5.6f))), Triple(1.0f, 1.0f, 1.0f), 2e-5f);
    // A mid tone per channel, and negative channels held at F(0) = 0.
    const Triple rgb = rgbOf(applyCopy(*set.active(), xyzOf(0.18f, 1.0f, -0.3f)));
    EXPECT_NEAR(rgb.x, hable(0.36) * 1.3790643, 1e-5);
    EXPECT_NEAR(rgb.y, hable(2.0) * 1.3790643, 1e-5);
    EXPECT_NEAR(rgb.z, 0.0, 1e-5);
}

TEST(Tonemapping, FilmicCustomFromTheNode)
{
    TonemappingSet set;
    SensorWith s("filmicHable");
    s.set("shoulder.strength", 0.22);
    s.set("linear.strength", 0.3);
    s.set("linear.angle", 0.1);
    s.set("toe.strength", 0.2);
    s.set("toe.numerator", 0.01);
    s.set("toe.denominator", 0.3);
    s.set("whitePoint", 8.0);
    s.set("exposureBias", 1.5);
    ASSERT_EQ(s.configure(set), &set.filmicHable);
    const ox::tovra::FilmicHable& op = set.filmicHable;
    EXPECT_FLOAT_EQ(op.shoulderStrength, 0.22f);
    EXPECT_FLOAT_EQ(op.linearStrength, 0.3f);
    EXPECT_FLOAT_EQ(op.toeNumerator, 0.01f);
    EXPECT_FLOAT_EQ(op.exposure, 1.5f);
    EXPECT_FLOAT_EQ(op.whiteScale, 1.0f / op.curve(8.0f));
    // The white point (after the bias) maps to 1.
    const float w = 8.0f / 1.5f;
    expectNear(rgbOf(applyCopy(op, xyzOf(w, w, w))), Triple(1.0f, 1.0f, 1.0f), 2e-5f);

    // Without a toe the curve's value at 0 is its limit, not 0/0.
    s.set("toe.strength", 0.0);
    s.configure(set);
    const Triple black = applyCopy(op, Triple(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(black[i]));
    EXPECT_NEAR(op.curve(0.0f), op.curve(1e-6f), 1e-4f);
}

double acesCurve(double v)
{
    return (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.432951) + 0.238081);
}

TEST(Tonemapping, AcesFit)
{
    TonemappingSet set;
    SensorWith s("aces");
    s.set("exposureBias", 1.5);
    ASSERT_EQ(s.configure(set), &set.aces);

    const double in[3][3] = {{0.59719, 0.35458, 0.04823}, {0.076, 0.90834, 0.01566}, {0.0284, 0.13383, 0.83777}};
    const double out[3][3] = {
        {1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
    const Triple colours[] = {{0.2f, 0.5f, 0.1f}, {1.0f, 1.0f, 1.0f}, {4.0f, 0.2f, 0.05f}, {0.0f, 0.0f, 0.0f}};
    for (const Triple& rgbIn : colours) {
        Triple xyz = xyzOf(rgbIn.x, rgbIn.y, rgbIn.z);
        const Triple original = xyz;
        const Triple mapped = applyCopy(*set.active(), xyz);
        Triple caller = original;
        Triple ignored;
        set.active()->apply(ignored, caller);
        // The caller's colour is left multiplied by the bias.
        expectNear(caller, Triple(original.x * 1.5f, original.y * 1.5f, original.z * 1.5f), 1e-6f);

        const Triple rgb = rgbOf(Triple(original.x * 1.5f, original.y * 1.5f, original.z * 1.5f));
        double a[3], b[3];
        for (int i = 0; i < 3; ++i)
            a[i] = acesCurve(in[i][0] * rgb.x + in[i][1] * rgb.y + in[i][2] * rgb.z);
        for (int i = 0; i < 3; ++i)
            b[i] = out[i][0] * a[0] + out[i][1] * a[1] + out[i][2] * a[2];
        const Triple expected = xyzOf(float(b[0]), float(b[1]), float(b[2]));
        expectNear(mapped, expected, 2e-6f);
    }
}

TEST(Tonemapping, FalseColour)
{
    TonemappingSet set;
    SensorWith s("falseColor");
    ASSERT_EQ(s.configure(set), &set.falseColor);
    EXPECT_EQ(set.falseColor.gamma, 1.0f);
    auto shown = [&](float y) { return rgbOf(applyCopy(*set.active(), Triple(0.0f, y, 0.0f))); };
    expectNear(shown(0.05f), Triple(0.0f, 0.0f, 0.5f), 1e-5f); // half-bright blue
    Triple hue150;
    ox::tovra::hsvToRgb(hue150, Triple(150.0f, 1.0f, 1.0f));
    expectNear(shown(0.55f), hue150, 1e-5f);
    expectNear(shown(1.0f), Triple(1.0f, 1.0f, 0.0f), 1e-5f); // yellow
    expectNear(shown(3.0f), Triple(1.0f, 0.0f, 0.0f), 1e-5f); // red
    expectNear(shown(0.0f), Triple(0.0f, 0.0f, 0.0f), 1e-6f);

    // Exposure and gamma shape v = (e Y)^g: 0.2 · 2 = 0.4, 0.4^0.5 → v ≈ 0.632.
    s.set("exposureBias", 2.0);
    s.set("gamma", 0.5);
    s.configure(set);
    const float t = (std::sqrt(0.4f) - 0.1f) * 1.1111112f;
    Triple expected;
    ox::tovra::hsvToRgb(expected, Triple((1.0f - t) * 240.0f + t * 60.0f, 1.0f, 1.0f));
    expectNear(shown(0.2f), expected, 1e-5f);
    // A negative luminance under a fractional gamma shows black, not NaN.
    expectNear(shown(-1.0f), Triple(0.0f, 0.0f, 0.0f), 1e-6f);
}

TEST(Tonemapping, VisionTone)
{
    TonemappingSet set;
    SensorWith s("visionTone");
    s.set("exposureBias", 0.5);
    ASSERT_EQ(s.configure(set), &set.visionTone);
    const ox::tovra::VisionToneModel* model = set.visionTone.model();
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->exposure, 2.5f);
    EXPECT_FLOAT_EQ(model->contrast, 2.0f);
    // Vibrance 1: Kv = K. The white's normalised LMS is (1, 1, 1).
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(model->kv[i], model->k[i]);
    EXPECT_NEAR(model->greyScale, 1.0f, 1e-5f);
    const float c = 0.3127f / 0.329f, d = (1.0f - 0.3127f - 0.329f) / 0.329f;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(model->k[3 * i] * c + model->k[3 * i + 1] + model->k[3 * i + 2] * d, 1.0f, 1e-5f);

    // Every output lies in the RGB cube, grey stays grey.
    const Triple colours[] = {{0.1f, 0.2f, 0.3f}, {5.0f, 0.1f, 0.1f}, {0.0f, 0.0f, 100.0f}, {1.0f, 1.0f, 1.0f}};
    for (const Triple& rgb : colours) {
        const Triple out = rgbOf(applyCopy(*set.active(), xyzOf(rgb.x, rgb.y, rgb.z)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out[i], -1e-4f);
            EXPECT_LE(out[i], 1.0f + 1e-4f);
        }
    }
    const Triple grey = rgbOf(applyCopy(*set.active(), xyzOf(0.4f, 0.4f, 0.4f)));
    EXPECT_NEAR(grey.x, grey.y, 2e-3f);
    EXPECT_NEAR(grey.z, grey.y, 2e-3f);

    // Contrast 0: every response is 1/4, the output the XYZ of RGB 0.25.
    s.set("contrast", 0.0);
    s.set("vibrance", 2.0);
    s.configure(set);
    EXPECT_FLOAT_EQ(set.visionTone.model()->vibrance, 2.0f);
    for (const Triple& rgb : colours)
        expectNear(rgbOf(applyCopy(*set.active(), xyzOf(rgb.x, rgb.y, rgb.z))), Triple(0.25f), 2e-4f);
}

TEST(Tonemapping, ClipTowardGrey)
{
    using ox::tovra::clipTowardGrey;
    // Inside the cube: unchanged, also from a black or white grey.
    EXPECT_EQ(clipTowardGrey(Triple(0.5f), Triple(0.2f, 0.9f, 0.4f)), Triple(0.2f, 0.9f, 0.4f));
    EXPECT_EQ(clipTowardGrey(Triple(0.0f), Triple(0.5f, 0.5f, 0.2f)), Triple(0.5f, 0.5f, 0.2f));
    EXPECT_EQ(clipTowardGrey(Triple(1.0f), Triple(0.5f, 0.5f, 0.2f)), Triple(0.5f, 0.5f, 0.2f));
    // Leaving through red = 1 halfway from grey 0.5 to red 1.5.
    expectNear(clipTowardGrey(Triple(0.5f), Triple(1.5f, 0.5f, 0.3f)), Triple(1.0f, 0.5f, 0.4f), 1e-6f);
    // Leaving through blue = 0 first.
    expectNear(clipTowardGrey(Triple(0.5f), Triple(1.0f, 0.5f, -0.5f)), Triple(0.75f, 0.5f, 0.0f), 1e-6f);
    // The grey itself is clamped into the cube first.
    expectNear(clipTowardGrey(Triple(2.0f), Triple(3.0f, 1.0f, 1.0f)), Triple(1.0f), 1e-6f);
}

TEST(Tonemapping, CameraResponseNode)
{
    TonemappingSet set;
    SensorWith s("cameraResponse");
    s.set("model", "gammaplus2_0");
    s.set("burn", 150.0);
    s.set("exposureBias", 2.0);
    ASSERT_EQ(s.configure(set), &set.cameraResponse);
    EXPECT_EQ(std::string(set.cameraResponse.modelName().buf()), "GAMMAPLUS2_0");
    EXPECT_EQ(set.cameraResponse.burn(), 1.0f); // clamped to 100 %
    EXPECT_EQ(set.cameraResponse.exposure(), 2.0f);
    expectNear(rgbOf(applyCopy(*set.active(), xyzOf(0.25f, 0.1f, 0.0f))), Triple(0.25f, 0.04f, 0.0f), 1e-4f);

    // An unknown model is still made active with the previous curves.
    s.set("model", "NOT_A_FILM");
    s.set("burn", 30.0);
    ASSERT_EQ(s.configure(set), &set.cameraResponse);
    EXPECT_FLOAT_EQ(set.cameraResponse.burn(), 0.3f);
    expectNear(rgbOf(applyCopy(*set.active(), xyzOf(0.25f, 0.1f, 0.0f))), Triple(0.25f, 0.04f, 0.0f), 1e-4f);
}

} // namespace

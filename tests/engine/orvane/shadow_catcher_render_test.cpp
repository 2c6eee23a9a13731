// A shadow-catching floor as the camera sees it: the beauty image shows the
// environment through it, shadow or not, and the shadow pass carries the
// shadow: full light where the floor sees the lamp, dark where a ball hides
// the lamp from it.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orvane_render_support.h"

namespace {

using namespace orvane_render_test;

constexpr double kBall[3] = {0.0, 0.0, 0.5};
constexpr double kBallRadius = 0.3;
constexpr double kLamp[3] = {-0.6, 0.0, 1.5};

Pinhole downCamera()
{
    Pinhole c;
    c.resolution = 32;
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 2.0;
    return c;
}

// Whether the segment from a to b passes through the ball.
bool segmentMeetsBall(const double a[3], const double b[3])
{
    double d[3], m[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = b[k] - a[k];
        m[k] = a[k] - kBall[k];
    }
    const double A = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double B = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const double C = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - kBallRadius * kBallRadius;
    const double disc = B * B - A * C;
    if (disc < 0)
        return false;
    const double t = (-B - std::sqrt(disc)) / A;
    const double u = (-B + std::sqrt(disc)) / A;
    return u > 0 && t < 1;
}

enum class FloorPixel { covered, lit, shadowed, mixed };

// What pixel (x, y) sees of the floor: the ball in front of it, or the floor
// in the lamp's light or in the ball's shadow; `mixed` when the pixel's
// corners disagree.
FloorPixel classify(const Pinhole& c, int x, int y)
{
    int seen[4] = {0, 0, 0, 0};
    for (double fy : {0.0, 1.0})
        for (double fx : {0.0, 1.0}) {
            double p[3];
            c.unproject(x + fx, y + fy, c.position[2], p); // depth 2: the floor z = 0
            const FloorPixel k = segmentMeetsBall(c.position, p) ? FloorPixel::covered
                                 : segmentMeetsBall(p, kLamp)   ? FloorPixel::shadowed
                                                                : FloorPixel::lit;
            ++seen[int(k)];
        }
    for (int k = 0; k < 3; ++k)
        if (seen[k] == 4)
            return FloorPixel(k);
    return FloorPixel::mixed;
}

std::string scene(bool withFloor, const Pinhole& camera, const RenderSetup& s)
{
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += "sphere ball:\n  .radius = " + num(kBallRadius) + ";\n";
    t += translated("ballXf", "ball", "white", kBall[0], kBall[1], kBall[2]);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", kLamp[0], kLamp[1], kLamp[2]);
    std::vector<std::string> children{"ballXf", "lampXf", "camXf"};
    if (withFloor) {
        t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
             "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
        t += "renderFlags catcher:\n  .captureShadows = true;\n";
        t += "xform floorXf:\n  .material = white;\n  .renderFlags = catcher;\n  .children[0] = floor;\n";
        children.push_back("floorXf");
    }
    t += domeText("dome", 1.0);
    t += cameraText(camera);
    t += closingText(s, children, "dome");
    t += "shadowPass shadow1:\n  .outputExt = \".exr\";\n  .outputDepth = 32u;\n  .colorSpace = \"linear\";\n";
    t += "settings settings1:\n  .extraPasses[0] = shadow1;\n";
    return t;
}

struct Means {
    double lit = 0, shadowed = 0;
    int litCount = 0, shadowedCount = 0;
};

Means floorMeans(const LinearImage& image, const Pinhole& c)
{
    Means m;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const FloorPixel k = classify(c, x, y);
            if (k == FloorPixel::lit) {
                m.lit += image.grey(x, y);
                ++m.litCount;
            } else if (k == FloorPixel::shadowed) {
                m.shadowed += image.grey(x, y);
                ++m.shadowedCount;
            }
        }
    if (m.litCount > 0)
        m.lit /= m.litCount;
    if (m.shadowedCount > 0)
        m.shadowed /= m.shadowedCount;
    return m;
}

TEST(OrvaneShadowCatcher, CameraSeesTheEnvironmentAndTheShadowPassTheShadow)
{
    const Pinhole camera = downCamera();
    ScratchDir withDir("catcher");
    ScratchDir withoutDir("catcher_none");
    RenderSetup s;
    s.samplesPerPixel = smallRenders() ? 8 : 16;
    s.threads = 2;
    s.outputDir = withDir.path();
    RenderOutput info;
    const LinearImage beauty = renderText(scene(true, camera, s), withDir, &info);
    ASSERT_TRUE(info.finished);
    EXPECT_TRUE(info.errors.empty()) << (info.errors.empty() ? "" : info.errors.front());
    ASSERT_FALSE(beauty.empty());
    s.outputDir = withoutDir.path();
    const LinearImage bare = renderText(scene(false, camera, s), withoutDir, &info);
    ASSERT_FALSE(bare.empty());
    const LinearImage shadow = readImage(withDir.file("final_shadow.exr"));
    ASSERT_FALSE(shadow.empty()) << "no shadow pass file";

    const Means b = floorMeans(beauty, camera);
    const Means e = floorMeans(bare, camera);
    ASSERT_GT(b.litCount, 50);
    ASSERT_GT(b.shadowedCount, 10);
    ASSERT_GT(e.lit, 0.0);
    // The beauty shows the environment through the floor, in its shadow too.
    EXPECT_NEAR(b.lit / e.lit, 1.0, 1e-3);
    EXPECT_NEAR(b.shadowed / e.shadowed, 1.0, 1e-3);

    // The shadow pass: full light where the lamp is seen, dark in the shadow.
    const Means p = floorMeans(shadow, camera);
    EXPECT_GT(p.lit, 0.98);
    EXPECT_LE(p.lit, 1.0 + 1e-6);
    EXPECT_LT(p.shadowed, 0.5);
}

} // namespace

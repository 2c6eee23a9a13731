#pragma once
// The closed-form scenes the render tests of every solver share, as scene
// text: a Lambert sphere in a uniform dome (it shows its albedo against the
// dome), a Lambert floor under a point light (it falls off as the cosine
// cubed) and a Lambert floor under a square panel (it reflects the panel's
// view factor).

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvane_render_support.h"

namespace orvane_render_test {

// A Lambert sphere of radius 1 at the origin, seen from 3 units along -z, in
// a uniform dome.
inline constexpr double kSphereRadius = 1.0;
inline constexpr double kSphereDistance = 3.0;
inline constexpr double kDomeLuminance = 1000.0;

inline Pinhole sphereCamera(int resolution)
{
    Pinhole c;
    c.resolution = resolution;
    c.position[2] = -kSphereDistance;
    return c;
}

inline std::string sphereInDome(double albedo, const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("grey", albedo, albedo, albedo);
    t += "sphere ball:\n  .radius = " + num(kSphereRadius) + ";\n";
    t += translated("ballXf", "ball", "grey", 0, 0, 0);
    t += domeText("dome", kDomeLuminance);
    t += cameraText(camera);
    t += closingText(s, {"ballXf", "camXf"}, "dome");
    return t;
}

// A Lambert floor (z = 0, facing +z) under a point light at height h on the
// camera's axis; the camera looks straight down from height 2 and sees
// 1.2 units to each side. No environment.
inline constexpr double kFloorCameraHeight = 2.0;

inline Pinhole floorCamera(int resolution)
{
    Pinhole c;
    c.resolution = resolution;
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = kFloorCameraHeight;
    return c;
}

inline std::string floorText()
{
    return "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
           "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
}

inline std::string floorUnderLamp(double lampHeight, const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("white", 0.8, 0.8, 0.8);
    t += floorText();
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "pointLight lamp:\n  .intensity = 100;\n";
    t += translated("lampXf", "lamp", "", 0, 0, lampHeight);
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "lampXf", "camXf"}, "");
    return t;
}

// A square Lambertian panel (side 1, emitting down at height 1) over a Lambert
// floor of albedo 0.8, with no environment. The floor is seen from a camera at
// half the height looking down, the panel from the same place looking up.
inline constexpr double kCeilingPanelHeight = 1.0;
inline constexpr double kCeilingPanelHalf = 0.5;
inline constexpr double kCeilingPanelFloorAlbedo = 0.8;

inline std::string floorUnderCeilingPanel(const RenderSetup& s, const Pinhole& camera)
{
    std::string t = header();
    t += lambertText("white", kCeilingPanelFloorAlbedo, kCeilingPanelFloorAlbedo, kCeilingPanelFloorAlbedo);
    t += floorText();
    t += translated("floorXf", "floor", "white", 0, 0, 0);
    t += "areaLight panel:\n  .sizeX = " + num(2 * kCeilingPanelHalf) + ";\n  .sizeY = " +
         num(2 * kCeilingPanelHalf) + ";\n  .intensity = 100;\n";
    // Turned half a turn about x: the emitting side (local +z) faces down.
    t += "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 " + num(kCeilingPanelHeight) +
         " 1);\n  .children[0] = panel;\n";
    t += cameraText(camera);
    t += closingText(s, {"floorXf", "panelXf", "camXf"}, "");
    return t;
}

inline Pinhole ceilingPanelFloorCamera(int resolution)
{
    Pinhole c = floorCamera(resolution);
    c.position[2] = 0.5 * kCeilingPanelHeight;
    return c;
}

inline Pinhole ceilingPanelCamera(int resolution)
{
    Pinhole c;
    c.resolution = resolution;
    c.position[2] = 0.5 * kCeilingPanelHeight;
    return c;
}

// The view factor of the panel from the floor point (x, y): the signed sum of
// four rectangles, each with a corner straight above the point. A rectangle
// a x b (in units of the height) gives (a/A atan(b/A) + b/B atan(a/B)) / 2 pi,
// with A = sqrt(1 + a^2) and B = sqrt(1 + b^2); it is odd in a and in b, so a
// point outside the panel's footprint subtracts the part beyond the edge.
inline double ceilingPanelViewFactor(double x, double y)
{
    auto corner = [](double a, double b) {
        const double A = std::sqrt(1 + a * a);
        const double B = std::sqrt(1 + b * b);
        return (a / A * std::atan(b / A) + b / B * std::atan(a / B)) / (2 * M_PI);
    };
    const double h = kCeilingPanelHeight;
    double f = 0.0;
    for (const double a : {kCeilingPanelHalf - x, kCeilingPanelHalf + x})
        for (const double b : {kCeilingPanelHalf - y, kCeilingPanelHalf + y})
            f += corner(a / h, b / h);
    return f;
}

// The panel's view factor averaged over the floor points the floor camera's
// pixels whose centres pass `keep` see there: what a region's mean reflects,
// the factor falling off away from the point under the panel's centre (by
// about 1 % over a 12-pixel square of a 32-pixel image).
template <class Keep>
double ceilingPanelViewFactorOver(const Pinhole& floorCamera, Keep keep)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < floorCamera.resolution; ++y)
        for (int x = 0; x < floorCamera.resolution; ++x)
            if (keep(x + 0.5, y + 0.5)) {
                double p[3];
                floorCamera.unproject(x + 0.5, y + 0.5, floorCamera.position[2], p);
                sum += ceilingPanelViewFactor(p[0], p[1]);
                ++n;
            }
    return n > 0 ? sum / n : 0.0;
}

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string t;
    for (const std::string& l : lines)
        t += l + "\n";
    return t;
}

} // namespace orvane_render_test

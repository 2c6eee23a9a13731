#pragma once
// The closed-form scenes the render tests of every solver share, as scene
// text: a Lambert sphere in a uniform dome (it shows its albedo against the
// dome) and a Lambert floor under a point light (it falls off as the cosine
// cubed).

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

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string t;
    for (const std::string& l : lines)
        t += l + "\n";
    return t;
}

} // namespace orvane_render_test

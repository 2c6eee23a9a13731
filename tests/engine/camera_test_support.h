#pragma once
// Pieces shared by the camera tests: a scene file in the text format with one
// camera (its lens, sensor and optional region) below a transform, written
// from a handful of settings and read back through the scene reader, so the
// cameras see exactly what a saved scene gives them.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

namespace camera_test {

namespace sdk = ox::tovra_sdk;
using ox::String;

struct CameraSettings {
    std::string lensType = "thinLens";
    double resolution[2] = {640, 480};
    double sensorSize[2] = {36, 24};
    std::string filmFit = "horizontal";
    double pixelAspect = 1;
    double fStop = 4;
    double focalLen = 50;
    double focusDist = 5;
    double shift[2] = {0, 0};
    bool pinhole = false;
    double zoom = 1;
    double roll = 0;
    std::string projection = "perspective";
    std::string exposureMode = "manual";
    double ev = 14;
    double shutter = 250;
    double iso = 100;
    std::string shape = "circular";
    unsigned blades = 6;
    double rotation = 0;
    double natural = 100; // percent: weights 1, so rays compare simply
    double optical = 0;
    // Thick lens.
    double radius = 4;
    double thickness = 0.1;
    bool dispersion = false;
    double abbe = 30;
    // Region: none when the size is zero.
    double regionSize[2] = {0, 0};
    double regionOffset[2] = {0, 0};
    bool blowUp = false;
    bool blowUpRestricted = false;
    // Extra scene text: nodes written first, and lens input lines.
    std::string prelude;
    std::string lensExtra;
    std::string sensorExtra;
    // Row-vector world transform of the camera (rows x, y, z, translation).
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A rotation about x by ax, then about y by ay (radians), then a translation:
// a proper rigid transform in row-vector form.
inline void setTransform(CameraSettings& s, double ax, double ay, double tx, double ty, double tz)
{
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    // Rx then Ry, rows as row vectors: v' = v Rx Ry.
    const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += rx[i][k] * ry[k][j];
            s.transform[i * 4 + j] = v;
        }
        s.transform[i * 4 + 3] = 0;
    }
    s.transform[12] = tx;
    s.transform[13] = ty;
    s.transform[14] = tz;
    s.transform[15] = 1;
}

inline std::string num(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

inline std::string vec2(const double v[2])
{
    return "vec2(" + num(v[0]) + " " + num(v[1]) + ")";
}

// The scene text: global -> state -> world and settings -> camera, the
// camera below one transform.
inline std::string cameraKfa(const CameraSettings& s)
{
    std::string t = "# tovra scene\n# version: 20241014\n\n" + s.prelude;
    t += "sensor sensor1:\n";
    t += "  .iso = " + num(s.iso) + ";\n";
    t += "  .size = " + vec2(s.sensorSize) + ";\n";
    t += "  .pixelAspect = " + num(s.pixelAspect) + ";\n";
    t += "  .filmFit = \"" + s.filmFit + "\";\n";
    t += s.sensorExtra;
    t += s.lensType + " lens1:\n";
    t += "  .shift = " + vec2(s.shift) + ";\n";
    t += "  .aperture.shape = \"" + s.shape + "\";\n";
    t += "  .aperture.blades = " + std::to_string(s.blades) + "u;\n";
    t += "  .aperture.rotation = " + num(s.rotation) + ";\n";
    t += "  .vignetting.natural = " + num(s.natural) + ";\n";
    t += "  .vignetting.optical = " + num(s.optical) + ";\n";
    t += "  .steps[0].fStop = " + num(s.fStop) + ";\n";
    t += "  .steps[0].focalLen = " + num(s.focalLen) + ";\n";
    t += "  .steps[0].focusDist = " + num(s.focusDist) + ";\n";
    t += s.lensExtra;
    if (s.lensType == "thickLens") {
        t += "  .radius = " + num(s.radius) + ";\n";
        t += "  .thickness = " + num(s.thickness) + ";\n";
        t += std::string("  .dispersion = ") + (s.dispersion ? "true" : "false") + ";\n";
        t += "  .abbe = " + num(s.abbe) + ";\n";
    }
    const bool region = s.regionSize[0] != 0 || s.regionSize[1] != 0;
    if (region) {
        t += "region region1:\n";
        t += "  .size = " + vec2(s.regionSize) + ";\n";
        t += "  .offset = " + vec2(s.regionOffset) + ";\n";
        t += std::string("  .blowUp = ") + (s.blowUp ? "true" : "false") + ";\n";
        t += std::string("  .blowUpRestricted = ") + (s.blowUpRestricted ? "true" : "false") + ";\n";
    }
    t += "camera cam:\n";
    t += "  .lens = lens1;\n";
    t += "  .sensor = sensor1;\n";
    if (region)
        t += "  .region = region1;\n";
    t += "  .resolution = " + vec2(s.resolution) + ";\n";
    t += "  .exposureMode = \"" + s.exposureMode + "\";\n";
    t += "  .ev = " + num(s.ev) + ";\n";
    t += "  .shutter = " + num(s.shutter) + ";\n";
    t += std::string("  .pinhole = ") + (s.pinhole ? "true" : "false") + ";\n";
    t += "  .projection = \"" + s.projection + "\";\n";
    t += "  .zoom = " + num(s.zoom) + ";\n";
    t += "  .roll = " + num(s.roll) + ";\n";
    t += "xform camXform:\n";
    t += "  .steps[0].xform = mat4(";
    for (int i = 0; i < 16; ++i)
        t += num(s.transform[i]) + (i < 15 ? " " : ")");
    t += ";\n";
    t += "  .children[0] = cam;\n";
    t += "xform root:\n";
    t += "  .children[0] = camXform;\n";
    t += "settings settings1:\n";
    t += "  .camera = cam;\n";
    t += "state state1:\n";
    t += "  .world = root;\n";
    t += "  .settings = settings1;\n";
    t += "global global:\n";
    t += "  .states[0] = state1;\n";
    return t;
}

// A scene with the built-in definitions and the camera of s, read from a
// scene file.
struct CameraScene {
    explicit CameraScene(const CameraSettings& s)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        char name[] = "/tmp/tovra_camera_XXXXXX.kfa";
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
        {
            std::ofstream out(name);
            out << cameraKfa(s);
        }
        const bool read = scene.read(String(name));
        EXPECT_TRUE(read) << cameraKfa(s);
        std::remove(name);
        path = scene.cameraPath();
        EXPECT_TRUE(path) << "the scene has no camera path";
        camera = scene.camera();
    }

    sdk::Scene scene;
    sdk::Path path;
    sdk::Node camera;
};

} // namespace camera_test

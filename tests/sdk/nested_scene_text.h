#pragma once
// Scene text of small scenes that grow large when prepared: a long chain of
// nested transforms, transforms nested by sharing (every level places the one
// below twice, so `levels` levels make 2^levels instances from 3 nodes a
// level), and instancers nested the same way. The texts hold only the
// geometry hierarchy under the transform `root`; closingText adds the state,
// camera, settings and global nodes.

#include <string>

namespace nested_scene {

inline std::string header() { return "# tovra scene\n# version: 20241014\n\n"; }

// A transform `name` moved by (x, y, z) that places `child`.
inline std::string moved(const std::string& name, const std::string& child, double x, double y, double z)
{
    return "xform " + name + ":\n  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(z) + " 1);\n  .children[0] = " + child + ";\n";
}

// `length` transforms t0 (the top) to t<length-1>, each placing the next,
// the last placing the small sphere `ball`; the top is `chainTop`.
inline std::string chainText(int length)
{
    std::string t = "sphere ball:\n  .radius = 0.1;\n";
    for (int i = length - 1; i >= 0; --i)
        t += moved("t" + std::to_string(i), i + 1 < length ? "t" + std::to_string(i + 1) : "ball", 0.001, 0, 0);
    return t;
}
inline std::string chainTop() { return "t0"; }

// Level 0 is the transform `l0` placing the sphere `ball`; level k (1 to
// levels) is `l<k>` placing `a<k>` and `b<k>`, two moved transforms that both
// place `l<k-1>`. `l<levels>` therefore places 2^levels spheres and each
// sphere's path passes levels shared transforms.
inline std::string sharedLevelsText(int levels)
{
    std::string t = "sphere ball:\n  .radius = 0.1;\n";
    t += moved("l0", "ball", 0, 0, 0);
    for (int k = 1; k <= levels; ++k) {
        const std::string below = "l" + std::to_string(k - 1);
        const double step = 0.25 * double(1 << ((k - 1) % 8));
        t += moved("a" + std::to_string(k), below, -step, 0, 0);
        t += moved("b" + std::to_string(k), below, step, double(k % 2) * step, 0);
        t += "xform l" + std::to_string(k) + ":\n  .children[0] = a" + std::to_string(k) + ";\n  .children[1] = b" +
             std::to_string(k) + ";\n";
    }
    return t;
}
inline std::string sharedLevelsTop(int levels) { return "l" + std::to_string(levels); }

// An instancer `name` with `count` translated copies of `child` along x.
inline std::string instancerText(const std::string& name, const std::string& child, int count)
{
    std::string t = "instancer " + name + ":\n  .steps[0].instances = mat4f[" + std::to_string(count) + "]{";
    for (int i = 0; i < count; ++i)
        t += "1 0 0 0 0 1 0 0 0 0 1 0 " + std::to_string(0.3 * i) + " 0 0 1 ";
    t += "};\n  .children[0] = " + child + ";\n";
    return t;
}

// The world `root` placing top and a small pinhole camera 10 units back on
// -z looking along +z, a uniform dome, a beauty pass of 4 samples, settings
// (with the extra settings lines given, each a whole ".input = value;" line),
// state and global.
inline std::string closingText(const std::string& top, const std::string& settingsLines = std::string())
{
    std::string t = "sensor sensor1:\n  .size = vec2(24 24);\n";
    t += "thinLens lens1:\n  .steps[0].fStop = 8;\n  .steps[0].focalLen = 20;\n  .steps[0].focusDist = 10;\n";
    t += "camera cam:\n  .lens = lens1;\n  .sensor = sensor1;\n  .resolution = vec2(32 32);\n  .pinhole = true;\n";
    t += "colorDome dome:\n  .luminance = 1000;\n";
    t += moved("camXf", "cam", 0, 0, -10);
    t += "xform root:\n  .children[0] = " + top + ";\n  .children[1] = camXf;\n";
    t += "beautyPass beauty:\n  .solver = \"orvane\";\n  .samplesLimit = 0.004;\n  .saveImage = -1;\n"
         "  .saveKfi = -1;\n  .resume = \"disabled\";\n  .denoiseImage = \"never\";\n";
    t += "settings settings1:\n  .camera = cam;\n  .environment = dome;\n  .beautyPass = beauty;\n";
    t += "  .useGpu = false;\n  .threads = 2;\n" + settingsLines;
    t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
    t += "global global:\n  .states[0] = state1;\n";
    return t;
}

} // namespace nested_scene

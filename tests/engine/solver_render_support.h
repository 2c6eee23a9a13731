#pragma once
// Whole renders of one scene text on each of the engine's solvers: orvane,
// the Tiki in a fixed mode and sample count, and path guiding ("tessimar"),
// with the block-based error estimate the closed-form checks use.

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/control/solver_factory.h"
#include "engine/tiki/tiki_solver.h"
#include "closed_form_scenes.h"

namespace orvane_render_test {

namespace tv = ox::tovra;

// What a Tiki pass knew of its render-state file and samples when it ended.
struct PassRecord {
    bool resumed = false;
    ox::u64 samplesAtStart = 0; // loaded from the render-state file
    ox::u64 samples = 0;        // at the end, the loaded ones included
    ox::u64 stateSamples = 0;   // the render state's per-pixel counts, summed
    ox::u32 iterations = 0;
    bool failed = false;
};

// A Tiki that keeps the mode, sample count and directional guiding the test
// gives it: the pass options the engine hands every Tiki pass (mode "bpt",
// the pass's level) would override them. With a record, it leaves its counts
// there when it goes.
class FixedTiki final : public tv::Tiki {
public:
    FixedTiki(sdk::Node pass, tv::TikiMode mode, ox::u32 samplesPerPixel, PassRecord* record,
              bool directionalGuiding = true)
        : Tiki(std::move(pass)), record_(record)
    {
        tikiMode = static_cast<ox::i32>(mode);
        ownContext().options.directionalGuiding = directionalGuiding;
        ownContext().options.endingMode = tv::SolverOptions::EndsByLevel;
        ownContext().options.targetIterations = samplesPerPixel;
    }
    ~FixedTiki() override
    {
        if (renderThread.joinable())
            renderThread.join();
        if (record_ != nullptr)
            *record_ = PassRecord{resumed.load(), samplesAtStart, samples, kfi.totalSamples(), iterations,
                                  ownContext().failed.load()};
    }
    bool applyOption(const tv::SolverOption& option) override
    {
        if (option.name == "tikiMode" || option.name == "renderLevel" || option.name == "endingMode" ||
            option.name == "renderSeconds" || option.name == "directionalGuiding")
            return true;
        return Tiki::applyOption(option);
    }

private:
    PassRecord* record_;
};

// Installs the fixed Tiki as the Tiki solver class ("quorin") for its lifetime.
class TikiMaker {
public:
    TikiMaker(tv::TikiMode mode, ox::u32 samplesPerPixel, PassRecord* record = nullptr, bool directionalGuiding = true)
        : previous_(tv::solverFactory(tv::SolverClass::tiki))
    {
        tv::setSolverFactory(tv::SolverClass::tiki, [mode, samplesPerPixel, record, directionalGuiding](
                                                        bool, sdk::Node, sdk::Node pass) {
            return static_cast<tv::PassSolver*>(
                new FixedTiki(std::move(pass), mode, samplesPerPixel, record, directionalGuiding));
        });
    }
    ~TikiMaker() { tv::setSolverFactory(tv::SolverClass::tiki, previous_); }
    TikiMaker(const TikiMaker&) = delete;
    TikiMaker& operator=(const TikiMaker&) = delete;

private:
    tv::SolverFactory previous_;
};

inline const char* tikiModeName(tv::TikiMode m)
{
    switch (m) {
    case tv::TikiMode::Ppt:
        return "ppt";
    case tv::TikiMode::PtDl:
        return "ptdl";
    case tv::TikiMode::PtMis:
        return "ptmis";
    case tv::TikiMode::Lt:
        return "lt";
    case tv::TikiMode::Bpt:
        return "bpt";
    }
    return "?";
}

// The scene text with the beauty pass's solver named `solver`.
inline std::string withSolver(std::string text, const std::string& solver)
{
    const std::string from = ".solver = \"orvane\";";
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), ".solver = \"" + solver + "\";");
    return text;
}

// The scene text with the beauty pass on path guiding, ending at `level`.
inline std::string withGuiding(std::string text, unsigned level)
{
    const std::string from = "  .solver = \"orvane\";\n";
    const std::string to = "  .solver = \"tessimar\";\n  .targetLevel = " + std::to_string(level) +
                           "u;\n  .timeLimit = 0;\n";
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Renders the text (whose pass asks for orvane) and checks that the render
// loaded, ran, ended and wrote a finite image.
inline LinearImage renderChecked(const std::string& text, const ScratchDir& dir)
{
    RenderOutput info;
    LinearImage image = renderText(text, dir, &info);
    EXPECT_TRUE(info.loaded);
    EXPECT_TRUE(info.started) << joined(info.errors);
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.written) << joined(info.errors);
    EXPECT_TRUE(info.errors.empty()) << joined(info.errors);
    EXPECT_TRUE(std::all_of(image.rgb.begin(), image.rgb.end(), [](float v) { return std::isfinite(v); }));
    return image;
}

// The Tiki's render of the text in `mode` with `spp` samples per pixel.
inline LinearImage renderOnTiki(tv::TikiMode mode, ox::u32 spp, const std::string& text, const ScratchDir& dir,
                                PassRecord* record = nullptr, bool directionalGuiding = true)
{
    TikiMaker maker(mode, spp, record, directionalGuiding);
    return renderChecked(withSolver(text, "quorin"), dir);
}

// The mean of a function of the pixels whose centres pass `keep`, with its
// standard error from the spread of 4 x 4 block means (the reconstruction
// filter correlates neighbouring pixels, so single pixels would understate it).
struct Estimate {
    double mean = 0.0;
    double error = 0.0;
    int pixels = 0;
};
template <class Keep, class Value>
Estimate estimate(const LinearImage& image, Keep keep, Value value)
{
    std::vector<double> blocks;
    double sum = 0.0;
    int n = 0;
    for (int by = 0; by < image.height; by += 4)
        for (int bx = 0; bx < image.width; bx += 4) {
            double s = 0.0;
            int m = 0;
            for (int y = by; y < std::min(by + 4, image.height); ++y)
                for (int x = bx; x < std::min(bx + 4, image.width); ++x)
                    if (keep(x + 0.5, y + 0.5)) {
                        s += value(x, y);
                        ++m;
                    }
            if (m == 0)
                continue;
            sum += s;
            n += m;
            blocks.push_back(s / m);
        }
    Estimate e;
    e.pixels = n;
    if (n == 0)
        return e;
    e.mean = sum / n;
    double v = 0.0;
    for (double b : blocks)
        v += (b - e.mean) * (b - e.mean);
    const double k = double(blocks.size());
    e.error = k > 1 ? std::sqrt(v / (k - 1) / k) : 0.0;
    return e;
}

// A sphere in a uniform dome (`sphereInDomeText`) seen at size x size pixels:
// the centre disc of the sphere (half its silhouette) against the dome beyond
// it, whose ratio is 1 for a material that neither absorbs nor emits.
struct SphereFigures {
    Estimate centre;
    Estimate dome;
    double ratio() const { return centre.mean / dome.mean; }
    double sigma() const { return ratio() * std::hypot(centre.error / centre.mean, dome.error / dome.mean); }
};
inline SphereFigures sphereFigures(const LinearImage& image, int size)
{
    const double silhouette =
        kSphereRadius / std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
        sphereCamera(size).pixelsPerSlope();
    const double c = 0.5 * size;
    auto radius = [&](double x, double y) { return std::hypot(x - c, y - c); };
    auto grey = [&](int x, int y) { return image.grey(x, y); };
    SphereFigures f;
    f.centre = estimate(image, [&](double x, double y) { return radius(x, y) < 0.5 * silhouette; }, grey);
    f.dome = estimate(image, [&](double x, double y) { return radius(x, y) > 1.3 * silhouette; }, grey);
    return f;
}

// A small caustic: a grey floor (z = 0) under a clear glass ball of radius
// 0.15 at height 0.9 and a disk lamp 0.1 across at height 1.5 that faces
// down, seen from height 0.5 by a camera looking straight down (so it sees
// the floor within about 0.3 of the origin, where the ball focuses the lamp)
// at resolution x resolution pixels; no environment.
constexpr double kCausticBallHeight = 0.9;
constexpr double kCausticLampHeight = 1.5;
inline std::string causticText(const RenderSetup& s, int resolution)
{
    std::string t = header();
    t += lambertText("grey", 0.6, 0.6, 0.6);
    t += "dielectric glass:\n  .ior = 1.5;\n  .roughness = 1;\n  .transmittance = rgba(1 1 1 1);\n";
    t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
         "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
    t += translated("floorXf", "floor", "grey", 0, 0, 0);
    t += "sphere ball:\n  .radius = 0.15;\n";
    t += translated("ballXf", "ball", "glass", 0, 0, kCausticBallHeight);
    t += "areaLight lamp:\n  .shape = \"disk\";\n  .sizeX = 0.1;\n  .sizeY = 0.1;\n  .intensity = 1000;\n";
    t += "xform lampXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 " + num(kCausticLampHeight) +
         " 1);\n  .children[0] = lamp;\n";
    Pinhole c;
    c.resolution = resolution;
    const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    std::memcpy(c.rows, rows, sizeof rows);
    c.position[2] = 0.5;
    t += cameraText(c);
    t += closingText(s, {"floorXf", "ballXf", "lampXf", "camXf"}, "");
    return t;
}

} // namespace orvane_render_test

// Whole Tiki renders through the public SDK engine: a floor under a square
// area light reflects the panel's view factor in the camera-path modes, the
// Cornell box agrees with orvane's image region by region, a render resumed
// from its saved render state continues it, and a render-state file that
// cannot be resumed gives a fresh render. (The sphere in
// a dome and the floor under a point light are checked on every solver in
// tests/engine/solvers/closed_form_solvers_test.cpp.)
//
// Each closed-form check is held to three standard errors of the measured
// mean, the error estimated from the spread of 4 x 4 pixel blocks, plus a
// small allowance for the filter's bending of the image's edges.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/file.h>
#include <ox/log.h>

#include "sdk/src/files/kfi_header.h"
#include "../solver_render_support.h"

namespace {

using namespace orvane_render_test;
using ox::u32;
using ox::u64;

// The smallest image a camera renders; the small configuration takes fewer samples.
int imageSize() { return 32; }

const tv::TikiMode kCameraModes[] = {tv::TikiMode::PtDl, tv::TikiMode::PtMis, tv::TikiMode::Ppt};

RenderSetup setupIn(const ScratchDir& dir)
{
    RenderSetup s;
    s.threads = 4;
    s.outputDir = dir.path();
    return s;
}

// The floor under a square panel reflects albedo x the panel's view factor
// in every camera-path mode. Near the point the rectangle is sampled by
// solid angle, which the light-sample estimate and its weight must turn into
// the area measure; with emitter hits alone the sub-pixels must not each see
// their own few directions, which the develop's local weighting would darken.
TEST(TikiRender, FloorUnderAreaLightReflectsItsViewFactor)
{
    const Pinhole down = ceilingPanelFloorCamera(imageSize());
    const Pinhole up = ceilingPanelCamera(imageSize());
    const u32 spp = smallRenders() ? 32 : 96;
    // The photon estimate of the progressive mode blurs the irradiance peak
    // under the panel (low by about 3 % after 32 passes, 1 % after 96), and
    // its photon noise is shared by neighbouring blocks, which the block
    // spread does not see.
    auto allowance = [&](tv::TikiMode mode) {
        return mode == tv::TikiMode::Ppt ? (smallRenders() ? 0.05 : 0.025) : 0.01;
    };
    const int c = imageSize() / 2;
    auto near = [&](double x, double y) { return std::fabs(x - c) < 6 && std::fabs(y - c) < 6; };
    const double expected = kCeilingPanelFloorAlbedo * ceilingPanelViewFactorOver(down, near);
    for (const tv::TikiMode mode : kCameraModes) {
        SCOPED_TRACE(tikiModeName(mode));
        ScratchDir dir("tiki_panel");
        const LinearImage floor = renderOnTiki(mode, spp, floorUnderCeilingPanel(setupIn(dir), down), dir);
        const LinearImage panel = renderOnTiki(mode, spp, floorUnderCeilingPanel(setupIn(dir), up), dir);
        ASSERT_FALSE(floor.empty());
        ASSERT_FALSE(panel.empty());
        const Estimate f = estimate(floor, near, [&](int x, int y) { return floor.grey(x, y); });
        const Estimate p = estimate(panel, near, [&](int x, int y) { return panel.grey(x, y); });
        ASSERT_GT(p.mean, 0.0);
        const double ratio = f.mean / p.mean;
        const double sigma = ratio * std::hypot(f.error / std::max(f.mean, 1e-30), p.error / p.mean);
        EXPECT_NEAR(ratio, expected, 3.0 * sigma + allowance(mode) * expected)
            << "floor " << f.mean << " +- " << f.error << " panel " << p.mean << " expected " << expected;
    }
}

// A uniform dome seen alone: each pixel integrates the spectrum at its own
// wavelengths, so the pixels differ by their spectral noise. One set shared by
// every pixel's n-th sample gave the whole image one value, and one colour
// error that no region averages away.
TEST(TikiRender, AUniformDomeShowsSpectralNoiseBetweenPixels)
{
    UserFolder user;
    ScratchDir dir("tiki_dome");
    std::string text = header();
    text += domeText("dome", kDomeLuminance);
    text += cameraText(sphereCamera(imageSize()));
    text += closingText(setupIn(dir), {"camXf"}, "dome");
    const LinearImage image = renderOnTiki(tv::TikiMode::PtDl, 4, text, dir);
    ASSERT_FALSE(image.empty());
    // The red share of each pixel: the dome is grey, so only the wavelengths
    // a pixel sampled move it.
    double sum = 0.0, sum2 = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            const double total = double(p[0]) + double(p[1]) + double(p[2]);
            ASSERT_GT(total, 0.0);
            const double red = double(p[0]) / total;
            sum += red;
            sum2 += red * red;
        }
    const double n = double(image.width) * double(image.height);
    const double mean = sum / n;
    const double deviation = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    EXPECT_GT(deviation, 1e-4) << mean << " +- " << deviation;
}

// A light path whose first direction the emission guide chose carries the
// guide's density in its pdf and in the weights that combine it with the
// camera paths: over the small caustic the guided render has the unguided
// render's mean, in the whole image and in the caustic under the ball, both
// with light tracing alone (every pixel made through the guided start) and
// bidirectionally. The check is on the difference of the two images, whose
// block spread is their noise alone (the image's own structure cancels),
// held to four standard errors.
TEST(TikiRender, GuidedLightPathsKeepTheMean)
{
    const u32 spp = smallRenders() ? 64 : 128;
    const int n = imageSize();
    const int c = n / 2;
    auto all = [](double, double) { return true; };
    auto caustic = [&](double x, double y) { return std::fabs(x - c) < n / 6 && std::fabs(y - c) < n / 6; };
    for (const tv::TikiMode mode : {tv::TikiMode::Lt, tv::TikiMode::Bpt}) {
        SCOPED_TRACE(tikiModeName(mode));
        ScratchDir guidedDir("tiki_guided"), unguidedDir("tiki_unguided");
        const LinearImage guided = renderOnTiki(mode, spp, causticText(setupIn(guidedDir), n), guidedDir, nullptr, true);
        const LinearImage unguided =
            renderOnTiki(mode, spp, causticText(setupIn(unguidedDir), n), unguidedDir, nullptr, false);
        ASSERT_FALSE(guided.empty());
        ASSERT_FALSE(unguided.empty());
        for (const auto& [name, keep] : {std::pair<const char*, std::function<bool(double, double)>>{"image", all},
                                         {"caustic", caustic}}) {
            SCOPED_TRACE(name);
            const Estimate u = estimate(unguided, keep, [&](int x, int y) { return unguided.grey(x, y); });
            const Estimate d =
                estimate(guided, keep, [&](int x, int y) { return guided.grey(x, y) - unguided.grey(x, y); });
            ASSERT_GT(u.mean, 0.0);
            EXPECT_NEAR(d.mean, 0.0, 4.0 * d.error)
                << "guided - unguided " << d.mean << " +- " << d.error << " of " << u.mean;
        }
    }
}

// ---- resuming from the render-state file -------------------------------------------

// The text with its first `from` replaced by `to` (none: unchanged).
std::string edited(std::string text, const char* from, const char* to)
{
    if (from == nullptr)
        return text;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, std::strlen(from), to);
    return text;
}

// The scene text on the Tiki, with the render state saved at the end of the
// render and resumed from by scene hash (the file's header names the solver).
std::string resumable(const std::string& text)
{
    return withSolver(edited(edited(text, ".resume = \"disabled\";", ".resume = \"byHash\";"), ".saveKfi = -1;",
                             ".saveKfi = 0;"),
                      "quorin");
}

// Collects the error lines of the log while alive.
class ErrorLog {
public:
    ErrorLog()
    {
        ox::subscribeLog(this, &ErrorLog::receive);
        ox::flushStartupMessages();
    }
    ~ErrorLog() { ox::unsubscribeLog(this); }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    static void receive(void* context, ox::LogType type, const char* line)
    {
        auto* self = static_cast<ErrorLog*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (type == ox::LogType::Error || type == ox::LogType::Warning)
            self->text_ += std::string(line) + "\n";
    }
    std::mutex mutex_;
    std::string text_;
};

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

// The iteration count stored in a render-state file, -1 when it cannot be read.
double storedIterations(const std::string& path)
{
    tv::KfiHeader header;
    return header.readFile(String(path.c_str())) ? double(header.iterations) : -1.0;
}

// The resumed image against one rendered in one go: their difference,
// averaged over the sphere, is zero within four standard errors of the
// block means of the difference (a resume that lost or doubled the first
// render's light would be off by the sphere's whole brightness).
void expectSameImage(const LinearImage& a, const LinearImage& b, double sphereRadiusPixels)
{
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const double c = 0.5 * a.width;
    auto onSphere = [&](double x, double y) { return std::hypot(x - c, y - c) < 0.8 * sphereRadiusPixels; };
    const Estimate level = estimate(a, onSphere, [&](int x, int y) { return a.grey(x, y); });
    const Estimate d = estimate(a, onSphere, [&](int x, int y) { return a.grey(x, y) - b.grey(x, y); });
    ASSERT_GT(level.mean, 0.0);
    ASSERT_GT(d.pixels, 40);
    EXPECT_LT(std::fabs(d.mean), 4.0 * d.error + 1e-3 * level.mean)
        << "difference " << d.mean << " +- " << d.error << " of " << level.mean;
}

struct ResumeRig {
    ResumeRig() : camera(sphereCamera(imageSize()))
    {
        silhouette = kSphereRadius / std::sqrt(kSphereDistance * kSphereDistance - kSphereRadius * kSphereRadius) *
                     camera.pixelsPerSlope();
    }
    // The grey sphere in the dome, edited as given, rendered from and into
    // the rig's folder (or, not resumable, into `other`).
    std::string scene(const char* from = nullptr, const char* to = nullptr) const
    {
        return resumable(edited(sphereInDome(kAlbedo, setupIn(dir), camera), from, to));
    }
    std::string cleanScene(const ScratchDir& other, const char* from = nullptr, const char* to = nullptr) const
    {
        return edited(sphereInDome(kAlbedo, setupIn(other), camera), from, to);
    }
    std::string stateFile() const { return dir.file("final.kfi"); }
    u32 pixels() const { return u32(camera.resolution * camera.resolution); }
    LinearImage render(u32 spp, const std::string& text, PassRecord& record) const
    {
        return renderOnTiki(kMode, spp, text, dir, &record);
    }

    static constexpr tv::TikiMode kMode = tv::TikiMode::PtDl;
    static constexpr double kAlbedo = 0.5;
    static constexpr u32 kFirst = 4;
    static constexpr u32 kTotal = 12;
    ScratchDir dir{"tiki_resume"};
    Pinhole camera;
    double silhouette = 0.0;
};

// A render saves its state; a longer render of the same scene continues
// from it: it starts with the saved samples, ends with both renders'
// samples and iterations, and its image is the one a single render of the
// whole length gives.
TEST(TikiRender, ResumedRenderContinuesTheSavedOne)
{
    ResumeRig rig;
    const std::string text = rig.scene();
    PassRecord first;
    ASSERT_FALSE(rig.render(ResumeRig::kFirst, text, first).empty());
    EXPECT_FALSE(first.resumed);
    EXPECT_EQ(first.samples, u64(ResumeRig::kFirst) * rig.pixels());
    ASSERT_EQ(storedIterations(rig.stateFile()), double(ResumeRig::kFirst));

    PassRecord resumed;
    const LinearImage continued = rig.render(ResumeRig::kTotal, text, resumed);
    EXPECT_TRUE(resumed.resumed);
    EXPECT_FALSE(resumed.failed);
    EXPECT_EQ(resumed.samplesAtStart, u64(ResumeRig::kFirst) * rig.pixels());
    EXPECT_EQ(resumed.samples, u64(ResumeRig::kTotal) * rig.pixels());
    EXPECT_EQ(resumed.stateSamples, u64(ResumeRig::kTotal) * rig.pixels());
    EXPECT_EQ(resumed.iterations, ResumeRig::kTotal);
    EXPECT_EQ(storedIterations(rig.stateFile()), double(ResumeRig::kTotal));

    ScratchDir other("tiki_resume_whole");
    PassRecord whole;
    const LinearImage once = renderOnTiki(ResumeRig::kMode, ResumeRig::kTotal, rig.cleanScene(other), other, &whole);
    EXPECT_FALSE(whole.resumed);
    expectSameImage(continued, once, rig.silhouette);
}

// A render-state file that cannot be resumed (cut short, from another
// scene, claiming an image far larger than the camera's, or not a
// render-state file at all) gives a fresh render of the full length with a
// sound image, the reason in the log where there is one, and a new file
// that a later render can resume.
TEST(TikiRender, UnusableRenderStateFileGivesAFreshRender)
{
    ResumeRig source;
    PassRecord saved;
    ASSERT_FALSE(source.render(ResumeRig::kFirst, source.scene(), saved).empty());
    const std::vector<char> good = fileBytes(source.stateFile());
    ASSERT_GT(good.size(), 64u);

    // The saved file with its header claiming 60000 x 60000 pixels.
    std::vector<char> oversized;
    {
        const std::string path = source.dir.file("oversized.kfi");
        tv::KfiHeader header;
        ox::File in;
        ASSERT_TRUE(header.read(String(source.stateFile().c_str()), in));
        const size_t dataAt = size_t(in.pos());
        in.close();
        header.xRes = header.yRes = 60000;
        ox::File out;
        ASSERT_TRUE(out.openWriteBinary(String(path.c_str())));
        sdk::Scene scene;
        ASSERT_TRUE(scene.loadDefs(String()) && scene.parse(String(source.scene().c_str())));
        ASSERT_TRUE(header.write(scene.beautyPass(), out));
        out.close();
        oversized = fileBytes(path);
        ASSERT_GT(oversized.size(), 32u);
        oversized.insert(oversized.end(), good.begin() + std::ptrdiff_t(dataAt), good.end());
    }

    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* from; // the edit of the scene rendered over the file
        const char* to;
        const char* logged; // a line the log must hold, or none
    } cases[] = {
        {"truncated", std::vector<char>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), nullptr,
         nullptr, "KFI: Failed to read KFI data."},
        // A smaller sphere: another scene hash.
        {"another scene", good, ".radius = 1;", ".radius = 0.9;", nullptr},
        {"oversized", oversized, nullptr, nullptr,
         "due to resolution mismatch (expected 32 x 32 found 60000 x 60000)"},
        {"not a render state", std::vector<char>(4096, 'x'), nullptr, nullptr, nullptr},
    };
    // One render that never saw a file per scene edit, to hold the others to.
    std::map<std::string, LinearImage> clean;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResumeRig rig;
        writeBytes(rig.stateFile(), c.bytes.data(), c.bytes.size());
        ErrorLog log;
        PassRecord fresh;
        const LinearImage image = rig.render(ResumeRig::kTotal, rig.scene(c.from, c.to), fresh);
        ASSERT_FALSE(image.empty());
        EXPECT_FALSE(fresh.resumed);
        EXPECT_FALSE(fresh.failed);
        EXPECT_EQ(fresh.samplesAtStart, 0u);
        EXPECT_EQ(fresh.samples, u64(ResumeRig::kTotal) * rig.pixels());
        EXPECT_EQ(fresh.stateSamples, u64(ResumeRig::kTotal) * rig.pixels());
        EXPECT_EQ(fresh.iterations, ResumeRig::kTotal);
        if (c.logged != nullptr) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        }
        EXPECT_EQ(storedIterations(rig.stateFile()), double(ResumeRig::kTotal));
        const std::string key = c.from != nullptr ? c.from : "";
        if (clean.count(key) == 0) {
            ScratchDir other("tiki_resume_clean");
            clean[key] = renderOnTiki(ResumeRig::kMode, ResumeRig::kTotal, rig.cleanScene(other, c.from, c.to), other);
        }
        expectSameImage(image, clean[key], rig.silhouette);
    }
}


} // namespace

namespace {

// ---- the Cornell box against the main solver ------------------------------------------

const std::string kCornellPath = std::string(TOVRA_TEST_DATA_DIR) + "/../../examples/cornell.kfa";

LinearImage renderCornell(bool tiki, tv::TikiMode mode, int size, double spp, int threads)
{
    sdk::Scene scene;
    LinearImage image;
    EXPECT_TRUE(scene.loadDefs(String()));
    EXPECT_TRUE(scene.read(String(kCornellPath.c_str()))) << kCornellPath;
    sdk::Node pass = scene.beautyPass();
    sdk::Node settings = scene.settings(true);
    sdk::Node camera = scene.camera();
    if (!pass || !settings || !camera)
        return image;
    bool ok = pass[String("samplesLimit")].set(spp / 1000.0 + 1e-9);
    ok = pass[String("saveImage")].set(ox::i64(-1)) && ok;
    ok = pass[String("saveKfi")].set(ox::i64(-1)) && ok;
    ok = pass[String("resume")].set(String("disabled")) && ok;
    ok = pass[String("denoiseImage")].set(String("never")) && ok;
    ok = settings[String("threads")].set(ox::i64(threads)) && ok;
    ok = settings[String("useGpu")].set(false) && ok;
    ok = camera[String("resolution")].set(ox::math::VecT<2, double>(size, size)) && ok;
    if (tiki)
        ok = pass[String("solver")].set(String("quorin")) && ok;
    EXPECT_TRUE(ok);
    std::unique_ptr<TikiMaker> maker;
    if (tiki)
        maker = std::make_unique<TikiMaker>(mode, u32(spp));
    ScratchDir dir("tiki_cornell");
    const std::string exr = dir.file("cornell.exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    EXPECT_TRUE(info.finished);
    EXPECT_TRUE(info.written) << joined(info.errors);
    if (info.written)
        image = readImage(exr);
    return image;
}

// Region by region, the Tiki's image of the box has the main solver's light
// distribution: each region's mean over the mean of the four regions agrees
// within 2 %. The regions leave out the ceiling light, whose pixels the
// develop clips at white: its share of a whole-image mean would change with
// the two solvers' exposure, not with the light's distribution.
TEST(TikiRender, CornellBoxAgreesWithTheMainSolverPerRegion)
{
    const int size = 32;
    const int threads = smallRenders() ? 4 : 16;
    // At 64 samples a region's share once missed the 2 % bound (1.022) on a
    // loaded sanitizer run; twice the samples cut that noise by about 30 %.
    const double spp = smallRenders() ? 128 : 256;
    const LinearImage reference = renderCornell(false, tv::TikiMode::Bpt, size, 512, threads);
    const LinearImage image = renderCornell(true, tv::TikiMode::PtMis, size, spp, threads);
    ASSERT_EQ(reference.width, size);
    ASSERT_EQ(image.width, size);
    struct Region {
        const char* name;
        double x0, y0, x1, y1;
    };
    const Region regions[] = {
        {"red wall", 0.03, 0.24, 0.19, 0.74},
        {"green wall", 0.81, 0.24, 0.97, 0.74},
        {"back wall", 0.25, 0.22, 0.75, 0.41},
        {"floor", 0.14, 0.87, 0.47, 0.97},
    };
    auto mean = [](const LinearImage& im, int x0, int y0, int x1, int y1) {
        double s = 0.0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                s += im.grey(x, y);
                ++n;
            }
        return n > 0 ? s / n : 0.0;
    };
    auto regionMean = [&](const LinearImage& im, const Region& r) {
        const int x0 = int(std::ceil(r.x0 * size)), x1 = int(r.x1 * size);
        const int y0 = int(std::ceil(r.y0 * size)), y1 = int(r.y1 * size);
        return mean(im, x0, y0, x1, y1);
    };
    double referenceAll = 0.0;
    double imageAll = 0.0;
    for (const Region& r : regions) {
        referenceAll += regionMean(reference, r) / std::size(regions);
        imageAll += regionMean(image, r) / std::size(regions);
    }
    ASSERT_GT(referenceAll, 0.0);
    ASSERT_GT(imageAll, 0.0);
    for (const Region& r : regions) {
        const double a = regionMean(reference, r) / referenceAll;
        const double b = regionMean(image, r) / imageAll;
        EXPECT_NEAR(b / a, 1.0, 0.02) << r.name << ": main " << a << " tiki " << b;
    }
}

} // namespace

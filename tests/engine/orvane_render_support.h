#pragma once
// Whole renders for the closed-form image tests: small scenes written as
// scene text, rendered in-process by the public SDK engine with the orvane
// solver, and read back as linear float pixels from the 32-bit EXR the
// engine writes.
//
// Every scene here develops linearly: the sensor has no tonemapping node (the
// identity operator), natural vignetting is fully compensated, the exposure
// mode is manual (the sensor's ISO is used as given), the glossy clamp is off,
// and the pass ends in a 32-bit output so the final development keeps values
// above one. Nothing is resumed from or saved as a render-state file, and the
// pass's own output file goes to a scratch folder.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include <ox/string.h>

#include <tovra_sdk/engine.h>
#include <tovra_sdk/tovra_sdk.h>

#include "sanitized_build.h"

namespace orvane_render_test {

namespace sdk = ox::tovra_sdk;
using ox::String;


// The small configuration: sanitizer builds, or TOVRA_RENDER_TEST_SMALL=1.
inline bool smallRenders()
{
    const char* v = std::getenv("TOVRA_RENDER_TEST_SMALL");
    return kSanitizedBuild || (v != nullptr && v[0] == '1');
}

inline std::string num(double v)
{
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// ---- scene text ----------------------------------------------------------------

// A pinhole camera with a square sensor and image. Its transform is in the
// scene's row-vector form: rows are the images of the camera's local x, y and
// z axes, then the position. The camera looks along its local +z; raster x
// grows with local +x and raster y (downwards in the image) with local +y.
struct Pinhole {
    int resolution = 48;
    double sensorMm = 24;
    double focalMm = 20;
    double iso = 100;
    double shutter = 250;
    double rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double position[3] = {0, 0, 0};

    // Camera-local coordinates of a world point.
    void toLocal(const double p[3], double local[3]) const
    {
        const double d[3] = {p[0] - position[0], p[1] - position[1], p[2] - position[2]};
        for (int i = 0; i < 3; ++i)
            local[i] = d[0] * rows[i][0] + d[1] * rows[i][1] + d[2] * rows[i][2];
    }
    // Pixels per unit of x/z (or y/z) on the film.
    double pixelsPerSlope() const { return focalMm / sensorMm * resolution; }
    // The raster position (pixel units, origin at the image's top-left
    // corner) the pinhole projection gives a world point in front of it.
    void project(const double p[3], double& rx, double& ry) const
    {
        double l[3];
        toLocal(p, l);
        rx = 0.5 * resolution + l[0] / l[2] * pixelsPerSlope();
        ry = 0.5 * resolution + l[1] / l[2] * pixelsPerSlope();
    }
    // The world point at camera-local depth `depth` that projects to the
    // raster position.
    void unproject(double rx, double ry, double depth, double p[3]) const
    {
        const double l[3] = {(rx - 0.5 * resolution) / pixelsPerSlope() * depth,
                             (ry - 0.5 * resolution) / pixelsPerSlope() * depth, depth};
        for (int j = 0; j < 3; ++j)
            p[j] = position[j] + l[0] * rows[0][j] + l[1] * rows[1][j] + l[2] * rows[2][j];
    }
};

// What the beauty pass and the settings ask for.
struct RenderSetup {
    double samplesPerPixel = 16;
    int threads = 1;
    std::string outputDir; // where the pass writes its own final file
};

inline std::string header() { return "# tovra scene\n# version: 20241014\n\n"; }

inline std::string lambertText(const std::string& name, double r, double g, double b)
{
    return "lambert " + name + ":\n  .reflectance = rgba(" + num(r) + " " + num(g) + " " + num(b) + " 1);\n";
}

inline std::string translated(const std::string& xformName, const std::string& child, const std::string& material,
                              double x, double y, double z)
{
    std::string t = "xform " + xformName + ":\n";
    if (!material.empty())
        t += "  .material = " + material + ";\n";
    t += "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  " + num(x) + " " + num(y) + " " + num(z) + " 1);\n";
    t += "  .children[0] = " + child + ";\n";
    return t;
}

// A uniform dome: both colours white.
inline std::string domeText(const std::string& name, double luminance)
{
    return "colorDome " + name + ":\n  .luminance = " + num(luminance) +
           ";\n  .zenith = rgba(1 1 1 1);\n  .horizon = rgba(1 1 1 1);\n";
}

// A float RGB image of w x h pixels whose texel (x, y) is value(x, y) in all
// three channels; false when it cannot be written.
inline bool writeGreyImage(const std::string& path, int w, int h, const std::function<float(int, int)>& value)
{
    auto out = OIIO::ImageOutput::create(path);
    if (!out)
        return false;
    const OIIO::ImageSpec spec(w, h, 3, OIIO::TypeDesc::FLOAT);
    if (!out->open(path, spec))
        return false;
    std::vector<float> pixels(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = value(x, y);
    const bool ok = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    return out->close() && ok;
}

// A white Lambert sphere of the given radius at z = 2 ("ballXf").
inline std::string whiteSphereText(double radius)
{
    std::string t = lambertText("white", 1.0, 1.0, 1.0);
    t += "sphere ball:\n  .radius = " + num(radius) + ";\n";
    t += translated("ballXf", "ball", "white", 0, 0, 2);
    return t;
}

// The image dome "dome" of the file white.exr in folder at the given
// luminance; rows, when given, is its 3 x 3 turn, row by row.
inline std::string whiteImageDomeText(const std::string& folder, double luminance, const double* rows = nullptr)
{
    std::string t = "imageDome dome:\n  .dir = \"" + folder + "\";\n  .file = \"white\";\n  .ext = \".exr\";\n"
                    "  .luminance = " + num(luminance) + ";\n";
    if (rows) {
        t += "  .xform = mat3(";
        for (int i = 0; i < 9; ++i)
            t += num(rows[i]) + (i == 8 ? ");\n" : " ");
    }
    return t;
}

// The camera, its lens, sensor and transform ("camXf").
inline std::string cameraText(const Pinhole& c)
{
    std::string t;
    t += "sensor sensor1:\n";
    t += "  .iso = " + num(c.iso) + ";\n";
    t += "  .size = vec2(" + num(c.sensorMm) + " " + num(c.sensorMm) + ");\n";
    t += "thinLens lens1:\n";
    t += "  .vignetting.natural = 0;\n";
    t += "  .vignetting.optical = 0;\n";
    t += "  .steps[0].fStop = 8;\n";
    t += "  .steps[0].focalLen = " + num(c.focalMm) + ";\n";
    t += "  .steps[0].focusDist = 5;\n";
    t += "camera cam:\n";
    t += "  .lens = lens1;\n";
    t += "  .sensor = sensor1;\n";
    t += "  .resolution = vec2(" + num(c.resolution) + " " + num(c.resolution) + ");\n";
    t += "  .exposureMode = \"manual\";\n";
    t += "  .shutter = " + num(c.shutter) + ";\n";
    t += "  .pinhole = true;\n";
    t += "xform camXf:\n  .steps[0].xform = mat4(";
    for (int i = 0; i < 3; ++i)
        t += num(c.rows[i][0]) + " " + num(c.rows[i][1]) + " " + num(c.rows[i][2]) + " 0  ";
    t += num(c.position[0]) + " " + num(c.position[1]) + " " + num(c.position[2]) + " 1);\n";
    t += "  .children[0] = cam;\n";
    return t;
}

// The beauty pass of the linear 32-bit render.
inline std::string passText(const RenderSetup& s)
{
    std::string t = "beautyPass beauty:\n";
    t += "  .solver = \"orvane\";\n";
    // Thousands of samples per pixel; the small excess keeps the count from
    // truncating one below.
    t += "  .samplesLimit = " + num(s.samplesPerPixel / 1000.0 + 1e-9) + ";\n";
    t += "  .denoiseImage = \"never\";\n";
    t += "  .clampGlossyInd = 0;\n";
    t += "  .resume = \"disabled\";\n";
    t += "  .saveKfi = -1;\n";
    t += "  .saveImage = 0;\n";
    t += "  .outputExt = \".exr\";\n";
    t += "  .outputDepth = 32u;\n";
    t += "  .colorSpace = \"linear\";\n";
    return t;
}

// The closing nodes: settings (camera, optional environment, threads, output
// folder), state and global, with the world root's children listed.
inline std::string closingText(const RenderSetup& s, const std::vector<std::string>& rootChildren,
                               const std::string& environment)
{
    std::string t = "xform root:\n";
    for (size_t i = 0; i < rootChildren.size(); ++i)
        t += "  .children[" + std::to_string(i) + "] = " + rootChildren[i] + ";\n";
    t += passText(s);
    t += "settings settings1:\n";
    t += "  .camera = cam;\n";
    t += "  .beautyPass = beauty;\n";
    if (!environment.empty())
        t += "  .environment = " + environment + ";\n";
    t += "  .threads = " + std::to_string(s.threads) + ";\n";
    t += "  .useGpu = false;\n";
    t += "  .outputDir = \"" + s.outputDir + "\";\n";
    t += "  .outputName = \"final\";\n";
    t += "state state1:\n  .world = root;\n  .settings = settings1;\n";
    t += "global global:\n  .states[0] = state1;\n";
    return t;
}

// A unit sphere wearing the material `material` (whose nodes `materialText`
// defines) in a uniform dome of 1000 cd/m², seen from 3 units to the side by
// a camera of resolution x resolution pixels.
inline std::string sphereInDomeText(const RenderSetup& s, const std::string& materialText,
                                    const std::string& material, int resolution)
{
    Pinhole c;
    c.resolution = resolution;
    c.position[2] = -3.0;
    std::string t = header();
    t += materialText;
    t += "sphere ball:\n  .radius = 1;\n";
    t += translated("ballXf", "ball", material, 0, 0, 0);
    t += domeText("dome", 1000.0);
    t += cameraText(c);
    t += closingText(s, {"ballXf", "camXf"}, "dome");
    return t;
}

// ---- images ---------------------------------------------------------------------

struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgb; // row-major, three floats per pixel

    const float* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // Plain channel mean: the display transform is linear, so any fixed
    // weighting would do for ratios of grey scenes.
    double grey(int x, int y) const
    {
        const float* p = at(x, y);
        return (double(p[0]) + double(p[1]) + double(p[2])) / 3.0;
    }
    bool empty() const { return rgb.empty(); }
};

// Mean grey of the pixels x in [x0, x1), y in [y0, y1); 0 for an empty region.
inline double meanGrey(const LinearImage& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            sum += image.grey(x, y);
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// Reads an image file as float RGB; an empty image when it cannot.
inline LinearImage readImage(const std::string& path)
{
    LinearImage image;
    auto in = OIIO::ImageInput::open(path);
    if (!in)
        return image;
    const OIIO::ImageSpec spec = in->spec();
    if (spec.nchannels < 3) {
        in->close();
        return image;
    }
    std::vector<float> all(size_t(spec.width) * size_t(spec.height) * size_t(spec.nchannels));
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, all.data())) {
        in->close();
        return image;
    }
    in->close();
    image.width = spec.width;
    image.height = spec.height;
    image.rgb.resize(size_t(spec.width) * size_t(spec.height) * 3);
    for (size_t i = 0; i < size_t(spec.width) * size_t(spec.height); ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb[i * 3 + size_t(c)] = all[i * size_t(spec.nchannels) + size_t(c)];
    return image;
}

// ---- rendering ------------------------------------------------------------------

// Waits for the end of a render and keeps the engine's errors.
class RenderListener : public sdk::EngineObserver {
public:
    explicit RenderListener(std::string pass) : pass_(std::move(pass)) {}

    void onError(String pass, String error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.push_back(std::string(pass.buf()) + ": " + error.buf());
    }
    void onProgress(String pass, sdk::Progress progress) override
    {
        if (std::string(pass.buf()) != pass_)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (progress.benchmark() > 0)
            benchmark_ = progress.benchmark();
        const sdk::RenderCounts counts = progress.counts();
        if (counts.counted)
            samplesPerPixel_ = counts.samplesPerPixel;
    }
    void onStopped(String pass) override
    {
        const std::string name = pass.buf();
        if (!name.empty() && name != pass_)
            return;
        // Notified under the lock: a waiter that wakes and destroys the
        // listener cannot overlap the notification still under way.
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    // False when the render has not ended within the time (a hang guard,
    // not a speed requirement).
    bool waitStopped(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return stopped_; });
    }
    std::vector<std::string> errors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    // The last nonzero sampling rate the solver reported (thousands of
    // samples per second).
    ox::u64 benchmark()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return benchmark_;
    }
    // The samples per pixel of the last progress report that counted them;
    // -1 when none did.
    double samplesPerPixel()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samplesPerPixel_;
    }

private:
    std::string pass_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> errors_;
    ox::u64 benchmark_ = 0;
    double samplesPerPixel_ = -1.0;
    bool stopped_ = false;
};

// A scratch folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag)
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tovra_orvane_" + std::to_string(::getpid()) + "_" + tag + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Points the user folder (TOVRA_USER_DIR) at a scratch folder for its
// lifetime: the path-guiding solver writes debug images there, which must
// not land in the home directory.
class UserFolder {
public:
    UserFolder() : dir_("ptg2_user")
    {
        const char* old = std::getenv("TOVRA_USER_DIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        ::setenv("TOVRA_USER_DIR", dir_.path().c_str(), 1);
    }
    ~UserFolder()
    {
        if (had_)
            ::setenv("TOVRA_USER_DIR", old_.c_str(), 1);
        else
            ::unsetenv("TOVRA_USER_DIR");
    }
    const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    bool had_ = false;
    std::string old_;
};

struct RenderOutput {
    bool loaded = false;   // the scene text parsed and the engine took it
    bool started = false;  // the engine started the render
    bool finished = false; // the render ended by itself
    bool written = false;  // every requested file was written
    std::vector<std::string> errors;
    ox::u64 benchmark = 0;
    double samplesPerPixel = -1.0; // the last progress report's count; -1: none counted
};

// Renders a scene already in an SDK scene and writes the beauty pass's image
// to each (path, bit depth) given; the colour space "linear" for 32 bits.
// Without `imageUpdates` the engine hands out no images while it renders.
inline RenderOutput renderAndWrite(sdk::Scene scene, const std::vector<std::pair<std::string, ox::u64>>& files,
                                   std::chrono::seconds timeout = std::chrono::seconds(300), bool imageUpdates = true)
{
    RenderOutput out;
    sdk::Node pass = scene.beautyPass();
    if (!pass)
        return out;
    const std::string passName = pass.name().buf();
    RenderListener listener(passName);
    sdk::Engine engine;
    engine.subscribe(&listener);
    if (!imageUpdates)
        engine.disableImageUpdates();
    out.loaded = engine.loadScene(scene);
    if (out.loaded) {
        out.started = engine.start();
        if (out.started)
            out.finished = listener.waitStopped(timeout);
        if (!out.finished)
            engine.abort(true);
    }
    if (out.finished) {
        out.written = true;
        for (const auto& [path, depth] : files)
            out.written = engine.writeImage(String(passName.c_str()), String(path.c_str()), depth,
                                            String(depth == 32 ? "linear" : "")) &&
                          out.written;
    }
    engine.stop(true, false);
    engine.unsubscribe(&listener);
    out.errors = listener.errors();
    out.benchmark = listener.benchmark();
    out.samplesPerPixel = listener.samplesPerPixel();
    return out;
}

// Parses scene text, renders it and reads the 32-bit linear image back.
inline LinearImage renderText(const std::string& text, const ScratchDir& dir, RenderOutput* info = nullptr)
{
    sdk::Scene scene;
    LinearImage image;
    RenderOutput out;
    if (scene.loadDefs(String()) && scene.parse(String(text.c_str()))) {
        const std::string exr = dir.file("linear.exr");
        out = renderAndWrite(scene, {{exr, 32}});
        if (out.written)
            image = readImage(exr);
    }
    if (info)
        *info = out;
    return image;
}

// Renders a prepared scene into `dir` as NAME.exr and reads it back; a render
// that does not load, start, finish and write, or that reports errors, fails
// the test without stopping it (the image is then empty).
inline LinearImage renderSceneImage(sdk::Scene scene, const ScratchDir& dir, const std::string& name)
{
    LinearImage image;
    const std::string exr = dir.file(name + ".exr");
    const RenderOutput info = renderAndWrite(scene, {{exr, 32}});
    EXPECT_TRUE(info.loaded && info.started && info.finished && info.written);
    for (const std::string& e : info.errors)
        ADD_FAILURE() << e;
    if (info.written)
        image = readImage(exr);
    return image;
}

} // namespace orvane_render_test

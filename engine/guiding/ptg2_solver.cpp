#include "engine/guiding/ptg2_solver.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <future>
#include <stdexcept>
#include <string>

#include <ox/fs.h>
#include <ox/log.h>

#include "engine/camera/camera.h"
#include "engine/camera/tonemapping.h"
#include "engine/lights/pixel_buffer.h"
#include "engine/render_state/kfi_resume.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "engine/spectral/colour.h"
#include "engine/tiki/tiki_segment.h"

namespace ox::tovra::ptg2 {

namespace {

// The next save point: ⌈iterationsFromLevel(round(level(iterations) + 1))⌉.
u32 nextSaveIteration(u32 iterations)
{
    const double level = std::round(levelFromIterations(double(iterations)) + 1.0);
    return u32(std::ceil(iterationsFromLevel(level)));
}

float clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

} // namespace

u64 spatialThreshold(u32 n)
{
    return u64(std::sqrt(std::ldexp(1.0, i32(n)) * 0.25) * double(kSpatialSubdivisionBase));
}

u32 samplesWithinTime(u32 planned, double secondsLeft, double secondsPerSample, double overheadSeconds, u32 evicted)
{
    if (!(secondsPerSample > 0.0) || !std::isfinite(secondsPerSample))
        return planned;
    const double fit = std::floor((secondsLeft - overheadSeconds) / secondsPerSample);
    if (fit >= double(planned))
        return planned;
    if (!(fit >= 1.0) || fit <= double(evicted))
        return 0;
    return u32(fit);
}

Ptg2::Ptg2(tovra_sdk::Node pass) : TileSolver(std::move(pass)) {}

Ptg2::~Ptg2()
{
    if (renderThread.joinable())
        renderThread.join();
    pool.stop();
}

void Ptg2::prepare()
{
    const RenderContext& ctx = renderContext();
    const math::Vec2u region = ctx.cameraRecord.sensor.regionSize;
    regionOrigin = ctx.cameraRecord.sensor.regionOrigin;
    width = region.x * kSupersampling;
    height = region.y * kSupersampling;
    pool.stop();
    if (!pool.start(std::max(ctx.threadCount, 1u)))
        throw std::runtime_error(std::string("the path-guiding solver could not start its render threads: ") +
                                 pool.startError().buf());
    records.clear();
    recordsReady = true;
    for (u32 d = 0; d < pool.threadCount(); ++d) {
        auto record = std::make_unique<ThreadRecord>();
        if (!record->prepare(d, width, height))
            recordsReady = false;
        records.push_back(std::move(record));
    }
    const ImageSize size(width, height);
    recordsReady = squaredLuminance.createZero(size) && sampleCounts.createZero(size) &&
                   current.create(width, height) && recordsReady;
    for (u32 i = 0; i < kKeptIterations; ++i) {
        recordsReady = kept[i].create(width, height) && recordsReady;
        keptVariance[i] = 0.0;
    }
    keptCount = 0;
    for (ImageFloat& plane : combined)
        recordsReady = plane.createZero(size) && recordsReady;
    tiles = makeTiles(width, height);
    completed = 0;
}

void Ptg2::run()
{
    RenderContext& ctx = ownContext();
    notifyStarted();
    bool ok = allocateKfiBuffers(false);
    if (!resumed)
        ok = allocateKfiBuffers(false);
    if (!ok || !recordsReady) {
        logError("Insufficient memory: could not allocate KFI buffers.");
        // A render that could not begin failed, as the Tiki's does: it is
        // neither reported finished nor said to be black.
        ctx.failed = true;
        if (renderThread.joinable())
            renderThread.join();
        renderThread = std::thread([this] {
            pool.stop();
            notifyStopped();
        });
        return;
    }
    logInfo("Starting render...");
    if (renderThread.joinable())
        renderThread.join();
    // Restarted before the render thread exists: that thread reads and
    // restarts the timer itself.
    ctx.renderTimer.restart();
    renderThread = std::thread([this] { renderThreadBody(); });
}

void Ptg2::renderThreadBody()
{
    RenderContext& ctx = ownContext();
    notifyProgress();
    setFlushDenormals(true);
    {
        const WavelengthSampler sampler(2);
        wavelengthSets.build(sampler.cmfTable, 0);
    }
    if (resumed && kfi.loaded)
        kfi.loaded = false;
    else
        kfi.resetForRender();
    ctx.renderTimer.restart();

    // The scene as the estimator sees it.
    const EngineScene& rs = *ctx.scene;
    worldScene = std::make_unique<TikiWorldScene>(rs);
    tikiScene = std::make_unique<EnvironmentScene>(*worldScene, rs.environments.get());
    shadowScene = std::make_unique<TikiWorldShadowScene>(TikiWorldShadowScene::of(rs));
    if (ctx.camera != nullptr)
        cameraAccess = std::make_unique<TikiEngineCamera>(*ctx.camera);
    lights = SampledLights{};
    if (rs.worldData.sampledLights.size() > 0) {
        lights.records = &rs.worldData.sampledLights[0];
        lights.count = rs.worldData.sampledLights.size();
    }

    math::Vec3f lo = rs.worldData.bounds.min;
    math::Vec3f hi = rs.worldData.bounds.max;
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) {
        lo = math::Vec3f(-1.0f, -1.0f, -1.0f);
        hi = math::Vec3f(1.0f, 1.0f, 1.0f);
    }
    const float e = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    hi = lo + math::Vec3f(e, e, e);
    const float m = 0.01f * e;
    lo = lo - math::Vec3f(m, m, m);
    hi = hi + math::Vec3f(m, m, m);
    tree = std::make_unique<Stree>(lo, hi);

    estimator = EstimatorScene{};
    estimator.scene = tikiScene.get();
    estimator.shadows = shadowScene.get();
    estimator.camera = cameraAccess.get();
    estimator.lights = &lights;
    estimator.environments = rs.environments.get();
    estimator.tree = tree.get();
    estimator.bouncesDiffuse = float(ctx.options.bouncesDiffuse);
    estimator.bouncesSpecular = float(ctx.options.bouncesSpecular);

    double last = 0.0;
    for (;;) {
        const double t = ctx.renderTimer.elapsed();
        if (t > last + 1.0) {
            last = std::trunc(t);
            notifyProgress();
        }
        if (ctx.aborting || (ctx.stopping && interactive()))
            break;
        if (cameraAccess == nullptr || wavelengthSets.size() == 0)
            break; // no camera or no wavelengths: nothing to render
        iterate();
        // By time: the next iteration is cut to the time left, as the samples
        // limit cuts it; the render ends when not one sample per pixel fits.
        const bool outOfTime = nextIterationSamples() == 0;
        const bool final = ctx.stopping || (ctx.options.endsByTime() && outOfTime) ||
                           cameraSamplesPerPixel() >= u64(ctx.samplesLimit) ||
                           (ctx.options.endsByLevel() &&
                            double(completed) >= levelFromIterations(double(ctx.options.targetIterations)));
        const bool updateDue = imageUpdateDue();
        const bool saveDue = imageSaveDue(final, false);
        const bool kfiDue = kfiSaveDue(final);
        const bool postPending = denoiseWanted(final) || kfi.postProcessSteps(denoiseWanted(final)) > 1;
        if (saveDue || updateDue)
            updateImage(false, false);
        if (saveDue) {
            if (ctx.aborting)
                break;
            saveOutputImage(final, nullptr, String(), postPending ? String("_nopost") : String());
            nextImageSaveIteration = nextSaveIteration(iterations);
        }
        if (kfiDue) {
            if (ctx.aborting)
                break;
            saveKfiState(kfi, kfiSaveRequest(kfiDeveloperMode()));
            nextKfiSaveIteration = nextSaveIteration(iterations);
        }
        if (final) {
            finish();
            break;
        }
    }
    ctx.renderTimer.stop();
    notifyProgress();
    pool.stop();
    notifyStopped();
}

u64 Ptg2::cameraSamplesPerPixel() const
{
    const u64 cameraPixels = u64(width / kSupersampling) * u64(height / kSupersampling);
    return cameraPixels != 0 ? samples / cameraPixels : 0;
}

void Ptg2::adjustProgressInputs(QuorinProgressInputs& inputs) const
{
    const RenderContext& ctx = renderContext();
    if (ctx.options.targetIterations == noIterationLimit)
        return;
    // The level ends after n iterations of 1, 2, 4, ... render samples.
    const double n = std::ceil(levelFromIterations(double(ctx.options.targetIterations)));
    const double renderSamples = std::exp2(std::min(n, 20.0)) - 1.0;
    const double cameraSamples = renderSamples * double(kSupersampling * kSupersampling);
    inputs.targetIterations = u32(std::min(cameraSamples, 999999.0));
}

u32 Ptg2::nextIterationSamples() const
{
    const RenderContext& ctx = renderContext();
    u32 spp = 1u << std::min(completed, 20u);
    // The samples limit cuts the last iteration short: just enough render
    // samples to reach it.
    if (ctx.samplesLimit != noSampleLimit) {
        const u64 limit = u64(ctx.samplesLimit);
        const u64 taken = cameraSamplesPerPixel();
        const u64 left = limit > taken ? limit - taken : 0;
        const u64 perPixel = kSupersampling * kSupersampling;
        spp = u32(std::clamp<u64>((left + perPixel - 1) / perPixel, 1, spp));
    }
    // So does the time limit, by the last iteration's pace; the first
    // iteration always runs.
    if (ctx.options.endsByTime() && completed > 0) {
        const double left = double(ctx.options.renderSeconds) - double(ctx.renderTimer.elapsed());
        const u32 evicted = keptCount == kKeptIterations ? keptSamples[0] : 0;
        spp = samplesWithinTime(spp, left, secondsPerSample, overheadSeconds, evicted);
    }
    return spp;
}

void Ptg2::iterate()
{
    const RenderContext& ctx = renderContext();
    const double begun = ctx.renderTimer.elapsed();
    const u32 n = completed;
    const u32 spp = std::max(nextIterationSamples(), 1u);
    tree->refine(spatialThreshold(n), kSpatialMemoryLimitMB);
    resetDistributions(*tree, kDtreeDepthLimit, kDtreeSubdivisionFraction);
    // Past the time limit the workers leave the pixels they have not reached
    // (after the first iteration, which always covers the image): the pace
    // of the last iteration only estimates this one's.
    cutAtDeadline = ctx.options.endsByTime() && n > 0;
    const double renderBegun = ctx.renderTimer.elapsed();
    const double sum = renderIteration(spp);
    const double rendered = ctx.renderTimer.elapsed() - renderBegun;
    cutAtDeadline = false;
    // The samples taken, and the share of the pixels they reached: an
    // iteration cut short by a stop or the time limit left some without.
    double taken = 0.0;
    u64 reached = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const float w = current.at(x, y).w;
            taken += double(w);
            reached += w > 0.0f ? 1 : 0;
        }
    // The variance of the iteration's pixel means, by which it is weighed
    // against the other kept iterations, summed as over the whole image.
    const double coverage = reached > 0 ? double(width) * double(height) / double(reached) : 1.0;
    const double v = sum * coverage / double(spp);
    samples += u64(taken);
    buildDistributions(*tree);
    if (n < kKeptIterations) {
        kept[n].copyFrom(current);
        keptVariance[n] = v;
        keptSamples[n] = spp;
    } else {
        for (u32 i = 0; i + 1 < kKeptIterations; ++i) {
            kept[i].copyFrom(kept[i + 1]);
            keptVariance[i] = keptVariance[i + 1];
            keptSamples[i] = keptSamples[i + 1];
        }
        kept[kKeptIterations - 1].copyFrom(current);
        keptVariance[kKeptIterations - 1] = v;
        keptSamples[kKeptIterations - 1] = spp;
    }
    keptCount = std::min(n + 1, kKeptIterations);
    writeDebugImage(combineIterations(false));
    completed = n + 1;
    // The pace the next iteration is fitted by: per sample per pixel of this
    // one, as far as it got, and the rest of its work beside.
    const double perPixelSamples = reached > 0 ? taken / (double(width) * double(height)) : 0.0;
    secondsPerSample = perPixelSamples > 0.0 ? rendered / perPixelSamples : 0.0;
    overheadSeconds = std::max(0.0, (ctx.renderTimer.elapsed() - begun) - rendered);
}

double Ptg2::renderIteration(u32 spp)
{
    squaredLuminance.fill(0.0f);
    current.clear();
    const std::clock_t start = std::clock();
    logInfo("%d", i32(completed));
    for (Tile& t : tiles)
        t.pixelCount = u32((t.x1 - t.x0 + 1.0f) * (t.y1 - t.y0 + 1.0f));
    estimator.iteration = completed;
    const u32 jobs = jobCount(tiles.size());
    std::vector<std::future<int>> pending;
    pending.reserve(jobs);
    for (u32 j = 0; j < jobs; ++j)
        pending.push_back(pool.enqueue(
            [this](u32 job, u32 samples) {
                const i32 worker = pool.indexOf(std::this_thread::get_id());
                if (worker < 0 || u32(worker) >= records.size())
                    return 0;
                for (u32 i = 0; i < kTilesPerJob; ++i) {
                    const u64 t = u64(job) * kTilesPerJob + i;
                    if (t < tiles.size())
                        renderTilePixels(u32(worker), tiles[t], samples);
                }
                return 0;
            },
            j, spp));
    for (std::future<int>& f : pending)
        f.get();
    const double v = iterationVariance(current, squaredLuminance);
    logInfo("Done in %f s", double(std::clock() - start) / double(CLOCKS_PER_SEC));
    return v;
}

void Ptg2::renderTilePixels(u32 worker, const Tile& tile, u32 spp)
{
    const RenderContext& ctx = renderContext();
    ThreadRecord& r = *records[worker];
    RandomManagerHF& sampler = r.halton;
    for (u32 y = u32(tile.y0); float(y) <= tile.y1; ++y)
        for (u32 x = u32(tile.x0); float(x) <= tile.x1; ++x) {
            // A stop or an abort ends the iteration at once (its later
            // iterations take many seconds); the pixels not reached hold no
            // samples of it, which the combination of iterations allows for.
            if (ctx.stopping.load(std::memory_order_relaxed) || ctx.aborting.load(std::memory_order_relaxed))
                return;
            if (cutAtDeadline && ctx.renderTimer.elapsed() >= ctx.options.renderSeconds)
                return;
            const float c = sampleCounts.at(x, y);
            for (u32 s = 0; s < spp; ++s) {
                // The Halton index whose first two dimensions fall into this
                // pixel, counting on from the samples already taken there
                // (64-bit: no wrap after a few hundred samples).
                sampler.sampleIndex = sampler.pixelSampleIndex(x, y, u64(s) + u64(c));
                sampler.dimension = 0;
                const double u = permutedHalton(sampler.haltonTable, 0, sampler.sampleIndex);
                const double v = permutedHalton(sampler.haltonTable, 1, sampler.sampleIndex);
                sampler.dimension = 2;
                math::Vec2f film(float(u) * sampler.baseScales[0], float(v) * sampler.baseScales[1]);
                // Pixels of the grid's repeat lie past the scales: place the
                // sample in its own pixel.
                film.x = float(x) + (film.x - std::floor(film.x));
                film.y = float(y) + (film.y - std::floor(film.y));
                // The region's origin, in render pixels.
                const math::Vec2f shifted(film.x + float(regionOrigin.x * kSupersampling),
                                          film.y + float(regionOrigin.y * kSupersampling));
                // Each pixel starts at its own place in the table and takes the
                // next set for each sample: one set for the whole image would
                // leave the same spectral error in every pixel.
                const WavelengthSet& set = wavelengthSets.pick(wavelengthSetStart(x, y) + u32(u64(s) + u64(c)));
                const math::Vec3f xyz = samplePixel(r, estimator, shifted, set);
                XyzwPixel& p = current.at(x, y);
                p.x += xyz.x;
                p.y += xyz.y;
                p.z += xyz.z;
                p.w += 1.0f;
                squaredLuminance.at(x, y) += xyz.y * xyz.y;
            }
            sampleCounts.at(x, y) = c + float(spp);
        }
}

ImageRgb8 Ptg2::combineIterations(bool)
{
    // Each kept iteration is an unbiased image; they are weighed by the
    // inverse of their variance, the weights of a pixel normalised over the
    // iterations that hold samples there (slots not yet filled hold none).
    // An iteration without measurable variance (one sample per pixel, or a
    // noise-free scene) would take the whole image by its inverse: then every
    // sample counts alike, as in one image of all kept samples (equal weights
    // gave the first iteration's single sample as much say as the eight of
    // the fourth).
    bool pooled = false;
    double inverse[kKeptIterations] = {};
    for (u32 i = 0; i < keptCount; ++i) {
        const double v = keptVariance[i];
        inverse[i] = v > 0.0 ? 1.0 / v : 0.0;
        pooled = pooled || !(inverse[i] > 0.0 && std::isfinite(inverse[i]));
    }
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            double X = 0.0, Y = 0.0, Z = 0.0, total = 0.0;
            for (u32 i = 0; i < keptCount; ++i) {
                const XyzwPixel& p = kept[i].at(x, y);
                if (!(p.w > 0.0f))
                    continue;
                const double weight = pooled ? double(p.w) : inverse[i];
                const double k = weight / double(p.w);
                X += k * double(p.x);
                Y += k * double(p.y);
                Z += k * double(p.z);
                total += weight;
            }
            const double norm = total > 0.0 ? 1.0 / total : 0.0;
            combined[0].at(x, y) = float(X * norm);
            combined[1].at(x, y) = float(Y * norm);
            combined[2].at(x, y) = float(Z * norm);
        }
    storeCombined();
    return toDisplay();
}

void Ptg2::storeCombined()
{
    // The record's accumulation: one sample per camera pixel holding the
    // mean of its four render pixels, each of which is one half-pixel cell.
    const u32 w = width / kSupersampling;
    const u32 h = height / kSupersampling;
    // The record develops its sums with its own exposure scale (over its
    // iteration count): the combined image already holds the exposure.
    double undo = kfi.exposureScale > 0.0f && std::isfinite(kfi.exposureScale) ? 1.0 / kfi.exposureScale : 1.0;
    if (kfi.header.iterations != 0)
        undo *= double(kfi.header.iterations);
    const float k = float(undo);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const u32 cx = regionOrigin.x + x;
            const u32 cy = regionOrigin.y + y;
            float X = 0.0f, Y = 0.0f, Z = 0.0f;
            for (u32 j = 0; j < 2; ++j)
                for (u32 i = 0; i < 2; ++i) {
                    const u32 px = 2 * x + i;
                    const u32 py = 2 * y + j;
                    const float a = combined[0].at(px, py) * k;
                    const float b = combined[1].at(px, py) * k;
                    const float c = combined[2].at(px, py) * k;
                    X += a;
                    Y += b;
                    Z += c;
                    const u32 hx = 2 * cx + i;
                    const u32 hy = 2 * cy + j;
                    if (hx < kfi.imageB.width && hy < kfi.imageB.height)
                        kfi.imageB.at(hx, hy) = (a + b + c) * 0.25f;
                }
            if (cx < kfi.imageA.width && cy < kfi.imageA.height) {
                math::RgbT<float>& p = kfi.imageA.at(cx, cy);
                p.r = 0.25f * X;
                p.g = 0.25f * Y;
                p.b = 0.25f * Z;
            }
            if (cx < kfi.sampleCounts.width && cy < kfi.sampleCounts.height)
                kfi.sampleCounts.at(cx, cy) = 1;
        }
}

ImageRgb8 Ptg2::toDisplay()
{
    const RenderContext& ctx = renderContext();
    ImageRgb rgb;
    ImageRgb8 result;
    if (!rgb.create(width, height))
        return result;
    Tonemapping* tonemapper = ctx.cameraRecord.sensor.activeTonemapping();
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            Triple c(combined[0].at(x, y), combined[1].at(x, y), combined[2].at(x, y));
            if (tonemapper != nullptr) {
                Triple t = c;
                tonemapper->apply(c, t);
            }
            Triple out;
            xyzToRgb(out, c);
            math::RgbT<float>& p = rgb.at(x, y);
            p.r = clamp01(out.x);
            p.g = clamp01(out.y);
            p.b = clamp01(out.z);
        }
    blurAndDownsample(rgb, result);
    ImageRgba8& display = kfi.rgba8;
    for (u32 y = 0; y < result.height; ++y)
        for (u32 x = 0; x < result.width; ++x) {
            const u32 dx = regionOrigin.x + x;
            const u32 dy = regionOrigin.y + y;
            if (dx >= display.width || dy >= display.height)
                continue;
            const math::RgbT<unsigned char>& s = result.at(x, y);
            math::RgbaT<unsigned char>& d = display.at(dx, dy);
            d.r = s.r;
            d.g = s.g;
            d.b = s.b;
            d.a = 255;
        }
    notifyImage();
    return result;
}

void Ptg2::finish()
{
    RenderContext& ctx = ownContext();
    ctx.renderTimer.stop();
    if (ctx.aborting)
        return;
    writeDebugImage(combineIterations(true));
    const bool k = kfiSaveDue(true);
    const bool d = denoiseWanted(true);
    const bool post = d || kfi.postProcessSteps(d) > 1;
    // The pass image is developed from the combined image whether or not the
    // pass saves it: the image written after the render (by the host or the
    // render command) is this one, and without it that is the record's
    // never-developed buffer (black, or whatever the memory held).
    updateImage(true, d);
    if (post) {
        if (ctx.aborting)
            return;
        saveOutputImage(true, nullptr, String(), String());
        if (k && d && !ctx.aborting)
            saveKfiState(kfi, kfiSaveRequest(kfiDeveloperMode()));
        if (ctx.aborting)
            return;
    }
    logInfo("END. Render done in : %f s", double(ctx.renderTimer.elapsed()));
}

void Ptg2::writeDebugImage(const ImageRgb8& display)
{
    // Only into an existing user folder's debug_images: a plain render makes
    // no folders in the user's home, and without the folder nothing is written.
    String folder;
    if (display.empty() || !fs::getTovraUserDir(folder, false))
        return;
    const String dir = folder + "/debug_images";
    if (fs::isDir(dir))
        saveDebugImage(dir + "/" + outputSuffix(false) + ".png", &display.pixels[0].r, display.size());
}

String Ptg2::outputSuffix(bool denoised)
{
    const RenderContext& ctx = renderContext();
    std::string s = "_TovraId" + std::to_string(ctx.options.renderId) + "_ptg2_It_" + std::to_string(completed) +
                    "_sec_" + std::to_string(u32(ctx.renderTimer.elapsed()));
    if (denoised)
        s += "_Denoised";
    return String(s.c_str());
}

PassSolverBase* makePtg2Solver(bool, tovra_sdk::Node, tovra_sdk::Node pass)
{
    try {
        return new Ptg2(std::move(pass));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace ox::tovra::ptg2

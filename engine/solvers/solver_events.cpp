// The events of a legacy solver: each notify operation hands one call per
// observer to the solver's ObserverSystem, which calls the observers on the
// posting thread after releasing its own lock. The pass name is read when the
// event is posted.

#include <algorithm>
#include <cmath>
#include <limits>

#include <ox/log.h>

#include "engine/solvers/solver_old.h"

namespace ox::tovra {

namespace {

constexpr double unavailableSeconds = 4294967295.0;

// Clamped below at 0, rounded half away from zero, as u64 (NaN gives 0).
u64 roundedCount(double v)
{
    if (!(v > 0.0))
        return 0;
    const double r = std::round(v);
    return r >= 1.8e19 ? u64(1.8e19) : static_cast<u64>(r);
}

} // namespace

tovra_sdk::Progress quorinProgress(const QuorinProgressInputs& in)
{
    const double t = std::max(in.seconds, 1e-9);
    // A region without pixels counts as one, so per-pixel counts stay finite.
    const double P = in.regionPixels >= 1.0 ? in.regionPixels : 1.0;

    double e = double(in.iterations);
    double f = double(in.iterationsAtResume);
    if (in.samples != 0) {
        e = double(in.samples) / P;
        f = double(in.samplesAtStart) / P;
    }
    const double d = e - f;
    const double L = levelFromIterations(e);
    const double N = iterationsFromLevel(std::trunc(L) + 1.0);
    const bool byTime = in.endingMode == SolverOptions::EndsByTime || in.endingMode == SolverOptions::EndsFirst;
    // The samples limit ends the render in every mode: the end is whichever
    // of it and the mode's own end comes first.
    const bool limited = in.samplesLimit != noSampleLimit;
    const double limit = double(in.samplesLimit);
    const double target = limited ? std::min(double(in.targetIterations), limit) : double(in.targetIterations);

    double remainingEnd;
    if (in.aborting)
        remainingEnd = unavailableSeconds;
    else if (byTime)
        remainingEnd = limited && d >= 1.0 ? std::min(double(in.renderSeconds) - t, (limit - f) * t / d - t)
                                           : double(in.renderSeconds) - t;
    else if (target > 999999)
        remainingEnd = unavailableSeconds;
    else if (d >= 1.0)
        remainingEnd = (target - f) * t / d - t;
    else
        remainingEnd = unavailableSeconds;

    const double remainingLevel = d >= 1.0 ? (N - f) * t / d - t : unavailableSeconds;

    double progress;
    if (byTime)
        progress = in.renderSeconds > 0.0f ? t / double(in.renderSeconds) : 1.0; // no time at all: done
    else
        progress = target != 0.0 ? e / target : 1.0;
    if (byTime && limited)
        progress = std::max(progress, limit > 0.0 ? e / limit : 1.0);

    const double benchmark = 0.001 / t * d * P;
    const double levelValue = std::trunc(L + 0.0001);
    const u32 level = levelValue > 0.0 ? static_cast<u32>(std::min(levelValue, 4294967295.0)) : 0u;
    const double elapsedValue = std::trunc(double(in.elapsedAtStart) + t);
    const u32 elapsed = elapsedValue > 0.0 ? static_cast<u32>(std::min(elapsedValue, 4294967295.0)) : 0u;

    tovra_sdk::Progress record(String("Quorin"), progress, level, elapsed, roundedCount(remainingLevel),
                               roundedCount(remainingEnd), roundedCount(benchmark));
    // What the render has taken, so that a viewer shows the samples per pixel
    // (the tile solvers count no rays).
    if (in.samples != 0 || in.iterations != 0) {
        record->counts.counted = true;
        record->counts.samplesPerPixel = e;
        record->counts.samples = in.samples != 0 ? in.samples : u64(double(in.iterations) * P);
        record->counts.seconds = in.seconds;
    }
    return record;
}

bool holdsLight(const ImageRgb& sums)
{
    const u64 n = sums.empty() ? 0 : sums.pixelCount();
    for (u64 i = 0; i < n; ++i) {
        const math::RgbT<float>& p = sums.pixels[i];
        for (const float c : {p.r, p.g, p.b})
            if (c > 0.0f && std::isfinite(c))
                return true;
    }
    return false;
}

void reportBlackImage(bool sampled)
{
    if (sampled)
        logWarning("The rendered image is black: no light reached the camera.");
    else
        logWarning("The rendered image is black: the render traced no sample.");
}

String postProcessProgressText(i32 step, i32 steps)
{
    String text("Post-process");
    if (steps > 1)
        text += String::format(" %d/%d", step, steps);
    return text;
}

void SolverOld::notifyStarted()
{
    const String name = passName();
    notify([&](TovraObserver* o) { o->onStarted(name); });
}

void SolverOld::notifyError(const String& message)
{
    const String name = passName();
    notify([&](TovraObserver* o) { o->onError(name, message); });
}

math::RegionT<int> SolverOld::imageRegion() const { return postedRegion(camera.sensor); }

void SolverOld::notifyImage()
{
    const math::RegionT<int> region = imageRegion();
    std::lock_guard<std::recursive_mutex> lock(requestMutex);
    postImage(kfi.makeImage(region));
}

void SolverOld::postImage(const tovra_sdk::Image& image, const String& name)
{
    std::lock_guard<std::recursive_mutex> lock(requestMutex);
    if (!image.isValid())
        return; // nothing to show yet; a pending write waits for the next image
    const String target = name.isEmpty() ? passName() : name;
    notify([&](TovraObserver* o) { o->onImage(target, image); });
    if (!pendingWritePath.isEmpty()) {
        // Copies: the writer may be slow, and a failed write is not retried.
        const String path = pendingWritePath;
        pendingWritePath = String();
        writePending = false;
        writeImageFile(path, pendingWriteDepth, pendingWriteColorSpace, nullptr);
    }
}

void SolverOld::adjustProgressInputs(QuorinProgressInputs&) const {}

void SolverOld::notifyProgress()
{
    QuorinProgressInputs in;
    in.seconds = renderTimer.elapsed();
    in.regionPixels = double(camera.sensor.regionSize.x) * double(camera.sensor.regionSize.y);
    in.iterations = iterations;
    in.iterationsAtResume = kfi.iterationsAtResume;
    in.samples = samples;
    in.samplesAtStart = samplesAtStart;
    in.elapsedAtStart = elapsedAtStart;
    in.aborting = aborting;
    in.endingMode = options.endingMode;
    in.renderSeconds = options.renderSeconds;
    in.targetIterations = options.targetIterations;
    in.samplesLimit = options.samplesLimit;
    adjustProgressInputs(in);
    const tovra_sdk::Progress progress = quorinProgress(in);
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

void SolverOld::notifyPostProcessProgress(float fraction, i32 step, i32 steps)
{
    const tovra_sdk::Progress progress(postProcessProgressText(step, steps), double(fraction));
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

void SolverOld::notifyOrvaneProgress(float value, u32 benchmark, i32 targetNoise,
                                     const tovra_sdk::RenderCounts* counts)
{
    const double seconds = renderTimer.elapsed();
    const u64 elapsed = seconds > 0.0 ? static_cast<u64>(seconds) : 0;
    const tovra_sdk::Progress progress =
        counts != nullptr
            ? tovra_sdk::Progress(String("Orvane"), double(value), elapsed, u64(benchmark), i64(targetNoise), *counts)
            : tovra_sdk::Progress(String("Orvane"), double(value), elapsed, u64(benchmark), i64(targetNoise));
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

void SolverOld::notifyStopping()
{
    if (finished || stopping.exchange(true))
        return;
    const String name = passName();
    notify([&](TovraObserver* o) { o->onStopping(name); });
}

void SolverOld::notifyAborting()
{
    if (finished || aborting.exchange(true))
        return;
    const String name = passName();
    notify([&](TovraObserver* o) { o->onAborting(name); });
}

void SolverOld::notifyStopped()
{
    {
        // Finished and the pending write are settled together, so a write
        // request either sees `finished` and writes at once, or is carried
        // out here with the last image made; none is left behind. The write
        // comes first: whoever waits for `finished` then finds it done.
        std::lock_guard<std::recursive_mutex> lock(requestMutex);
        if (!pendingWritePath.isEmpty()) {
            const String path = pendingWritePath;
            pendingWritePath = String();
            writePending = false;
            writeImageFile(path, pendingWriteDepth, pendingWriteColorSpace, nullptr);
        }
        markFinished();
    }
    // The main solver says so itself, from its own sums. A render stopped
    // before its first sample is not said to be black.
    if (!interactive && !aborting && !failed && !isOrvane() && !(stopping && samples == 0) &&
        !holdsLight(kfi.imageA))
        reportBlackImage(samples != 0);
    // Posted without the request mutex. The solver is finished already: the
    // runner may be starting the next pass while observers hear of this one.
    if (!interactive) {
        const String name = passName();
        notify([&](TovraObserver* o) { o->onStopped(name); });
    }
    settleRunEnd(kStopPosted);
}

void SolverOld::notifyRunEnded() { settleRunEnd(kRunEnded); }

void SolverOld::settleRunEnd(u8 part)
{
    const u8 before = runEndParts_.fetch_or(part);
    if ((before | part) != (kStopPosted | kRunEnded) || before == (kStopPosted | kRunEnded))
        return;
    if (!interactive)
        notify([](TovraObserver* o) { o->onStopped(String()); });
}

} // namespace ox::tovra

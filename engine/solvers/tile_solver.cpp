/*
 * Runs the host side of a tile-based render pass: it picks up a saved render state, turns the
 * accumulated record into images, reports progress and decides when images and state files are
 * due. Work begins in resumeStep, which resets the counters and may load one of two state files,
 * the main or the temporary one. After that, the iteration and sample counts drive the progress
 * figures, the level at which the image is refreshed and the save thresholds. The due tests only
 * answer yes or no and change nothing. settleRenderState reduces the two state files to the main
 * one.
 */
#include "engine/solvers/tile_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include <ox/fs.h>
#include <ox/log.h>
#include <ox/os.h>
#include <ox/path.h>

#include "engine/camera/camera.h"
#include "engine/geometry/ray.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"
#include "engine/render_state/kfi_file.h"
#include "engine/render_state/pass_image_writer.h"
#include "engine/runtime/assertion.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "sdk/src/files/kfi_header.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

// Header of a render-state file when it reads and may resume the pass.
struct KfiCandidate {
    // Holds whatever the read left in it; it is untouched when the file is absent, because the
    // read is then skipped.
    KfiHeader header;
    bool present = false;
    // Implies present, since inspectKfi evaluates the conditions in that order.
    bool resumable = false;
};

// Checks run from cheap to strict: a path, an existing file, a readable header, then a match with
// the pass and scene hash. The error text is dropped, because an unreadable file here just means
// there is nothing to resume.
KfiCandidate inspectKfi(const String& path, const sdk::Node& pass, u64 sceneHash)
{
    KfiCandidate c;
    if (path.isEmpty())
        return c;
    c.present = fs::isFile(path);
    String error;
    c.resumable = c.present && c.header.readFile(path, error) && c.header.canResume(pass, sceneHash);
    return c;
}

// Marks a remaining time that cannot be estimated. It is the largest 32-bit unsigned value and
// passes through roundedCount unchanged.
constexpr double unavailableSeconds = 4294967295.0;

// Clamped below at 0, rounded half away from zero, as u64 (NaN gives 0).
u64 roundedCount(double v)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // returns 0.
    if (!(v > 0.0))
        return 0;
    const double r = std::round(v);
    // The cap lies just below 2^64, about 1.845e19, because casting a double beyond the range of
    // u64 is undefined.
    return r >= 1.8e19 ? u64(1.8e19) : static_cast<u64>(r);
}

} // namespace

// ---- progress records -------------------------------------------------------------

tovra_sdk::Progress quorinProgress(const QuorinProgressInputs& in)
{
    // The floor keeps the divisions by t finite when the timer has not moved yet.
    const double t = std::max(in.seconds, 1e-9);
    // A region without pixels counts as one, so per-pixel counts stay finite.
    const double P = in.regionPixels >= 1.0 ? in.regionPixels : 1.0;

    double e = double(in.iterations);
    double f = double(in.iterationsAtResume);
    // Once samples are counted, the averages per pixel replace both iteration figures together, so
    // that their difference stays in one unit. For example, 3,000,000 samples over 1,000,000
    // pixels give e = 3.
    if (in.samples != 0) {
        e = double(in.samples) / P;
        f = double(in.samplesAtStart) / P;
    }
    // Only work done since the resume counts towards speed, because t covers only this session
    // while e includes the restored part.
    const double d = e - f;
    const double L = levelFromIterations(e);
    // Iteration count at which the next whole level is reached, used for the time left in the
    // current level.
    const double N = iterationsFromLevel(std::trunc(L) + 1.0);
    const bool byTime = SolverOptions::endsByTime(in.endingMode);
    // The samples limit ends the render in every mode: the end is whichever
    // of it and the mode's own end comes first.
    const bool limited = in.samplesLimit != noSampleLimit;
    const double limit = double(in.samplesLimit);
    const double target = limited ? std::min(double(in.targetIterations), limit) : double(in.targetIterations);

    // Extrapolates linearly from this session's speed. With f = 100, e = 150, t = 10 s and a
    // target of 400, the remaining 300 iterations take 300 * 10 / 50 = 60 s in total, less the 10
    // already spent, so 50 s. Fewer than one iteration of progress is too little to extrapolate
    // from, and a target above 999999 is treated as open-ended. An overrun gives a negative value,
    // which roundedCount turns into 0.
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
    // With two possible ends, the one further along sets the progress. 60 s of 300 s is 0.2, but
    // 50 of 100 samples per pixel is 0.5, so 0.5 is reported.
    if (byTime && limited)
        progress = std::max(progress, limit > 0.0 ? e / limit : 1.0);

    // Thousands of pixel samples per second in this session: 50 iterations over 1,000,000 pixels
    // in 10 s give 5000.
    const double benchmark = 0.001 / t * d * P;
    // The small offset lets a level that rounding left just short, such as 2.99995, count as 3.
    // The clamping below keeps the cast to u32 defined.
    const double levelValue = std::trunc(L + 0.0001);
    const u32 level = levelValue > 0.0 ? static_cast<u32>(std::min(levelValue, 4294967295.0)) : 0u;
    // Includes the seconds of earlier sessions, unlike t, so a resumed render shows its whole age.
    const double elapsedValue = std::trunc(double(in.elapsedAtStart) + t);
    const u32 elapsed = elapsedValue > 0.0 ? static_cast<u32>(std::min(elapsedValue, 4294967295.0)) : 0u;

    tovra_sdk::Progress record(String("Quorin"), progress, level, elapsed, roundedCount(remainingLevel),
                               roundedCount(remainingEnd), roundedCount(benchmark));
    // What the render has taken, so that a viewer shows the samples per pixel
    // (the tile solvers count no rays).
    if (in.samples != 0 || in.iterations != 0) {
        record->counts.counted = true;
        record->counts.samplesPerPixel = e;
        // Without a sample counter, the total is derived as one sample per pixel for each
        // iteration.
        record->counts.samples = in.samples != 0 ? in.samples : u64(double(in.iterations) * P);
        record->counts.seconds = in.seconds;
    }
    return record;
}

// The counter appears only when there are several steps: step 2 of 5 reads "Post-process 2/5", a
// single step just "Post-process".
String postProcessProgressText(i32 step, i32 steps)
{
    String text("Post-process");
    if (steps > 1)
        text += String::format(" %d/%d", step, steps);
    return text;
}


// ---- construction ----------------------------------------------------------------

TileSolver::TileSolver(sdk::Node passNode) : PassSolverBase(std::move(passNode))
{
    // These are pointers into this object and its context, so the value resumeStep later gives
    // iHost is seen through them. The callbacks below capture this as well, so the solver must
    // stay at its address while kfi can use them.
    stateOwner_.host = &iHost;
    stateOwner_.aborting = &ownContext().aborting;
    stateOwner_.displayTransform = &renderContext().displayTransform;
    stateOwner_.notifyProgress = [this] { notifyProgress(); };
    kfi.progress = [this](float fraction, u32 step, u32 steps) {
        notifyPostProcessProgress(fraction, static_cast<i32>(step), static_cast<i32>(steps));
    };
}

// ---- start -------------------------------------------------------------------------

bool TileSolver::resumeStep(u64 hash)
{
    // Returns false only when the buffers cannot be allocated. Having nothing to resume, or
    // failing to load a file, still returns true and the render starts from zero.
    const sdk::Scene& scene = renderContext().hostScene;
    const sdk::Node& pass = passNode();
    // Interactive and developer runs use a fixed 0 instead of the clock, so the value does not
    // differ from run to run.
    if (interactive()) {
        iHost = 0;
    } else {
        iHost = Timer::now();
        if (devSwitch()) {
            iHost = 0;
            logWarning("Forcing the tile solver's iHost to 0.");
        }
    }
    // The record reads the sensor's sharpness and lens effects from the
    // scene whether or not a render state is resumed.
    kfi.updateFromScene(scene);

    const sdk::Scene none(static_cast<sdk::interfaces::IScene*>(nullptr));
    kfi.updateFromScene(none);
    // Clears what an earlier run left. The early return below relies on this: it leaves the hash
    // at 0, the path empty and all counts at zero.
    sceneHash = 0;
    kfiFile = String();
    resumed = false;
    samples = samplesAtStart = elapsedAtStart = ownSecondsAtStart = 0;
    kfi.iterationsAtResume = 0;

    if (devSwitch() || hash == 0 || !supportsKfi() || !pass || !pass.isTypeOf(String("beautyPass")))
        return true;

    kfi.updateFromScene(scene);
    sceneHash = hash;
    if (!allocateKfiBuffers(false))
        return false;

    // The mode is compared without regard to case. Any text other than these two takes the default
    // route, a resume with byName false.
    const String mode = passText("resume");
    const bool byName = mode.compareNoCase(String("byName")) == 0;
    const bool disabled = mode.compareNoCase(String("disabled")) == 0;

    const String mainPath = scene.kfiPath(pass);
    const String tempPath = scene.kfiTempPath(pass);
    const KfiCandidate mainFile = inspectKfi(mainPath, pass, sceneHash);
    const KfiCandidate tempFile = inspectKfi(tempPath, pass, sceneHash);

    const KfiCandidate* chosen = nullptr;
    // The file with more iterations wins, and a tie goes to the temporary file.
    if (mainFile.resumable && tempFile.resumable)
        chosen = mainFile.header.iterations > tempFile.header.iterations ? &mainFile : &tempFile;
    else if (mainFile.resumable)
        chosen = &mainFile;
    else if (tempFile.resumable)
        chosen = &tempFile;

    if (chosen == nullptr) {
        // Nothing to resume: pick the file later saves write, keeping the
        // better of two existing (unusable) files untouched.
        if (!mainFile.present)
            kfiFile = mainPath;
        else if (!tempFile.present)
            kfiFile = tempPath;
        else
            kfiFile = mainFile.header.iterations >= tempFile.header.iterations ? tempPath : mainPath;
        return true;
    }

    // Set before the disabled check, so a render that starts over still has a path for its later
    // saves.
    kfiFile = chosen == &mainFile ? mainPath : tempPath;
    if (disabled)
        return true;

    KfiHeader header = chosen->header;
    String error;
    resumed = loadKfiRecord(kfi, header, kfiFile, sceneHash, byName, &error);
    // A failed load is logged but does not stop the render; the counters keep the zeros set above.
    if (!resumed) {
        if (!error.isEmpty())
            logError("KFI: %s", error.buf());
        return true;
    }
    // The restored totals become both the current and the starting values, so the progress speed
    // counts only new work.
    samples = samplesAtStart = kfi.totalSamples();
    elapsedAtStart = kfi.hostSeconds(&ownSecondsAtStart);
    // Saturates instead of wrapping, since the header's count is wider than 32 bits.
    kfi.iterationsAtResume = static_cast<u32>(std::min<u64>(kfi.header.iterations, 0xFFFFFFFFu));
    generateImage(false, false);
    logInfo("Resume KFI: %s [%llu %llu]", kfiFile.buf(), static_cast<unsigned long long>(kfi.header.iterations),
            static_cast<unsigned long long>(kfi.header.sceneHash));
    return true;
}

// Leaves at most the better state under the main path. With 300 iterations in the main file and
// 450 in the temporary one, the temporary file is moved over the main one. With equal counts, or a
// temporary file that cannot be resumed, the temporary file is deleted. A failed move is only
// logged.
void TileSolver::settleRenderState()
{
    const sdk::Scene& scene = renderContext().hostScene;
    const sdk::Node& pass = passNode();
    // A pass that never saves its render state leaves such files alone.
    if (!scene || !pass || passInt("saveKfi") < 0)
        return;
    const String mainPath = scene.kfiPath(pass);
    const String tempPath = scene.kfiTempPath(pass);
    if (mainPath.isEmpty() || tempPath.isEmpty())
        return;
    const KfiCandidate mainFile = inspectKfi(mainPath, pass, sceneHash);
    const KfiCandidate tempFile = inspectKfi(tempPath, pass, sceneHash);
    if (tempFile.resumable &&
        (!mainFile.resumable || !mainFile.present || mainFile.header.iterations < tempFile.header.iterations)) {
        String refusal;
        if (!fs::moveToTarget(tempPath, mainPath, &refusal))
            logWarning("%s", refusal.buf());
    } else if (tempFile.present) {
        fs::rmFile(tempPath);
    }
}

// Sets the first save thresholds to one full interval. If an interval is negative, the cast makes
// a huge number, but the due tests check the sign of the interval before they look at the
// threshold.
void TileSolver::resetSchedule()
{
    nextImageSaveIteration = static_cast<u32>(imageSaveIterations());
    nextKfiSaveIteration = static_cast<u32>(kfiSaveIterations());
    const math::Vec2u res = renderContext().cameraRecord.sensor.resolution;
    // A zero resolution gives 0 here instead of a division by zero.
    invWidth = res.x != 0 ? 1.0f / float(res.x) : 0.0f;
    invHeight = res.y != 0 ? 1.0f / float(res.y) : 0.0f;
}

// ---- images ----------------------------------------------------------------------------------

void TileSolver::updateImage(bool final, bool denoise)
{
    kfi.optics.updateFilters();
    kfi.header.iterations = iterations;
    generateImage(final, denoise);
    notifyImage();
    ownContext().level = static_cast<u32>(std::max(0.0, levelFromIterations(double(iterations))));
}

bool TileSolver::generateImage(bool final, bool denoise)
{
    // A settings node without this input means no GPU.
    const sdk::Input gpu = inputOf(settingsNode(), "useGpu");
    const bool useGpu = gpu ? gpu.asBool(true, nullptr) : false;

    RenderContext& ctx = ownContext();
    SolverCameraRecord& camera = ctx.cameraRecord;
    const sdk::Node& pass = ctx.pass;
    const sdk::Input sensorInput = inputOf(camera.node, "sensor");
    // Tone mapping, the record's scene values and the denoiser strength are read again for every
    // image, so changes to the scene show without a restart.
    camera.sensor.setTonemapping(sensorInput ? sensorInput.asNode(false, nullptr) : sdk::Node());

    kfi.updateFromScene(ctx.hostScene);
    float strength = 1.0f;
    if (pass && pass.isTypeOf(String("beautyPass"))) {
        const sdk::Input s = inputOf(pass, "denoiserTextureStrength");
        const double percent = s ? s.asReal(true, nullptr) : 100.0;
        // Percent to fraction, with limits: 50 gives 0.5, 0 gives 0.01 and 250 gives 1. Passes of
        // another type keep full strength.
        strength = static_cast<float>(std::clamp(percent * 0.01, 0.01, 1.0));
    }
    // Remembered so that writeImageFile can develop the same picture again with the same choices.
    lastImageFinal_ = final;
    lastImageDenoised_ = denoise;
    return kfi.generateImage(useGpu, ctx.colorSpace(), camera.sensor.activeTonemapping(), strength, final, denoise);
}

// Gathers the state a save needs in one request. The path is empty and the hash 0 when resumeStep
// returned before choosing a file.
KfiSaveRequest TileSolver::kfiSaveRequest(bool developer) const
{
    KfiSaveRequest request;
    request.aborting = renderContext().isAborting();
    request.interactive = interactive();
    request.developer = developer;
    request.sceneHash = sceneHash;
    request.iterations = iterations;
    request.path = kfiFile;
    request.pass = passNode();
    return request;
}

// Solvers that accumulate samples set up the full record with its link to stateOwner_; the others
// only size the output. The unpadded flag matters only for the latter.
bool TileSolver::allocateKfiBuffers(bool unpadded)
{
    const Sensor& sensor = renderContext().cameraRecord.sensor;
    const math::Vec2u res = sensor.resolution;
    if (accumulatesSamples)
        return kfi.init(res.x, res.y, sensor.sharpness, &stateOwner_);
    return kfi.resizeForOutput(res.x, res.y, !unpadded);
}

bool TileSolver::writeImageFile(const String& path, u64 bitDepth, const String& space, const ImageRgb* image)
{
    // The pass image is limited to 1 for the display; a file of float pixels
    // gets it made again as it was, with what lies above 1 kept.
    if (image == nullptr && passImageHasFloatPixels(path, bitDepth)) {
        const sdk::Input gpu = inputOf(settingsNode(), "useGpu");
        ImageRgb unlimited;
        if (kfi.developUnlimited(unlimited, gpu ? gpu.asBool(true, nullptr) : false,
                                 renderContext().cameraRecord.sensor.activeTonemapping(), lastImageFinal_,
                                 lastImageDenoised_))
            return kfi.writePassImage(path, bitDepth, space, &unlimited);
    }
    return kfi.writePassImage(path, bitDepth, space, image);
}

i32 TileSolver::imageSaveIterations() const
{
    // Clamped while still 64 bits wide, so a huge setting cannot wrap when narrowed. -5 becomes -1
    // and 5000 becomes 1000.
    return iterationsForLevel(static_cast<i32>(std::clamp<i64>(passInt("saveImage"), -1, 1000)));
}

i32 TileSolver::kfiSaveIterations() const
{
    return iterationsForLevel(static_cast<i32>(std::clamp<i64>(passInt("saveKfi"), -1, 1000)));
}

void TileSolver::notifyImage() { postImage(kfi.makeImage(renderContext().imageRegion())); }

// Does nothing here. notifyProgress calls it after filling the inputs and before computing the
// record, so what it changes takes precedence.
void TileSolver::adjustProgressInputs(QuorinProgressInputs&) const {}

void TileSolver::notifyProgress()
{
    const RenderContext& ctx = renderContext();
    const Sensor& sensor = ctx.cameraRecord.sensor;
    QuorinProgressInputs in;
    in.seconds = ctx.renderTimer.elapsed();
    // Multiplied as doubles because a large region, such as 70000 by 70000, has more pixels than
    // 32 bits can count.
    in.regionPixels = double(sensor.regionSize.x) * double(sensor.regionSize.y);
    in.iterations = iterations;
    in.iterationsAtResume = kfi.iterationsAtResume;
    in.samples = samples;
    in.samplesAtStart = samplesAtStart;
    in.elapsedAtStart = elapsedAtStart;
    in.aborting = ctx.isAborting();
    in.endingMode = ctx.options.endingMode;
    in.renderSeconds = ctx.options.renderSeconds;
    in.targetIterations = ctx.options.targetIterations;
    in.samplesLimit = ctx.samplesLimit;
    adjustProgressInputs(in);
    const tovra_sdk::Progress progress = quorinProgress(in);
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

void TileSolver::notifyPostProcessProgress(float fraction, i32 step, i32 steps)
{
    const tovra_sdk::Progress progress(postProcessProgressText(step, steps), double(fraction));
    const String name = passName();
    notify([&](TovraObserver* o) { o->onProgress(name, progress); });
}

// Warns about an image without light, but only for a render that ran its course: interactive,
// aborted and failed ones are skipped. The argument tells whether samples were counted at all.
void TileSolver::reportFinishedImage()
{
    // A render stopped before its first sample is not said to be black.
    const RenderContext& ctx = renderContext();
    if (!interactive() && !ctx.isAborting() && !ctx.failed && !(ctx.isStopping() && samples == 0) &&
        !holdsLight(kfi.imageA))
        reportBlackImage(samples != 0);
}

// ---- schedule ------------------------------------------------------------------------------------

bool TileSolver::imageUpdateDue() const
{
    if (renderContext().isAborting())
        return false;
    if (interactive())
        return true;
    // While the stored level is 0, any finished iteration makes an update due, so early images
    // appear often. From level 1 on, only reaching a new whole level does.
    const u32 level = renderContext().level;
    if (level == 0 && iterations != 0)
        return true;
    return double(level) < std::trunc(levelFromIterations(double(iterations)));
}

bool TileSolver::imageSaveDue(bool final, bool byTime) const
{
    return imageSaveDue(final, byTime, renderContext().imageSaveTimer.elapsed(), renderContext().renderTimer.elapsed());
}

// Takes the times as arguments, so the decision depends on the timers only through the overload
// above. A negative setting never saves, 0 saves only the final image, and a positive one also
// saves at intervals. A stop request suppresses the interval saves but not the final one.
bool TileSolver::imageSaveDue(bool final, bool byTime, double imageSaveSeconds, double renderTimerSeconds) const
{
    const bool stopping = renderContext().isStopping();
    if (renderContext().isAborting() || interactive())
        return false;
    if (devSwitch() && renderTimerSeconds < 5.0)
        return false;
    if (!byTime) {
        const i32 n = imageSaveIterations();
        if (n < 0)
            return false;
        if (final)
            return true;
        return !stopping && n > 0 && iterations >= u32(n) && iterations >= nextImageSaveIteration;
    }
    // When saving by time, the setting counts units of ten minutes: 2 means every 1200 s.
    const double s = double(passInt("saveImage")) * 600.0;
    if (s < 0)
        return false;
    if (final)
        return true;
    return !stopping && s > 0 && imageSaveSeconds >= s;
}

bool TileSolver::kfiSaveDue(bool final) const
{
    return kfiSaveDue(final, renderContext().kfiSaveTimer.elapsed(), renderContext().renderTimer.elapsed());
}

bool TileSolver::kfiSaveDue(bool final, double kfiSaveSeconds, double renderTimerSeconds) const
{
    const bool stopping = renderContext().isStopping();
    if (renderContext().isAborting() || interactive() || !supportsKfi())
        return false;
    const i32 n = kfiSaveIterations();
    if (n < 0)
        return false;
    // The final state is saved even after a stop, except in a developer run stopped within its
    // first minute.
    if (final)
        return !(devSwitch() && stopping && renderTimerSeconds < 60.0);
    if (stopping || devSwitch())
        return false;
    // After half an hour without a save, one is due whatever the iteration count, even if the
    // setting is 0. This limits how much work an interruption can lose.
    if (kfiSaveSeconds > 1800.0)
        return true;
    return n > 0 && iterations >= u32(n) && iterations >= nextKfiSaveIteration;
}

} // namespace ox::tovra

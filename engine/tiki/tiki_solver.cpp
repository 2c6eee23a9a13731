/*
 * Runs a bidirectional path-tracing render, from reading the pass options to saving the finished
 * images. Before a render, prepare builds the sample table, guiding state and scene and camera
 * adapters, createThreads sets up the band workers, and run starts the render thread. That thread
 * sizes the path arrays and repeats iterations: it releases the workers, waits while each adds
 * samples to the pixels of its band, rebuilds the photon map, saves what is due and updates the
 * guiding. Scene, camera, wavelength sets and kernel settings are shared with the workers without
 * a lock, so the render thread writes the kernel settings between releases. Stop, abort and
 * restart requests arrive as flags that the loops poll.
 */
#include "engine/tiki/tiki_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include <ox/log.h>

#include "engine/camera/camera.h"
#include "engine/render_state/kfi_file.h"
#include "engine/render_state/kfi_resume.h"
#include "engine/runtime/escape_key.h"
#include "engine/runtime/thread_services.h"
#include "engine/runtime/timer.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/environment_set.h"
#include "engine/solvers/render_levels.h"
#include "engine/spectral/wavelength.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/tiki/tiki_bands.h"
#include "engine/tiki/tiki_evaluation.h"

namespace ox::tovra {

namespace {

// The C library's reading of option values: leading digits, 0 when none.
i64 leadingInteger(const String& text)
{
    // strtoll also skips leading blanks, accepts a sign and clamps a number too large for i64 to
    // the type's limit, so callers that need a range must check it themselves.
    return std::strtoll(text.buf(), nullptr, 10);
}

constexpr const char* kFloatingPointAdvice =
    "A floating point error has occurred. This means the scene contains some context that Tovra has not handled "
    "properly. Please save the scene as .KFZ right away and contact us via e-mail, so that the problem can be "
    "inspected and fixed.";

} // namespace

// ---- the render scene ----

TikiRenderScene::TikiRenderScene(const EngineScene& scene)
    : world_(scene), shadow_(TikiWorldShadowScene::of(scene)), environments_(scene.environments.get())
{
}

// A false return leaves out untouched. It covers a scene without environments, a slot outside the
// role table and a role that has no environment assigned.
bool TikiRenderScene::environment(Lanes8& out, u32 slot, const WavelengthSet& set, const math::Vec3d& direction,
                                  const math::Vec2f& film) const
{
    if (environments_ == nullptr || slot >= u32(kEnvironmentRoleCount))
        return false;
    // The slot number is the role's enum value, so reordering the roles changes which environment
    // a slot reads. The range test above has to come before this cast.
    const EnvironmentRole role = static_cast<EnvironmentRole>(slot);
    const Environment* e = environments_->role(role);
    if (e == nullptr)
        return false;
    const math::Vec3f d(float(direction.x), float(direction.y), float(direction.z));
    e->radiance(out, set, d, film, role);
    return true;
}

// Rounding the level first puts the result on a whole level even when the current count lies
// between two. From level 3.4 the sum 4.4 rounds to 4; from 3.6 the sum 4.6 rounds to 5, so a
// level that is almost reached is passed over.
u32 tikiNextLevelIterations(u32 iterations)
{
    const double level = std::round(levelFromIterations(double(iterations)) + 1.0);
    // Rounding up makes the count reach the level instead of stopping a fraction of an iteration
    // short of it.
    const double next = std::ceil(iterationsFromLevel(level));
    // Converting a double outside the u32 range is undefined in C++, so both ends are clamped
    // before the cast.
    return next >= 4294967295.0 ? 0xFFFFFFFFu : next <= 0.0 ? 0u : u32(next);
}

// The caller takes over the new object and has to check for null. Only a failed allocation becomes
// null; other exceptions from the constructor pass through.
PassSolverBase* makeTikiSolver(bool /*interactive*/, tovra_sdk::Node /*settings*/, tovra_sdk::Node pass)
{
    try {
        return new Tiki(std::move(pass));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A pool made without an owner accepts jobs but does no work for them.
void TikiThreadPool::runJob(TikiThread& worker)
{
    if (owner_ != nullptr)
        owner_->renderTile(worker);
}

double TikiThreadPool::escapeNow() const
{
    if (escapeClock)
        return escapeClock();
    // The tick count becomes a double before the division, which keeps the fractions of a second
    // that the 1.5 second test needs.
    return double(Timer::now()) / Timer::queryFrequency();
}

void TikiThreadPool::pollAbortKey()
{
    if (!sys::escapeKeyPressed()) {
        // One poll that finds the key up discards the whole press, so separate short presses do
        // not add up.
        escapePolls_ = 0;
        return;
    }
    if (escapePolls_ == 0)
        escapeStart_ = escapeNow();
    ++escapePolls_;
    if (escapePolls_ > 10 && escapeNow() - escapeStart_ > 1.5) {
        // Starting from zero makes a key that stays down pass both limits again before it asks for
        // another abort.
        escapePolls_ = 0;
        escapeAborts_.fetch_add(1);
        if (owner_ != nullptr)
            owner_->notifyAborting();
    }
}

// The fixed start makes the generator repeat the same sequence. renderLoop takes a fresh copy on
// every run, so a restarted render feeds its guiding from the beginning of that sequence.
PcgRng Tiki::seededRng()
{
    PcgRng r;
    r.state = 0xea1b84321029ee21ull;
    r.inc = 0xb47c73972972b7b7ull;
    return r;
}

Tiki::Tiki(tovra_sdk::Node pass) : TileSolver(std::move(pass))
{
    // This poll time holds until createThreads lowers it to 100 ms.
    pool.timeoutMs = 1000;
}

Tiki::~Tiki()
{
    // The render thread uses the pool and nearly every member, so it has to end first. No stop
    // flag is raised here: the join lasts until the render thread finishes by itself.
    if (renderThread.joinable())
        renderThread.join();
    // Needed as well for a pass whose workers were created but whose render thread never ran.
    pool.stop();
}

// Returns true when the option was taken. An unknown name or an unknown mode text returns false
// and leaves every field as it was.
bool Tiki::applyOption(const SolverOption& option)
{
    const String& name = option.name;
    const String& value = option.value;
    if (name == "tikiMode") {
        if (value == "ppt")
            tikiMode = static_cast<i32>(TikiMode::Ppt);
        else if (value == "ptdl")
            tikiMode = static_cast<i32>(TikiMode::PtDl);
        else if (value == "pt" || value == "ptmis")
            tikiMode = static_cast<i32>(TikiMode::PtMis);
        else if (value == "lt")
            tikiMode = static_cast<i32>(TikiMode::Lt);
        else if (value == "bpt")
            tikiMode = static_cast<i32>(TikiMode::Bpt);
        else
            return false;
        return true;
    }
    if (name == "maxPathDepth") {
        // At least the three vertices every path needs. A negative text is
        // taken as too small too: read as unsigned it would lift the limit
        // past any path array.
        const i64 depth = leadingInteger(value);
        // For example "16" gives 16, while "2", "-7" and "abc" all give 3, and "5000000000" is cut
        // to 2147483647 so that it fits the field.
        maxPathDepth = depth <= 3 ? 3 : static_cast<i32>(std::min<i64>(depth, 0x7fffffff));
        return true;
    }
    // The switches share one assignment below: each name only selects the field to write, and null
    // means the name is not a switch.
    bool* flag = nullptr;
    if (name == "useImportonsBSDF")
        flag = &useImportonsBSDF;
    else if (name == "useImportonsDL")
        flag = &useImportonsDL;
    else if (name == "disableMis")
        flag = &disableMis;
    else if (name == "usePureRandoms")
        flag = &usePureRandoms;
    else if (name == "uniqueUnion")
        flag = &uniqueUnion;
    // Only the exact text "true" turns a switch on; anything else, "1" included, turns it off.
    if (flag != nullptr) {
        *flag = value == "true";
        return true;
    }
    // A text without digits stores 0 here rather than keeping the default.
    if (name == "depthImportanceContribution") {
        depthImportanceContribution = static_cast<i32>(leadingInteger(value));
        return true;
    }
    if (name == "depthRadianceContribution") {
        depthRadianceContribution = static_cast<i32>(leadingInteger(value));
        return true;
    }
    return false;
}

const char* Tiki::modeSuffix(i32 mode)
{
    // With no default label, a compiler that checks switches over enums can report a mode added
    // without a suffix.
    switch (static_cast<TikiMode>(mode)) {
    case TikiMode::Ppt:
        return "_ppt";
    case TikiMode::PtDl:
        return "_ptdl";
    case TikiMode::PtMis:
        return "_ptmis";
    case TikiMode::Lt:
        return "_lt";
    case TikiMode::Bpt:
        break;
    }
    return "_bpt";
}

String Tiki::outputSuffix(bool denoised)
{
    const RenderContext& ctx = renderContext();
    String s = String("_TovraId") + String::format(ctx.options.renderId);
    // renderThreadMain may have changed tikiMode for a scene without lights, so the name shows the
    // mode that was rendered, not necessarily the one that was asked for.
    s += modeSuffix(tikiMode);
    // The default depth of 16 therefore leaves no mark in the name.
    if (maxPathDepth <= 8)
        s += String("_depth") + String::format(maxPathDepth);
    if (uniqueUnion)
        s += String("_IR( ") + String::format(depthImportanceContribution) + String("-") +
             String::format(depthRadianceContribution) + String(" )");
    if (usePureRandoms)
        s += "_purernd";
    s += String("_Level") + String::format(float(levelFromIterations(double(iterations))), 2);
    // A negative time is raised to 0 before the unsigned conversion, and the fraction is dropped:
    // 59.9 seconds is written as 59.
    s += String("_sec") + String::format(u32(std::max(0.0f, ctx.renderTimer.elapsed())));
    if (denoised)
        s += "_Denoised";
    return s;
}

// The lights and both adapters are cleared first, so a pass without a scene or camera leaves them
// null. renderThreadMain and renderTile read those nulls as nothing to render.
void Tiki::prepare()
{
    const RenderContext& ctx = renderContext();
    const math::Vec2u resolution = ctx.cameraRecord.sensor.resolution;
    sampleTable.build(resolution.x, resolution.y, u32(iHost));
    lights = SampledLights{};
    tikiScene.reset();
    tikiCamera.reset();
    if (ctx.scene != nullptr) {
        const auto& sampled = ctx.scene->worldData.sampledLights;
        // Only a pointer and a count into the scene's own list are stored, so that list must
        // neither move nor shrink while the pass uses it.
        lights = SampledLights{sampled.data(), sampled.size()};
        tikiScene = std::make_unique<TikiRenderScene>(*ctx.scene);
    }
    if (ctx.camera != nullptr)
        tikiCamera = std::make_unique<TikiEngineCamera>(*ctx.camera);
    // Must follow the assignment of lights, which it takes as input.
    guiding.setup(resolution.x, resolution.y, lights, ctx.options.directionalGuiding, ctx.options.dlGuiding,
                  ctx.options.daGuiding, ctx.options.rrGuiding);
}

void Tiki::createThreads(u32 workers)
{
    const RenderContext& ctx = renderContext();
    // Workers from an earlier call have to be gone before the guiding's worker count and the bands
    // change under them.
    pool.stop();
    pool.timeoutMs = 100;
    const math::Vec2u resolution = ctx.cameraRecord.sensor.resolution;
    // A request for 0 workers still makes one.
    const u32 n = std::max(1u, workers);
    guiding.setWorkerCount(n);
    if (!pool.start(n, [n, resolution](TikiThread& worker) { tikiAssignBand(worker, n, resolution); }))
        throw std::runtime_error(
            std::string("the Tiki solver could not start its render threads: ") + pool.startError().buf());
    // The workers sleep until the first release: their records are theirs
    // to set up here. The path arrays (megabytes per worker) are sized by
    // the render thread before its first iteration, so that a pass that is
    // set up and dropped again does not pay for them.
    for (u32 i = 0; i < n; ++i) {
        TikiThread& w = pool.worker(i);
        w.guideCounters.create(guiding, i);
        // setUpContexts sets this again at the start of each run, because the mode can still
        // change once the render thread starts.
        w.cameraPath.mis = tikiMode == static_cast<i32>(TikiMode::PtMis) ? 1 : 0;
        w.sampler.bind(&sampleTable, i);
    }
}

// Arrays that already have a size are kept, so a repeated call allocates only what is absent.
// After a failure the arrays sized so far stay with their workers.
bool Tiki::sizeWorkers()
{
    for (u32 i = 0; i < pool.workerCount(); ++i) {
        TikiThread& w = pool.worker(i);
        if (w.cameraPath.vertices.size() == 0 && !w.cameraPath.resize(kTikiPathVertices, 1.0f))
            return false;
        if (w.lightPath.vertices.size() == 0 && !w.lightPath.resize(kTikiPathVertices, 1.0f))
            return false;
        if (w.photons.size() == 0 && !allocatePhotonArray(w.photons, 512))
            return false;
    }
    return true;
}

// Must run while the workers wait, since they read these fields without a lock. renderLoop calls
// it at the start of every run, after pixelsPerWorker is known and before the radius pass.
void Tiki::setUpContexts()
{
    const RenderContext& ctx = renderContext();
    kernel.mode = static_cast<TikiMode>(tikiMode);
    kernel.disableMis = disableMis;
    kernel.uniqueUnion = uniqueUnion;
    kernel.depthImportanceContribution = depthImportanceContribution;
    kernel.depthRadianceContribution = depthRadianceContribution;
    kernel.caustics = static_cast<TikiCaustics>(ctx.options.caustics);
    // A setting of 0 becomes 0.01 and a setting of 5 becomes 1.
    kernel.causticsComplexity = std::clamp(ctx.options.causticsComplexity, 0.01f, 1.0f); // already a fraction
    kernel.rrGuiding = (guiding.flags & TikiGuiding::kRouletteImage) != 0;
    kernel.workerCount = pool.workerCount();
    kernel.pixelsPerWorker = pixelsPerWorker;
    // Still the radius from before this run; renderLoop writes the new one once the radius pass
    // has found it.
    kernel.passRadius = passRadius;
    kernel.state = &kfi;
    kernel.camera = ctx.camera;
    kernel.guiding = &guiding;
    kernel.shadowScene = tikiScene.get();
    kernel.photonMap = &photonMap;
    kernel.importons = &importons;
    if (ctx.scene != nullptr) {
        const WorldData& world = ctx.scene->worldData;
        kernel.sceneCentre = math::Vec3d(world.centre.x, world.centre.y, world.centre.z);
        // A world without extent gets scale 1, so the scale stored here is always above zero.
        kernel.sceneScale = world.radius > 0.0 ? world.radius : 1.0;
    }
    for (u32 i = 0; i < pool.workerCount(); ++i) {
        TikiThread& w = pool.worker(i);
        TikiCameraPathContext& c = w.context;
        c.path = &w.cameraPath;
        c.lightPath = &w.lightPath;
        c.sampler = &w.sampler;
        c.tikiSampler = &w.sampler;
        c.scene = tikiScene.get();
        c.camera = tikiCamera.get();
        // Serves work done before the first sample, such as the radius pass; renderSample points
        // the context at its own set each time.
        c.wavelengths = wavelengthSets.size() != 0 ? &wavelengthSets[0] : nullptr;
        c.lights = &lights;
        c.maxPathDepth = maxPathDepth;
        c.bouncesDiffuse = float(ctx.options.bouncesDiffuse);
        c.bouncesSpecular = float(ctx.options.bouncesSpecular);
        c.dlGuiding = ctx.options.dlGuiding;
        c.daGuiding = ctx.options.daGuiding;
        c.directionalGuiding = ctx.options.directionalGuiding;
        // Starting from empty hooks keeps nothing from an earlier run before the three installers
        // fill them in.
        c.hooks = TikiPathHooks{};
        installTikiEvaluation(c.hooks);
        installTikiWeights(c.hooks);
        installTikiGuiding(c.hooks);
        c.thread = &w;
        c.kernel = &kernel;
        w.cameraPath.mis = kernel.mode == TikiMode::PtMis ? 1 : 0;
    }
}

void Tiki::run()
{
    const RenderContext& ctx = renderContext();
    const math::Vec2u regionOrigin = ctx.cameraRecord.sensor.regionOrigin;
    const math::Vec2u regionSize = ctx.cameraRecord.sensor.regionSize;
    importons.reset(regionOrigin.x, regionOrigin.y, regionSize.x, regionSize.y);
    notifyStarted();
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run's
    // thread is joined before either assignment below.
    if (renderThread.joinable())
        renderThread.join();
    // A resumed pass already holds its loaded samples in these buffers, so it skips the
    // allocation.
    const bool present = resumed && kfi.sampleCounts.pixels != nullptr;
    if (!present && !allocateKfiBuffers(false)) {
        logError("Insufficient memory: could not allocate KFI buffers.");
        // The failure path also ends on renderThread, so the stopped event comes from the same
        // place as in a normal run and the destructor's join covers both.
        renderThread = std::thread([this] {
            pool.stop();
            notifyStopped();
        });
        return;
    }
    renderThread = std::thread([this] { renderThreadMain(); });
}

// Every exit stops the pool before posting the stopped event, so a listener never hears of the end
// while workers still run.
void Tiki::renderThreadMain()
{
    RenderContext& ctx = ownContext();
    notifyProgress();
    setFlushDenormals(true);
    setThreadPriorityLowest();
    // Has to happen before renderLoop, where setUpContexts copies the mode into the kernel
    // settings.
    if (lights.count == 0)
        tikiMode = static_cast<i32>(TikiMode::Ppt);
    if (wavelengthSets.size() == 0) {
        const WavelengthSampler sampler(2);
        wavelengthSets.build(sampler.cmfTable, 0, rgbSpectraOf(settingsNode()));
    }
    if (resumed)
        samples = kfi.totalSamples();
    const math::Vec2u region = ctx.cameraRecord.sensor.regionSize;
    if (tikiScene == nullptr || tikiCamera == nullptr || region.x == 0 || region.y == 0 || pool.workerCount() == 0) {
        // Nothing to render: the pass ends at once.
        pool.stop();
        notifyStopped();
        return;
    }
    if (ctx.stopping || ctx.aborting) {
        // Stopped before the first iteration: no worker has anything to do.
        pool.stop();
        notifyStopped();
        return;
    }
    if (!sizeWorkers()) {
        logError("Insufficient memory: could not allocate the Tiki's path records.");
        ctx.failed = true;
        pool.stop();
        notifyStopped();
        return;
    }
    bool first = true;
    bool restart = false;
    do {
        // Only the first run of a resumed render keeps the loaded buffers; every other run starts
        // from cleared ones.
        if (!(first && resumed))
            kfi.resetForRender();
        first = false;
        // Cleared just before the run, so a request made earlier is dropped: the run about to
        // start already satisfies it.
        restartRequested = false;
        ctx.renderTimer.restart();
        restart = renderLoop();
        ctx.renderTimer.stop();
    } while (restart);
    notifyProgress();
    pool.stop();
    notifyStopped();
}

// Returns true only for a restart request. A finished, stopped, aborted or failed render returns
// false, and the caller then shuts the pool down.
bool Tiki::renderLoop()
{
    RenderContext& ctx = ownContext();
    if (ctx.options.endingMode != SolverOptions::EndsNever && !interactive())
        disallowSleep();
    if (resumed) {
        iterations = kfi.iterationsAtResume;
    } else {
        samples = 0;
        iterations = 0;
    }
    PcgRng stream = seededRng();
    const math::Vec2u regionSize = ctx.cameraRecord.sensor.regionSize;
    // At least 1, because it divides the sample count in the end tests.
    const u64 regionPixels = std::max<u64>(1, u64(regionSize.x) * regionSize.y);
    const u32 n = pool.workerCount();
    auto ended = [&] {
        if (ctx.stopping)
            return true;
        if (ctx.options.endsByTime() && ctx.renderTimer.elapsed() > ctx.options.renderSeconds)
            return true;
        // Integer division counts whole samples per pixel on average: 7999 samples over 1000
        // pixels count as 7, so a limit of 8 is not yet reached. This limit applies in every
        // ending mode.
        if (samples / regionPixels >= u64(renderContext().samplesLimit))
            return true;
        return ctx.options.endsByLevel() && samples / regionPixels >= u64(ctx.options.targetIterations);
    };
    // A resumed render may have reached its target already. The loop body then runs once without
    // releasing the workers, so the final saves still happen.
    bool final = ended();

    // For example, 1920 x 1080 pixels over 16 workers give 129600 each; any remainder is dropped.
    pixelsPerWorker = n != 0 ? u32(std::min<u64>(regionPixels / n, 0xFFFFFFFFu)) : 0;
    // The radius pass traces through the workers' contexts.
    setUpContexts();
    passRadius = std::max(1e-7f, n != 0 ? preprocessRadii(importons, &pool.worker(0), n) : 1e-7f);
    // setUpContexts stored the previous radius, so the kernel's copy is refreshed before the first
    // release.
    kernel.passRadius = passRadius;

    double last = 0.0;
    for (;;) {
        kernel.iteration = iterations;
        for (u32 i = 0; i < n; ++i)
            tikiResetBand(pool.worker(i), iterations);
        // Blocks until all workers are done. From here to the next release the render thread can
        // change the shared state freely.
        if (!final && n != 0 && !pool.releaseAll()) {
            // The failed workers have posted their own error texts.
            ctx.failed = true;
            notifyError(String(kFloatingPointAdvice));
            return false;
        }
        for (u32 i = 0; i < n; ++i)
            samples += pool.worker(i).samples;
        iterations += 1;
        // An interactive stop leaves at once without saving. Any other stop carries on, and
        // ended() then makes this the final iteration with its image saves.
        if (ctx.aborting || (ctx.stopping && interactive()))
            return false;
        // Reads the workers' photon lists, so it has to wait until the release has returned.
        if (n != 0)
            buildPhotonMap(photonMap, &pool.worker(0), n, passRadius);
        kernel.passRadius = passRadius;
        if (ctx.aborting)
            return false;
        final = ended();

        const double t = ctx.renderTimer.elapsed();
        const bool progressDue = t > last + 1.0;
        const bool update = imageUpdateDue();
        const bool save = imageSaveDue(final, true);
        const bool kfiSave = kfiSaveDue(final);
        const bool denoise = denoiseWanted(final);
        // When post-processing will follow the loop, the image saved here is tagged "_nopost",
        // which keeps it apart from the processed image saved at the end.
        const bool postPending = denoise || kfi.postProcessSteps(denoise) > 1;
        if (save || update || progressDue) {
            notifyProgress();
            // Rounding down ties progress to whole seconds: an update at 3.7 s stores 3, so the
            // next is due once 4.0 s has passed, not 4.7 s.
            last = std::floor(t);
            if (update || save)
                updateImage(final && !postPending, denoise);
            // Updating the image takes time in which an abort can arrive, so the flag is read
            // again before anything is written.
            if (save && !ctx.aborting) {
                saveOutputImage(true, nullptr, String(), postPending ? String("_nopost") : String());
                ctx.imageSaveTimer.restart();
                nextImageSaveIteration = tikiNextLevelIterations(iterations);
            }
        }
        if (kfiSave && !ctx.aborting) {
            // Set just before the save, so that the stored state carries the iteration count
            // belonging to its samples.
            kfi.header.iterations = iterations;
            saveKfiState(kfi, kfiSaveRequest(devSwitch()));
            ctx.kfiSaveTimer.restart();
            nextKfiSaveIteration = tikiNextLevelIterations(iterations);
        }
        // Leaves before the guiding update, which would only serve a further iteration.
        if (final)
            break;
        guiding.update(stream, iterations);
        // A restart is taken up only between iterations, after any saves that were due, and a
        // final iteration no longer honours it.
        if (restartRequested)
            return true;
    }
    // Stopped before post-processing, so the seconds written in the file name cover rendering
    // alone.
    ctx.renderTimer.stop();
    const bool denoise = denoiseWanted(true);
    // Without post-processing, the last pass through the loop has already dealt with the final
    // image.
    if (ctx.aborting || !(denoise || kfi.postProcessSteps(denoise) > 1))
        return false;
    updateImage(true, denoise);
    if (ctx.aborting)
        return false;
    saveOutputImage(true, nullptr, String(), String());
    return false;
}

// Adds exactly one sample to the pixel, a black one if no camera path can start. renderTile counts
// the pixel either way, so the count and the accumulated values stay in step.
void Tiki::renderSample(TikiThread& w, u32 x, u32 y, u32 s)
{
    LdsSystemTiki2::Sampler& sampler = w.sampler;
    math::Vec2f offset;
    if (usePureRandoms) {
        sampler.startSample(x, y, s + 65536u);
        // Two separate statements fix the order of the draws, which C++ leaves open for function
        // arguments. The first draw becomes the y offset and the second the x offset.
        const float first = float(sampler.sampleDouble());
        const float second = float(sampler.sampleDouble());
        offset = math::Vec2f(second, first);
    } else {
        sampler.startSample(x, y, s);
        offset = sampler.pixelOffset;
    }
    // Each pixel starts its sets at its own offset, so neighbouring pixels
    // integrate the spectrum at different wavelengths rather than sharing one
    // colour error.
    const WavelengthSet& set = wavelengthSets.pick(wavelengthSetStart(x, y) + s);
    TikiCameraPathContext& c = w.context;
    c.wavelengths = &set;
    w.guideCounters.beginSample(x, y);
    // The mask gives a lane from 0 to 7, one of the eight wavelengths in the set. Camera and light
    // path have to share it because they are evaluated together.
    const u32 hero = sampler.nextUInt32() & 7u;
    w.cameraPath.heroLane = hero;
    w.lightPath.heroLane = hero;
    float v[8] = {};
    const math::Vec2u pixel(x, y);
    if (startCameraPath(c, pixel, offset)) {
        tracePath(c, w.cameraPath.vertices[0]);
        accumulateFeatures(kfi, w.cameraPath, pixel, offset);
        if (kernel.mode == TikiMode::Lt || kernel.mode == TikiMode::Bpt) {
            sampler.startLightDims();
            if (startLightPath(c)) {
                traceLightPath(c, w.lightPath.vertices[0], true);
                connectLightPath(c);
            } else {
                w.lightPath.resetSample();
            }
        } else {
            // The light path record is reused from sample to sample, so it is cleared in modes
            // that trace none; otherwise the evaluation could meet vertices of an earlier sample.
            w.lightPath.resetSample();
        }
        evaluateCameraPath(v, c);
    }
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    // Lane k holds the value for wavelength k of this sample's set, so it must be weighted with
    // entry k of the same set.
    for (int k = 0; k < 8; ++k) {
        xyz[0] += v[k] * set.cmfX[k];
        xyz[1] += v[k] * set.cmfY[k];
        xyz[2] += v[k] * set.cmfZ[k];
    }
    w.guideCounters.finishSample();
    addSample(kfi, xyz[0], xyz[1], xyz[2], pixel, offset);
}

void Tiki::renderTile(BandWorker& tile)
{
    const RenderContext& ctx = renderContext();
    TikiThread& w = static_cast<TikiThread&>(tile);
    // Old floating-point flags are cleared so that the check at the end reports only what this
    // band raised.
    w.clearFpExceptions();
    w.fpFlags = 0;
    const bool ready = tikiScene != nullptr && tikiCamera != nullptr && wavelengthSets.size() != 0 &&
                       kfi.sampleCounts.pixels != nullptr && w.cameraPath.vertices.size() != 0;
    if (!ready) {
        w.passes = 0;
        w.publishRemaining();
        return;
    }
    const math::Vec2u resolution = ctx.cameraRecord.sensor.resolution;
    const math::Vec2u ro = ctx.cameraRecord.sensor.regionOrigin;
    const math::Vec2u rs = ctx.cameraRecord.sensor.regionSize;
    const bool restricted = ro.x != 0 || ro.y != 0 || rs.x != resolution.x || rs.y != resolution.y;
    const u32 countWidth = kfi.sampleCounts.width;
    const u32 countHeight = kfi.sampleCounts.height;
    while (w.passes > 0) {
        // A stop or an abort leaves the band at once rather than at the end of
        // the iteration, which takes seconds on a large image: the pixels not
        // reached keep one sample fewer. A thief waiting on this worker is
        // released when its job ends.
        if (ctx.stopping.load(std::memory_order_relaxed) || ctx.aborting.load(std::memory_order_relaxed)) {
            w.passes = 0;
            w.publishRemaining();
            break;
        }
        const u32 x = w.current.x;
        const u32 y = w.current.y;
        // Testing x >= ro.x first keeps the unsigned subtraction from wrapping. With origin 100
        // and width 50, x = 149 gives 49 and passes, while x = 150 gives 50 and fails.
        const bool inside = !restricted || (x >= ro.x && x - ro.x < rs.x && y >= ro.y && y - ro.y < rs.y);
        if (inside && x < countWidth && y < countHeight) {
            // Widening y to 64 bits before the multiplication keeps the index correct for very
            // large images.
            u32& count = kfi.sampleCounts.pixels[u64(y) * countWidth + x];
            // The pixel's count doubles as its sample index, so a resumed render continues each
            // pixel's sequence where it left off. It is read and written without a lock, so a
            // pixel must belong to one worker at a time.
            const u32 s = count;
            renderSample(w, x, y, s);
            count = s + 1;
            ++w.samples;
        }
        // Runs for skipped pixels too; without it the loop would never get past a pixel outside
        // the region.
        tikiNextPixel(pool, w);
    }
    if (!tikiCheckBandErrors(w))
        notifyError(w.fpErrorText());
}

} // namespace ox::tovra

/*
 * Runs one pass's render from its start to its finished image, and answers option, save and pick
 * requests along the way. start calls begin, which sets up the scene, camera, paths and any
 * resumable KFI record, then launch, which prepares the solver and sets the render going. The
 * schedule tests decide from the iteration count, the timers and the pass inputs when an image or
 * a KFI file is due. Finishing, image making, requests and picks have separate mutexes, because
 * hosts and engine threads may call in while a render runs.
 */
#include "engine/solvers/solver_old.h"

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
#include "engine/runtime/assertion.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"
#include "sdk/src/files/kfi_header.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

// The C library's reading of option values: leading digits, 0 when none.
i64 leadingInteger(const String& text)
{
    // strtoll stops at the first character that is not part of the number: "12abc" gives 12. A
    // value too large for i64 comes back as the largest one, which the range checks in setOption
    // then handle.
    return std::strtoll(text.buf(), nullptr, 10);
}
double leadingNumber(const String& text)
{
    return std::strtod(text.buf(), nullptr);
}

sdk::Input findInput(const sdk::Node& node, const char* name)
{
    // hasInput is asked first, so a null node or a missing input gives an empty Input; callers
    // test it and use their own default.
    if (!node || !node.hasInput(String(name)))
        return sdk::Input();
    return node.input(String(name));
}

sdk::Node settingsOf(const EngineScene* renderScene, sdk::Scene scene)
{
    // The render scene's own settings node wins; the host scene is asked when there is no render
    // scene yet or it holds no such node.
    if (renderScene != nullptr && renderScene->settingsNode)
        return renderScene->settingsNode;
    return scene ? scene.settings(false) : sdk::Node();
}

// Header of a render-state file when it reads and may resume the pass.
struct KfiCandidate {
    KfiHeader header;
    bool present = false;
    bool resumable = false;
};

KfiCandidate inspectKfi(const String& path, const sdk::Node& pass, u64 sceneHash)
{
    KfiCandidate c;
    if (path.isEmpty())
        return c;
    c.present = fs::isFile(path);
    String error;
    // The && chain keeps the order: the file must exist before it is read, and canResume judges
    // only a header that was read.
    c.resumable = c.present && c.header.readFile(path, error) && c.header.canResume(pass, sceneHash);
    return c;
}

} // namespace

// ---- free functions ------------------------------------------------------------

u32 renderThreadCount(u64 sceneThreads, bool interactive, math::Vec2u resolution)
{
    u64 n = sceneThreads == 0 ? 1 : sceneThreads;
    // The product is taken in 64 bits so that it cannot wrap. An interactive 63 x 64 view has 4032
    // pixels and gets one thread; 64 x 64 has 4096 and keeps n.
    if (interactive && u64(resolution.x) * u64(resolution.y) < 4096)
        n = 1;
    return static_cast<u32>(std::min<u64>(n, 0xFFFFFFFFu));
}

// Reads the counter, adds one, writes it back and returns the new value: a file holding 41 returns
// 42 and then holds 42. A missing file returns 0 and is not created, so counting starts once the
// file exists.
u32 nextRenderId(const String& folder)
{
    const String path = Path::join(folder, "idRender.txt");
    std::string text;
    // The stream's open would wait on a FIFO: the counter is then left alone.
    if (const String refusal = fs::nonRegularFileError(path); !refusal.isEmpty()) {
        logWarning("%s", refusal.buf());
        return 0;
    }
    {
        // The enclosing braces close this stream before replaceFile puts a new file at the same
        // path.
        std::ifstream in(path.buf());
        if (!in)
            return 0;
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    unsigned long long id = 0;
    if (String::parse(String(text.c_str()).trim(), id)) {
        // Counting stops at 1000000; a number there or above is returned unchanged. Text that is
        // not a number starts over at 0.
        if (id < 1000000)
            ++id;
    } else {
        id = 0;
    }
    // Replaced whole, so a failed write never leaves an empty or cut counter.
    const std::string counter = std::to_string(id);
    String error;
    // A failed write is logged but the new id is still returned, so the next call reads the old
    // counter and gives the same id again.
    if (!fs::replaceFile(path, counter.data(), counter.size(), &error))
        logWarning("%s", error.buf());
    return static_cast<u32>(std::min<unsigned long long>(id, 0xFFFFFFFFull));
}

// ---- construction ----------------------------------------------------------------

SolverOld::SolverOld(sdk::Node passNode) : pass(std::move(passNode))
{
    // stateOwner_ and the callbacks keep addresses of this object and its members. They see later
    // changes that way, such as the iHost that setUpScene sets, and must not be used after the
    // solver is gone.
    stateOwner_.host = &iHost;
    stateOwner_.aborting = &aborting;
    stateOwner_.displayTransform = &displayTransform;
    stateOwner_.notifyProgress = [this] { notifyProgress(); };
    kfi.progress = [this](float fraction, u32 step, u32 steps) {
        notifyPostProcessProgress(fraction, static_cast<i32>(step), static_cast<i32>(steps));
    };
    // A solver asked for an image before its first start finds no scene in
    // its context, but the flags and requests are there already.
    bindContext();
}

SolverOld::~SolverOld()
{
    if (renderThread.joinable()) {
        // Joining itself would throw from a destructor: a solver deleted on
        // its own render thread lets that thread run out on its own.
        if (renderThread.get_id() == std::this_thread::get_id())
            renderThread.detach();
        else
            renderThread.join();
    }
    freeScratch();
}

void SolverOld::freeScratch()
{
    // free accepts null, and clearing the pointer lets freeScratch be called again. The block must
    // come from the malloc family.
    std::free(scratch);
    scratch = nullptr;
}

String SolverOld::passName() const
{
    return pass ? pass.name() : String();
}

// ---- options -------------------------------------------------------------------------

void SolverOld::setOption(const SolverOption& option)
{
    // applyOption goes first: when it returns true the option is taken and nothing below sees it,
    // even for a name handled here.
    if (applyOption(option))
        return;
    const String& name = option.name;
    const String& value = option.value;
    if (name == "interactive") {
        interactive = value == "true";
    } else if (name == "endingMode") {
        if (value == "quality") {
            logWarning("quality target not supported yet");
            options.endingMode = SolverOptions::EndsByLevel;
        } else if (value == "level" || value == "targetNoiseOrLevel") {
            options.endingMode = SolverOptions::EndsByLevel;
        } else if (value == "time" || value == "timeLimit") {
            options.endingMode = SolverOptions::EndsByTime;
        } else if (value == "first" || value == "whicheverComesFirst") {
            options.endingMode = SolverOptions::EndsFirst;
        } else {
            logError("Invalid 'stopAt' parameter: %s", value.buf());
            options.endingMode = SolverOptions::EndsFirst;
        }
    } else if (name == "causticsComplexity") {
        // Percent, at least 1 % and at most 100 %.
        const double c = double(leadingInteger(value)) * 0.01;
        // "25" gives 0.25, "250" gives 1.0, and "0" or text without digits gives 0.01.
        options.causticsComplexity = static_cast<float>(std::min(1.0, std::max(0.01, c)));
    } else if (name == "caustics") {
        if (value == "complexityBased")
            options.caustics = SolverOptions::CausticsComplexityBased;
        else if (value == "directIndirect" || value == "all")
            options.caustics = SolverOptions::CausticsAll;
        else if (value == "onlyDirect")
            options.caustics = SolverOptions::CausticsOnlyDirect;
        else if (value == "none")
            options.caustics = SolverOptions::CausticsNone;
        else
            logError("Invalid 'caustics' parameter: %s", value.buf());
    } else if (name == "bouncesDiffuse" || name == "bouncesSpecular") {
        const i64 n = leadingInteger(value);
        // Out of range means 1024: "-1" and "2000" both give it, while "1023" is kept and text
        // without digits gives 0.
        const u32 bounces = (n < 0 || n > 1023) ? 1024u : static_cast<u32>(n);
        (name == "bouncesDiffuse" ? options.bouncesDiffuse : options.bouncesSpecular) = bounces;
    } else if (name == "renderSeconds") {
        options.renderSeconds = static_cast<float>(leadingNumber(value));
    } else if (name == "renderLevel") {
        // "0" is raised to level 1, and "100" or more gives noIterationLimit.
        options.targetIterations = targetIterationsForLevel(leadingInteger(value));
    } else if (name == "directionalGuiding") {
        // The guiding options are on unless the value is exactly "off", the opposite of
        // includeRenderInfo and interactive, which need exactly "true".
        options.directionalGuiding = value != "off";
    } else if (name == "dlGuiding") {
        options.dlGuiding = value != "off";
    } else if (name == "daGuiding") {
        options.daGuiding = value != "off";
    } else if (name == "rrGuiding") {
        options.rrGuiding = value != "off";
    } else if (name == "includeRenderInfo") {
        options.includeRenderInfo = value == "true";
    }
}

// ---- pass inputs -----------------------------------------------------------------------

i64 SolverOld::passInt(const char* name) const
{
    const sdk::Input in = findInput(pass, name);
    // A missing input reads as 0. For saveImage and saveKfi that means level 0, not never: the
    // final save still happens, but the level asks for none before it.
    return in ? in.asInt(true, nullptr) : 0;
}

String SolverOld::passText(const char* name) const
{
    const sdk::Input in = findInput(pass, name);
    return in ? in.asString(true, nullptr) : String();
}

i32 SolverOld::imageSaveIterations() const
{
    // Clamped while still 64 bits wide, so a huge value cannot wrap negative in the cast. -5
    // becomes -1, which stays -1 for never; 0 stays 0; 10 gives 31 iterations; 1000 is capped at
    // level 100 by iterationsForLevel.
    return iterationsForLevel(static_cast<i32>(std::clamp<i64>(passInt("saveImage"), -1, 1000)));
}

i32 SolverOld::kfiSaveIterations() const
{
    return iterationsForLevel(static_cast<i32>(std::clamp<i64>(passInt("saveKfi"), -1, 1000)));
}

String SolverOld::colorSpace() const
{
    return scene ? scene.colorSpace() : String("sRGB");
}

// ---- start -------------------------------------------------------------------------------

bool SolverOld::start(const RenderInput& render)
{
    // launch runs only if begin succeeded. When either returns false, the error and the stopped
    // event have been posted already.
    return begin(render) && launch(false);
}

bool SolverOld::begin(const RenderInput& render)
{
    EngineScene* const rs = render.scene;
    const u64 hash = render.sceneHash;
    // A finished image still being made on an engine thread reads the state
    // set up here and uses the workers of the render about to start: it ends
    // first, and none begins until this render is marked unfinished.
    std::unique_lock<std::recursive_mutex> imageLock(finishedImageMutex_);
    resetAssertions();
    // Cleared before the failure paths below call notifyStopped, so marks left by the last run do
    // not count for this one.
    runEndParts_.store(0);
    if (rs == nullptr) {
        const String message = String::format("Pass '%s' has no render scene to render.", passName().buf());
        logError("%s", message.buf());
        notifyError(message);
        // Set before notifyStopped, so whoever wakes on the stopped event already finds the
        // failure.
        failed = true;
        // The stopped event too: a host waits for it before it ends.
        notifyStopped();
        return false;
    }
    // resumeStep sizes its buffers from the sensor resolution and looks up files through the
    // scene, so setUpScene has to come first.
    setUpScene(render);
    if (!resumeStep(hash)) {
        const String message =
            String::format("Could not allocate the render-state buffers of pass '%s' (%u x %u pixels).",
                           passName().buf(), camera.sensor.resolution.x, camera.sensor.resolution.y);
        logError("%s", message.buf());
        notifyError(message);
        failed = true;
        // The stopped event too: a host waits for it before it ends.
        notifyStopped();
        return false;
    }

    // The pass's samples limit, read as orvane reads it.
    {
        const sdk::Input limit = findInput(pass, "samplesLimit");
        options.samplesLimit = samplesLimitFromSetting(limit ? limit.asReal(true) : 0.0);
    }

    options.renderId = 0;
    // The counter file is touched only for a final render with devSwitch on; otherwise the id
    // stays 0.
    if (!interactive && devSwitch())
        options.renderId = nextRenderId(fs::tovraOutputDir(true));
    // Under the image lock: a finished image made on an engine thread reads
    // the context too.
    fillContext(render);

    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished = false;
    }
    // Let go once finished is false: a requestImageUpdate waiting for this lock then tests it
    // again and leaves its request pending.
    imageLock.unlock();
    stopping = false;
    aborting = false;

    // -1 (never) becomes 0xFFFFFFFF in the cast; imageSaveDue and kfiSaveDue test the sign on
    // their own before they look at these thresholds.
    nextImageSaveIteration = static_cast<u32>(imageSaveIterations());
    nextKfiSaveIteration = static_cast<u32>(kfiSaveIterations());
    startTimer.restart();

    const math::Vec2u res = camera.sensor.resolution;
    // A zero size gives 0 here instead of an infinite factor.
    invWidth = res.x != 0 ? 1.0f / float(res.x) : 0.0f;
    invHeight = res.y != 0 ? 1.0f / float(res.y) : 0.0f;

    // The save timers start before the subclass's render thread does: that
    // thread may restart them itself.
    kfiSaveTimer.restart();
    imageSaveTimer.restart();
    return true;
}

bool SolverOld::launch(bool here)
{
    // A thread or a block of memory the machine cannot give ends this
    // render with its error, not the process.
    try {
        // Exceptions thrown on this thread are caught below when they derive from std::exception;
        // one thrown inside a new thread does not arrive here.
        prepare();
        createThreads(threads);
        if (here)
            runHere();
        else
            run();
    } catch (const std::exception& e) {
        const String message =
            String::format("Pass '%s' could not start its render: %s; the render is stopped.", passName().buf(),
                           std::string(e.what()).c_str());
        logError("%s", message.buf());
        notifyError(message);
        failed = true;
        notifyStopped();
        return false;
    }
    return true;
}

void SolverOld::bindContext()
{
    RenderContext& c = context_;
    c.pass = pass;
    c.cameraRecord = &camera;
    c.options = &options;
    c.renderTimer = &renderTimer;
    c.imageSaveTimer = &imageSaveTimer;
    c.kfiSaveTimer = &kfiSaveTimer;
    c.stopping = &stopping;
    c.aborting = &aborting;
    c.failed = &failed;
    c.imageUpdates = &imageUpdates;
    c.displayTransform = &displayTransform;
    c.level = &level;
    c.requests.update = &imageUpdatePending;
    c.requests.write = &writePending;
    c.requests.mutex = &requestMutex;
    c.requests.path = &pendingWritePath;
    c.requests.depth = &pendingWriteDepth;
    c.requests.colorSpace = &pendingWriteColorSpace;
    c.events = this;
}

void SolverOld::fillContext(const RenderInput& render)
{
    // Only what changes from render to render: the tail of an earlier
    // render may still read the rest on its own thread.
    RenderContext& c = context_;
    // The cast assigns just the RenderInput part, so what bindContext set stays in place.
    static_cast<RenderInput&>(c) = render;
    c.hostScene = scene;
    c.threadCount = threads;
}

void SolverOld::setUpScene(const RenderInput& render)
{
    EngineScene* const rs = render.scene;
    {
        // The camera step of the update chose and set up the active camera
        // object; picks and navigation rays go through it, and a pick may
        // come from another thread now.
        std::lock_guard<std::mutex> lock(pickMutex_);
        // Scene and lens change under one lock, and pickView copies them under the same one, so a
        // pick cannot pair the new scene with the old camera.
        renderScene = rs;
        camera.lens = render.camera;
    }
    scene = rs->sdkScene;
    const bool ipr = interactive;

    // Node and path come from the render scene when it has them, else from the host scene. The
    // sensor is read from that node, so its update must follow; the thread count below then uses
    // its resolution.
    camera.node = rs->cameraNode ? rs->cameraNode : scene.camera();
    camera.path = rs->cameraPath ? rs->cameraPath : scene.cameraPath();
    camera.sensor.update(camera.node, ipr);

    threads = renderThreadCount(scene.numThreads(ipr), ipr, camera.sensor.resolution);
    if (ipr) {
        iHost = 0;
    } else {
        // A clock reading, so the value differs from run to run; interactive renders and devSwitch
        // use 0 and repeat it.
        iHost = Timer::now();
        if (devSwitch()) {
            iHost = 0;
            logWarning("Forcing SolverOld iHost to 0.");
        }
    }

    kfi.updateFromScene(scene);
    outputPath = pass ? scene.outputPath(pass) : String();
    computeDenoisedOutputPath();
    // Leaves kfi without a scene; resumeStep attaches it again when the pass can use a record, and
    // generateImage does so before it develops an image.
    kfi.updateFromScene(sdk::Scene(static_cast<sdk::interfaces::IScene*>(nullptr)));

    nextImageSaveIteration = 0;
    nextKfiSaveIteration = 0xFFFFFFFFu;
    stopping = false;
    sceneHash = 0;
    kfiFile = String();
    resumed = false;
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished = false;
    }
    // Cleared here, ahead of resumeStep, so a failure that begin records afterwards is kept.
    failed = false;
}

// Tries three sources in order of rank: an outputPath node in denoisedOverridePath, then
// denoisedOutputName beside the normal output, then the normal file name with "_denoised". For an
// output of /r/a.png, the name "b" gives /r/b.png and no name gives /r/a_denoised.png.
void SolverOld::computeDenoisedOutputPath()
{
    const String folder = Path::dir(outputPath, false);
    const String file = Path::file(outputPath, false, false);
    const String ext = Path::ext(outputPath, true);

    String name;
    if (pass && pass.hasInput(String("denoisedOutputName"), sdk::AttrType::String))
        name = pass.input(String("denoisedOutputName")).asString(true, nullptr);

    denoisedOutputPath = String();
    if (pass && pass.hasInput(String("denoisedOverridePath"), sdk::AttrType::Node)) {
        const sdk::Node target = pass.input(String("denoisedOverridePath")).asNode(false, nullptr);
        // A node of another type leaves the path empty, so the next source is tried.
        if (target && target.isTypeOf(String("outputPath")))
            denoisedOutputPath = target.asPath();
    }
    if (denoisedOutputPath.isEmpty() && !name.isEmpty())
        denoisedOutputPath = Path::join(folder, name + ext);
    if (denoisedOutputPath.isEmpty())
        denoisedOutputPath = Path::join(folder, file + "_denoised" + ext);
}

// Returns false only when the buffers cannot be allocated. Having no record, an unusable one or a
// failed load is a normal fresh start and returns true; resumed tells whether earlier work was
// loaded.
bool SolverOld::resumeStep(u64 hash)
{
    const sdk::Scene none(static_cast<sdk::interfaces::IScene*>(nullptr));
    kfi.updateFromScene(none);
    sceneHash = 0;
    kfiFile = String();
    resumed = false;
    // What an earlier render counted is dropped before the first early return, so a pass without a
    // record starts from zero.
    samples = samplesAtStart = elapsedAtStart = ownSecondsAtStart = 0;
    kfi.iterationsAtResume = 0;

    // Passes that leave here keep sceneHash 0 and an empty kfiFile, and get no KFI buffers from
    // this step.
    if (devSwitch() || hash == 0 || !supportsKfi() || !pass || !pass.isTypeOf(String("beautyPass")))
        return true;

    kfi.updateFromScene(scene);
    sceneHash = hash;
    // Allocated before loadKfiRecord reads a file into kfi, and also when there turns out to be
    // nothing to resume.
    if (!allocateKfiBuffers(false))
        return false;

    const String mode = passText("resume");
    const bool byName = mode.compareNoCase(String("byName")) == 0;
    const bool disabled = mode.compareNoCase(String("disabled")) == 0;

    const String mainPath = scene.kfiPath(pass);
    const String tempPath = scene.kfiTempPath(pass);
    const KfiCandidate mainFile = inspectKfi(mainPath, pass, sceneHash);
    const KfiCandidate tempFile = inspectKfi(tempPath, pass, sceneHash);

    const KfiCandidate* chosen = nullptr;
    // Of two usable files the one with more iterations wins, and a tie goes to the temp file: main
    // 500 against temp 300 takes the main file, 300 against 300 the temp one.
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

    // Set before the disabled test: such a render starts fresh, yet its saves go to this file.
    kfiFile = chosen == &mainFile ? mainPath : tempPath;
    if (disabled)
        return true;

    KfiHeader header = chosen->header;
    String error;
    resumed = loadKfiRecord(kfi, header, kfiFile, sceneHash, byName, &error);
    // A failed load logs its message, if there is one, and the render goes on without the record.
    if (!resumed) {
        if (!error.isEmpty())
            logError("KFI: %s", error.buf());
        return true;
    }
    samples = samplesAtStart = kfi.totalSamples();
    elapsedAtStart = kfi.hostSeconds(&ownSecondsAtStart);
    // The record counts in 64 bits; a count past the u32 range is held at the maximum rather than
    // wrapped.
    kfi.iterationsAtResume = static_cast<u32>(std::min<u64>(kfi.header.iterations, 0xFFFFFFFFu));
    // Develops the loaded record at once, ahead of the first new pass. The result is not checked,
    // and the render goes on either way.
    generateImage(false, false);
    logInfo("Resume KFI: %s [%llu %llu]", kfiFile.buf(), static_cast<unsigned long long>(kfi.header.iterations),
            static_cast<unsigned long long>(kfi.header.sceneHash));
    return true;
}

void SolverOld::settleKfiFiles()
{
    // A pass that never saves its render state leaves such files alone.
    if (!scene || !pass || passInt("saveKfi") < 0)
        return;
    const String mainPath = scene.kfiPath(pass);
    const String tempPath = scene.kfiTempPath(pass);
    if (mainPath.isEmpty() || tempPath.isEmpty())
        return;
    const KfiCandidate mainFile = inspectKfi(mainPath, pass, sceneHash);
    const KfiCandidate tempFile = inspectKfi(tempPath, pass, sceneHash);
    // The temp file replaces the main one when the main cannot resume or has fewer iterations.
    // Main 200 and temp 350 moves temp over main; main 350 or 400 against temp 350 removes the
    // temp file, and so does a temp file that cannot resume.
    if (tempFile.resumable &&
        (!mainFile.resumable || !mainFile.present || mainFile.header.iterations < tempFile.header.iterations)) {
        fs::moveFile(tempPath, mainPath);
    } else if (tempFile.present) {
        fs::rmFile(tempPath);
    }
}

// ---- images ----------------------------------------------------------------------------------

void SolverOld::updateImage(bool final, bool denoise)
{
    kfi.optics.updateFilters();
    kfi.header.iterations = iterations;
    generateImage(final, denoise);
    notifyImage();
    // Raised last, to the whole level of the image just posted, so imageUpdateDue waits for the
    // next one. 31 iterations give about 10.15, stored as 10; max keeps a negative value out of
    // the unsigned cast.
    level = static_cast<u32>(std::max(0.0, levelFromIterations(double(iterations))));
}

bool SolverOld::generateImage(bool final, bool denoise)
{
    // useGpu, the tonemapping and the denoiser strength are read from the nodes at each call, so a
    // change made there shows in the next image without a new start.
    const sdk::Input gpu = findInput(settingsOf(renderScene, scene), "useGpu");
    const bool useGpu = gpu ? gpu.asBool(true, nullptr) : false;

    const sdk::Input sensorInput = findInput(camera.node, "sensor");
    camera.sensor.setTonemapping(sensorInput ? sensorInput.asNode(false, nullptr) : sdk::Node());

    kfi.updateFromScene(scene);
    float strength = 1.0f;
    if (pass && pass.isTypeOf(String("beautyPass"))) {
        const sdk::Input s = findInput(pass, "denoiserTextureStrength");
        // Percent to factor: 50 gives 0.5, a missing input 1.0, and 0 or less is held at 0.01.
        // Other pass types keep 1.0.
        const double percent = s ? s.asReal(true, nullptr) : 100.0;
        strength = static_cast<float>(std::clamp(percent * 0.01, 0.01, 1.0));
    }
    return kfi.generateImage(useGpu, colorSpace(), camera.sensor.activeTonemapping(), strength, final, denoise);
}

bool SolverOld::allocateKfiBuffers(bool unpadded)
{
    const math::Vec2u res = camera.sensor.resolution;
    // The init branch ignores unpadded; resizeForOutput takes its opposite, so the false from
    // resumeStep reaches it as true.
    if (kfiOldSamples)
        return kfi.init(res.x, res.y, camera.sensor.sharpness, &stateOwner_);
    return kfi.resizeForOutput(res.x, res.y, !unpadded);
}

bool SolverOld::writeImageFile(const String& path, u64 bitDepth, const String& space, const ImageRgb* image)
{
    return kfi.writePassImage(path, bitDepth, space, image);
}

String SolverOld::outputSuffix(bool)
{
    return String();
}

bool SolverOld::saveOutputImage(bool withName, const ImageRgb* image, const String& subdir, const String& suffix)
{
    // "Never" writes no image file at all, also at the end of a render that
    // develops its image after the last pass.
    if (interactive || passInt("saveImage") < 0)
        return false;
    // A suffix goes between file name and extension: /r/a.png with "_x" becomes /r/a_x.png.
    // outputPath itself is left alone.
    String path = outputPath;
    if (!suffix.isEmpty())
        path = Path::join(Path::dir(outputPath, false),
                          Path::file(outputPath, false, false) + suffix + Path::ext(outputPath, true));
    // A dev path replaces the one just built, and the suffix then travels in the name argument.
    if (devSwitchO() || (devSwitchA() && path.contains(String("untitled")))) {
        String kfiPath;
        computeDevOutputPath(subdir, outputSuffix(false) + suffix, withName, path, kfiPath);
    }
    const sdk::Input depthInput = findInput(pass, "outputDepth");
    // A pass without outputDepth asks for depth 0, and no pass at all means 8 and "sRGB".
    const u64 depth = pass ? (depthInput ? depthInput.asUInt(true, nullptr) : 0) : 8;
    const String space = pass ? passText("colorSpace") : String("sRGB");
    return writeImageFile(path, depth, space, image);
}

void SolverOld::computeDevOutputPath(const String& subdir, const String& name, bool withName, String& imagePath,
                                     String& kfiPath) const
{
    // The message does not stop the call: both paths are still filled in.
    if (!devSwitch())
        logError("SolverOld::computeDevOutputPath used in release mode.");
    String base = fs::tovraOutputDir(true);
    if (!subdir.isEmpty())
        base += String("/") + subdir;
    base += "/output";
    // The name is added to the image alone. With subdir "s" and name "_x" the files are
    // s/output.kfi and s/output_x.png under the output folder, or s/output.png when neither
    // withName nor includeRenderInfo is set.
    kfiPath = base + ".kfi";
    imagePath = base;
    if (withName || options.includeRenderInfo)
        imagePath += name;
    imagePath += ".png";
}

// ---- deferred requests ------------------------------------------------------------------------

void SolverOld::requestImageUpdate()
{
    // On a finished solver the caller's thread makes the image, and the call returns once it is
    // posted. Otherwise the call sets the pending flag and returns at once.
    if (finished) {
        // Engine threads may ask at the same time: one image at a time. The
        // request mutex is not held here, so the post-process progress events
        // of the image generation go out without it. A render started since
        // the test owns the workers now, and takes the request as pending.
        std::lock_guard<std::recursive_mutex> lock(finishedImageMutex_);
        if (finished) {
            updateImage(true, denoiseWanted(true));
            return;
        }
    }
    imageUpdatePending = true;
}

bool SolverOld::writeImage(const String& path, u64 bitDepth, const String& space)
{
    {
        // Test and store happen under one lock, so no request is stored after a thread holding
        // this mutex has marked the solver finished.
        std::lock_guard<std::recursive_mutex> lock(requestMutex);
        if (!finished) {
            writePending = true;
            // One request is kept: asking for a.png and then b.png before the first is served
            // writes b.png alone. True here means accepted, not yet written.
            pendingWritePath = path;
            pendingWriteDepth = bitDepth;
            pendingWriteColorSpace = space;
            return true;
        }
    }
    // Finished for good (until the next start): write now, never while an
    // engine thread is making the image.
    std::lock_guard<std::recursive_mutex> lock(finishedImageMutex_);
    return writeImageFile(path, bitDepth, space, nullptr);
}

bool SolverOld::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(finishedMutex_);
    // The predicate covers early wake-ups and a solver that has finished already, which returns
    // true at once. On a timeout the result is finished as it stands then.
    return finishedChanged_.wait_for(lock, timeout, [this] { return finished.load(); });
}

void SolverOld::wakeOnFinish(std::mutex* mutex, std::condition_variable* condition)
{
    std::lock_guard<std::mutex> lock(finishedMutex_);
    // Both pointers are borrowed and have to stay valid until replaced. A condition must come with
    // its mutex, because markFinished locks it; a null condition turns this wake-up off.
    finishWakeMutex_ = mutex;
    finishWake_ = condition;
}

void SolverOld::markFinished()
{
    // The waiter's mutex is taken while finishedMutex_ is held. A waiter must therefore not call
    // waitFinished or wakeOnFinish with its own mutex locked, or the two threads could block each
    // other.
    std::lock_guard<std::mutex> lock(finishedMutex_);
    finished = true;
    finishedChanged_.notify_all();
    if (finishWake_ != nullptr) {
        // Through the waiter's mutex, so that its test of `finished` and its
        // wait cannot straddle the notification.
        { const std::lock_guard<std::mutex> waiter(*finishWakeMutex_); }
        finishWake_->notify_all();
    }
}

// ---- schedule ------------------------------------------------------------------------------------

bool SolverOld::imageUpdateDue() const
{
    if (aborting)
        return false;
    if (interactive)
        return true;
    // The last image is still at level 0, so a single iteration is enough to make one due.
    if (level == 0 && iterations != 0)
        return true;
    // With level 9 and 31 iterations, 9 < 10 makes an image due; updateImage then sets level to
    // 10, and the next is due at 36 iterations.
    return double(level) < std::trunc(levelFromIterations(double(iterations)));
}

bool SolverOld::imageSaveDue(bool final, bool byTime) const
{
    return imageSaveDue(final, byTime, imageSaveTimer.elapsed(), renderTimer.elapsed());
}

bool SolverOld::imageSaveDue(bool final, bool byTime, double imageSaveSeconds, double renderTimerSeconds) const
{
    if (aborting || interactive)
        return false;
    if (devSwitch() && renderTimerSeconds < 5.0)
        return false;
    // The same saveImage value counts two ways: 10 is level 10, so 31 iterations, or with byTime
    // 10 x 600 = 6000 seconds. In both, a negative value means never and 0 means the final save
    // alone.
    if (!byTime) {
        const i32 n = imageSaveIterations();
        if (n < 0)
            return false;
        // Tested after the sign, so never also holds at the end, and before stopping, so a render
        // being stopped still saves its last image.
        if (final)
            return true;
        // n comes fresh from the pass at each call, so raising saveImage during the render delays
        // the save even past the stored threshold.
        return !stopping && n > 0 && iterations >= u32(n) && iterations >= nextImageSaveIteration;
    }
    const double s = double(passInt("saveImage")) * 600.0;
    if (s < 0)
        return false;
    if (final)
        return true;
    return !stopping && s > 0 && imageSaveSeconds >= s;
}

bool SolverOld::kfiSaveDue(bool final) const
{
    return kfiSaveDue(final, kfiSaveTimer.elapsed(), renderTimer.elapsed());
}

bool SolverOld::kfiSaveDue(bool final, double kfiSaveSeconds, double renderTimerSeconds) const
{
    if (aborting || interactive || !supportsKfi())
        return false;
    const i32 n = kfiSaveIterations();
    if (n < 0)
        return false;
    // With devSwitch on, a render stopped within its first minute leaves no final KFI file; other
    // final saves go ahead.
    if (final)
        return !(devSwitch() && stopping && renderTimerSeconds < 60.0);
    if (stopping || devSwitch())
        return false;
    // Half an hour on the timer is enough by itself, before the level is looked at. saveKfi 0
    // therefore still saves by this timer and at the end.
    if (kfiSaveSeconds > 1800.0)
        return true;
    return n > 0 && iterations >= u32(n) && iterations >= nextKfiSaveIteration;
}

bool SolverOld::denoiseWanted(bool otherwise) const
{
    // Interactive renders follow the settings' iprDenoise alone, false when missing; the pass's
    // denoiseImage is not consulted.
    if (interactive) {
        const sdk::Input in = findInput(settingsOf(renderScene, scene), "iprDenoise");
        return in ? in.asBool(true, nullptr) : false;
    }
    if (!pass || !pass.isTypeOf(String("beautyPass")))
        return false;
    const String mode = passText("denoiseImage");
    if (mode.compareNoCase(String("never")) == 0)
        return false;
    if (mode.compareNoCase(String("atEachUpdate")) == 0)
        return true;
    // Another mode, or none, leaves it to the caller: requestImageUpdate passes true, so a
    // finished beauty image is denoised unless the mode is never.
    return otherwise;
}

// ---- picking -----------------------------------------------------------------------------------------

SolverOld::PickView SolverOld::pickView() const
{
    // The lock covers copying the two pointers, not their use, so the scene and the camera must
    // outlive the pick.
    std::lock_guard<std::mutex> lock(pickMutex_);
    return PickView{renderScene, camera.lens};
}

bool SolverOld::lensRay(const Camera* lens, math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction)
{
    // A camera object that no update has set up yet has no aperture.
    if (lens == nullptr || (lens->diaphragm() == nullptr && !lens->pinhole()))
        return false;
    math::Vec3f o, d;
    float weights[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float wavelengths[8];
    std::fill(wavelengths, wavelengths + 8, 550.0f);
    const float density = lens->primaryRay(o, d, weights, wavelengths, raster, math::Vec2f(0.5f, 0.5f), 0);
    // Written with ! so that a NaN density is rejected too. origin and direction are set only on
    // success, so a caller must not read them after false.
    if (!(density >= 1e-6f))
        return false;
    origin = o;
    direction = d;
    return true;
}

bool SolverOld::cameraRay(math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction) const
{
    return lensRay(pickView().lens, raster, origin, direction);
}

PickHit SolverOld::hitIn(const PickView& view, math::Vec2u pixel)
{
    PickHit result;
    // Without a committed world the default PickHit comes back, as it does for the other early
    // returns below.
    if (view.scene == nullptr || !view.scene->world.committed())
        return result;

    math::Vec3f origin, direction;
    // Half a pixel is added to aim at the centre: pixel (10, 20) becomes raster (10.5, 20.5).
    if (!lensRay(view.lens, math::Vec2f(float(pixel.x) + 0.5f, float(pixel.y) + 0.5f), origin, direction))
        return result;

    RayHit hit;
    hit.t = 1e24;
    // kInvalidGeometryId marks a miss: intersect has to overwrite primId for the test after it to
    // see a hit.
    hit.primId = kInvalidGeometryId;
    hit.instanceIndex = kInvalidGeometryId;
    const Ray ray{math::Vec3d(origin.x, origin.y, origin.z), math::Vec3d(direction.x, direction.y, direction.z)};
    view.scene->world.intersect(hit, ray, 0.0f, false);
    if (hit.primId == kInvalidGeometryId)
        return result;
    result.distance = static_cast<float>(hit.t);
    result.slot = hit.primId;
    result.instance = hit.instanceIndex;
    return result;
}

PickHit SolverOld::pickHit(math::Vec2u pixel) const
{
    return hitIn(pickView(), pixel);
}

float SolverOld::pickCameraDistance(math::Vec2u pixel) const
{
    const PickHit h = pickHit(pixel);
    // -1 stands for a miss, so callers test the sign before using the distance.
    return h.hit() ? h.distance : -1.0f;
}

Instance* SolverOld::pickInstance(math::Vec2u pixel) const
{
    Instance* instance = nullptr;
    Material* material = nullptr;
    // pickInstance and pickMaterial each do a whole pick of their own. When both are needed, one
    // call to pick gives them from the same hit.
    pickInstanceAndMaterial(pixel, instance, material);
    return instance;
}

Material* SolverOld::pickMaterial(math::Vec2u pixel) const
{
    Instance* instance = nullptr;
    Material* material = nullptr;
    pickInstanceAndMaterial(pixel, instance, material);
    return material;
}

void SolverOld::pickInstanceAndMaterial(math::Vec2u pixel, Instance*& instance, Material*& material) const
{
    const Pick p = pick(pixel);
    instance = p.instance;
    material = p.material;
}

Pick SolverOld::pick(math::Vec2u pixel) const
{
    Pick p;
    // The hit and its instance from one render scene.
    const PickView view = pickView();
    p.hit = hitIn(view, pixel);
    // view.scene is not null once there is a hit, since hitIn reports a miss without a scene. An
    // index outside instances returns the hit with no instance looked up.
    if (!p.hit.hit() || p.hit.instance >= view.scene->instances.size())
        return p;
    p.instance = view.scene->instances[p.hit.instance];
    // An empty entry in instances skips the material lookup; otherwise the slot of the hit picks
    // among the instance's materials.
    if (p.instance != nullptr)
        p.material = p.instance->materialOf(p.hit.slot);
    return p;
}

} // namespace ox::tovra

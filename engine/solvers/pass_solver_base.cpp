#include "engine/solvers/pass_solver_base.h"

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
#include "engine/runtime/assertion.h"
#include "engine/runtime/thread_services.h"
#include "engine/scene/engine_scene.h"

namespace ox::tovra {

namespace sdk = ox::tovra_sdk;

namespace {

// The C library's reading of option values: leading digits, 0 when none.
i64 leadingInteger(const String& text)
{
    return std::strtoll(text.buf(), nullptr, 10);
}
double leadingNumber(const String& text)
{
    return std::strtod(text.buf(), nullptr);
}

} // namespace

sdk::Input inputOf(const sdk::Node& node, const char* name)
{
    if (!node || !node.hasInput(String(name)))
        return sdk::Input();
    return node.input(String(name));
}

u64 outputDepthOf(const sdk::Node& pass)
{
    const sdk::Input depth = inputOf(pass, "outputDepth");
    return depth ? depth.asUInt(true, nullptr) : 8;
}

// ---- free functions ------------------------------------------------------------

u32 renderThreadCount(u64 sceneThreads, bool interactive, math::Vec2u resolution)
{
    u64 n = sceneThreads == 0 ? 1 : sceneThreads;
    if (interactive && u64(resolution.x) * u64(resolution.y) < 4096)
        n = 1;
    return static_cast<u32>(std::min<u64>(n, 0xFFFFFFFFu));
}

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
        std::ifstream in(path.buf());
        if (!in)
            return 0;
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    unsigned long long id = 0;
    if (String::parse(String(text.c_str()).trim(), id)) {
        if (id < 1000000)
            ++id;
    } else {
        id = 0;
    }
    // Replaced whole, so a failed write never leaves an empty or cut counter.
    const std::string counter = std::to_string(id);
    String error;
    if (!fs::writeTargetFile(path, counter.data(), counter.size(), &error))
        logWarning("%s", error.buf());
    return static_cast<u32>(std::min<unsigned long long>(id, 0xFFFFFFFFull));
}

// ---- construction ----------------------------------------------------------------

PassSolverBase::PassSolverBase(sdk::Node passNode)
{
    // A solver asked for an image before its first start finds no scene in
    // its context, but the flags and requests are there already.
    context_.pass = std::move(passNode);
    context_.events = this;
}

PassSolverBase::~PassSolverBase()
{
    // Joining itself would throw from a destructor: a solver deleted on its
    // own render thread lets that thread run out on its own.
    if (renderThread.joinable() && renderThread.get_id() == std::this_thread::get_id())
        renderThread.detach();
    joinRenderThread();
}

void PassSolverBase::joinRenderThread()
{
    if (renderThread.joinable() && renderThread.get_id() != std::this_thread::get_id())
        renderThread.join();
}

String PassSolverBase::passName() const { return context_.pass ? context_.pass.name() : String(); }

// ---- settings -------------------------------------------------------------------------

void PassSolverBase::configure(const SolverSettings& settings)
{
    setInteractive(settings.interactive);
    setImageDelivery(settings.delivery);
    for (const SolverOption& option : settings.options)
        setOption(option);
}

void PassSolverBase::setImageDelivery(const ImageDelivery& delivery)
{
    context_.displayTransform = delivery.displayTransform;
    context_.imageUpdates = delivery.imageUpdates;
}

void PassSolverBase::setOption(const SolverOption& option)
{
    if (applyOption(option))
        return;
    const String& name = option.name;
    const String& value = option.value;
    SolverOptions& options = context_.options;
    if (name == "interactive") {
        setInteractive(value == "true");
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
        const u32 bounces = (n < 0 || n > 1023) ? 1024u : static_cast<u32>(n);
        (name == "bouncesDiffuse" ? options.bouncesDiffuse : options.bouncesSpecular) = bounces;
    } else if (name == "renderSeconds") {
        options.renderSeconds = static_cast<float>(leadingNumber(value));
    } else if (name == "renderLevel") {
        options.targetIterations = targetIterationsForLevel(leadingInteger(value));
    } else if (name == "directionalGuiding") {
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

i64 PassSolverBase::passInt(const char* name) const
{
    const sdk::Input in = inputOf(context_.pass, name);
    return in ? in.asInt(true, nullptr) : 0;
}

String PassSolverBase::passText(const char* name) const
{
    const sdk::Input in = inputOf(context_.pass, name);
    return in ? in.asString(true, nullptr) : String();
}

// ---- start -------------------------------------------------------------------------------

bool PassSolverBase::start(const RenderInput& render)
{
    if (!begin(render))
        return false;
    if (render.onReadied)
        render.onReadied();
    return launch(rendersOnCallingThread());
}

bool PassSolverBase::begin(const RenderInput& render)
{
    RenderContext& c = context_;
    // The last render's thread may still be posting its end (it is finished
    // before it tells the observers so): it runs out before this render
    // resets what it reads.
    joinRenderThread();
    // A finished image still being made on an engine thread reads the state
    // set up here and uses the workers of the render about to start: it ends
    // first, and none begins until this render is marked unfinished.
    std::unique_lock<std::recursive_mutex> imageLock(finishedImageMutex_);
    resetAssertions();
    runEndParts_.store(0);
    if (render.scene == nullptr) {
        const String message = String::format("Pass '%s' has no render scene to render.", passName().buf());
        logError("%s", message.buf());
        notifyError(message);
        c.failed = true;
        // The stopped event too: a host waits for it before it ends.
        notifyStopped();
        return false;
    }
    // Under the image lock: a finished image made on an engine thread reads
    // the context too.
    setUpScene(render);
    if (!resumeStep(c.sceneHash)) {
        const String message =
            String::format("Could not allocate the render-state buffers of pass '%s' (%u x %u pixels).",
                           passName().buf(), c.cameraRecord.sensor.resolution.x, c.cameraRecord.sensor.resolution.y);
        logError("%s", message.buf());
        notifyError(message);
        c.failed = true;
        // The stopped event too: a host waits for it before it ends.
        notifyStopped();
        return false;
    }

    c.options.renderId = 0;
    if (!interactive() && devSwitch())
        c.options.renderId = nextRenderId(fs::tovraOutputDir(true));

    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished = false;
    }
    imageLock.unlock();
    c.stopping = false;
    c.aborting = false;
    resetSchedule();

    // The save timers start before the subclass's render thread does: that
    // thread may restart them itself.
    c.kfiSaveTimer.restart();
    c.imageSaveTimer.restart();
    return true;
}

bool PassSolverBase::launch(bool here)
{
    // A thread or a block of memory the machine cannot give ends this
    // render with its error, not the process.
    try {
        prepare();
        createThreads(context_.threadCount);
        if (here)
            runHere();
        else
            run();
    } catch (const std::exception& e) {
        context_.failed = true;
        // Saying so needs memory too, which may be what ran out: the render
        // fails and stops either way.
        try {
            const String message =
                String::format("Pass '%s' could not start its render: %s; the render is stopped.", passName().buf(),
                               e.what());
            logError("%s", message.buf());
            notifyError(message);
        } catch (...) {
        }
        try {
            notifyStopped();
        } catch (...) {
            // The event could not be made either: the render is finished all
            // the same, or whoever waits for its end would wait for ever.
            markFinished();
        }
        return false;
    }
    return true;
}

void PassSolverBase::setUpScene(const RenderInput& render)
{
    // Only what changes from render to render: the tail of an earlier
    // render may still read the rest on its own thread.
    RenderContext& c = context_;
    {
        // The camera step of the update chose and set up the active camera
        // object; picks and navigation rays go through it, and a pick may
        // come from another thread now.
        std::lock_guard<std::mutex> lock(pickMutex_);
        static_cast<RenderInput&>(c) = render;
    }
    // Called once, by the start.
    c.onReadied = nullptr;
    const EngineScene& rs = *render.scene;
    c.hostScene = rs.sdkScene;
    const bool ipr = interactive();

    SolverCameraRecord& camera = c.cameraRecord;
    camera.node = rs.cameraNode ? rs.cameraNode : c.hostScene.camera();
    camera.path = rs.cameraPath ? rs.cameraPath : c.hostScene.cameraPath();
    camera.sensor.update(camera.node, ipr);

    c.threadCount = renderThreadCount(c.hostScene.numThreads(ipr), ipr, camera.sensor.resolution);

    outputPath = c.pass ? c.hostScene.outputPath(c.pass) : String();
    computeDenoisedOutputPath();

    c.stopping = false;
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished = false;
    }
    c.failed = false;
}

bool PassSolverBase::resumeStep(u64)
{
    return true;
}

sdk::Node PassSolverBase::settingsNode() const
{
    const RenderContext& c = context_;
    if (c.scene != nullptr && c.scene->settingsNode)
        return c.scene->settingsNode;
    sdk::Scene host = c.hostScene;
    return host ? host.settings(false) : sdk::Node();
}

void PassSolverBase::computeDenoisedOutputPath()
{
    const String folder = Path::dir(outputPath, false);
    const String file = Path::file(outputPath, false, false);
    const String ext = Path::ext(outputPath, true);

    const sdk::Node& pass = context_.pass;
    String name;
    if (pass && pass.hasInput(String("denoisedOutputName"), sdk::AttrType::String))
        name = pass.input(String("denoisedOutputName")).asString(true, nullptr);

    denoisedOutputPath = String();
    if (pass && pass.hasInput(String("denoisedOverridePath"), sdk::AttrType::Node)) {
        const sdk::Node target = pass.input(String("denoisedOverridePath")).asNode(false, nullptr);
        if (target && target.isTypeOf(String("outputPath")))
            denoisedOutputPath = target.asPath();
    }
    if (denoisedOutputPath.isEmpty() && !name.isEmpty())
        denoisedOutputPath = Path::join(folder, name + ext);
    if (denoisedOutputPath.isEmpty())
        denoisedOutputPath = Path::join(folder, file + "_denoised" + ext);
}


String PassSolverBase::outputSuffix(bool)
{
    return String();
}

bool PassSolverBase::savesOwnImage() const
{
    // "Never" writes no image file at all, also at the end of a render that
    // develops its image after the last pass.
    return !interactive() && passInt("saveImage") >= 0;
}

bool PassSolverBase::saveOutputImage(bool withName, const ImageRgb* image, const String& subdir, const String& suffix)
{
    if (!savesOwnImage())
        return false;
    String path = outputPath;
    if (!suffix.isEmpty())
        path = Path::join(Path::dir(outputPath, false),
                          Path::file(outputPath, false, false) + suffix + Path::ext(outputPath, true));
    if (devSwitchO() || (devSwitchA() && path.contains(String("untitled")))) {
        String kfiPath;
        computeDevOutputPath(subdir, outputSuffix(false) + suffix, withName, path, kfiPath);
    }
    const String space = context_.pass ? passText("colorSpace") : String("sRGB");
    if (writeImageFile(path, outputDepthOf(context_.pass), space, image))
        return true;
    notifyImageNotWritten(path);
    return false;
}

void PassSolverBase::notifyImageNotWritten(const String& path)
{
    // The writer has logged why. Observers hear it as an error of the render:
    // a host must not report a render as done when its file is missing.
    notifyError(String::format("Cannot write the image '%s'.", path.buf()));
}

void PassSolverBase::computeDevOutputPath(const String& subdir, const String& name, bool withName, String& imagePath,
                                     String& kfiPath) const
{
    if (!devSwitch())
        logError("PassSolverBase::computeDevOutputPath used in release mode.");
    String base = fs::tovraOutputDir(true);
    if (!subdir.isEmpty())
        base += String("/") + subdir;
    base += "/output";
    kfiPath = base + ".kfi";
    imagePath = base;
    if (withName || context_.options.includeRenderInfo)
        imagePath += name;
    imagePath += ".png";
}

// ---- deferred requests ------------------------------------------------------------------------

void PassSolverBase::requestImageUpdate()
{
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
    context_.requests.update = true;
}

bool PassSolverBase::writeImage(const String& path, u64 bitDepth, const String& space)
{
    // The one place that decides when a requested image is written: a
    // running render keeps the request (a newer one replaces it) for its next
    // image or its stopped event, or for its loop between passes, which all
    // carry it out through servicePendingWrite;
    // a finished one writes now, under the image lock, never while an engine
    // thread is making the image. The request mutex is not held while the
    // image lock is taken, nor while the image is written: an observer of an
    // image event may ask for a write, and a render thread holds its own state
    // while it reports its stop under the request mutex. A start marks the
    // render unfinished only under the image lock, so the test below holds.
    ImageRequests& requests = context_.requests;
    auto keep = [&] {
        requests.write = true;
        requests.path = path;
        requests.depth = bitDepth;
        requests.colorSpace = space;
        return true;
    };
    {
        std::lock_guard<std::recursive_mutex> lock(requests.mutex);
        if (!finished)
            return keep();
    }
    std::lock_guard<std::recursive_mutex> imageLock(finishedImageMutex_);
    if (!finished) {
        // A start came in between: its render takes the request.
        std::lock_guard<std::recursive_mutex> lock(requests.mutex);
        return keep();
    }
    return writeImageFile(path, bitDepth, space, nullptr);
}

bool PassSolverBase::waitFinished(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(finishedMutex_);
    return finishedChanged_.wait_for(lock, timeout, [this] { return finished.load(); });
}

void PassSolverBase::wakeOnFinish(std::mutex* mutex, std::condition_variable* condition)
{
    std::lock_guard<std::mutex> lock(finishedMutex_);
    finishWakeMutex_ = mutex;
    finishWake_ = condition;
}

void PassSolverBase::markFinished()
{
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


bool PassSolverBase::denoiseWanted(bool otherwise) const
{
    if (interactive()) {
        const sdk::Input in = inputOf(settingsNode(), "iprDenoise");
        return in ? in.asBool(true, nullptr) : false;
    }
    if (!context_.pass || !context_.pass.isTypeOf(String("beautyPass")))
        return false;
    const String mode = passText("denoiseImage");
    if (mode.compareNoCase(String("never")) == 0)
        return false;
    if (mode.compareNoCase(String("atEachUpdate")) == 0)
        return true;
    return otherwise;
}

// ---- picking -----------------------------------------------------------------------------------------

PassSolverBase::PickView PassSolverBase::pickView() const
{
    std::lock_guard<std::mutex> lock(pickMutex_);
    return PickView{context_.scene, context_.camera};
}

bool PassSolverBase::lensRay(const Camera* lens, math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction)
{
    // A camera object that no update has set up yet has no aperture.
    if (lens == nullptr || (lens->diaphragm() == nullptr && !lens->pinhole()))
        return false;
    math::Vec3f o, d;
    float weights[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float wavelengths[8];
    std::fill(wavelengths, wavelengths + 8, 550.0f);
    const float density = lens->primaryRay(o, d, weights, wavelengths, raster, math::Vec2f(0.5f, 0.5f), 0);
    if (!(density >= 1e-6f))
        return false;
    origin = o;
    direction = d;
    return true;
}

bool PassSolverBase::cameraRay(math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction) const
{
    return lensRay(pickView().lens, raster, origin, direction);
}

PickHit PassSolverBase::hitIn(const PickView& view, math::Vec2u pixel)
{
    PickHit result;
    if (view.scene == nullptr || !view.scene->world.committed())
        return result;

    math::Vec3f origin, direction;
    if (!lensRay(view.lens, math::Vec2f(float(pixel.x) + 0.5f, float(pixel.y) + 0.5f), origin, direction))
        return result;

    RayHit hit;
    hit.t = 1e24;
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

PickHit PassSolverBase::pickHit(math::Vec2u pixel) const
{
    return hitIn(pickView(), pixel);
}

float PassSolverBase::pickCameraDistance(math::Vec2u pixel) const
{
    const PickHit h = pickHit(pixel);
    return h.hit() ? h.distance : -1.0f;
}

Instance* PassSolverBase::pickInstance(math::Vec2u pixel) const
{
    Instance* instance = nullptr;
    Material* material = nullptr;
    pickInstanceAndMaterial(pixel, instance, material);
    return instance;
}

Material* PassSolverBase::pickMaterial(math::Vec2u pixel) const
{
    Instance* instance = nullptr;
    Material* material = nullptr;
    pickInstanceAndMaterial(pixel, instance, material);
    return material;
}

void PassSolverBase::pickInstanceAndMaterial(math::Vec2u pixel, Instance*& instance, Material*& material) const
{
    const Pick p = pick(pixel);
    instance = p.instance;
    material = p.material;
}

Pick PassSolverBase::pick(math::Vec2u pixel) const
{
    Pick p;
    // The hit and its instance from one render scene.
    const PickView view = pickView();
    p.hit = hitIn(view, pixel);
    if (!p.hit.hit() || p.hit.instance >= view.scene->instances.size())
        return p;
    p.instance = view.scene->instances[p.hit.instance];
    if (p.instance != nullptr)
        p.material = p.instance->materialOf(p.hit.slot);
    return p;
}

} // namespace ox::tovra

#include "src/renderer.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <maya/MMessage.h>
#include <maya/MSceneMessage.h>

#include <climits>
#include <vector>

#include <ox/log.h>
#include <ox/path.h>

#include "src/exporter/exporter.h"
#include "src/status.h"
#include "src/host_queries.h"

namespace ox::tovra_maya {
namespace {

constexpr const char* kSource = "renderer.cpp";

MCallbackId g_mayaExitingCallback = 0;

void onMayaExiting(void*) { shutdownRenderer(); }

// The live scene belongs to the open host file: relative paths resolve beside it.
void locateLiveScene()
{
    liveScene().setLocation(Path::canonical(currentScenePath().input()));
}

// A new empty scene in the engine, with the exporter bound to it.
void loadEmptyScene()
{
    Renderer* r = renderer();
    r->engine.loadScene(tovra_sdk::Scene());
    exporter()->setScene(liveScene(), -1.0);
}

} // namespace

// --- Renderer ------------------------------------------------------------------

Renderer::Renderer() { engine.enableInteractiveMode(); }

Renderer::~Renderer()
{
    engine.abort(true);
    // No engine thread may call into an observer that is gone.
    engine.unsubscribe(this);
}

void Renderer::onStarting()
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = String();
    m_progress = 0.0;
    m_error = String();
}

void Renderer::onStarted(String)
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = String();
    m_progress = 0.0;
}

void Renderer::onStatus(String, String status)
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = status;
}

void Renderer::onError(String, String error)
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = error;
    // The first says why the render went wrong; what follows is its echo.
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? String("the engine reported an error without a message.") : error;
}

void Renderer::onProgress(String, tovra_sdk::Progress progress)
{
    double value = progress.progress();
    // A value that is not a number counts as no progress.
    if (!(value >= 0.0))
        value = 0.0;
    if (value > 1.0)
        value = 1.0;
    String text;
    if (progress.type() == tovra_sdk::Progress::Type::Level)
        text = String::format("Level %llu | Bench %llu | Elapsed %s",
            static_cast<unsigned long long>(progress.level()), static_cast<unsigned long long>(progress.benchmark()),
            progress.elapsedToString().buf());
    else
        text = progress.toString();
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_progress = value;
    m_status = text;
}

void Renderer::onImage(String passName, tovra_sdk::Image image)
{
    if (!image.isValid())
        return;
    const u64 w = image.width();
    const u64 h = image.height();
    const math::RgbT<float>* source = image.rgbf();
    // An image without float pixels, or too large for the host's image, has
    // nothing the render view could show.
    if (!source || w == 0 || h == 0 || w > UINT_MAX || h > UINT_MAX)
        return;
    {
        std::lock_guard<std::mutex> lock(m_imageMutex);
        std::vector<float> pixels(w * h * 4);
        for (u64 y = 0; y < h; ++y) {
            const math::RgbT<float>* row = source + y * w;
            float* out = pixels.data() + (h - 1 - y) * w * 4;
            for (u64 x = 0; x < w; ++x) {
                out[x * 4 + 0] = row[x].r * 255.0f;
                out[x * 4 + 1] = row[x].g * 255.0f;
                out[x * 4 + 2] = row[x].b * 255.0f;
                out[x * 4 + 3] = 255.0f;
            }
        }
        m_images[passName].setFloatPixels(pixels.data(), static_cast<unsigned int>(w), static_cast<unsigned int>(h),
            4);
        m_regions.set(passName, image.region());
    }
    requestRenderViewUpdate();
}

void Renderer::onStopping(String) { std::lock_guard<std::mutex> lock(m_statusMutex); }

void Renderer::onStopped(String)
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_status = String();
    m_progress = 1.0;
}

bool Renderer::passImage(const String& pass, math::RegionT<int>& region, MImage& image)
{
    std::lock_guard<std::mutex> lock(m_imageMutex);
    region = math::RegionT<int>();
    image = MImage();
    const MImage* stored = m_images.find(pass);
    if (!stored)
        return false;
    unsigned int w = 0;
    unsigned int h = 0;
    if (!stored->getSize(w, h))
        return false;
    const float* pixels = stored->pixelType() == MImage::kFloat ? stored->floatPixels() : nullptr;
    if (!pixels)
        return false;
    image.setFloatPixels(pixels, w, h, 4);
    if (const math::RegionT<int>* r = m_regions.find(pass))
        region = *r;
    return true;
}

void Renderer::forgetImages()
{
    std::lock_guard<std::mutex> lock(m_imageMutex);
    m_images.clear();
}

String Renderer::status()
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_status;
}

double Renderer::progress()
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_progress;
}

String Renderer::error()
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_error;
}

// --- The singletons --------------------------------------------------------------

// Made on first use and released by releaseRenderer when the plug-in unloads,
// never by the exit handlers: those run after the SDK's own statics are gone,
// and an engine torn down then would reach into them.
namespace {
// Made without a lock held: making either asks the host (its linear unit,
// its preferences), and the host's callbacks ask in turn whether they exist.
// The host calls all of this on its main thread; the exchange only keeps a
// second caller from leaking.
std::atomic<Renderer*> g_renderer{nullptr};
std::atomic<Exporter*> g_exporter{nullptr};

template <class T>
T* madeOnce(std::atomic<T*>& slot)
{
    if (T* existing = slot.load(std::memory_order_acquire))
        return existing;
    T* made = new T;
    T* expected = nullptr;
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    delete made;
    return expected;
}
} // namespace

Renderer* renderer() { return madeOnce(g_renderer); }

bool rendererMade() { return g_renderer.load(std::memory_order_acquire) != nullptr; }

Exporter* exporter() { return madeOnce(g_exporter); }

void releaseRenderer()
{
    // The exporter holds the engine's scene: it goes first.
    delete g_exporter.exchange(nullptr, std::memory_order_acq_rel);
    delete g_renderer.exchange(nullptr, std::memory_order_acq_rel);
}

tovra_sdk::Engine engine() { return renderer()->engine; }

tovra_sdk::Scene liveScene() { return renderer()->engine.scene(); }

// --- Start-up and shut-down ------------------------------------------------------------

void subscribeRenderer()
{
    Renderer* r = renderer();
    exporter()->setScene(liveScene(), -1.0);
    r->engine.subscribe(r);
    MStatus status;
    g_mayaExitingCallback = MSceneMessage::addCallback(MSceneMessage::kMayaExiting, onMayaExiting, nullptr, &status);
    if (reportFailure(status, kSource, __LINE__))
        g_mayaExitingCallback = 0;
}

void shutdownRenderer()
{
    Renderer* r = renderer();
    r->engine.unsubscribe(r);
    r->engine.stop(true, false);
    r->engine.loadScene(tovra_sdk::Scene());
    // Not the scene just loaded: the exporter lets go of the engine's scene.
    exporter()->setScene(tovra_sdk::Scene(), -1.0);
}

void removeRendererCallbacks()
{
    if (g_mayaExitingCallback == 0)
        return;
    reportFailure(MMessage::removeCallback(g_mayaExitingCallback), kSource, __LINE__);
    g_mayaExitingCallback = 0;
}

void resetRenderer()
{
    Renderer* r = renderer();
    r->engine.stop(true, false);
    loadEmptyScene();
    r->forgetImages();
}

void stopRenderer() { renderer()->engine.stop(true, false); }

// --- Exports and starts -----------------------------------------------------------------

MStatus exportLiveScene(bool flag, MainProgressBar* progress)
{
    tovra_sdk::Engine e = engine();
    e.stop(true, false);
    const bool interactive = e.interactiveMode();
    if (interactive)
        e.disableInteractiveMode();
    const MStatus status = exporter()->exportToScene(liveScene(), flag, progress);
    if (interactive)
        e.enableInteractiveMode();
    return status == MS::kSuccess ? MStatus(MS::kSuccess) : MStatus(MS::kFailure);
}

bool renderWithExporter(const ScenePreparation& prepare, MainProgressBar* progress)
{
    tovra_sdk::Engine e = engine();
    e.stop(true, false);
    loadEmptyScene();
    exporter()->setRegion(0, 0, 0, 0);
    if (!exportLiveScene(false, progress)) {
        logError("Failed to export model.");
        return false;
    }
    locateLiveScene();
    if (prepare(liveScene()))
        return e.start();
    loadEmptyScene();
    return false;
}

bool restartLiveRender()
{
    return renderWithExporter([](tovra_sdk::Scene) { return true; }, nullptr);
}

bool exportAndStart()
{
    if (!exportLiveScene(false, nullptr))
        return false;
    locateLiveScene();
    return engine().start();
}

namespace {

std::mutex g_updateMutex;
bool g_updatePending = false;

} // namespace

void requestRenderViewUpdate()
{
    std::lock_guard<std::mutex> lock(g_updateMutex);
    g_updatePending = true;
}

bool isRenderViewUpdatePending()
{
    std::lock_guard<std::mutex> lock(g_updateMutex);
    return g_updatePending;
}

bool takeRenderViewUpdate()
{
    std::lock_guard<std::mutex> lock(g_updateMutex);
    const bool pending = g_updatePending;
    g_updatePending = false;
    return pending;
}

String renderStatus() { return renderer()->status(); }

double renderProgress() { return renderer()->progress(); }

String renderError() { return renderer()->error(); }

} // namespace ox::tovra_maya

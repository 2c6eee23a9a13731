#pragma once
// The plug-in's one long-lived link to the render engine. The Renderer owns
// the plug-in's engine, observes it, and keeps for the host's main thread the
// latest image of every render pass with the latest status and progress:
// engine threads write, the main thread reads. It never touches the render
// view; it raises the render view's pending flag (kept here, below) and the
// render view's copy lowers it.
//
// Around it, the free functions through which start-up, shut-down, the
// commands and the callbacks create, start, restart, stop and empty the
// plug-in's engine, and the two singletons (the Renderer and the plug-in's
// exporter). Every free function runs on the host's main thread.
#include <maya/MImage.h>
#include <maya/MStatus.h>

#include <functional>
#include <mutex>

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>
#include <tovra_sdk/engine.h>
#include <tovra_sdk/handles.h>

namespace ox::tovra_maya {

class Exporter;
class MainProgressBar;

class Renderer : public tovra_sdk::EngineObserver {
public:
    // A new engine, put into interactive mode.
    Renderer();
    // Aborts the engine's render.
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void onStarting() override;
    void onStarted(String passName) override;
    void onStatus(String passName, String status) override;
    void onError(String passName, String error) override;
    void onProgress(String passName, tovra_sdk::Progress progress) override;
    // Stores the pass's image as float RGBA times 255 (alpha 255), rows
    // bottom-up, then raises the render view's pending flag.
    void onImage(String passName, tovra_sdk::Image image) override;
    void onStopping(String passName) override;
    void onStopped(String passName) override;

    // A copy of the pass's latest image and its region; false (image empty,
    // region zero) when there is none.
    bool passImage(const String& pass, math::RegionT<int>& region, MImage& image);
    // Forgets every stored image; the regions, status and progress stay.
    void forgetImages();

    String status();
    double progress();
    // The first error the engine reported since the render began (its
    // onStarting), "" when none: a final render that ends with one has failed.
    // Kept apart from the status, which the next progress report overwrites.
    String error();

    tovra_sdk::Engine engine;

private:
    std::mutex m_imageMutex;
    ds::HashMap<String, MImage> m_images;
    ds::HashMap<String, math::RegionT<int>> m_regions;

    std::mutex m_statusMutex;
    String m_status;
    double m_progress = 0.0;
    String m_error;
};

// The singletons, constructed on first call and kept until the module unloads.
Renderer* renderer();
Exporter* exporter();
// Whether the renderer has been made, without making it.
bool rendererMade();
// Deletes the renderer (its engine) and the exporter; the next use makes new ones.
void releaseRenderer();
// A copy of the renderer's engine handle, and the scene loaded in it.
tovra_sdk::Engine engine();
tovra_sdk::Scene liveScene();

// Binds the plug-in's exporter to the live scene, subscribes the renderer to
// its engine and installs the callback that shuts it down when the host exits.
void subscribeRenderer();
// Unsubscribes the renderer, stops and empties its engine and binds the
// exporter to another empty scene.
void shutdownRenderer();
// Removes the host-exit callback that subscribeRenderer installed.
void removeRendererCallbacks();
// Stops and empties the engine, rebinds the exporter, forgets stored images.
void resetRenderer();
void stopRenderer();

// Exports the host scene into the live scene, with interactive mode off meanwhile.
MStatus exportLiveScene(bool flag, MainProgressBar* progress);
// A fresh empty scene, the export, the preparation, then the start; false
// (engine emptied again when the preparation refused) when a step fails.
using ScenePreparation = std::function<bool(tovra_sdk::Scene)>;
bool renderWithExporter(const ScenePreparation& prepare, MainProgressBar* progress);
bool restartLiveRender();
// Exports into the scene the engine holds already and starts.
bool exportAndStart();

// The pending flag of the render view: an image has arrived that it has not
// shown yet. Raised by the renderer on the engine's image-delivery thread,
// lowered by the render view's copy; its own mutex guards it.
void requestRenderViewUpdate();
bool isRenderViewUpdatePending();
// Lowers the flag and tells whether it was up.
bool takeRenderViewUpdate();

String renderStatus();
double renderProgress();
String renderError();

} // namespace ox::tovra_maya

#pragma once
// RenderContext: everything a pass solver renders from and answers to, filled
// once by the engine when it starts the pass. A solver reads the scene, the
// camera and the world it renders, its pass and options, the timers and flags
// the engine watches, the host's pending image requests and the sink its
// events go through from here, never from the object that started it.
//
// The context owns these facts and is their one name: the pass's solver base
// keeps its context for as long as the solver lives and keeps no copy of its
// parts, and its subclasses read them here, so a context stays valid between
// renders (an image update after the render reads it too).

#include <atomic>
#include <functional>
#include <mutex>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>

#include "engine/camera/sensor.h"
#include "engine/runtime/timer.h"
#include "engine/solvers/render_levels.h"

namespace ox::tovra {

class Camera;
class EngineScene;
class SceneIntersector;

// The render scene's camera as the solvers see it: the camera's node and
// instance path and its sensor (resolution, render region, sharpness and
// tonemapping, read from the camera node at start). The camera object that
// generates rays is the input's.
struct SolverCameraRecord {
    tovra_sdk::Path path;
    tovra_sdk::Node node;
    Sensor sensor;
};

// The option values of a pass; the defaults are those of a new solver.
struct SolverOptions {
    // Ending modes.
    enum : u32 { EndsNever = 0, EndsByLevel = 1, EndsByTime = 2, EndsFirst = 3 };
    // Caustics modes (2 is not used).
    enum : u32 { CausticsComplexityBased = 0, CausticsAll = 1, CausticsOnlyDirect = 3, CausticsNone = 4 };

    bool includeRenderInfo = false;
    u32 endingMode = EndsByLevel;
    u32 caustics = CausticsAll;
    float causticsComplexity = 0.25f;
    u32 bouncesDiffuse = 256;
    u32 bouncesSpecular = 256;
    float renderSeconds = 300.0f;
    u32 targetIterations = noIterationLimit;
    u32 renderId = 0;
    bool directionalGuiding = true;
    bool dlGuiding = true;
    bool daGuiding = true;
    bool rrGuiding = true;

    // Whether an ending mode ends the render by its time limit (alone, or
    // whichever of time and level comes first).
    static bool endsByTime(u32 mode) { return mode == EndsByTime || mode == EndsFirst; }
    bool endsByTime() const { return endsByTime(endingMode); }
    bool endsByLevel() const { return endingMode == EndsByLevel || endingMode == EndsFirst; }
};

// Where a render's events go: the engine's observers, through the pass's
// solver base (which also settles pending writes around them).
class RenderEvents {
public:
    // Posts a valid image under the request mutex with `name` (empty: the
    // pass name), then carries out a pending write.
    virtual void postImage(const tovra_sdk::Image& image, const String& name) = 0;
    virtual void notifyError(const String& message) = 0;
    // `value` is a fraction while rendering, or a status (1 finished, 2
    // denoising, 3 still rendering) around a denoise.
    virtual void notifyRenderProgress(float value, u32 benchmark, i32 targetNoise,
                                      const tovra_sdk::RenderCounts* counts) = 0;
    // The render ends by itself (once; nothing after the stopped event).
    virtual void notifyStopping() = 0;
    // Finished: a pending write is carried out, the stopped event posted.
    virtual void notifyStopped() = 0;
    // Writes the pass's current image to its output file, as the pass's
    // "saveImage" and output settings ask; false when nothing was written.
    virtual bool saveOutput() = 0;

protected:
    ~RenderEvents() = default;
};

// The host's requests for an image or an image file while the render runs,
// answered by the render thread between passes. The write's path, depth and
// colour space are guarded by `mutex`, which is recursive so that an observer
// answering an image event with an image write on the same thread stores its
// request instead of deadlocking.
struct ImageRequests {
    std::atomic<bool> update{false};
    std::atomic<bool> write{false};
    std::recursive_mutex mutex;
    String path;
    u64 depth = 0;
    String colorSpace;

    bool pending() const { return update.load() || write.load(); }
};

// What the engine starts a pass's render with: the render scene, its active
// camera (the camera object that generates rays; null before the first
// start, and picks then miss) and world, and the hash of the scene the
// render belongs to.
struct RenderInput {
    EngineScene* scene = nullptr;
    const Camera* camera = nullptr;
    const SceneIntersector* world = nullptr;
    u64 sceneHash = 0;
    // Samples per pixel that end the render in every ending mode: the pass's
    // "samplesLimit", read once when the input is made.
    u32 samplesLimit = noSampleLimit;
    // Called by the start once the render is readied, before it renders
    // (see PassSolver::start); empty: nothing to call.
    std::function<void()> onReadied;
};

// The input of a render of `pass` in `scene` (null: none, which no solver can
// render).
RenderInput renderInputOf(EngineScene* scene, u64 sceneHash, const tovra_sdk::Node& pass);

struct RenderContext : RenderInput {
    // ---- what is rendered (with the input) ---------------------------------------
    // The host scene the pass belongs to (its colour space is read live).
    tovra_sdk::Scene hostScene{static_cast<tovra_sdk::interfaces::IScene*>(nullptr)};
    tovra_sdk::Node pass;
    // The camera as the pass sees it: node, path and sensor (whose
    // tonemapping the development sets).
    SolverCameraRecord cameraRecord;
    // The workers the render asks for (0: one per logical processor).
    u32 threadCount = 1;

    // ---- the render's settings (held here, not pointed at) --------------------------
    // Set by the engine object between renders.
    std::atomic<bool> interactive{false};
    // The host's image wishes, which may change while the render runs.
    std::atomic<bool> imageUpdates{true};
    std::atomic<bool> displayTransform{false};

    // ---- options and timers -------------------------------------------------------
    SolverOptions options;
    Timer renderTimer{false};
    Timer imageSaveTimer{false};
    Timer kfiSaveTimer{false};

    // ---- flags the engine and the render share --------------------------------------
    std::atomic<bool> stopping{false};
    std::atomic<bool> aborting{false};
    std::atomic<bool> failed{false};
    // The whole level of the last image posted.
    u32 level = 0;

    // ---- what the render answers to ---------------------------------------------------
    ImageRequests requests;
    RenderEvents* events = nullptr;

    // Filled by a start (an empty context renders nothing).
    bool ready() const { return events != nullptr; }
    bool isStopping() const { return stopping.load(); }
    bool isAborting() const { return aborting.load(); }
    // The region image events post: the camera's region when it is not the
    // whole resolution at (0, 0), otherwise empty (the whole image).
    math::RegionT<int> imageRegion() const;
    // The host scene's colour space now ("sRGB" without a scene).
    String colorSpace() const { return hostScene ? hostScene.colorSpace() : String("sRGB"); }
};

} // namespace ox::tovra

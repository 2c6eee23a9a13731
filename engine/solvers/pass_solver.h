#pragma once
// PassSolver: what the engine asks of the solver of one render pass, and the
// only way the engine reaches a solver. The engine object makes it with its
// settings (configure), tells it of the host's image wishes as they change,
// subscribes its observers to it, and has the runner start it with the
// render, relay stop and abort to it and wait for it to finish; the engine
// object and the SDK's engine ask it for images, image files and picks from
// their own threads. Everything else about a solver (how it renders, its
// render state, its events) stays behind this seam.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/solvers/render_context.h"

namespace ox::tovra {

class Material;
class TovraObserver;
struct Instance;

// One named text option for a solver; `node` is empty in every option the
// engine object makes.
struct SolverOption {
    tovra_sdk::Node node;
    String name;
    String value;
};

// What the host wants of the images a render hands out; it may change while
// the render runs.
struct ImageDelivery {
    // The host's display transform is applied to the images.
    bool displayTransform = false;
    // The host takes images during the render; without, only the final image
    // (and the writes asked for) are developed.
    bool imageUpdates = true;
};

// What the engine object makes a solver with: its mode, the host's image
// wishes and the pass's options (later options of a name override earlier
// ones).
struct SolverSettings {
    bool interactive = false;
    ImageDelivery delivery;
    std::vector<SolverOption> options;
};

// What a pick through the camera found.
struct PickHit {
    float distance = -1.0f;     // -1 on a miss
    u32 slot = 0xFFFFFFFFu;     // material slot of the hit primitive; 0xFFFFFFFF: a miss
    u32 instance = 0xFFFFFFFFu; // index of the hit instance in the render scene
    bool hit() const { return slot != 0xFFFFFFFFu; }
};

// A pick with what it hit in the render scene: the instance and the material
// of the hit's slot (null on a miss, or past the scene's instances).
struct Pick {
    PickHit hit;
    Instance* instance = nullptr;
    Material* material = nullptr;
};

class PassSolver {
public:
    virtual ~PassSolver() = default;

    // ---- the engine object ---------------------------------------------------------

    // The pass this solver renders.
    virtual const tovra_sdk::Node& passNode() const = 0;
    // Takes the settings the solver renders with from its next start on.
    virtual void configure(const SolverSettings& settings) = 0;
    // The host's image wishes, taken at once (also while rendering).
    virtual void setImageDelivery(const ImageDelivery& delivery) = 0;
    // The observers of the solver's events (each held once).
    virtual void subscribe(TovraObserver* observer) = 0;
    virtual void unsubscribe(TovraObserver* observer) = 0;
    // Waits for the solver's own render thread, its last events included.
    virtual void joinRenderThread() = 0;
    // The pass's render-state files, settled before the solver goes.
    virtual void settleRenderState() = 0;

    // ---- the runner -------------------------------------------------------------

    // Whether start renders on the calling thread (returning when the render
    // has ended) rather than on threads of the solver's own.
    virtual bool rendersOnCallingThread() const = 0;
    // Starts the pass's render of `render` (false, finished and failed, when
    // it cannot start). Once the render is readied, and before it renders,
    // `render.onReadied` is called when given: a solver rendering on the calling
    // thread hears of a stop only from the threads that ask for it from then
    // on, and the runner hands it there the stop or abort already asked for.
    virtual bool start(const RenderInput& render) = 0;
    // The render ends with the image so far, or (abort) at once without a
    // final image.
    virtual void requestStop(bool abort) = 0;
    virtual bool isFinished() const = 0;
    virtual bool hasFailed() const = 0;
    // A waiter sleeping on `condition` under `mutex` until the render has
    // finished is woken when it does; null pointers: none.
    virtual void wakeOnFinish(std::mutex* mutex, std::condition_variable* condition) = 0;
    // The run this solver was the last of is over.
    virtual void notifyRunEnded() = 0;

    // ---- images and picks (any engine thread) --------------------------------------

    // Finished: the final image is made at once; otherwise the render makes
    // it when it next can.
    virtual void requestImageUpdate() = 0;
    // Finished: writes at once and returns the writer's result; otherwise the
    // request is kept for the render's next image and true is returned.
    virtual bool writeImage(const String& path, u64 bitDepth, const String& colorSpace) = 0;
    // The camera ray through the pixel's centre against the render scene.
    virtual Pick pick(math::Vec2u pixel) const = 0;
    // The camera's primary ray through a raster position; false without one.
    virtual bool cameraRay(math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction) const = 0;
};

} // namespace ox::tovra

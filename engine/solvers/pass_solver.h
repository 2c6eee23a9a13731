#pragma once
// PassSolver: what the engine asks of the solver of one render pass. The
// runner starts it with the render, relays stop and abort to it and waits for
// it to finish; the engine object and the SDK's engine ask it for images,
// image files and picks from their own threads. Everything else about a
// solver (how it renders, its render state, its events) stays behind this
// seam.

#include <condition_variable>
#include <mutex>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/runtime/image_buffers.h"
#include "engine/solvers/render_context.h"

namespace ox::tovra {

class Material;
struct Instance;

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

    // ---- the runner -------------------------------------------------------------

    // Starts the pass's render of `render` and returns while it renders (or
    // false, finished and failed, when it cannot start).
    virtual bool start(const RenderInput& render) = 0;
    // The runner's start of a solver that renders on the caller's thread, in
    // two calls: begin readies the render of `render` (false, finished and
    // failed, when it cannot); renderHere then renders it on the calling
    // thread and returns when it has ended. Between them the runner hands
    // the solver the stop or abort already asked for.
    virtual bool rendersHere() const = 0;
    virtual bool begin(const RenderInput& render) = 0;
    virtual void renderHere() = 0;
    // The render ends with the image so far / at once, without a final image.
    virtual void requestStop() = 0;
    virtual void requestAbort() = 0;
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
    // Writes `image` (null: the pass's current image) now; false when the
    // write failed.
    virtual bool writeImageFile(const String& path, u64 bitDepth, const String& colorSpace,
                                const ImageRgb* image) = 0;
    // The camera ray through the pixel's centre against the render scene.
    virtual Pick pick(math::Vec2u pixel) const = 0;
    // The camera's primary ray through a raster position; false without one.
    virtual bool cameraRay(math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction) const = 0;
};

} // namespace ox::tovra

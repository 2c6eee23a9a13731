#pragma once
// PassSolverBase: what every solver of a render pass shares behind the
// pass-solver interface.
//
// The engine constructs one solver per render pass, hands it its settings
// (configure), starts it on its render-runner thread, asks it for images,
// image files and picks from other threads, and tells it to stop or abort,
// all through the pass-solver interface; it names no solver, and its state is
// its subclasses' alone. The base owns what all solvers share: the render
// context, which holds the pass and scene handles, the camera, the options,
// the deferred image requests and the flags and timers the engine watches
// (the subclasses read them there), and beside it the option vocabulary,
// output naming and the events to the engine. A subclass renders through the
// protected hooks; the base never renders.
//
// Threads: start runs on the engine's render-runner thread; the subclass
// renders on that thread (runHere) or on threads of its own; requests,
// picks, stop and abort come from other engine threads. The flags several
// threads read are atomic; the pending write request is guarded by the
// request mutex, which the image event holds while it posts an image; a
// requested write is taken under it and written once it is let go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/image.h>
#include <tovra_sdk/progress.h>

#include "engine/runtime/observer_system.h"
#include "engine/runtime/timer.h"
#include "engine/solvers/pass_solver.h"
#include "engine/solvers/render_context.h"

namespace ox::tovra {

class Camera;
class EngineScene;
class Material;
struct Instance;

// The node's input of that name; empty when the node has none.
tovra_sdk::Input inputOf(const tovra_sdk::Node& node, const char* name);
// Worker threads of a render: the scene's count (at least 1); an interactive
// render of fewer than 4096 pixels uses one.
u32 renderThreadCount(u64 sceneThreads, bool interactive, math::Vec2u resolution);
// The developer render id kept in `folder`/idRender.txt: the stored id plus 1
// (below 1,000,000), written back; 0 when the file cannot be opened.
u32 nextRenderId(const String& folder);
// Whether any pixel sum holds light: a channel above 0 and finite.
bool holdsLight(const ImageRgb& sums);
// Says that a final render's image is black: with samples, no light reached
// the camera (its cause, a light left out, a value held to its range, night,
// is in the warnings before, or the scene is dark as it stands); without, the
// render traced none.
void reportBlackImage(bool sampled);

// The bit depth of a pass's image file: its "outputDepth", or 8, the node
// definitions' value, for a pass without one.
u64 outputDepthOf(const tovra_sdk::Node& pass);

class PassSolverBase : public ObserverSystem, public RenderEvents, public PassSolver {
    // What the pass renders from and answers to (see render_context.h): every
    // per-render fact is read there.
    RenderContext context_;

public:
    // Keeps the pass node; every other member starts as documented below.
    explicit PassSolverBase(tovra_sdk::Node pass);
    // Joins renderThread when it is still joinable; a subclass whose render
    // thread uses its own members joins it in its own destructor first.
    virtual ~PassSolverBase();
    // Waits for the solver's own render thread to end, the events it posts
    // last included (not when called on that thread, which runs out by
    // itself).
    void joinRenderThread() override;
    PassSolverBase(const PassSolverBase&) = delete;
    PassSolverBase& operator=(const PassSolverBase&) = delete;

    // ---- engine interface -----------------------------------------------------

    // Readies the solver for the scene (scene set-up, resume step, resets),
    // calls the input's onReadied, then prepare, createThreads and run (or
    // runHere, for a subclass that renders on the calling thread); returns
    // while the solver renders on threads of its own, or when it has
    // rendered here. Called on the engine's render-runner thread. False
    // (with `failed` and `finished` set, an error event and the stopped
    // event) when the render cannot be readied or started.
    bool start(const RenderInput& render) override;
    // Only a subclass that renders on the caller's thread (runHere) says so.
    bool rendersOnCallingThread() const override { return false; }
    // The runner's stop and abort: the stopping or the aborting event.
    void requestStop(bool abort) override { abort ? notifyAborting() : notifyStopping(); }
    bool isFinished() const override { return finished.load(); }
    bool hasFailed() const override { return context_.failed.load(); }

    // The mode and image wishes, then each option: to applyOption first,
    // then to the shared vocabulary.
    void configure(const SolverSettings& settings) override;
    void setImageDelivery(const ImageDelivery& delivery) override;
    void subscribe(TovraObserver* observer) override { ObserverSystem::subscribe(observer); }
    void unsubscribe(TovraObserver* observer) override { ObserverSystem::unsubscribe(observer); }
    // Offers the option to applyOption, then to the shared vocabulary.
    void setOption(const SolverOption& option);

    const tovra_sdk::Node& passNode() const override { return context_.pass; }
    String passName() const;

    // Finished: a final image is made at once on the caller's thread;
    // otherwise the request is left for the render thread (the context's
    // requests.update).
    void requestImageUpdate() override;
    // Finished: writes at once and returns the writer's result. Otherwise the
    // request is stored for the next image event (a newer request replaces an
    // older one) and true is returned.
    bool writeImage(const String& path, u64 bitDepth, const String& colorSpace) override;

    // Waits until `finished` is set or the timeout passes; true when finished.
    // The stopped event wakes it at once; a subclass that sets `finished`
    // directly is seen at the latest after the timeout.
    bool waitFinished(std::chrono::milliseconds timeout);
    // A waiter sleeping on `condition` under `mutex` until `finished` is set
    // (the runner's run thread) is woken when it is; null pointers: none.
    void wakeOnFinish(std::mutex* mutex, std::condition_variable* condition) override;

    // Render-state files of the pass after the render, settled before the
    // solver goes; a solver that keeps none leaves them alone.
    void settleRenderState() override {}

    // Writes `image` (null: the pass's current image) now; false when the
    // write failed. A requested image reaches it only through writeImage,
    // which decides when.
    virtual bool writeImageFile(const String& path, u64 bitDepth, const String& colorSpace,
                                const ImageRgb* image) = 0;

    // Text put into output names (developer ids and the like); empty here.
    virtual String outputSuffix(bool denoised);

    // ---- events -------------------------------------------------------------------

    void notifyStarted();
    void notifyError(const String& message) override;
    // `value` is a fraction while rendering, or a status (1 finished, 2
    // denoising, 3 still rendering) around a denoise. `counts`, when given,
    // is what the render has taken so far.
    void notifyRenderProgress(float value, u32 benchmark, i32 targetNoise,
                              const tovra_sdk::RenderCounts* counts = nullptr) override;
    // Once per start; nothing after the stopped event. Set the flags.
    void notifyStopping() override;
    void notifyAborting();
    // Sets `finished` and carries out a write request still pending, then
    // posts onStopped (not in an interactive render).
    void notifyStopped() override;
    // The end of the run this solver was the last of, told by the runner
    // once its walk is over. With the solver's own stopped event it sends
    // onStopped for the whole render (empty pass name, not in an interactive
    // render): whichever of the two comes second sends it, so it follows the
    // last pass's stopped event and is sent once per start.
    void notifyRunEnded() override;

    // Posts a valid image under the request mutex with `name` (empty: the
    // pass name), then carries out and clears a pending write. An invalid
    // image posts nothing and leaves the pending write. The common tail of
    // every image event.
    void postImage(const tovra_sdk::Image& image, const String& name = String()) override;
    // The pass's image file with the pass's own name, depth and colour space.
    bool saveOutput() override { return saveOutputImage(true, nullptr, String(), String()); }

    // ---- services for the subclasses ------------------------------------------

    bool denoiseWanted(bool otherwise) const;

    // Whether the render saves its pass's image files itself: not in an
    // interactive render, nor when the pass's "saveImage" says never (below 0).
    bool savesOwnImage() const;
    // Writes the pass's image file unless the pass saves none; a failed write
    // is also told to the observers (notifyImageNotWritten).
    bool saveOutputImage(bool withName, const ImageRgb* image, const String& subdir, const String& suffix);
    // An error event naming the image file a scheduled write could not make.
    void notifyImageNotWritten(const String& path);
    // Developer output: the image path and the render-state path under the
    // developer output folder (`subdir` and "output" below it).
    void computeDevOutputPath(const String& subdir, const String& name, bool withName, String& imagePath,
                              String& kfiPath) const;

    // ---- picking (any thread while rendering) ------------------------------------
    //
    // A pick may come as soon as the engine has made the solver, while the
    // start still sets up the render scene and the camera object on the
    // render's own thread: the picks read those two of the context under
    // pickMutex_, which the start holds while it sets them.

    // The camera's primary ray through a raster position with the lens centre
    // (0.5, 0.5): the ray the render traces there. False (origin and
    // direction left alone) without a camera object, for a camera never set
    // up, or when the camera gives no ray there (density below 1e-6).
    bool cameraRay(math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction) const override;
    // The camera ray through the pixel's centre against the render scene's
    // world (ground plane included); a miss while the world is not committed.
    PickHit pickHit(math::Vec2u pixel) const;
    float pickCameraDistance(math::Vec2u pixel) const;
    Instance* pickInstance(math::Vec2u pixel) const;
    Material* pickMaterial(math::Vec2u pixel) const;
    void pickInstanceAndMaterial(math::Vec2u pixel, Instance*& instance, Material*& material) const;
    // The hit with its instance and material, from one render scene.
    Pick pick(math::Vec2u pixel) const override;

    // What the pass renders from and answers to, filled at every start; the
    // solver's render reads it (see render_context.h).
    const RenderContext& renderContext() const { return context_; }

protected:
    // ---- subclass hooks ---------------------------------------------------------

    // Makes the pass image (final, denoised as asked) and posts it.
    virtual void updateImage(bool final, bool denoise) = 0;
    // True when the subclass consumed the option.
    virtual bool applyOption(const SolverOption&) { return false; }
    virtual void prepare() {}
    virtual void createThreads(u32) {}
    // Starts the render on the subclass's own thread(s) and returns.
    virtual void run() = 0;
    // Renders on the calling thread until the render ends; a subclass that
    // renders on threads of its own starts them (run) and returns.
    virtual void runHere() { run(); }

    // ---- state ----------------------------------------------------------------------

    // The render's mode, kept in the context (see render_context.h).
    bool interactive() const { return context_.interactive.load(); }
    void setInteractive(bool on) { context_.interactive = on; }
    // The context as the solver itself changes it: its flags, timers, level,
    // camera record and requests.
    RenderContext& ownContext() { return context_; }

    // The base's own.
    String outputPath;
    String denoisedOutputPath;
    std::thread renderThread;
    std::atomic<bool> finished{false};

    // Sets `finished` and wakes waitFinished (for code that ends a render
    // without the stopped event, such as a failed set-up).
    void markFinished();
    // Carries out a write request still pending: the one road by which a
    // running render writes a requested image, taken by the image and
    // stopped events and by a render's loop that answers the host's requests
    // between passes. The request is taken under the request mutex and
    // written once that is let go: the writer may take the solver's own
    // state, which a render thread takes before the request mutex, never
    // after it. A failed write is not retried. False when nothing was
    // pending or the write failed.
    bool servicePendingWrite();

    // The steps of begin a subclass adds: readying its render state for the
    // scene of `sceneHash` after the scene is set up (false: its buffers
    // cannot be allocated, and the render fails), and its own schedule once
    // the start has reset the shared state.
    virtual bool resumeStep(u64 sceneHash);
    virtual void resetSchedule() {}
    // Said once the render has finished, before the stopped event: a
    // subclass that makes its image from its own state reports it black.
    virtual void reportFinishedImage() {}
    // The render settings: the render scene's, or the host scene's before a
    // start.
    tovra_sdk::Node settingsNode() const;
    // The pass input as an integer / text; 0 / empty when the pass has none.
    i64 passInt(const char* name) const;
    String passText(const char* name) const;

private:
    // What a pick reads of the context: the render scene and the camera
    // object, taken together under pickMutex_.
    struct PickView {
        EngineScene* scene = nullptr;
        const Camera* lens = nullptr;
    };
    PickView pickView() const;
    static bool lensRay(const Camera* lens, math::Vec2f raster, math::Vec3f& origin, math::Vec3f& direction);
    static PickHit hitIn(const PickView& view, math::Vec2u pixel);

    // The readying part of start: false (finished and failed) when the render
    // cannot be readied.
    bool begin(const RenderInput& render);
    // Puts the render into the context: the input, the host scene, the
    // camera record, the workers and the output paths.
    void setUpScene(const RenderInput& render);
    // The subclass's preparation and render, through run, or runHere when
    // `here`; false (with the error and stopped events) when it threw.
    bool launch(bool here);
    void computeDenoisedOutputPath();

    // Image work of engine threads after the render has finished (taken
    // before the request mutex, never after it).
    std::recursive_mutex finishedImageMutex_;
    // Guards the context's scene and camera between the start, which sets
    // them, and the picks (never held while taking another lock).
    mutable std::mutex pickMutex_;
    std::mutex finishedMutex_;
    std::condition_variable finishedChanged_;
    // The waiter of wakeOnFinish, guarded by finishedMutex_.
    std::mutex* finishWakeMutex_ = nullptr;
    std::condition_variable* finishWake_ = nullptr;
    // Which of the run's end (kRunEnded) and the stopped event (kStopPosted)
    // have come since the last start.
    static constexpr u8 kStopPosted = 1;
    static constexpr u8 kRunEnded = 2;
    std::atomic<u8> runEndParts_{0};
    void settleRunEnd(u8 part);
};

} // namespace ox::tovra

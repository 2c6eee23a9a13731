#pragma once
// The orvane CPU path tracer. A wavefront path tracer: every worker keeps 512
// spectral paths in flight and advances them stage by stage (primary, trace,
// miss, material sample, bevel, shade, light sampling, shadow trace, light
// contribution, continuation), accumulating finished samples as CIE XYZ per
// pixel and their luminance per sample class at twice the resolution. The
// control thread runs the passes: a progressive preview of five passes
// (when images are shown while the render runs), a few uniform production
// passes, an energy-convergence phase and the adaptive phase, developing and
// publishing images between passes.
//
// The solver is the pass solver of its pass (PassSolverBase): the engine
// object starts it on the runner's thread, which it renders on. It renders
// from its render context (render_context.h): the scene, camera and world of
// the start, its flags, timers, requests and events. Its render state lives
// in memory only: no render-state file is written, loaded or resumed.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/progress.h>

#include "engine/camera/camera_optics.h"
#include "engine/geometry/embree_device.h"
#include "engine/orvane/halton_pixel_sampler.h"
#include "engine/orvane/luminance.h"
#include "engine/orvane/orvane_gpu.h"
#include "engine/orvane/orvane_kfi.h"
#include "engine/orvane/orvane_thread.h"
#include "engine/orvane/passes.h"
#include "engine/orvane/preview_order.h"
#include "engine/orvane/production_state.h"
#include "engine/post/sensor_noise.h"
#include "engine/runtime/image_buffers.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/timer.h"
#include "engine/scene/pointer_vector.h"
#include "engine/solvers/pass_solver_base.h"
#include "engine/solvers/render_context.h"
#include "engine/spectral/wavelength.h"

namespace ox::tovra {

class Camera;
class EngineScene;
class EnvironmentSet;
struct Instance;
class LightRecordArray;
class Mesh;
class Material;
class SceneIntersector;
class Sensor;
class Tonemapping;
struct WorldData;

} // namespace ox::tovra

namespace ox::tovra::orvane::cpu {

// The environment variable that makes production uniform (no adaptive phase).
inline constexpr const char* kUniformProductionSwitch = "TOVRA_UNIFORM_PRODUCTION";

// Counters of `statistics`, in order.
enum Statistic : u32 {
    statRays = 0,
    statPreparedLights = 1,
    statComputedLights = 2,
    statSamples = 3,
    statHits = 4,
    statDropped = 5, // non-finite samples left out of the image
    statMisses = 6,
    statPrimaries = 7,
};

// The ground plane z = height replaces a hit of the ray farther than it, or
// a miss, when it lies beyond tmin; true when it did.
bool hitGroundPlane(const SceneIntersector& world, TraceRayHit& rayHit, float tmin);
// True when a clip plane that applies to the ray kind cuts point p away
// (planes marked opaque apply to camera rays only).
bool clippedAt(const SceneIntersector& world, const math::Vec3f& p, bool cameraRay);

// What a render reads of its context and its render scene, taken once before
// it runs (and again before an image update made outside a run), so that the
// stages and the development read plain fields.
struct RenderView {
    // The camera's sensor (the development sets its tonemapping) and node.
    Sensor* sensor = nullptr;
    tovra_sdk::Node sensorNode;
    String colorSpace{"sRGB"};
    // The region image events post (empty: the whole image).
    math::RegionT<int> imageRegion{};
    // The workers the render asks for (0: one per logical processor).
    u32 threadCount = 1;
    const WorldData* worldData = nullptr;
    const LightRecordArray* sampledLights = nullptr;
    const EnvironmentSet* environments = nullptr;
    // The scene's first material, which fills the medium stack of new paths.
    const Material* defaultMaterial = nullptr;
    const PointerVector<Instance>* instances = nullptr;
    // Some emitter shows its emission independent of the camera weight: the
    // primary stage then keeps each path's inverse camera weight.
    bool inverseCameraWeights = false;
    // What camera rays see on shadow-catching objects; null when the scene
    // gives none (the object's own material is used then).
    const Material* shadowMaterial = nullptr;

    // The instance of a hit's id; null for an id past the scene's list.
    const Instance* instanceOf(u32 id) const
    {
        return instances != nullptr && id < instances->size() ? (*instances)[id] : nullptr;
    }
    u64 instanceCount() const { return instances != nullptr ? instances->size() : 0; }
};

// Development modes of the post step.
enum PostMode : u32 { postPreview = 0, postFull = 2, postFinal = 3, postFinalFloat = 4 };

class Solver : public PassSolverBase {
protected:
    // The render on a thread of its own (a start outside the runner).
    void run() override;
    // The render on the calling thread (the runner's), which it leaves with
    // the floating-point state it found.
    void runHere() override;
    // Makes the current image on the caller's thread with a pool of its own.
    void updateImage(bool finalImage, bool denoise) override;

public:
    Solver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass);
    // Joins a render thread of its own before the state it renders goes.
    ~Solver() override;

    // ---- the pass solver ----------------------------------------------------------
    bool rendersOnCallingThread() const override { return true; }
    bool writeImageFile(const String& path, u64 depth, const String& colorSpace, const ImageRgb* image) override;

    // The world of the render scene the run traces against, taken from the
    // context as it begins (the scene and camera object are read there).
    // First among the members: the workers outlive everything they read.
    const SceneIntersector* world = nullptr;
    ThreadPool<Thread> threads;

    // One complete render on the calling (control) thread.
    void render();
    // What both starts do first: the started event, and the last render's
    // own thread run out.
    void announceRun();

    // ---- settings and development -------------------------------------------------
    void readSettings();
    bool denoiseChoice(bool atEnd) const;
    u32 targetNoise() const;
    // Develops `colour` (default pixelSums) with `luminance` (default
    // luminanceImage) into the record's sensor and display images. Without
    // `shown` only the sensor image is made (and measured in the
    // energy-convergence phase): nobody looks at its display image.
    void postStep(ThreadPool<ThreadRegion>& pool, const ImageF32* luminance, const ImageRgb* colour, u32 mode,
                  bool denoise, bool shown = true);
    void post(ThreadPool<ThreadRegion>& pool, u32 mode, bool denoise, bool shown = true);

    // ---- preparation ----------------------------------------------------------------
    void initialiseOnce();
    // Fills `view` from the context and the render scene.
    void takeRenderView();
    // Sizes the per-pixel buffers for the camera's sensor and starts the
    // workers. False when something cannot be allocated: every per-pixel
    // buffer is then released and `prepareError` says why (logged as an
    // error).
    bool prepareRender();
    // Hands the wavelength table to the scene's materials, which convert
    // their constant colours per set (256 KiB a colour); at most
    // kMaxMaterialsWithLanes keep lanes, the others drop theirs.
    void prepareMaterialLanes();
    static constexpr u32 kMaxMaterialsWithLanes = 64;
    // Decides whether shadow rays may be answered by any-hit queries in this
    // render and builds the scenes they ask (see runShadowTrace).
    void prepareOcclusionShadows();
    void prepareLightConstants();
    void releaseOcclusionShadows();
    // Whether a denoise may be asked for in this render (the guides are kept
    // only then).
    bool mayDenoise() const;
    // Frees every per-pixel buffer; the next preparation sizes them afresh.
    void releasePixelBuffers();
    // The bytes the per-pixel buffers of the solver, its record, its preview
    // order and its noise estimate hold now (auxiliary passes not counted).
    u64 pixelBufferBytes() const;

    // ---- run loop ---------------------------------------------------------------------
    bool runPreview(ThreadPool<ThreadRegion>& regionPool);
    void findEnclosingVolumes();
    // One dispatch of the render workers, waited for; the image requests of
    // the host are answered while it runs when serveRequests is set.
    // A pass ends early (cut) when the render is stopped or reaches its time
    // limit while it runs: the workers take no new camera samples and finish
    // those in flight.
    void renderPass(ThreadPool<ThreadRegion>& regionPool, bool serveRequests);
    // Whether the pass about to run may be cut: not in the preview, nor the
    // first production pass.
    bool passMayBeCut() const;
    // The render timer has reached the time limit (never without one).
    bool pastTimeLimit() const;
    // Stopped, aborted or past the time limit.
    bool passShouldEnd() const;
    void combineLuminance(ThreadPool<ThreadRegion>& pool);
    // Whether the settings ask for the GPU; starts its context the first
    // time they do.
    bool gpuWanted();
    // The adaptive phase's progress estimate after a noise update.
    float adaptiveProgress();
    // Sets a freshly reset noise estimate's stopping rule for target noise
    // level `level` (1 to 10) and the per-pixel `samplesLimit`.
    static void setNoiseTarget(SensorNoise& noise, u32 level, u32 samplesLimit);
    // From this many samples a pixel is done as soon as one reading of its
    // neighbourhood is below the target (and its own is not an outlier). Below it the level state machine
    // decides, which needs a dozen quiet readings in a row: left to that
    // alone, a pixel at the target stopped only after some 200 samples, and
    // one reading a little above the target started it over. Eight samples
    // per noise class keep a single reading from being luck.
    static constexpr u32 kSingleReadingSamples = 64;
    // What the render has taken so far, for its progress records. Read on
    // the control thread between dispatches: the workers own their counters
    // while they run.
    tovra_sdk::RenderCounts renderCounts() const;

    // ---- output -------------------------------------------------------------------------
    void publishImage(const String& passName = String());
    // Whether the host asked for an image or a write since the last one was served.
    bool imageRequested() const;
    void serviceImageRequests(ThreadPool<ThreadRegion>& regionPool);
    void printStatistics() const;
    // Resolves the auxiliary pass of that node name into the sensor image
    // and converts it for output; false when no pass has the name.
    bool writePassByName(const String& name, const String& colourSpace);
    // The false-colour convergence displays the settings ask for.
    void showDisplayImage(ThreadPool<ThreadRegion>& regionPool);

    // ---- the worker side (stages) -------------------------------------------------------
    void renderWorkerLoop(Thread& worker);
    // An abort parks the workers where they are, their paths in flight
    // dropped; only the preview pass whose image is the first shown is
    // rendered to its end.
    bool abortParksWorkers() const;
    // Sweeps the stages until none of them can take a batch; false when an
    // abort ended the sweep between two batches, the paths in flight left in
    // their queues.
    bool sweepStages(Thread& worker, bool draining);
    void initSlots(Thread& worker);
    bool runPrimary(Thread& worker);
    u32 fillPrimaryBatch(Thread& worker);
    bool runTraceRay(Thread& worker, bool draining);
    bool runMiss(Thread& worker, bool draining);
    bool runMaterialSample(Thread& worker, bool draining);
    bool runBevel(Thread& worker, bool draining);
    bool runShade(Thread& worker, bool draining);
    bool runLightSample(Thread& worker, bool draining);
    bool runShadowTrace(Thread& worker, bool draining);
    // Answers a shadow ray of the batch by any-hit queries where they give
    // the walk's answer: lit, blocked, or left to the walk (stage_lights.cpp).
    u8 answerByOcclusion(const SampleSlot& slot, const TraceRayHit& ray) const;
    bool runLightContribution(Thread& worker, bool draining);
    bool runContinue(Thread& worker, bool draining);
    void finishSample(Thread& worker, SampleSlot& slot);
    // The denoiser's guide samples of a finished production slot.
    void addGuides(const SampleSlot& slot);
    // The class image a production slot's cell lies in (the GPU film's
    // bucket); kSkippedSampleBucket for a slot without a class cell.
    u8 classIndexOf(const SampleSlot& slot) const;

    // Helpers of the stages.
    bool scatterInMedium(SampleSlot& slot);
    void passThrough(SampleSlot& slot);
    u32 sampleLights(SampleSlot& slot, const ShadingRecord& record, u32 sides, bool single);
    // sampleLights past its quick answers, with the sides it accepts.
    u32 sampleLightsOf(SampleSlot& slot, const ShadingRecord& record, bool single, u32 accept);
    float lightSelectionProbability(const Instance* light, const math::Vec3f& point, const math::Vec3f& normal,
                                    u32 sides, bool single) const;
    // The next usable light sample of the slot from index `from` down (its
    // lobes evaluated into slot.lobes); -1 when none.
    i32 prepareLightSample(Thread& worker, SampleSlot& slot, u32 slotIndex, i32 from);
    void launchShadowRay(SampleSlot& slot);
    void addLightContribution(Thread& worker, SampleSlot& slot, u32 slotIndex);
    bool sampleBsdfContinuation(Thread& worker, SampleSlot& slot, u32 slotIndex);
    void addGroupLight(i32 group, const SampleSlot& slot, const math::Vec3f& xyz);
    bool overBounceLimit(const SampleSlot& slot, u32 counter) const;

    // ---- members ---------------------------------------------------------------------------
    tovra_sdk::Node settings;
    WavelengthSetTable wavelengthSets;
    ImageF32 classImages[8];
    ImageRgb pixelSums;
    PreviewOrder previewOrder;
    // Whether this render runs the preview (decided as it is prepared), and
    // whether the order no longer fits the image and region.
    bool previewRuns = true;
    bool previewOrderStale = true;
    std::vector<LightGroupBuffers> groups;
    ImageF32 luminanceImage;
    ImageRgb groupSum;
    Lanes8 laneWeight;
    math::Vec3f forward;
    // The development's exposure factor, which the inverse camera weights
    // divide out (set per render).
    float developExposure = 1.0f;
    float clampLevel = 1e24f;
    float inverseLightCount = 0.0f;
    u8 diffuseBounces = 250, glossyBounces = 250, refractionBounces = 250, scatteringBounces = 250,
       volumetricBounces = 250;
    // Any-hit shadow queries (prepareOcclusionShadows): the world's
    // instances that block every shadow ray that meets them first, the one
    // other instance a ray can meet (a light, or none), and that light's
    // instance alone. Owned; built per render.
    bool occlusionShadows = false;
    EmbreeScene shadowBlockers = nullptr;
    EmbreeScene shadowTargetScene = nullptr;
    const Instance* shadowTarget = nullptr;
    // shadowTarget's world box grown by a margin (when shadowTargetBoxed):
    // no ray meets the light before it meets this box.
    math::AabbT<double> shadowTargetBox;
    bool shadowTargetBoxed = false;
    // Per sampled light (in the order of view.sampledLights), what the light
    // stage would otherwise ask its surface and emitter at every sample:
    // whether every point may take its light (a plain mesh's culling always
    // answers yes), whether it is point-like, its fade flags, and its plain
    // quad mesh when that mesh samples its stored quads directly (onePart:
    // it has a single quad, so its sampler ignores the part choice). Built
    // per render by prepareLightConstants.
    struct LightConstants {
        u16 fade = 0;
        u8 pointLike = 0;
        u8 reachesEveryPoint = 0;
        u8 onePart = 0;
        const Mesh* storedQuads = nullptr;
    };
    std::vector<LightConstants> lightConstants;
    // Per sampled light (in the same order), what a light sample's
    // contribution reads of it, for the samples that name it (`light`, with
    // its `emitter`; null where it has no constants): its constants'
    // point-likeness and fade; whether nothing of the emitter changes a
    // lobe's weight (quadratic falloff, no split of diffuse and specular, no
    // fade); and the emission its samples take when it hangs on nothing of
    // the sample, the emitter's lanes per wavelength set times scale, for
    // samples on `instance` (lanes null when the emitter must be asked).
    // Built per render by prepareLightEmission.
    struct LightEmission {
        const LightRecord* light = nullptr;
        const Material* emitter = nullptr;
        const Instance* instance = nullptr;
        const SetLanesCache* lanes = nullptr;
        float scale = 0.0f;
        u16 fade = 0;
        u8 pointLike = 0;
        u8 plainLobes = 0;
    };
    std::vector<LightEmission> lightEmission;
    // Its count of entries, kept with it: the test of every light sample
    // then reads one word, not the table's two bounds.
    u32 lightEmissionCount = 0;
    void prepareLightEmission();
    // When no light culls, the candidates of every light sample (indices of
    // the sampled lights that have a surface, in table order): the choice
    // then does not hang on the vertex. everyPointReady says the list holds.
    std::vector<u32> everyPointLights;
    bool everyPointReady = false;
    // No sampled light draws a sample for any receiver (a sun whose disk has
    // no area): a vertex's light sample only passes its pair over.
    bool noLightDraws = false;
    // That list's only light when it is a quad light of one quad: a surface
    // point's light sample then has nothing to choose (else kNoLoneQuad).
    static constexpr u32 kNoLoneQuad = ~0u;
    u32 loneQuadLight = kNoLoneQuad;
    // The lone quad's samples are drawn for the light stage's whole batch in
    // lanes (its quad has an area and is no triangle).
    bool loneQuadLanes = false;
    std::atomic<u32> pixelCursor{0};
    // Set by the control thread while a pass runs to cut it short; read by
    // the workers once per batch.
    std::atomic<bool> passCut{false};
    math::Vec2i regionOrigin, regionEnd, regionSize;
    HaltonPixelSampler halton;
    // The sampler's digit permutations, built beside the rest of a render's
    // preparation (about 12 ms, one draw after another); awaited before the
    // workers read them and before the sampler changes again.
    std::future<void> permutationsBuilt;
    void awaitPermutations();
    bool initialised = false;
    math::Vec2u lastResolution{0, 0};
    math::Vec2i lastRegionOrigin{0, 0}, lastRegionSize{0, 0};
    u32 lastThreadCount = 0;
    u32 lastGroupCount = 0;
    u32 lastRecordStride = 0;
    ProductionState production;
    float glossyClamp = 25.0f;
    float causticSharpness = 0.0f;
    bool devRaster = false;
    String alphaMode{"disabled"};
    u32 previewMode = 0;
    // The pass's target noise as read by readSettings.
    i64 targetNoiseSetting = 6;
    float noiseThreshold = 0.0f;
    // The per-pixel noise estimate of the adaptive phase: its list of live
    // pixels is the production's pixel list, its class table spreads the
    // samples of a pixel over the eight class images.
    SensorNoise sensorNoise;
    // Production ends in the adaptive phase (true in a render) or in uniform
    // passes; the uniform form is kept for comparisons, and a solver made
    // while TOVRA_UNIFORM_PRODUCTION=1 uses it (reference images that every
    // pixel takes all its samples for).
    bool adaptiveSampling = true;
    // The auxiliary passes the scene asks for (none in interactive renders).
    PassSet passSet;
    // Progress estimate of the adaptive phase.
    u32 pixelCount = 0;
    float inversePixelCount = 0.0f;
    float adaptiveThreshold = 0.0f;
    double timeLimit = 1e24;
    float progressBase = 0.0f, progressScale = 1.0f, progressPeak = 0.0f, progressEstimate = 0.0f;
    // Camera samples taken before the image being made began (the preview's);
    // all ones while the preview runs.
    u64 productionSamplesStart = ~u64(0);
    std::atomic<u64> statistics[8];
    Kfi kfi;
    CameraOptics optics;
    // Serialises use of the render state between the render thread and
    // engine threads asking for images and writes after the render finished.
    std::recursive_mutex stateMutex;
    RenderView view;
    // The tonemapping of the camera's sensor (null: none).
    Tonemapping* tonemapping = nullptr;
    // Shading-record bytes per slot the scene's materials need.
    u32 recordStride = 0;
    math::Vec2u resolution{0, 0};
    // The workers are inside their loop (handed the job once), waiting for
    // the next dispatch.
    bool workersLooping = false;
    // Volumetric objects around the camera, in the order the central camera
    // ray leaves them; the first fills every camera path's initial medium.
    std::vector<const Instance*> enclosingVolumes;
    // The scratch float image of the convergence displays.
    ImageF32 scratch;
    // Why the last preparation failed (empty after a good one).
    String prepareError;
    // The GPU path ("useGpu"): the context started (gpuReady), and whether
    // the pass being rendered hands its production samples to the GPU
    // sample film (set by the control thread before each dispatch).
    GpuSamplePath gpu;
    bool gpuReady = false;
    bool gpuAccumulate = false;

private:
    bool failAllocation(u32 w, u32 h);
    bool failMemoryBudget(u32 w, u32 h, u64 need, u64 budget);
};

// The engine's maker for the "orvane" solver class.
PassSolverBase* makeOrvaneSolver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass);

} // namespace ox::tovra::orvane::cpu

#pragma once
// Tiki: the bidirectional tile solver. This file holds what
// the engine object needs to make, configure and delete one (its option
// fields with their defaults, its worker pool, which watches the Escape key
// while the render thread waits on it, and its members in the order they are
// built and released) and the render driver: the sample table and guiding
// state made in prepare, the workers with their camera-path contexts, the
// render thread and its iteration loop, and the per-band sample loop of the
// workers. The path kernels themselves live behind tiki_kernels.h.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <ox/pcg_rng.h>
#include <ox/string.h>
#include <ox/types.h>

#include "engine/image/float_image.h"
#include "engine/runtime/worker_pools.h"
#include "engine/runtime/vector.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/solvers/light_selection.h"
#include "engine/solvers/tile_solver.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_importons.h"
#include "engine/tiki/tiki_kernels.h"
#include "engine/tiki/tiki_photon_map.h"
#include "engine/tiki/tiki_segment.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

class EngineScene;
class EnvironmentSet;
class Tiki;

// The render scene as both the path steps and the shadow segments see it:
// the world with its ground plane and tables, and the role environments
// (slot k: background, illumination, reflection, refraction) for rays that
// leave it. Read by every worker at once; made while no worker runs.
class TikiRenderScene final : public TikiScene, public TikiShadowScene {
public:
    explicit TikiRenderScene(const EngineScene& scene);

    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool twoSided) const override
    {
        return world_.intersect(out, ray, tnear, tfar, twoSided);
    }
    bool intersect(RayHit& hit, const Ray& ray, double tnear, double tfar) const override
    {
        return shadow_.intersect(hit, ray, tnear, tfar);
    }
    double boundingRadius() const override { return world_.boundingRadius(); }
    bool environment(Lanes8& out, u32 slot, const WavelengthSet& set, const math::Vec3d& direction,
                     const math::Vec2f& film) const override;
    const Material* const* materials() const override { return shadow_.materials(); }
    u32 materialCount() const override { return shadow_.materialCount(); }
    const Instance* instance(u32 slot) const override { return shadow_.instance(slot); }

private:
    TikiWorldScene world_;
    TikiWorldShadowScene shadow_;
    const EnvironmentSet* environments_ = nullptr;
};

// The Tiki's pool. poll() runs on the thread that waits for the workers:
// when the Escape key has been held for more than 10 polls and more than 1.5
// seconds it asks the owner to abort, and the count starts again (a short
// press, or a key held by accident for a moment, does not end a render).
class TikiThreadPool : public BandPool<TikiThread> {
public:
    explicit TikiThreadPool(Tiki* owner = nullptr) : owner_(owner) {}
    // The workers call this pool's virtual operations: stop them while the
    // derived part still exists.
    ~TikiThreadPool() override { stop(); }

    void runJob(TikiThread& worker) override;
    void poll() override { pollAbortKey(); }
    void pollAbortKey();

    // Seconds on the Escape timer's clock; the engine's monotonic timer when
    // empty (tests give their own).
    std::function<double()> escapeClock;

    // Releases every worker for an iteration and waits for them; false when
    // any worker has failed (its band raised 7 floating-point errors).
    bool releaseAll() { return this->dispatch(true); }

    // Escape-key aborts asked for since construction.
    u32 escapeAborts() const { return escapeAborts_.load(); }

private:
    double escapeNow() const;

    Tiki* owner_;
    std::atomic<u32> escapeAborts_{0};
    // Only the waiting thread polls: no lock.
    u32 escapePolls_ = 0;
    double escapeStart_ = 0.0;
};

class Tiki : public TileSolver {
protected:
    bool applyOption(const SolverOption& option) override;
    // The sample table for the camera's resolution (seeded by the host id),
    // the guiding state for the scene's lights, and the scene and camera the
    // path kernels read.
    void prepare() override;
    // Stops the pool, makes the workers with their fixed bands of the
    // camera's full resolution and sets the wait's poll time to 100 ms; each
    // worker gets its paths, photon list, guide counters and sampler.
    void createThreads(u32 workers) override;
    // Sizes the importon lists, posts the started event, allocates the
    // render-state buffers and starts the render thread.
    void run() override;

public:
    // The base on the pass, every member empty, the option fields at their
    // defaults (mode "bpt", path depth 16, the switches off).
    explicit Tiki(tovra_sdk::Node pass);
    // Ends the render thread before any member it uses goes, then releases
    // the members in reverse order (the pool stops its workers first).
    ~Tiki() override;

    bool supportsKfi() const override { return true; }
    // Renders the worker's current band, one sample per pixel of the region.
    void renderTile(BandWorker& tile) override;
    // "_TovraId<id>", the mode, the depth (up to 8), the unique-union depths,
    // "_purernd", "_Level<level>", "_sec<seconds>", "_Denoised".
    String outputSuffix(bool denoised) override;

    // The render thread's body: iterations until the render ends, then the
    // stopped event.
    void renderThreadMain();
    // One run of iterations; true when the render must start over.
    bool renderLoop();
    // One sample of pixel (x, y) with sample index s on the worker.
    void renderSample(TikiThread& worker, u32 x, u32 y, u32 s);
    // Points every worker's context at the solver's scene, camera, lights
    // and kernel settings, with the evaluation, weight and guiding hooks
    // installed.
    void setUpContexts();
    // Sizes every worker's camera and light path and photon list (those not
    // sized yet); false when the memory cannot be had.
    bool sizeWorkers();
    // The suffix of a mode value ("_bpt" for a value outside the table).
    static const char* modeSuffix(i32 mode);

    // ---- option fields --------------------------------------------------------
    i32 maxPathDepth = 16;
    bool useImportonsDL = false;
    bool useImportonsBSDF = false;
    bool usePureRandoms = false;
    bool disableMis = false;
    bool uniqueUnion = false;
    i32 tikiMode = static_cast<i32>(TikiMode::Bpt);
    // The engine's default pass gives 2 and 1; without those options the
    // same values, so a "uniqueUnion" switched on alone picks the depths the
    // default pass would.
    i32 depthImportanceContribution = 2;
    i32 depthRadianceContribution = 1;
    // A restart asked for while rendering (the loop starts over at once).
    std::atomic<bool> restartRequested{false};

    // ---- members in declaration order ------------------------------------------

    // Per-band work bookkeeping of the driver.
    struct WorkRecord {
        Vector<u32> bandStarts;
        Vector<u32> bandEnds;
        Vector<u32> bandOwners;
        std::vector<u64> entries;
        Vector<float> alignedScratch; // 32-byte aligned, as every engine Vector
        Vector<u32> order;
    };
    // An image with the per-pixel values it was made from.
    struct VectorImage {
        Vector<float> values;
        ImageFloat image;
    };

    WorkRecord work;
    String modeName;
    TikiPhotonMap photonMap;
    float passRadius = 1e-7f;
    u32 pixelsPerWorker = 0;
    TikiThreadPool pool{this};
    TikiSampleTable sampleTable;
    VectorImage radiusImage;
    PcgRng rng = seededRng();
    ImageFloat importanceImage;
    ImageFloat varianceImage;
    TikiGuiding guiding;
    TikiImportons importons;
    ImageFloat lightImage;
    ImageFloat cameraImage;

    // What the workers read while they render, set up before the first
    // iteration: the wavelength sets, the kernels' settings, the scene and
    // camera adapters and the scene's sampled lights.
    WavelengthSetTable wavelengthSets;
    TikiKernelSettings kernel;
    std::unique_ptr<TikiRenderScene> tikiScene;
    std::unique_ptr<TikiEngineCamera> tikiCamera;
    SampledLights lights;

    // The generator's fixed start: state 0xea1b84321029ee21, increment
    // 0xb47c73972972b7b7.
    static PcgRng seededRng();
};

// The engine's maker for the "tiki" solver class.
PassSolverBase* makeTikiSolver(bool interactive, tovra_sdk::Node settings, tovra_sdk::Node pass);

// The iteration count of the next whole level after `iterations`: the
// ceiling of iterationsFromLevel(N), N the whole number nearest to
// levelFromIterations(iterations) + 1.
u32 tikiNextLevelIterations(u32 iterations);

} // namespace ox::tovra

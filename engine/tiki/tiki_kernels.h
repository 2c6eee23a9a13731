#pragma once
// The Tiki's path kernels as its render driver calls them, and the solver
// settings they read while a sample is traced. Each kernel lives with its own
// part of the solver: the connection estimators with their caustic and
// multiple-importance weights (tiki_estimators.cpp), the camera paths'
// guiding hooks (tiki_guiding_hooks.cpp), the light paths
// (tiki_light_path.cpp), the photon map (tiki_photon_map.cpp) and the
// importons with their radius pass and photon gathering (tiki_importons.cpp).
// The driver and the camera-path evaluation (tiki_solver.cpp,
// tiki_evaluation.cpp) reach them only through this header.

#include <ox/math.h>
#include <ox/types.h>

namespace ox::tovra {

class Camera;
class TileRenderState;
class TikiGuiding;
class TikiShadowScene;
class TikiPhotonMap;
class TikiImportons;
class TikiThread;
struct TikiCameraPathContext;
struct TikiPathHooks;
struct TikiVertex;

// The Tiki's estimators ("tikiMode").
enum class TikiMode : i32 { Ppt = 0, PtDl = 1, PtMis = 2, Lt = 3, Bpt = 4 };

// The solver's "caustics" setting.
enum class TikiCaustics : i32 { ComplexityBased = 0, All = 1, OnlyDirect = 3, None = 4 };

// What the kernels read of the solver. The driver fills one per render and
// points every worker's camera-path context at it; it changes only between
// iterations, while no worker runs.
struct TikiKernelSettings {
    TikiMode mode = TikiMode::Bpt;
    bool disableMis = false;
    bool uniqueUnion = false;
    i32 depthImportanceContribution = 0;
    i32 depthRadianceContribution = 0;
    TikiCaustics caustics = TikiCaustics::All;
    float causticsComplexity = 0.25f; // k: the setting times 0.01, in [0.01, 1]
    bool rrGuiding = false;           // the roulette image is on
    u32 iteration = 0;                // the wavelength set is entry iteration & 8191
    u32 workerCount = 0;
    u32 pixelsPerWorker = 0;          // region pixels / workers: light paths per iteration with workerCount
    float passRadius = 1e-7f;         // the photon map's build radius
    math::Vec3d sceneCentre{0.0, 0.0, 0.0};
    double sceneScale = 1.0;
    // The render state the lens connections splat into, and the camera they
    // connect to.
    TileRenderState* state = nullptr;
    const Camera* camera = nullptr;
    TikiGuiding* guiding = nullptr;
    const TikiShadowScene* shadowScene = nullptr;
    const TikiPhotonMap* photonMap = nullptr;
    TikiImportons* importons = nullptr;
};

// ---- connection estimators and their weights (tiki_estimators.cpp) ----

// The light-sample estimate at a camera vertex with the vertex's own 1D and
// 2D samples (eight lanes into `out`, weights included); returns
// |near cosine| x |far cosine|, 0 when nothing was added.
float directLightingAtVertex(float out[8], TikiCameraPathContext& context, TikiVertex& vertex);
// Connects a camera vertex with `lightVertex` and every light vertex below
// it, adding into `inout`; true when any connection added light.
bool connectLightTree(float inout[8], TikiCameraPathContext& context, TikiVertex& cameraVertex,
                      TikiVertex& lightVertex, bool gathered);
// Connects a light vertex to the lens at `lens` and splats what it carries
// into the render state.
void connectToCamera(TikiCameraPathContext& context, TikiVertex& lightVertex, const math::Vec3d& lens);
// Sets the caustic and multiple-importance weight hooks of an emitter hit.
void installTikiWeights(TikiPathHooks& hooks);

// ---- guiding from the camera paths (tiki_guiding_hooks.cpp) ----

// Sets the camera path's guiding hooks: a surface vertex takes its 8 x 8
// block's light record (with "dlGuiding") and raises the block's camera
// distance (with "daGuiding", first vertices only); an emitter a camera path
// reaches by itself is marked seen in the block record of the vertex it left.
void installTikiGuiding(TikiPathHooks& hooks);

// ---- light paths (tiki_light_path.cpp) ----

// Grows the light path below `previous` depth first; `first` on the call
// right after startLightPath. Stores caustic photons in the worker's list.
void traceLightPath(TikiCameraPathContext& context, TikiVertex& previous, bool first);

// ---- photons (tiki_photon_map.cpp) ----

// Moves the photons of every worker's list into the map and rebuilds its grid
// with the pass radius; the lists are emptied and keep their capacity.
void buildPhotonMap(TikiPhotonMap& map, TikiThread* threads, u32 threadCount, float passRadius);

// ---- importons and photon gathering (tiki_importons.cpp) ----

// The radius pass: one thread per worker fills the importons' radius image
// for the render region; returns the pass radius (its largest value, at
// least 1e-7).
float preprocessRadii(TikiImportons& importons, TikiThread* threads, u32 threadCount);
// The photon estimate at a camera vertex (eight lanes, before the vertex's
// weights); false when no photon was found.
bool gatherPhotons(float out[8], TikiCameraPathContext& context, TikiVertex& vertex);

} // namespace ox::tovra

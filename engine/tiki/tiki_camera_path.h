#pragma once
// The Tiki's camera paths: the lens vertex, the path step through media and
// surfaces, the vertex set-up at a hit, the depth-first walk that grows the
// sample's vertex tree, the light an emitter hit adds, the start of a light
// path, the feature images and the sample splat.
//
// The estimators that evaluate the tree, the caustic and multiple-importance
// weights and the guiding records are the solver's other kernels: they come
// in through TikiPathHooks (each absent hook weighs 1 and does nothing).

#include <ox/math.h>
#include <ox/types.h>

#include "engine/sampling/lds_tiki.h"
#include "engine/spectral/lanes.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_segment.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

class Camera;
class TileRenderState;
class TikiThread;
struct SampledLights;
struct TikiKernelSettings;
struct WavelengthSet;

// What the importon radius pass reads of the camera: the film size
// (metres), the image size (pixels), the effective focal length (metres)
// and the lens centre.
struct TikiCameraOptics {
    math::Vec2f filmSize{0.0f, 0.0f};
    math::Vec2u imageSize{0, 0};
    double focalLength = 0.0;
    math::Vec3d lensCentre{0.0, 0.0, 0.0};
};

// What the camera path needs of the camera.
class TikiCameraAccess {
public:
    virtual ~TikiCameraAccess() = default;
    // The primary ray of a film position and lens sample: origin, unit
    // direction and eight weights (the sensor's response); returns the
    // direction's density, 0 for none.
    virtual double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float* wavelengths,
                             math::Vec2f film, math::Vec2d lens, u32 lane) const = 0;
    // The factor a primary ray's weights take for the spread of the rays over
    // the film: the ray's cosine with the camera axis over its density
    // (`pdf`, per steradian). 1 for a camera whose weights already hold it.
    virtual double raySpread(const math::Vec3d& /*direction*/, double /*pdf*/) const { return 1.0; }
    // The lens vertex's lanes are f / (G(f) K) with f = 112,800 F.
    virtual float lensValue() const { return 1.0f; }           // F
    virtual float lensConversion(float f) const { return f; }  // G
    virtual float lensConstant() const { return 1.0f; }        // K
    // The two exposure factors; camera samples are scaled by 0.01 times their product.
    virtual math::Vec2f exposureFactors() const { return math::Vec2f(1.0f, 1.0f); }
    // A world point's raster position and distance; false when it projects nowhere.
    virtual bool project(math::Vec2f& raster, double& distance, const math::Vec3d& point) const;
    // The film, image, focal length and lens centre; false when the camera has none to give.
    virtual bool optics(TikiCameraOptics&) const { return false; }
};

// The engine's camera as the tile solvers' camera paths see it. Exposure
// factors: ISO and exposure time. Its lens value F is the aperture area over
// the rendered film area and f = 112,800 F is the lane value itself
// (G(f) = 1, K = 1); with the rays' spread over the film each camera sample
// then weighs what the main solver's does, so every solver develops a scene
// to the same exposure.
class TikiEngineCamera final : public TikiCameraAccess {
public:
    explicit TikiEngineCamera(const Camera& camera);
    double sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8], const float* wavelengths,
                     math::Vec2f film, math::Vec2d lens, u32 lane) const override;
    double raySpread(const math::Vec3d& direction, double pdf) const override;
    float lensValue() const override { return value_; }
    float lensConversion(float) const override { return 1.0f; }
    float lensConstant() const override { return 1.0f; }
    math::Vec2f exposureFactors() const override;
    bool project(math::Vec2f& raster, double& distance, const math::Vec3d& point) const override;
    bool optics(TikiCameraOptics& out) const override;

private:
    const Camera& camera_;
    float value_ = 0.0f; // 0 (a black image) for a camera without usable film or aperture
};

struct TikiCameraPathContext;

// The other kernels' parts of a camera path. Null members: weight 1, nothing done.
struct TikiPathHooks {
    // The caustic weight and the emitter-hit multiple-importance weight of a
    // vertex that met an emitter; `emission` is the eight-lane emission the
    // weight is for.
    double (*causticWeight)(const TikiCameraPathContext& context, const TikiVertex& vertex) = nullptr;
    double (*emitterHitWeight)(const TikiCameraPathContext& context, const TikiVertex& vertex,
                               const float* emission) = nullptr;
    // The camera path's estimate from its first vertex below the lens.
    void (*evaluateVertexTree)(float out[8], TikiCameraPathContext& context, TikiVertex& first) = nullptr;
    // The light path's connections to the camera path and the lens.
    void (*connectLightVertices)(TikiCameraPathContext& context, TikiVertex& first, const math::Vec3d& lens) = nullptr;
    // Guiding: a camera-path surface vertex in 8 x 8 block (bx, by) at
    // `distance` from the camera; `direct` when its parent is the lens.
    void (*cameraBlock)(TikiCameraPathContext& context, TikiVertex& vertex, u32 bx, u32 by, double distance,
                        bool direct) = nullptr;
    // Guiding: the light `lightIndex` was seen from `previous`.
    void (*emitterSeen)(TikiCameraPathContext& context, const TikiVertex& previous, u32 lightIndex,
                        bool direct) = nullptr;
    void* user = nullptr;
};

// One worker's camera-path walk: its records and the solver's settings.
struct TikiCameraPathContext {
    TikiPath* path = nullptr;
    TikiPath* lightPath = nullptr;
    RandomManager* sampler = nullptr;
    // The Tiki sampler when the worker has one: its prepared lens, first-bounce
    // and light samples are used.
    LdsSystemTiki2::Sampler* tikiSampler = nullptr;
    const TikiScene* scene = nullptr;
    const TikiCameraAccess* camera = nullptr;
    const WavelengthSet* wavelengths = nullptr; // the sample's set (iteration mod 8192)
    const SampledLights* lights = nullptr;
    i32 maxPathDepth = 16;
    float bouncesDiffuse = 1e9f;  // "bouncesDiffuse"
    float bouncesSpecular = 1e9f; // "bouncesSpecular"
    bool dlGuiding = false;
    bool daGuiding = false;
    bool directionalGuiding = false;
    TikiPathHooks hooks;
    // The worker this context belongs to and the solver's kernel settings
    // (null in tests of the path steps alone).
    TikiThread* thread = nullptr;
    const TikiKernelSettings* kernel = nullptr;
    TikiPathState state; // the worker's running state
    // The light path's running state: startLightPath leaves the light's
    // outgoing state here, traceLightPath hands each lobe's state on in it.
    TikiPathState lightState;
    math::Vec2f filmPosition{0.0f, 0.0f};
    u8 lastPhotonDepth = 255;
};

// The next vertex along the state's direction from `parent`, or none.
TikiVertex* extendPath(TikiCameraPathContext& context, TikiVertex& parent, const TikiPathState& state);

// A camera-path vertex at a hit (null `hit`: the ray left the scene). True
// for a scattering surface vertex; otherwise the kind tells the caller what
// to do (0 drop and stop, 1 skip, 2 crossed, 5 an emitter or the environment).
bool setupHitVertex(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                    const TikiScene& scene, const TikiRay& ray, const TikiSceneHit* hit, u8 mis);

// The lens vertex and the first state. False when the camera gives no ray or
// its weight is below 1e-6.
bool startCameraVertex(TikiVertex& vertex, TikiPathState& state, TikiPath& path, const WavelengthSet& set,
                       const TikiCameraAccess& camera, math::Vec2f film, math::Vec2d lens);
// Resets the path and starts it at the lens for pixel + offset; the inverse
// camera weights of the sample go into the path's lens record.
bool startCameraPath(TikiCameraPathContext& context, math::Vec2u pixel, math::Vec2f offset);

// Grows the tree below `parent`, depth first.
void tracePath(TikiCameraPathContext& context, TikiVertex& parent);
// Guiding: hands a surface vertex of a camera or radius path to the
// cameraBlock hook with its 8 x 8 block on the film, when the camera sees it
// and the pass guides by it (direct-light guiding, or direct-area guiding for
// a vertex whose parent is the lens).
void guideCameraBlock(TikiCameraPathContext& context, TikiVertex& vertex, const TikiVertex& parent);

// The light a camera vertex that met an emitter or the environment adds
// (eight lanes, before the vertex's throughput). False for none.
bool emitterHit(float out[8], TikiCameraPathContext& context, const TikiVertex& vertex);

// Starts the worker's light path at a light; false when none could be picked
// or it emits no direction.
bool startLightPath(TikiCameraPathContext& context);

// The camera path's estimate (eight lanes, zero without exactly one child of
// the lens vertex) and the light path's connections, through the hooks.
void evaluateCameraPath(float out[8], TikiCameraPathContext& context);
void connectLightPath(TikiCameraPathContext& context);

// The feature sums of a camera path: the normal N and the colour C, each
// weighted down by the specularity of the lobes followed from the first vertex.
struct TikiFeatures {
    math::Vec3f normal{0.0f, 0.0f, 0.0f};
    math::Vec3f colour{0.0f, 0.0f, 0.0f};
};
TikiFeatures cameraPathFeatures(const TikiPath& path);
// The sums into the render state's sub-pixel cells, added in half precision.
void accumulateFeatures(TileRenderState& state, const TikiPath& path, math::Vec2u pixel, math::Vec2f offset);

// Adds (X, Y, Z) at film position (x, y): image A at the pixel, image B
// (X + Y + Z) at the half-pixel cell.
void addSample(TileRenderState& state, float x, float y, float z, math::Vec2f film);
void addSample(TileRenderState& state, float x, float y, float z, math::Vec2u pixel, math::Vec2f offset);

// Half-precision bits of a float (round to nearest even).
u16 tikiFloatToHalf(float value);

} // namespace ox::tovra

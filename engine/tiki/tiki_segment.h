#pragma once
// One segment of a Tiki path and the vertex at its end: the segment's ray,
// the free flight through a participating medium (one of the eight lanes
// chosen in proportion to the path's weight, or the mean extinction), the
// vertex's place in the path tree, its throughput, transmittance and
// extended-range path pdf; the first vertex of a light path, the set-up of a
// light-path vertex at a surface and its lobes.
//
// A full vertex array, a rejected vertex or an unusable hit ends the
// sub-path quietly: the step returns no vertex and nothing is reported.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/spectral/lanes.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra {

class Emitter;
class EngineScene;
class RandomManager;
class SceneIntersector;
struct LightRecord;
struct WavelengthSet;

inline constexpr double kTikiFarHit = 1e24;
inline constexpr double kTikiNoSurface = 1.7976931348623157e308;
inline constexpr double kTikiMinGreyFlight = 1e-11;
inline constexpr double kTikiShortSegment = 0.0015;
inline constexpr u32 kTikiMediumRecordBytes = 160;
// TikiVertex::lightFlags: the light's origin vertex belongs to a light at infinity.
inline constexpr u8 kTikiLightAtInfinity = 0x2;
// TikiVertex::flags: the vertex lies on the scene's ground plane.
inline constexpr u16 kTikiVertexGround = 0x2;

// What a segment's ray met.
struct TikiSceneHit {
    double distance = 0.0;
    const Instance* instance = nullptr;
    const Material* material = nullptr;    // the instance's material for the primitive
    const TikiInterface* interface = nullptr; // the surface's interface record, when it has one
    u32 primitive = kTikiNone;
    math::Vec2f uv{0.0f, 0.0f};
    math::Vec3f normal{0.0f, 0.0f, 1.0f};        // geometric, unit, as the surface reports it
    math::Vec3f shadingNormal{0.0f, 0.0f, 1.0f}; // the surface frame's second vector
    const math::Vec2f* uvChannels = nullptr;
    u32 instanceFlags = 0;                       // RenderFlag bits
    bool ground = false;                         // the scene's ground-plane instance
    bool lightAtInfinity = false;                // an instance that stands for a light at infinity
};

// The render scene as the path steps see it. Queries are const and run on
// every worker at once.
class TikiScene {
public:
    virtual ~TikiScene() = default;
    // The nearest surface along the ray within (tnear, tfar); false when none.
    virtual bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool twoSided) const = 0;
    // The scene's bounding radius.
    virtual double boundingRadius() const { return 0.0; }
    // The radiance of environment slot `slot` arriving along `direction`
    // (the ray's direction); false when the slot has no environment.
    virtual bool environment(Lanes8& out, u32 slot, const WavelengthSet& set, const math::Vec3d& direction,
                             const math::Vec2f& film) const;
    // The scene's material table (for the inside list).
    virtual const Material* const* materials() const { return nullptr; }
    virtual u32 materialCount() const { return 0; }
};

// The engine's world as a TikiScene: the world intersector with its ground
// plane, instances by their table slots. No environment.
class TikiWorldScene final : public TikiScene {
public:
    TikiWorldScene(const SceneIntersector& world, Instance* const* instances, u64 instanceCount,
                   const Instance* ground, double radius)
        : world_(world), instances_(instances), instanceCount_(instanceCount), ground_(ground), radius_(radius)
    {
    }
    // The render scene's world, instance table, ground plane and radius.
    explicit TikiWorldScene(const EngineScene& scene);
    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool twoSided) const override;
    double boundingRadius() const override { return radius_; }

private:
    const SceneIntersector& world_;
    Instance* const* instances_ = nullptr;
    u64 instanceCount_ = 0;
    const Instance* ground_ = nullptr;
    double radius_ = 0.0;
};

// ---- segment rays ----

// The ray of a light-path segment: from `origin` when given, else the vertex
// position; a light origin or light-path surface vertex offsets it off the
// surface along the turned normal, to the side the direction leaves.
void lightSegmentRay(const TikiVertex& vertex, TikiRay& ray, const TikiPathState& state,
                     const math::Vec3d* origin = nullptr);
// The camera twin: never offsets the lens vertex (depth 1).
void cameraSegmentRay(const TikiVertex& vertex, TikiRay& ray, const TikiPathState& state);

// ---- free flights ----

struct TikiFreeFlight {
    bool inMedium = false;    // the flight ended before the surface
    double distance = 0.0;
    u32 channel = 8;          // the chosen lane (chromatic media), 8 when none
    bool channelWeights = false;
    float weights[8] = {};    // normalised channel weights (chromatic media)
};

// The free flight of a segment in the state's medium. `surface` false: the
// ray left the scene. Chromatic media draw two uniform doubles from `random`
// (the channel, then the distance); grey media draw one, and only when a
// surface was hit.
TikiFreeFlight sampleFreeFlight(const TikiPathState& state, const float* fromThroughput, RandomManager& random,
                                bool surface, double hitDistance);

// Transmittance lanes for a segment of length d through the state's medium.
// The short-segment rule: from a vertex that is no medium event, through a
// chromatic medium, a segment below 0.0015 uses the length
// 0.0146036 x d^0.35.
void segmentTransmittance(float out[8], const TikiPathState& state, double d, bool fromMediumVertex);

// ---- the vertex array ----

// The next vertex of the tree below `from`: false (nothing changed) when the
// array is full. Depth from + 1, or + 0 after a pass-through.
TikiVertex* allocateVertex(TikiPath& path, TikiVertex& from, const TikiPathState& state, bool provisional);
// Takes back the last vertex allocated below `from`.
void removeVertex(TikiPath& path, TikiVertex& vertex);

// ---- vertex creation ----

struct TikiSegmentArgs {
    TikiPath* path = nullptr;
    TikiVertex* from = nullptr;
    RandomManager* sampler = nullptr;
    const WavelengthSet* wavelengths = nullptr;
    const TikiScene* scene = nullptr;
    const TikiPathState* state = nullptr;
    TikiRay ray;
    bool stop = false; // out: the path ends
    u8 mis = 0;        // camera paths: the "ptmis" flag
};

// Light members.
// `flight`: the segment's free flight when it passed a medium (its channel
// weights), or null.
TikiVertex* createLightSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiSceneHit* hit,
                                     const TikiFreeFlight* flight = nullptr);
TikiVertex* createLightMediumVertex(TikiSegmentArgs& args, const TikiFreeFlight& flight);
// Camera members (the surface member uses setupHitVertex of tiki_camera_path).
TikiVertex* createCameraSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiSceneHit* hit,
                                      bool& skip);
TikiVertex* createCameraMediumVertex(TikiSegmentArgs& args, const TikiFreeFlight& flight);

// The shared tail of the surface members: |cos|, transmittance, throughput,
// path pdf and the chain of unfinished vertices. Null (vertex removed, stop
// set) when the vertex is rejected.
TikiVertex* finishSurfaceVertex(TikiSegmentArgs& args, TikiVertex& vertex, const TikiFreeFlight* flight);

// One light-path segment from `from`; none at the end of the path (`stop`
// set) or of the segment.
TikiVertex* traceLightSegment(TikiSegmentArgs& args, const math::Vec3d* origin = nullptr);

// ---- light paths ----

// A point on a light, as light selection returns it.
struct TikiLightPoint {
    const LightRecord* light = nullptr;
    const Instance* instance = nullptr;
    const Emitter* emitter = nullptr;
    math::Vec3d position{0.0, 0.0, 0.0};
    math::Vec3f normal{0.0f, 0.0f, 1.0f};
    math::Vec2f uv{0.0f, 0.0f};
    u32 primitive = 0;
    double areaPdf = 0.0;
};

// The light path's first vertex and its outgoing state. False when the
// emitter samples no direction (pdf below 1e-6). The light's 2D sample is
// (u0, u1), drawn with density `guidePdf` relative to a uniform one (an
// emission guide's; 1 without), which the direction's pdf carries.
bool emitFromLight(TikiVertex& vertex, TikiPathState& state, const WavelengthSet& set, const TikiLightPoint& point,
                   double selectionPdf, double u0, double u1, double guidePdf = 1.0);

// Sets a light-path vertex up at a surface hit; true for a scattering
// surface vertex.
bool setupLightSurfaceVertex(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                             const TikiScene& scene, const TikiSceneHit* hit, const TikiRay& ray);

// The light-path twin of cleanLobes: the lobes of the next light segment.
// `scatter` is the material's scattering probability at the vertex; `pair`,
// when given, is the material's 2D sample (else one is drawn).
void sampleLightLobes(const TikiVertex& vertex, TikiLobeList& lobes, RandomManager& sampler, float scatter = 1.0f,
                      const math::Vec2d* pair = nullptr);

// Prepares the material's BSDF record of a surface vertex in the path's
// scratch buffer (the vertex's context pointed at the hit, the material's
// shading begun for the reversed arriving direction). `arrivingIn` is the
// material the path travels in up to the hit: met from behind, the path
// leaves it, from its index into the world's. False when the scratch buffer
// is full or the material cannot shade the hit.
bool prepareVertexBsdf(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                       const TikiSceneHit& hit, const Material* arrivingIn = nullptr);

} // namespace ox::tovra

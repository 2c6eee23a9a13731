#pragma once
// The Tiki's deterministic connections: a camera vertex to a sampled light
// point, a light vertex to the lens, a camera vertex to a light vertex. Each
// worker reuses one TikiConnection for all of them: a set-up fills its
// geometry and checks that each end can see the other from a side its
// material has lobes on; the lobe evaluations fill the two ends' lobe lists
// for the connection direction; the shadow segment tests visibility and
// gathers the transmittance of the media and pass-through surfaces between
// the ends.
//
// Failed set-ups leave the record partly written; callers drop the
// connection. Nothing here allocates while rendering: the shadow output is
// sized once per worker.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/ray.h"
#include "engine/materials/medium_record.h"
#include "engine/runtime/vector.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/lanes.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

class Camera;
class EngineScene;
class SceneIntersector;
struct Instance;
struct LightSample;
class Material;
struct WavelengthSet;

inline constexpr u32 kTikiShadowCrossings = 512; // pass-through surfaces one segment may cross
inline constexpr double kTikiConnectionStart = 1.1754943508222875e-38; // 2^-126
inline constexpr double kTikiMinDistance = 1e-24;
inline constexpr double kTikiMinCosine = 1e-6;
inline constexpr double kTikiMinPdf = 1e-6;
inline constexpr double kTikiInfiniteEnd = 1e24;
inline constexpr float kTikiNearMirror = 0.93f;
// Medium pieces shorter than this attenuate nothing (the float 1e-12 widened).
inline constexpr double kTikiMinMediumPiece = double(1e-12f);
// A side bit beside LobeSide's two: the material lets a light sample connect
// through its transmit side even when the hit was shaded with a far-side index.
inline constexpr u8 kTikiTransmitConnects = 0x04;

enum class TikiConnectionKind : u32 { LightSample = 0, Lens = 1, Vertex = 2 };

// One lobe of a connection end for the connection direction.
struct TikiLobe {
    double pdf = 0.0;
    double reversePdf = 0.0;
    float value[8] = {};
    float reverseValue[8] = {};
    const ShadingRecord* component = nullptr; // carries the lobe's normal and weight factor
    float specularity = 0.0f;
};

struct TikiConnectionLobes {
    TikiLobe lobes[kTikiMaxLobes];
    u32 count = 0;
    u8 evaluated = 0;
    u8 nearMirror = 0; // |specularity| >= 0.93
};

struct TikiConnection {
    math::Vec3d segmentOrigin{0.0, 0.0, 0.0};
    math::Vec3d segmentDirection{0.0, 0.0, 0.0};
    double segmentStart = kTikiConnectionStart;
    double segmentEnd = 0.0;
    math::Vec3d direction{0.0, 0.0, 0.0}; // unit, near end to far end
    double distance = 0.0;
    double inverseDistance2 = 0.0;
    double nearCosine = 0.0;
    TikiVertex* nearVertex = nullptr; // none for the lens
    TikiConnectionLobes nearLobes;
    double farCosine = 0.0;
    TikiVertex* farVertex = nullptr;             // none for a light sample
    const LightSample* lightSample = nullptr;    // a light-sample connection only
    TikiConnectionLobes farLobes;
    math::Vec2f raster{0.0f, 0.0f};
    math::Vec2f film{0.0f, 0.0f};
    TikiConnectionKind kind = TikiConnectionKind::LightSample;
};

// A surface a shadow segment crossed: the record beyond it (the inside list's
// answer, else the crossed material with no medium) and its flags.
struct TikiShadowEntry {
    TikiInterface record;
    const MediumRecord* medium = nullptr; // the medium the segment runs in beyond the surface
    u32 flags = 0;
};

// Per worker: what the last shadow segment gathered.
struct TikiShadowOutput {
    Lanes8 transmittance = Lanes8::splat(1.0f);
    Vector<TikiShadowEntry> entries; // kTikiShadowCrossings
    u32 entryCount = 0;
    Vector<TikiInsideEntry> insideStorage; // kTikiShadowCrossings pairs
    TikiInsideList inside;                 // the path's list, copied at the first crossing
    const TikiLens* lens = nullptr;        // the camera path's lens record: no medium

    // Sizes both arrays; false (both empty) when an allocation fails.
    bool create();
};

// ---- the scene as a shadow segment sees it --------------------------------------

// Nearest-hit queries and the tables hits refer to. The engine's form wraps
// the render scene's world; tests give their own.
class TikiShadowScene {
public:
    virtual ~TikiShadowScene() = default;
    // The nearest hit of ray in (tnear, tfar); false when none. hit.t is the
    // hit distance, instanceIndex the instance's slot.
    virtual bool intersect(RayHit& hit, const Ray& ray, double tnear, double tfar) const = 0;
    virtual const Instance* instance(u32 slot) const = 0;
    virtual const Material* const* materials() const = 0;
    virtual u32 materialCount() const = 0;
};

// The render scene's world (a committed SceneIntersector) with its instance
// and material tables.
class TikiWorldShadowScene final : public TikiShadowScene {
public:
    TikiWorldShadowScene(const SceneIntersector& world, const Instance* const* instances, u64 instanceCount,
                         const Material* const* materials, u64 materialCount)
        : world_(world), instances_(instances), instanceCount_(instanceCount), materials_(materials),
          materialCount_(materialCount)
    {
    }
    // The render scene's own world and tables.
    static TikiWorldShadowScene of(const EngineScene& scene);

    bool intersect(RayHit& hit, const Ray& ray, double tnear, double tfar) const override;
    const Instance* instance(u32 slot) const override
    {
        return slot < instanceCount_ ? instances_[slot] : nullptr;
    }
    const Material* const* materials() const override { return materials_; }
    u32 materialCount() const override { return u32(materialCount_); }

private:
    const SceneIntersector& world_;
    const Instance* const* instances_;
    u64 instanceCount_;
    const Material* const* materials_;
    u64 materialCount_;
};

// ---- set-ups ----------------------------------------------------------------------

// The shared geometry: direction, distance, moved ends and the shortened
// segment. nearOffset > 0 moves the near point off its surface.
bool setupConnection(TikiConnection& c, const math::Vec3d& nearPoint, const math::Vec3f& nearNormal,
                     double nearOffset, const math::Vec3d& farPoint, const math::Vec3f& farNormal, bool faceCheck);

// The end of a segment of the given length: the length as a float lowered
// by 64 units in the last place, so the far end's own surface is not hit;
// 0 when nothing is left.
double tikiShortenedEnd(double length);

// A camera vertex to a sampled light point (kind 0).
bool setupLightConnection(TikiConnection& c, TikiVertex& vertex, const LightSample& light);
// A light vertex to the lens point lensPoint (kind 1).
bool setupCameraConnection(TikiConnection& c, const Camera& camera, TikiVertex& lightVertex,
                           const math::Vec3d& lensPoint);
// A camera vertex to a light vertex (kind 2).
bool setupVertexConnection(TikiConnection& c, TikiVertex& cameraVertex, TikiVertex& lightVertex);

// The side rule: with c the cosine between a vertex's turned normal and the
// direction leaving it, c >= 1e-6 needs the reflect side, c <= -1e-6 the
// transmit side; an edge-on vertex fails.
bool tikiSideAllowed(const Material* material, double cosine);

// Whether a light sample taken at a surface vertex towards `direction` (unit,
// leaving it) could carry any light: the side is one the light connection
// takes there, and the material's evaluation gives some lobe both a density
// and a value. A light sample fails this test exactly where it adds nothing,
// so an emitter hit along such a direction has no rival to share it with.
// Vertices that are not surfaces are not judged (true).
bool tikiLightSampleCarries(const TikiVertex& vertex, const math::Vec3d& direction);
// Whether a connection ending at the vertex `reached` continues (its
// previous vertex past pass-throughs) could make the turn the path takes
// there: the side is one the connection takes, and the evaluation there
// carries `reached`'s direction. `lightSample` asks for a light sample's side
// rule, else a vertex or lens connection's. The answer is kept on `reached`,
// so each turn is evaluated once however many weights ask; a path's vertices
// belong to one worker.
bool tikiTurnCarries(const TikiVertex& reached, bool lightSample);
// The evaluation half of that test, for entries already evaluated: some entry
// (among the first the connection keeps) has a density and carries a value
// both ways.
bool tikiEntriesCarry(const EvaluationListD& entries);

// ---- lobes --------------------------------------------------------------------------

void evaluateCameraSideLobes(TikiConnection& c);
void evaluateLightSideLobes(TikiConnection& c);
void evaluateConnectionLobes(TikiConnection& c);

// ---- shadow segment ----------------------------------------------------------------

// Traces the connection's segment. True when nothing blocks it, with the
// transmittance of the pass-through surfaces and media crossed in
// shadow.transmittance. For light-sample and lens connections that is the
// whole medium attenuation of the segment; a vertex-to-vertex connection
// counts its near-end medium over the whole length itself, so its segment
// gathers only the surfaces' filters. `path` gives the inside list; `state`
// (may be null) the current material and interface records.
bool traceShadowSegment(TikiConnection& c, TikiShadowOutput& shadow, const WavelengthSet* wavelengths,
                        const TikiShadowScene& scene, const TikiPath& path, const TikiPathState* state);

// Crosses one pass-through surface: multiplies in its transmission filter
// and updates the shadow's inside list. Returns `out` filled, or null when
// the surface blocks.
TikiShadowEntry* crossShadowInterface(TikiShadowEntry& out, TikiShadowOutput& shadow, const WavelengthSet* wavelengths,
                                      const TikiPathState* state, const TikiShadowScene& scene,
                                      const TikiConnection& c, const RayHit& hit, const Instance& object,
                                      const Material& material, const MediumRecord* current);

// The medium the vertex's arriving state travels in: its interface
// record's near side when it has one, else its own medium record.
const MediumRecord* tikiArrivingMedium(const TikiVertex& vertex);

} // namespace ox::tovra

#pragma once
// The pieces of the Tiki's connection estimators that tests and the other
// kernels reach beside the entry points of tiki_kernels.h: the light-sample
// estimate for a given sample, the vertex-to-vertex connection, the soft
// bounce limit over a whole connected path, the emitter's blend and range
// fade, and the engine's answers to the weights' queries.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/shading_frame.h"
#include "engine/solvers/light_selection.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_mis.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {

class Emitter;
class TikiGuiding;

// The light-sample estimate at a camera vertex for `sample` (eight lanes
// into `out`); |near cosine| x |far cosine|, 0 when nothing was added.
float directLighting(float out[8], TikiCameraPathContext& context, TikiVertex& vertex,
                     const LightChoice& sample);
// One camera vertex to one light vertex (eight lanes into `out`); false
// when nothing was added.
bool connectVertices(float out[8], TikiCameraPathContext& context, TikiVertex& cameraVertex,
                     TikiVertex& lightVertex, bool gathered);

// The soft bounce limit over a connected path: the counters (of the other
// end) plus the lobe's specularity, then every lobe from `vertex` back to its
// light origin; 1 - x^2 for the final excess x, 0 once x^2 reaches 1.
float connectionBounceWeight(const TikiVertex& vertex, float diffuse, float specular, float specularity,
                             float bouncesDiffuse, float bouncesSpecular);

// The depth gates of the three connections ("uniqueUnion" keeps one
// combination of camera and light depth per connection type).
bool tikiLightSampleAllowed(const TikiKernelSettings& settings, u32 cameraDepth);
bool tikiLensAllowed(const TikiKernelSettings& settings, u32 lightDepth);
bool tikiConnectionAllowed(const TikiKernelSettings& settings, i32 maxPathDepth, u32 cameraDepth, u32 lightDepth);
// A connection of two vertices whose states each carry one lane counts an
// eighth.
double tikiSingleLaneScale(const TikiVertex& cameraVertex, const TikiVertex& lightVertex);

// The emitter's blend of its diffuse and specular factors for a lobe of
// specularity s (1 unless the emitter splits them).
double tikiEmitterBlend(const Emitter* emitter, float s);
// The range fade of a light at distance d from its origin with range
// distances r0..r3 (their signs ignored): 0 outside [|r0|, |r3|].
double tikiRangeFade(double d, double r0, double r1, double r2, double r3);

// The weights' queries answered by the engine's lights, emitters and camera.
class TikiEngineMisQueries final : public TikiMisQueries {
public:
    explicit TikiEngineMisQueries(const TikiCameraPathContext& context) : context_(context) {}
    double lightPdf(const TikiVertex& from, const TikiVertex& onLight, u64 mask, bool flip) const override;
    bool pointLike(const TikiVertex& onLight) const override;
    double emissionPdf(const TikiVertex& onLight, const math::Vec3d& direction) const override;
    double emitterAreaPdf(const TikiVertex& onLight) const override;
    double cameraPdf(const math::Vec3d& direction) const override;
    bool randomWalkComponent(const ShadingRecord* component) const override;
    bool turnCarries(const TikiVertex& reached, bool lightSample) const override;

private:
    const TikiCameraPathContext& context_;
};

// A light sample's pdf (selection included) per unit area of the light: a
// pdf per solid angle is turned into it with the far cosine and inverse
// square distance of the connection.
double tikiLightSampleAreaPdf(const LightChoice& sample, double farCosine, double inverseDistance2);

// The factor the light's emission guide puts on its emitter's pdf of
// emitting `local` from `point` (frame: the emitter point's): the density of
// the guide cell holding the emitter's own sample of that direction, as the
// light path's start drew it; 1 without a guide or a sample to read back.
double tikiEmissionGuideDensity(const TikiGuiding* guiding, const LightRecord* light, const Emitter& emitter,
                                const math::Vec3d& local, const math::Vec3d& point, const ShadingFrame& frame);

// The pdf the weights take for emitting in a direction: the emitter's own
// `emitterPdf` times the guide's `guideDensity`, or 0 when the emitter's own
// pdf is below 1e-6. The floor is the one a light path's start applies, to
// the emitter's pdf alone; applied to the product it would drop the
// directions a guide makes rare from the weights while light paths still
// start along them.
double tikiGuidedEmissionPdf(double emitterPdf, double guideDensity);

// The shading point light selection sees at a vertex.
LightChoicePoint tikiShadingPoint(const TikiVertex& vertex);

} // namespace ox::tovra

#pragma once
// The path-guiding solver's radiance estimate for one film position: a tree
// of camera-path vertices grown with the Tiki's path steps, in which every
// surface vertex that is diffuse enough picks its next direction from a
// one-sample mixture of its BSDF and the directional quadtree of the spatial
// leaf it lies in, records the radiance that comes back into that leaf, and
// combines next-event estimation with emitter hits by the power heuristic.
//
// Everything here runs on one worker with its own ThreadRecord; the trees
// are shared (their recording is atomic, see ptg2_dtree.h).

#include <memory>

#include <ox/math.h>
#include <ox/types.h>

#include "engine/guiding/ptg2_stree.h"
#include "engine/sampling/random_manager.h"
#include "engine/sampling/random_manager_hf.h"
#include "engine/solvers/light_selection.h"
#include "engine/tiki/tiki_camera_path.h"
#include "engine/tiki/tiki_connection.h"
#include "engine/tiki/tiki_path.h"

namespace ox::tovra {
class EnvironmentSet;
}

namespace ox::tovra::ptg2 {

// The depth limit is what ends the paths that total internal reflection
// keeps inside a rough glass (a rough glass ball loses 1.5-2 % of the light
// at its rim to it).
// The path's vertex pool holds the lens vertex and one vertex past the limit:
// a full pool ends a path too, so the two only move together.
inline constexpr u32 kMaxPathDepth = 64;
inline constexpr u32 kPathCapacity = kMaxPathDepth + 2;
inline constexpr u32 kHeroWordSeed = 0x6e314c03u;
inline constexpr float kInvFourPi = 0.0795774715459476678f;
// Surfaces at most this specular are guided.
inline constexpr float kGuidedSpecularity = 0.55f;

// One worker's records. Large (the Halton table is held inline): allocate
// on the heap.
struct ThreadRecord {
    TikiPath path;
    RandomManagerHF halton;    // the sampler of every path draw
    StandardRandomManager pcg; // the mixture choice and the recording jitter
    u32 heroWord = kHeroWordSeed;
    TikiShadowOutput shadow;
    TikiConnection connection;
    TikiCameraPathContext context;

    // Sizes the path for kPathCapacity vertices and the shadow arrays, and
    // seeds worker `worker`'s samplers for a width x height film. False when
    // an allocation fails.
    bool prepare(u32 worker, u32 width, u32 height);
};

// A scene whose rays that leave it meet the render scene's role
// environments (the world's own scene answers no environment).
class EnvironmentScene final : public TikiScene {
public:
    EnvironmentScene(const TikiScene& world, const EnvironmentSet* environments)
        : world_(world), environments_(environments)
    {
    }
    bool intersect(TikiSceneHit& out, const TikiRay& ray, double tnear, double tfar, bool twoSided) const override
    {
        return world_.intersect(out, ray, tnear, tfar, twoSided);
    }
    double boundingRadius() const override { return world_.boundingRadius(); }
    bool environment(Lanes8& out, u32 slot, const WavelengthSet& set, const math::Vec3d& direction,
                     const math::Vec2f& film) const override;
    const Material* const* materials() const override { return world_.materials(); }
    u32 materialCount() const override { return world_.materialCount(); }

private:
    const TikiScene& world_;
    const EnvironmentSet* environments_;
};

// What the estimate reads of the render: shared, read-only during an
// iteration (except the trees' building halves).
struct EstimatorScene {
    const TikiScene* scene = nullptr;
    const TikiShadowScene* shadows = nullptr; // null: light samples are unshadowed
    const TikiCameraAccess* camera = nullptr;
    const SampledLights* lights = nullptr;
    // The role environments: an image dome that is also a sampled light is
    // weighed against its light samples where a path meets it.
    const EnvironmentSet* environments = nullptr;
    Stree* tree = nullptr;                      // null: no guiding
    u32 iteration = 0;                          // completed iterations
    u32 firstLearnedIteration = 0;
    float bouncesDiffuse = 1e9f;
    float bouncesSpecular = 1e9f;
};

// The (X, Y, Z) of one camera sample at `film` (render-resolution pixels,
// twice the camera's) on the sample's wavelength set.
math::Vec3f samplePixel(ThreadRecord& record, const EstimatorScene& scene, math::Vec2f film,
                        const WavelengthSet& set);
// Resets the camera path and starts it at the lens on the sample's
// wavelength set, which the path's steps then read from the record's
// context; false when the camera gives no ray.
bool startCamera(ThreadRecord& record, const EstimatorScene& scene, math::Vec2f film, const WavelengthSet& set);
// Adds into out (8 lanes) the radiance arriving at `parent` through the
// vertices grown below it.
void radiance(float out[8], ThreadRecord& record, const EstimatorScene& scene, TikiVertex& parent);
// The light a sampled light point sends to v through v's BSDF (8 lanes),
// weighted against the direction choice that would have reached the light:
// at a vertex that guides (`sampling`, its leaf's sampling tree, with the
// leaf's BSDF fraction) a direction is drawn from the mixture and priced by
// all of the BSDF's entries together (see GuidedPrice), so the light sample
// is weighed once against that mixture's density, as the path reaching the
// light is.
void directLight(float out[8], ThreadRecord& record, const EstimatorScene& scene, TikiVertex& v,
                 const LightChoice& light, const Dtree* sampling = nullptr, float bsdfFraction = 1.0f);

// Power-heuristic weights on extended-range path densities.
// `set` is the path's wavelength set (null: no environment light is weighed).
float misWeightEmitterHit(const EstimatorScene& scene, const TikiVertex& v, const WavelengthSet* set);
// `lightPdf` per unit area at the light; lobe pdf and largest lane of the
// BSDF lobe towards it.
float misWeightLight(const TikiVertex& v, double lightPdf, double cosineAtLight, double inverseDistance2,
                     double lobePdf, float lobeSpecularity, float lobeLargestLane, bool pointLike);

// ---- the guided mixture ----

// The one-sample mixture density: with probability g the BSDF, else the tree.
inline float mixturePdf(float g, float treePdf, float bsdfPdf) { return (1.0f - g) * treePdf + g * bsdfPdf; }

// What a guiding vertex knows of one direction that is not discrete: the
// BSDF's value over every entry the material evaluates for it (per lane,
// BSDF times cosine, as the sum of each entry's pdf times weight), the
// density with which the BSDF's own sampling draws it (the entries' pdfs
// summed), the tree's density and the mixture's. Both BSDF figures are
// scaled by the surface's opacity, as the sampled lobes are. `specularity`
// is that of the entry carrying the most, held below the discrete class: a
// mixed direction always has a density.
struct GuidedPrice {
    float value[8] = {};
    float bsdfPdf = 0.0f;
    float treePdf = 0.0f;
    float mixture = 0.0f;
    float specularity = 0.0f;

    // Whether the BSDF gives the direction anything to carry.
    bool priced() const { return bsdfPdf > 0.0f && mixture >= kTikiMinLobeWeight; }
};
// The unit square's point (a, b) as a direction: cos θ = 2a − 1, φ = 2πb.
math::Vec3f squareToDirection(double a, double b);
// Whether a sampling tree has learned anything to sample from.
bool treeHasMass(const Dtree& tree);
// The tree's density over the sphere at d: its square density / (4π), or
// the uniform 1/(4π) when the tree holds nothing.
float treeDirectionPdf(const Dtree& tree, const math::Vec3f& d);
// A direction drawn from the tree (uniform on the sphere when it holds
// nothing).
math::Vec3f sampleTreeDirection(const Dtree& tree, RandomManager& sampler);

} // namespace ox::tovra::ptg2

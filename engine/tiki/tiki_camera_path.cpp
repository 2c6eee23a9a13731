/*
 * Traces a camera sample as a tree of vertices and a light path to go with it, and adds the
 * results to the tile's images. startCameraPath resets the path, makes the lens vertex and fills
 * context.state; tracePath then extends the tree, calling itself once for each lobe it follows.
 * The state and the path's inside list are shared by the whole recursion: the state is written
 * anew before each descent, and the list is put back between lobes where a branch is open.
 * Evaluation and light connections read the finished tree through hooks, so they come after
 * tracing.
 */
#include "engine/tiki/tiki_camera_path.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/roughness.h"
#include "engine/camera/camera.h"
#include "engine/camera/sample_scale.h"
#include "engine/geometry/intersector.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"
#include "engine/materials/material.h"
#include "engine/render_state/tile_render_state.h"
#include "engine/sampling/lds_tiki.h"
#include "engine/sampling/random_manager.h"
#include "engine/solvers/light_selection.h"
#include "engine/spectral/colour.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_guiding.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

namespace {

constexpr float kLensScale = 112800.0f;
constexpr float kInverseWeightScale = 1.0013256f;
constexpr float kSmallestNormal = 1.1754944e-38f;

math::Vec3d widen(const math::Vec3f& v)
{
    return math::Vec3d(double(v.x), double(v.y), double(v.z));
}

math::Vec3f narrow(const math::Vec3d& v)
{
    return math::Vec3f(float(v.x), float(v.y), float(v.z));
}

// The search starts at 0, so lanes that are all negative give 0. std::max keeps its first argument
// when the comparison fails, so a NaN lane is passed over.
float largestLaneOf(const float* a)
{
    float m = 0.0f;
    for (int k = 0; k < 8; ++k)
        m = std::max(m, a[k]);
    return m;
}

// The flag alone decides the downcast, so kMaterialEmitter may be set only on materials that
// really are Emitter objects. Null and non-emitting materials both give null, which callers test
// for.
const Emitter* emitterOf(const Material* material)
{
    return material != nullptr && (material->flags & kMaterialEmitter) != 0 ? static_cast<const Emitter*>(material)
                                                                           : nullptr;
}

// A roulette's number comes from the path's own stream, not from its
// stratified samples: a table entry is tied to the draws around it, and a
// survival read from it leans on the directions the path took. The sample
// slot is still taken, so that the samples drawn after it keep their places
// in the table.
double rouletteNumber(RandomManager& sampler)
{
    (void)sampler.sampleDouble();
    return sampler.randomDouble();
}

} // namespace

// The default for a camera that cannot map a point back to the film: the outputs stay unwritten,
// and guideCameraBlock does nothing on false.
bool TikiCameraAccess::project(math::Vec2f&, double&, const math::Vec3d&) const
{
    return false;
}

TikiEngineCamera::TikiEngineCamera(const Camera& camera) : camera_(camera)
{
    const double value = apertureOverFilm(camera);
    // A zero, negative, infinite or NaN quotient fails this test and leaves value_ at the value
    // the class starts it with.
    if (value > 0.0 && std::isfinite(value))
        value_ = float(value);
}

double TikiEngineCamera::raySpread(const math::Vec3d& direction, double pdf) const
{
    // The cosine between the camera's forward axis and the ray, divided by the pdf: a cosine of
    // 0.5 with a pdf of 2 gives 0.25. The test for a positive pdf keeps the division from giving
    // infinity.
    return pdf > 0.0 ? std::fabs(math::dot(widen(camera_.forward()), direction)) / pdf : 0.0;
}

double TikiEngineCamera::sampleRay(math::Vec3d& origin, math::Vec3d& direction, float weights[8],
                                   const float* wavelengths, math::Vec2f film, math::Vec2d lens, u32 lane) const
{
    return camera_.sampleRay(origin, direction, weights, wavelengths, film, lens, lane);
}

math::Vec2f TikiEngineCamera::exposureFactors() const
{
    return math::Vec2f(camera_.iso(), camera_.exposureTime());
}

bool TikiEngineCamera::project(math::Vec2f& raster, double& distance, const math::Vec3d& point) const
{
    // The camera's own call takes the distance before the raster position, the reverse of this
    // interface.
    return camera_.worldToRasterOnSensor(distance, raster, point);
}

bool TikiEngineCamera::optics(TikiCameraOptics& out) const
{
    out.filmSize = camera_.filmSize();
    out.imageSize = camera_.sensor().resolution;
    out.focalLength = double(camera_.focalLength());
    const math::Vec3f p = camera_.position();
    out.lensCentre = math::Vec3d(double(p.x), double(p.y), double(p.z));
    return true;
}

// ---- the vertex at a hit ----

bool setupHitVertex(TikiVertex& vertex, TikiPath& path, RandomManager& sampler, const WavelengthSet& set,
                    const TikiScene& scene, const TikiRay& ray, const TikiSceneHit* hit, u8 mis)
{
    (void)scene;
    // True is returned only for a surface that can scatter. On false, vertex.kind tells the cases
    // apart: an emitter or the environment, an invisible hit, an ignored interface or an unusable
    // one.
    const TikiVertex* parent = vertex.parent;
    if (hit == nullptr) {
        // The environment of the ray's class; its light comes with emitterHit.
        const u32 slot = vertex.arrivingFlags & kTikiRayClassMask;
        // The ray's class doubles as the environment's slot; emitterHit reads it back from
        // hit.subIndex to look up the light.
        vertex.hit.subIndex = slot;
        vertex.kind = TikiVertexKind::Emitter;
        vertex.flags = u16(kTikiVertexFront | kTikiVertexEnvironment);
        // Nothing was hit, so the vertex is put one ray direction away with distance 1, and a
        // factor of inverse squared distance then changes nothing. The normal points back along
        // the ray, as emitterHit's facing test demands.
        vertex.position = ray.origin + ray.direction;
        vertex.distance = 1.0;
        vertex.inverseDistance2 = 1.0;
        vertex.normal = vertex.facingNormal = narrow(ray.direction * -1.0);
        vertex.material = nullptr;
        return false;
    }
    vertex.position = ray.origin + ray.direction * hit->distance;
    vertex.instance = hit->instance;
    vertex.hit.primitive = hit->primitive;
    vertex.hit.uv = hit->uv;
    const Material* material = hit->material;
    const u32 flags = hit->instanceFlags;
    // Bit 0x100 must be set and 0x80 clear for any ray. One more bit then depends on how the ray
    // got here: 0x4 straight from the lens, 0x8 or 0x10 after a lobe with specularity above 0.73,
    // 0x20 after one at or below kTikiBelowPointFour. Specularities in between, a specularity of
    // exactly -1 and rays leaving a medium vertex need no further bit.
    bool visible = (flags & 0x100u) != 0 && (flags & 0x80u) == 0;
    const bool first = parent != nullptr && parent->depth == 1;
    if (visible && first) {
        visible = (flags & 0x4u) != 0;
    } else if (visible && vertex.lobeSpecularity != -1.0f && (parent == nullptr || parent->kind != TikiVertexKind::Medium)) {
        const float x = std::fabs(vertex.lobeSpecularity);
        if (x > 0.73f) {
            const bool reflection = (vertex.arrivingFlags & kTikiStateLastLobeNoInterface) != 0;
            vertex.flags |= reflection ? kTikiVertexSpecularA : kTikiVertexSpecularB;
            visible = (flags & (reflection ? 0x8u : 0x10u)) != 0;
        } else if (x <= kTikiBelowPointFour) {
            vertex.flags |= kTikiVertexDiffuse;
            visible = (flags & 0x20u) != 0;
        }
    }
    if (!visible || material == nullptr) {
        vertex.kind = TikiVertexKind::Invisible;
        return false;
    }
    vertex.normal = hit->normal;
    const bool front = math::dot(widen(hit->normal), ray.direction) < 0.0;
    // facingNormal is turned against the ray, while normal keeps the side the surface gave;
    // kTikiVertexFront records whether the two agree.
    vertex.facingNormal = front ? hit->normal : hit->normal * -1.0f;
    if (front)
        vertex.flags |= kTikiVertexFront;
    if (hit->ground)
        vertex.flags |= kTikiVertexGround;
    vertex.distance = hit->distance;
    // A hit at distance 0 gets an inverse of 0 instead of infinity.
    vertex.inverseDistance2 = hit->distance > 0.0 ? 1.0 / (hit->distance * hit->distance) : 0.0;
    if ((material->flags & kMaterialEmitter) != 0) {
        // An emitter surface: its record gives the emission; it does not scatter.
        vertex.kind = TikiVertexKind::Emitter;
        vertex.material = material;
        // The result is not tested here, because emitterHit itself returns false when the record
        // or its shading is missing.
        prepareVertexBsdf(vertex, path, sampler, set, *hit);
        return false;
    }
    // Past the first hit, a scattering surface is kept only if the parent is a medium vertex or
    // the parent's instance carries bit 0x40. Emitters have returned above, so they are still
    // reached from a parent without that bit.
    if (!first && parent != nullptr && parent->kind != TikiVertexKind::Medium &&
        (parent->instance == nullptr || (parent->instance->flags & 0x40u) == 0)) {
        vertex.kind = TikiVertexKind::Invisible;
        return false;
    }
    const u32 hitIndex = material->index >= 0 ? u32(material->index) : kTikiNone;
    // Saved now because vertex.material is replaced below by the material that was hit, and
    // prepareVertexBsdf needs both.
    const Material* arrivingIn = vertex.material; // the material the path travels in
    const TikiInsidePick pick = insideListPick(path.inside, hitIndex, material, material, vertex.material);
    if (pick.ignored) {
        vertex.kind = TikiVertexKind::IgnoredInterface;
        return false;
    }
    vertex.kind = TikiVertexKind::Surface;
    vertex.insideIndex = pick.index;
    vertex.material = pick.material != nullptr ? pick.material : material;
    vertex.interface = hit->interface;
    // The distance test comes first, so a hit practically at the ray's origin is given up before a
    // record is prepared for it.
    if (hit->distance < 1e-24 || !prepareVertexBsdf(vertex, path, sampler, set, *hit, arrivingIn)) {
        vertex.kind = TikiVertexKind::Unusable;
        return false;
    }
    TikiBsdfRecord* record = tikiBsdf(vertex);
    const TikiBsdfRecord* previous = parent != nullptr ? tikiBsdf(*parent) : nullptr;
    if (mis != 0 && !first) {
        // diffuseness is a running maximum along the path. With 0.25 so far, a lobe of specularity
        // 0.4 raises it to 0.6, and a later one of 0.9 offers only 0.1 and leaves it at 0.6.
        // Negative specularities count as 0, so passing straight through adds nothing.
        const float t = vertex.lobeSpecularity < 0.0f ? 0.0f : 1.0f - vertex.lobeSpecularity;
        record->diffuseness = std::max(previous != nullptr ? previous->diffuseness : 0.0f, t);
    } else {
        record->diffuseness = 0.0f;
    }
    record->weight = 1.0f;
    return true;
}

// ---- the path step ----

TikiVertex* extendPath(TikiCameraPathContext& context, TikiVertex& parent, const TikiPathState& state)
{
    TikiSegmentArgs args;
    args.path = context.path;
    args.from = &parent;
    args.sampler = context.sampler;
    args.wavelengths = context.wavelengths;
    args.scene = context.scene;
    args.state = &state;
    args.mis = context.path->mis;
    cameraSegmentRay(parent, args.ray, state);
    double start = 0.0;
    // Each round looks for the next hit along the same ray. A skipped surface moves start to its
    // distance, so the ray goes on behind it without a new segment; the loop ends with a vertex, a
    // failed allocation or a hit that may not be skipped.
    for (;;) {
        TikiSceneHit hit;
        const bool found = context.scene->intersect(hit, args.ray, start, kTikiFarHit, parent.depth == 1);
        // The free flight is drawn before a surface vertex is allocated, so a scattering event in
        // the medium comes ahead of the surface behind it. found tells the sampler whether
        // hit.distance means anything.
        if (state.mediumLanes[1] != nullptr) {
            const TikiFreeFlight flight =
                sampleFreeFlight(state, parent.weights, *context.sampler, found, hit.distance);
            if (flight.inMedium)
                return createCameraMediumVertex(args, flight);
        }
        TikiVertex* v = allocateVertex(*context.path, parent, state, false);
        if (v == nullptr)
            return nullptr;
        bool skip = false;
        TikiVertex* made = createCameraSurfaceVertex(args, *v, found ? &hit : nullptr, skip);
        if (made != nullptr)
            return made;
        // Without a hit there is no distance to continue from, so a skip then ends the path as
        // well.
        if (!skip || !found)
            return nullptr;
        start = hit.distance;
    }
}

// ---- the lens ----

bool startCameraVertex(TikiVertex& vertex, TikiPathState& state, TikiPath& path, const WavelengthSet& set,
                       const TikiCameraAccess& camera, math::Vec2f film, math::Vec2d lens)
{
    vertex.kind = TikiVertexKind::Camera;
    vertex.material = nullptr; // the lens: the path's lens record
    // Depth 1 marks the lens: setupHitVertex, extendPath, guideCameraBlock, emitterHit and
    // startLightPath's counterpart tests all rely on a parent of depth 1 being the camera.
    vertex.depth = 1;
    vertex.specularity = -1.0f;
    vertex.pathPdf = ExtendedDouble(1.0);
    math::Vec3d origin;
    math::Vec3d direction;
    float weights[8] = {};
    const double pdf = camera.sampleRay(origin, direction, weights, set.wavelength.data(), film, lens, path.heroLane);
    float largest = 0.0f;
    for (float w : weights)
        largest = std::max(largest, w);
    // The negated comparisons also turn away a NaN pdf. A sample whose largest lane is under 1e-6
    // is dropped before it costs any tracing.
    if (!(pdf > 0.0) || !(largest >= 1e-6f))
        return false;
    // The ray's weights with its spread over the film are the sample's weight
    // of the lens, which the path carries from here. The lens vertex keeps
    // the camera's lane value alone: a light path's connection to the lens
    // takes the camera's response in its own direction.
    const float spread = float(camera.raySpread(direction, pdf));
    for (float& w : weights)
        w *= spread;
    if (path.lens)
        for (int k = 0; k < 8; ++k)
            path.lens->laneValues[k] = weights[k];
    const float f = kLensScale * camera.lensValue();
    const float lane = f / (camera.lensConversion(f) * camera.lensConstant());
    for (float& w : vertex.weights)
        w = lane;
    vertex.position = origin;
    vertex.normal = vertex.facingNormal = narrow(direction);
    // The lens is dressed up as a lobe so that it enters the path through the same nextPathState
    // as a bounce. It crosses no interface, and its cosine and survival probability are both 1, so
    // neither changes the weights.
    TikiLobeEntry lobe;
    lobe.weights[0] = pdf;
    lobe.weights[1] = 1.0;
    for (int k = 0; k < 8; ++k) {
        lobe.throughput[k] = weights[k];
        lobe.companion[k] = 1.0f;
    }
    lobe.direction = direction;
    lobe.specularity = 0.0f;
    nextPathState(state, vertex, TikiBounceCounters{}, nullptr, lobe, 1.0, 1.0f, nullptr);
    return true;
}

bool startCameraPath(TikiCameraPathContext& context, math::Vec2u pixel, math::Vec2f offset)
{
    TikiPath& path = *context.path;
    // The reset comes before newVertex, so the lens becomes vertex 0 of the pool, where
    // evaluateCameraPath, connectLightPath and cameraPathFeatures look for it.
    path.resetSample();
    // This start value lets the first vertex below the lens pass the depth test in tracePath,
    // which then lowers it to that vertex's own depth.
    path.firstBounceDepth = kTikiNone;
    const math::Vec2f film(float(pixel.x) + offset.x, float(pixel.y) + offset.y);
    path.filmPosition = film;
    context.filmPosition = film;
    TikiVertex* lensVertex = path.newVertex();
    if (lensVertex == nullptr)
        return false;
    const math::Vec2d lens =
        context.tikiSampler != nullptr ? context.tikiSampler->lens : context.sampler->sampleDouble2();
    if (!startCameraVertex(*lensVertex, context.state, path, *context.wavelengths, *context.camera, film, lens))
        return false;
    if (path.lens) {
        const math::Vec2f e = context.camera->exposureFactors();
        // ISO 100 with an exposure time of 0.5 gives 100 * 0.5 * 0.01 = 0.5.
        const float exposure = e.x * e.y * 0.01f;
        for (int k = 0; k < 8; ++k) {
            const float l = path.lens->laneValues[k] * lensVertex->weights[k] * exposure;
            // Stores the inverse of the full camera scale per lane, for emitterHit to cancel that
            // scale on emitters with kSourceSpectrum. An l of 2 gives about 0.50066; an l below
            // the smallest normal float gives 0 rather than a huge or infinite factor.
            path.lens->inverseCameraWeights[k] = l >= kSmallestNormal ? kInverseWeightScale / l : 0.0f;
        }
    }
    return true;
}

// ---- the walk ----

void guideCameraBlock(TikiCameraPathContext& context, TikiVertex& vertex, const TikiVertex& parent)
{
    const bool direct = parent.depth == 1;
    // dlGuiding lets any surface vertex through, daGuiding only those seen straight from the lens.
    if (!(context.dlGuiding || (context.daGuiding && direct)) || context.hooks.cameraBlock == nullptr ||
        context.camera == nullptr)
        return;
    math::Vec2f raster;
    double distance = 0.0;
    // Both coordinates must be non-negative before the casts, since converting a negative float to
    // u32 is undefined. The shift by 3 groups pixels into blocks of 8: a raster x of 21.7 becomes
    // 21 and falls in block 2.
    if (context.camera->project(raster, distance, vertex.position) && raster.x >= 0.0f && raster.y >= 0.0f)
        context.hooks.cameraBlock(context, vertex, u32(raster.x) >> 3, u32(raster.y) >> 3, distance, direct);
}

// Extends the path by one vertex and calls itself for each lobe that goes on. context.state must
// already describe the ray leaving parent, and it is overwritten on the way down, so after a
// recursive call nothing may be read from it as if it still belonged to this vertex.
void tracePath(TikiCameraPathContext& context, TikiVertex& parent)
{
    TikiPath& path = *context.path;
    RandomManager& sampler = *context.sampler;
    TikiVertex* v = extendPath(context, parent, context.state);
    if (v == nullptr || (v->flags & kTikiVertexNoScatter) != 0)
        return;
    // Passes once per sample: the depth stored below makes later vertices, including siblings at
    // the same depth, draw their own samples.
    if (v->depth < path.firstBounceDepth) {
        // The first vertex below the lens takes the sampler's prepared samples.
        if (context.tikiSampler != nullptr) {
            v->sample1D = context.tikiSampler->firstBounce1D;
            v->sample2D = context.tikiSampler->firstBounce;
        } else {
            v->sample1D = sampler.sampleDouble();
            v->sample2D = sampler.sampleDouble2();
        }
        path.firstBounceDepth = v->depth;
    } else {
        v->sample1D = sampler.sampleDouble();
        v->sample2D = sampler.sampleDouble2();
    }
    if (v->kind != TikiVertexKind::Surface && v->kind != TikiVertexKind::Medium)
        return; // an emitter surface or the environment does not scatter
    const i32 maxDepth = context.maxPathDepth;

    if (v->kind == TikiVertexKind::Medium) {
        if (i32(v->depth) >= maxDepth)
            return;
        // The counters are copies, so counting this bounce leaves the vertex's own totals as they
        // were.
        TikiBounceCounters counters{v->diffuseBounces, v->specularBounces};
        countBounce(counters, std::fabs(v->phase));
        TikiLobeEntry lobe;
        const double pdf = sampleSchlickPhase(lobe.direction, v->incoming, v->phase, v->sample2D);
        if (!(pdf > 0.0))
            return;
        // The pdf goes into both weights and the throughput stays 1 in all lanes, so the phase
        // function's lobe brings no colour of its own.
        lobe.weights[0] = lobe.weights[1] = pdf;
        for (int k = 0; k < 8; ++k)
            lobe.throughput[k] = lobe.companion[k] = 1.0f;
        lobe.specularity = std::fabs(v->phase);
        float survival = 1.0f;
        const TikiPathState& arriving = context.state;
        if (arriving.mediumType == 1 && arriving.mediumLanes[0] != nullptr && arriving.mediumLanes[1] != nullptr) {
            float m = 0.0f;
            for (int k = 0; k < 8; ++k) {
                // A lane whose divisor is at most 1e-24 counts as 0, which avoids dividing by
                // zero. The largest ratio over the lanes decides for all of them.
                const float e = arriving.mediumLanes[0][k];
                m = std::max(m, e <= 1e-24f ? 0.0f : arriving.mediumLanes[1][k] / e);
            }
            // With m = 0.8, a number of 0.3 goes on with a survival of 0.8, while 0.9 ends the
            // path. An m of 1 or more draws no number, so it takes no sample slot either.
            if (m < 1.0f && m <= float(rouletteNumber(sampler)))
                return;
            survival = std::min(m, 1.0f);
        }
        // arriving refers to context.state itself, which nextPathState is about to rewrite, so the
        // medium is copied into the lobe first.
        lobe.medium = arriving.medium;
        nextPathState(context.state, *v, counters, nullptr, lobe, 1.0, survival, &sampler);
        tracePath(context, *v);
        return;
    }

    guideCameraBlock(context, *v, parent);

    TikiLobeList lobes;
    cleanLobes(*v, lobes, sampler);
    // Counts lobes by the same threshold the loop below uses. A branch is opened only for two or
    // more, since a single lobe has no sibling that would need the path put back.
    u32 live = 0;
    for (u32 i = 0; i < lobes.count; ++i)
        if (lobes.lobes[i].weights[0] >= double(kTikiMinLobeWeight))
            ++live;
    if (live == 0)
        return;
    // A ninth open branch follows its lobes without restoring between them.
    const bool branched = live >= 2 && path.pushBranch();
    const TikiBsdfRecord* record = tikiBsdf(*v);
    const bool marked = (v->flags & kTikiVertexGround) != 0 ||
                        (record != nullptr && (record->flags & kTikiBsdfLobeFlag) != 0);
    for (u32 i = 0; i < lobes.count; ++i) {
        const TikiLobeEntry& lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue;
        // Fresh copies for each lobe, so siblings do not count each other's bounces.
        TikiBounceCounters counters{v->diffuseBounces, v->specularBounces};
        // A lobe of specularity -1 is not counted as a bounce and is followed even at the maximum
        // depth.
        if (lobe.specularity != -1.0f) {
            if (i32(v->depth) >= maxDepth)
                continue;
            countBounce(counters, lobe.specularity);
        }
        double u = rouletteNumber(sampler);
        // Failing the soft bounce limit leaves the loop and drops the remaining lobes too; failing
        // the survival test below drops just this lobe. The same u serves both tests.
        if (!softBounceLimit(u, counters, context.bouncesDiffuse, context.bouncesSpecular))
            break;
        const float specularity = combineRoughness(v->specularity, lobe.specularity);
        // By the lobe's own value, as the light path and the multiple-importance
        // weights price it: the path's throughput (which carries the camera's
        // scale) would sample by a pdf the weights never see.
        const float p = survivalProbability(v->depth, specularity, largestLaneOf(lobe.throughput));
        // A lobe with p = 0.25 goes on for u below 0.25, and p is handed to nextPathState as its
        // survival probability. The negated form also rejects a NaN p.
        if (!(u < double(p)))
            continue;
        const TikiInterface* crossed = nullptr;
        // The inside list is crossed only after both roulette tests, so a lobe that is not
        // followed leaves it untouched.
        if (lobe.interface != nullptr) {
            const u32 hitId = v->material != nullptr && v->material->index >= 0 ? u32(v->material->index) : kTikiNone;
            crossed = insideListCross(path.inside, context.scene->materials(), context.scene->materialCount(),
                                      v->material, v->interface, lobe.interface, v->insideIndex, hitId, v->instance);
        }
        nextPathState(context.state, *v, counters, crossed, lobe,
                      std::fabs(math::dot(widen(v->normal), lobe.direction)), p, &sampler);
        // Added after nextPathState has written the state and before the recursive call reads it.
        if (marked)
            context.state.flags |= kTikiStateLobeFlag;
        tracePath(context, *v);
        // Puts the path back to what it was at this vertex, so the next lobe does not start from
        // interfaces the previous subtree crossed.
        if (branched)
            path.restoreBranch();
    }
    // Reached after the break as well, so each successful pushBranch is matched by one pop.
    if (branched)
        path.popBranch();
}

// ---- emitter hits ----

bool emitterHit(float out[8], TikiCameraPathContext& context, const TikiVertex& vertex)
{
    // Cleared first, so every return of false leaves black lanes behind.
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    if (vertex.kind == TikiVertexKind::Medium || vertex.kind != TikiVertexKind::Emitter)
        return false;
    // The lobe loop has applied the soft bounce limit before this vertex was
    // traced; an emitter hit applies none again (see the report of the
    // light-sample estimate, which must weigh the same paths alike).
    double w = 1.0;
    // The light must arrive against the normal: an emitter seen from behind or almost edge-on
    // gives nothing, and neither does a NaN.
    if (!(math::dot(widen(vertex.normal), vertex.incoming) < -1e-6))
        return false;
    Lanes8 emission{};
    // Null for the environment, whose material setupHitVertex cleared. The spectrum and split
    // steps below then pass it over, while the hit weight still applies to it.
    const Emitter* emitter = emitterOf(vertex.material);
    if ((vertex.flags & kTikiVertexEnvironment) != 0) {
        if (context.scene == nullptr ||
            !context.scene->environment(emission, vertex.hit.subIndex, *context.wavelengths, vertex.incoming,
                                        context.filmPosition))
            return false;
    } else {
        const TikiBsdfRecord* record = tikiBsdf(vertex);
        if (emitter == nullptr || record == nullptr || record->shading == nullptr)
            return false;
        emitter->radianceTowards(emission, *record->shading, narrow(vertex.incoming));
    }
    if (emitter != nullptr && (emitter->emitterFlags & kSourceSpectrum) != 0 && context.path->lens)
        for (int k = 0; k < 8; ++k)
            emission[k] *= context.path->lens->inverseCameraWeights[k];
    if (context.hooks.causticWeight != nullptr)
        w *= context.hooks.causticWeight(context, vertex);
    // An emitter flagged kNotLightSampled skips the hook, so its hit keeps the weight it has. The
    // hook sees the emission after the camera scale was cancelled but before w is applied.
    if ((emitter == nullptr || (emitter->emitterFlags & kNotLightSampled) == 0) &&
        context.hooks.emitterHitWeight != nullptr)
        w *= context.hooks.emitterHitWeight(context, vertex, emission.data());
    if (w < 1e-9)
        return false;
    const TikiVertex* previous = vertex.parent;
    if (emitter != nullptr && (emitter->emitterFlags & kSplitDiffuseSpecular) != 0 && previous != nullptr &&
        previous->depth != 1) {
        // Blends the emitter's two weights by the chance that the last lobe was specular: s = 0.25
        // with a diffuse weight of 1 and a specular weight of 0 gives 0.75. Emitters seen straight
        // from the lens are left out.
        const double s = tikiSpecularChance(vertex.lobeSpecularity);
        w *= (1.0 - s) * emitter->diffuseWeight + s * emitter->specularWeight;
    }
    for (int k = 0; k < 8; ++k)
        out[k] = float(emission[k] * w);
    // Only hits that passed all the tests above are reported, and an entry index of all ones is
    // left out. The last argument is true when the previous vertex is the first one below the
    // lens.
    if (previous != nullptr && context.hooks.emitterSeen != nullptr && vertex.instance != nullptr &&
        vertex.instance->lightEntry != nullptr && vertex.instance->lightEntry->index != ~u32(0))
        context.hooks.emitterSeen(context, *previous, vertex.instance->lightEntry->index,
                                  previous->parent != nullptr && previous->parent->depth == 1);
    return true;
}

// ---- light paths ----

bool startLightPath(TikiCameraPathContext& context)
{
    if (context.lightPath == nullptr || context.lights == nullptr)
        return false;
    TikiPath& path = *context.lightPath;
    path.resetSample();
    context.lastPhotonDepth = 255;
    RandomManager& sampler = *context.sampler;
    double pick = 0.0;
    math::Vec2d pointPair;
    math::Vec2d directionPair;
    if (context.tikiSampler != nullptr) {
        pick = context.tikiSampler->lightPick;
        pointPair = context.tikiSampler->lightPairs[0];
        directionPair = context.tikiSampler->lightPairs[1];
    } else {
        pick = sampler.randomDouble();
        pointPair = sampler.randomDouble2();
        directionPair = sampler.randomDouble2();
    }
    // The light is chosen uniformly; the rest of the pick number chooses the
    // primitive. Light selection's own point sampling is made for a receiving
    // point and rejects points facing away from it: a light path has none,
    // so the point comes from the surface's sampling over its whole area.
    const u64 n = context.lights->count;
    if (n == 0 || context.lights->records == nullptr)
        return false;
    const double scaled = std::min(pick, double(kBelowOne)) * double(n);
    // With n = 4 and a pick of 0.6, scaled is 2.4: light 2 is taken and the rest, 0.4, goes to
    // samplePoint. The two limits keep a pick at the top of the range from indexing past the last
    // record.
    const u64 index = std::min<u64>(u64(scaled), n - 1);
    const double rest = scaled - double(index);
    const LightRecord* light = &context.lights->records[index];
    if (light->instance == nullptr || light->instance->intersector == nullptr)
        return false;
    SurfaceSample surface;
    if (!light->instance->intersector->samplePoint(surface, *light->instance, float(rest),
                                                   math::Vec2f(float(pointPair.x), float(pointPair.y))))
        return false;
    TikiLightPoint point;
    point.light = light;
    point.instance = light->instance;
    point.emitter = emitterOf(light->emitter);
    point.position = surface.position;
    point.normal = surface.normal;
    point.uv = surface.uv;
    point.primitive = surface.primitive;
    point.areaPdf = surface.pdf;
    // The light's choice is uniform over the lights.
    const double selection = 1.0 / double(n);
    // With directional guiding the emission guide of the light chooses the
    // direction's square sample: a cell in proportion to what its samples
    // contributed, the pair placing it inside. The cell is picked with a
    // number of its own, so that it stays independent of the primitive the
    // rest of the pick number chose.
    double u = directionPair.x;
    double v = directionPair.y;
    double guidePdf = 1.0;
    TikiGuideCounters* counters = context.thread != nullptr ? &context.thread->guideCounters : nullptr;
    // Without a guide for this light, u and v stay as drawn and guidePdf stays 1, the density of a
    // uniform pair on the unit square.
    if (context.directionalGuiding && counters != nullptr && counters->guiding != nullptr &&
        counters->guiding->guideIndexOf(u32(index)) >= 0) {
        const TikiEmissionDraw draw = counters->drawEmission(u32(index), sampler.randomDouble(), u, v);
        u = draw.u;
        v = draw.v;
        guidePdf = draw.pdf;
    }
    // The vertex is taken once the light and its point are settled, so a pick that fails earlier
    // leaves the pool as resetSample made it.
    TikiVertex* first = path.newVertex();
    if (first == nullptr)
        return false;
    if (!emitFromLight(*first, context.lightState, *context.wavelengths, point, selection, u, v, guidePdf))
        return false;
    first->flags = 0;
    return true;
}

void evaluateCameraPath(float out[8], TikiCameraPathContext& context)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    TikiPath& path = *context.path;
    // The lens must have exactly one child; with none there is nothing to evaluate and the result
    // stays black.
    if (path.poolTop == 0 || path.vertices[0].childCount != 1 || context.hooks.evaluateVertexTree == nullptr)
        return;
    // The inside list still holds what tracing left in it. The hook starts again at the top of the
    // tree, so it has to begin with an empty list.
    path.inside.count = 0;
    path.inside.pending = kTikiNone;
    context.hooks.evaluateVertexTree(out, context, path.vertices[path.vertices[0].children[0]]);
}

// Needs a started light path and the camera path's lens vertex, so it comes after startLightPath
// and startCameraPath. The hook gets the light path's first vertex and the lens position, with the
// inside list emptied as for evaluation.
void connectLightPath(TikiCameraPathContext& context)
{
    if (context.lightPath == nullptr || context.lightPath->poolTop == 0 || context.path->poolTop == 0 ||
        context.hooks.connectLightVertices == nullptr)
        return;
    context.path->inside.count = 0;
    context.path->inside.pending = kTikiNone;
    context.hooks.connectLightVertices(context, context.lightPath->vertices[0], context.path->vertices[0].position);
}

// ---- feature images and the sample splat ----

namespace {

// The defaults stand for a vertex without a bsdf record: white and no normal. The colour also
// stays white when the material gives no albedo.
struct Feature {
    math::Vec3f colour{1.0f, 1.0f, 1.0f};
    math::Vec3f normal{0.0f, 0.0f, 0.0f};
};

Feature featureOf(const TikiVertex& vertex)
{
    Feature f;
    const TikiBsdfRecord* record = tikiBsdf(vertex);
    if (record == nullptr)
        return f;
    f.normal = record->normal;
    Lanes8 lanes{};
    if (vertex.material != nullptr && record->shading != nullptr && record->wavelengths != nullptr &&
        const_cast<Material*>(vertex.material)->albedo(lanes, *record->shading)) {
        math::Vec3f rgb;
        xyzToRgb(rgb, lanesToXyz(lanes, *record->wavelengths));
        f.colour = rgb;
    }
    return f;
}

} // namespace

// Follows the path while it has a single child and shares a total weight of 1 among the vertices.
// A child's lobeSpecularity tells how the vertex before it scattered: a diffuse lobe takes all the
// weight left and ends the walk, a glossier one takes a part and passes the rest on.
TikiFeatures cameraPathFeatures(const TikiPath& path)
{
    TikiFeatures sums;
    if (path.poolTop == 0 || path.vertices[0].childCount != 1)
        return sums;
    const TikiVertex* current = &path.vertices[path.vertices[0].children[0]];
    if ((current->flags & kTikiVertexNoScatter) != 0)
        return sums;
    Feature f = featureOf(*current);
    float m = 1.0f;
    // Each step moves to a child of higher index: the walk ends.
    while (current->childCount == 1) {
        const TikiVertex& child = path.vertices[current->children[0]];
        const float x = child.lobeSpecularity;
        // Tested first, because -1 would otherwise count as diffuse in the next test.
        if (x == -1.0f) {
            current = &child;
            continue;
        }
        if (x <= kTikiBelowPointFour) {
            sums.normal = sums.normal + f.normal * m;
            sums.colour = sums.colour + f.colour * m;
            break;
        }
        // The factor is 1 / 0.6, so the share falls from all of m at a specularity of 0.4 to none
        // at 1. A value of 0.7 takes half, and a diffuse bounce after it takes the other half.
        const float w = (1.0f - x) * 1.6666666f * m;
        sums.normal = sums.normal + f.normal * w;
        sums.colour = sums.colour + f.colour * w;
        if ((child.flags & kTikiVertexNoScatter) != 0 || child.kind == TikiVertexKind::Medium)
            break;
        f = featureOf(child);
        m -= w;
        current = &child;
    }
    return sums;
}

// Rounds to the nearest half float, with ties going to the even one.
u16 tikiFloatToHalf(float value)
{
    const u32 bits = std::bit_cast<u32>(value);
    const u32 sign = (bits >> 16) & 0x8000u;
    const u32 magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) // infinity or NaN
        return u16(sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u : 0u));
    // The bound is 65520, midway between 65504, the largest half, and 65536; from there on the
    // result is infinity.
    if (magnitude >= 0x477ff000u) // rounds past the largest half
        return u16(sign | 0x7c00u);
    if (magnitude < 0x38800000u) { // below the smallest normal half
        // For 2^-15 the exponent field is 112 and the shift 14, which gives 0x200, or 512 steps of
        // 2^-24. A shift above 24 means a value below 2^-25, less than half of the smallest step,
        // so only the sign is left.
        const u32 shift = 126u - (magnitude >> 23);
        if (shift > 24u)
            return u16(sign);
        const u32 mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        u32 half = mantissa >> shift;
        const u32 rest = mantissa & ((1u << shift) - 1u);
        const u32 halfway = 1u << (shift - 1u);
        if (rest > halfway || (rest == halfway && (half & 1u) != 0))
            ++half;
        return u16(sign | half);
    }
    // The subtraction moves the exponent bias from 127 to 15, so 1.0 becomes 0x3c00. When rounding
    // up overflows the mantissa, the carry runs into the exponent, which is the correct next half.
    u32 half = ((magnitude - 0x38000000u) >> 13);
    const u32 rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))
        ++half;
    return u16(sign | half);
}

namespace {

void addHalf(u16& cell, float value)
{
    // The value is rounded to a half before it is added, and the sum is rounded again.
    cell = tikiFloatToHalf(halfToFloat(cell) + halfToFloat(tikiFloatToHalf(value)));
}

} // namespace

void accumulateFeatures(TileRenderState& state, const TikiPath& path, math::Vec2u pixel, math::Vec2f offset)
{
    const TikiFeatures sums = cameraPathFeatures(path);
    // The cells have twice the image's resolution: pixel 5 with an offset of 0.7 lands in cell 11.
    const u32 x = 2 * pixel.x + u32(2.0f * offset.x);
    const u32 y = 2 * pixel.y + u32(2.0f * offset.y);
    if (x < state.auxCells.width && y < state.auxCells.height) {
        HalfRgba& aux = state.auxCells.at(x, y);
        addHalf(aux.c[0], sums.normal.x);
        addHalf(aux.c[1], sums.normal.y);
        addHalf(aux.c[2], sums.normal.z);
        // The fourth channel counts the samples added to the cell.
        addHalf(aux.c[3], 1.0f);
    }
    if (x < state.colorCells.width && y < state.colorCells.height) {
        HalfRgb& colour = state.colorCells.at(x, y);
        addHalf(colour.c[0], sums.colour.x);
        addHalf(colour.c[1], sums.colour.y);
        addHalf(colour.c[2], sums.colour.z);
    }
}

void addSample(TileRenderState& state, float x, float y, float z, math::Vec2f film)
{
    // Written as negated tests so that NaN is refused too, as casting it or a negative value to
    // u32 is undefined. The upper bounds are left to the other overload.
    if (!(film.x >= 0.0f) || !(film.y >= 0.0f))
        return;
    const u32 px = u32(film.x);
    const u32 py = u32(film.y);
    // A film x of 12.75 becomes pixel 12 with an offset of 0.75.
    addSample(state, x, y, z, math::Vec2u(px, py), math::Vec2f(film.x - float(px), film.y - float(py)));
}

namespace {

// Light-tracing connections splat into pixels other workers own while those
// add their camera samples: every add to the image is atomic, so none is lost.
void atomicAdd(float& target, float value)
{
    // Relaxed order is enough for the sum; a thread that reads the finished image needs
    // synchronisation of its own with the workers.
    std::atomic_ref<float>(target).fetch_add(value, std::memory_order_relaxed);
}

} // namespace

void addSample(TileRenderState& state, float x, float y, float z, math::Vec2u pixel, math::Vec2f offset)
{
    if (pixel.x < state.imageA.width && pixel.y < state.imageA.height) {
        math::RgbT<float>& a = state.imageA.at(pixel.x, pixel.y);
        atomicAdd(a.r, x);
        atomicAdd(a.g, y);
        atomicAdd(a.b, z);
    }
    const u32 hx = 2 * pixel.x + u32(2.0f * offset.x);
    const u32 hy = 2 * pixel.y + u32(2.0f * offset.y);
    // The half-pixel image keeps one number per cell, the sum of the three channels. Its bounds
    // are tested apart from those of imageA, so each image takes the sample on its own terms.
    if (hx < state.imageB.width && hy < state.imageB.height)
        atomicAdd(state.imageB.at(hx, hy), (y + x) + z);
}

} // namespace ox::tovra

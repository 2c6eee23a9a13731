#include "engine/guiding/ptg2_estimator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/bsdf/phase.h"
#include "engine/bsdf/roughness.h"
#include "engine/geometry/render_instance.h"
#include "engine/lights/emitter.h"
#include "engine/lights/ibl.h"
#include "engine/scene/environment_set.h"
#include "engine/materials/material.h"
#include "engine/shading/shading_record.h"
#include "engine/spectral/wavelength.h"
#include "engine/tiki/tiki_steps.h"

namespace ox::tovra::ptg2 {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kInverseWeightScale = 1.0013256f;
constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr u64 kAllLights = ~u64(0);

math::Vec3d widen(const math::Vec3f& v) { return {double(v.x), double(v.y), double(v.z)}; }
math::Vec3f narrow(const math::Vec3d& v) { return {float(v.x), float(v.y), float(v.z)}; }

float largestLane(const float* v)
{
    float m = 0.0f;
    for (int k = 0; k < 8; ++k)
        m = std::max(m, v[k]);
    return m;
}

const Emitter* emitterOf(const Material* material)
{
    return material != nullptr && (material->flags & kMaterialEmitter) != 0 ? static_cast<const Emitter*>(material)
                                                                           : nullptr;
}

// a / (a + b) of two squared extended numbers, as a float; 0 when a has no
// mantissa worth the name.
float ratioOf(const ExtendedDouble& a, const ExtendedDouble& den)
{
    if (!(std::fabs(a.mantissa) >= 1e-256) || !(den.mantissa != 0.0))
        return 0.0f;
    const double r = a.mantissa / den.mantissa * std::ldexp(1.0, a.exponent - den.exponent);
    return std::isfinite(r) ? float(r) : 0.0f;
}

// The shading point light selection sees at a surface vertex.
LightChoicePoint shadingPointOf(const TikiVertex& v)
{
    LightChoicePoint p;
    const math::Vec3f w(float(v.position.x), float(v.position.y), float(v.position.z));
    p.hit.setOffsetPoints(w, v.facingNormal, float(v.distance));
    p.hit.geometricNormal = v.facingNormal;
    p.hit.shadingNormal = v.facingNormal;
    p.normal = v.facingNormal;
    p.kind = 0;
    p.materialFlags = v.material != nullptr ? u8(v.material->lobeSides & (kReflectSide | kTransmitSide)) : 0;
    return p;
}

ShadingRecord* shadingOf(const TikiVertex& v)
{
    const TikiBsdfRecord* record = tikiBsdf(v);
    return record != nullptr ? record->shading : nullptr;
}

// The BSDF's lobes at v for the direction wi leaving it.
void evaluateAt(EvaluationListD& list, const TikiVertex& v, const math::Vec3d& wi)
{
    list.count = 0;
    ShadingRecord* shading = shadingOf(v);
    if (v.material == nullptr || shading == nullptr)
        return;
    const_cast<Material*>(v.material)->evaluateD(list, wi, widen(v.facingNormal), *shading);
}

// The weight the Tiki path steps give an emitter hit: the power heuristic
// against having sampled the light there.
double emitterHitHook(const TikiCameraPathContext& context, const TikiVertex& v, const float* /*emission*/)
{
    const EstimatorScene* scene = static_cast<const EstimatorScene*>(context.hooks.user);
    return scene != nullptr ? double(misWeightEmitterHit(*scene, v, context.wavelengths)) : 1.0;
}

float clampUnit(double x)
{
    if (!(x >= 0.0))
        return 0.0f; // also not a number
    return x > 1.0 ? 1.0f : float(x);
}

// Whether any evaluated entry gives its direction a density.
bool anyDensity(const EvaluationListD& entries)
{
    for (u32 i = 0; i < entries.count; ++i)
        if (entries.entries[i].pdf >= kTikiMinPdf)
            return true;
    return false;
}

// The guided price of direction d at v from the entries the material
// evaluated there. The sampler draws a continuous direction through any of
// its entries, so its density is their sum, and the direction carries all of
// their values: pricing it by one entry would lose the others' light.
GuidedPrice priceFromEntries(const TikiVertex& v, const EvaluationListD& entries, const math::Vec3f& d,
                             const Dtree& tree, float g)
{
    GuidedPrice price;
    const TikiBsdfRecord* bsdf = tikiBsdf(v);
    const double a = bsdf != nullptr ? double(bsdf->opacity) : 1.0;
    double pdf = 0.0;
    double value[8] = {};
    double carried = -1.0;
    for (u32 i = 0; i < entries.count; ++i) {
        const EvaluationEntryD& e = entries.entries[i];
        if (!(e.pdf >= kTikiMinPdf))
            continue;
        pdf += e.pdf;
        double c = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double f = e.pdf * double(e.weight[k]);
            value[k] += f;
            c += f;
        }
        if (c > carried) {
            carried = c;
            price.specularity = e.specularity;
        }
    }
    price.specularity = std::clamp(price.specularity, 0.0f, kTikiDeltaSpecularity);
    if (!(pdf > 0.0))
        return price;
    for (int k = 0; k < 8; ++k)
        price.value[k] = float(a * value[k]);
    price.bsdfPdf = float(a * pdf);
    price.treePdf = treeDirectionPdf(tree, d);
    price.mixture = mixturePdf(g, price.treePdf, price.bsdfPdf);
    return price;
}

} // namespace

// ---- records ----

bool ThreadRecord::prepare(u32 worker, u32 width, u32 height)
{
    if (!path.create(true) || !path.resize(kPathCapacity, 1.0f) || !shadow.create())
        return false;
    path.resetSample();
    std::mt19937_64 mt(17ull * worker + 458963296556395ull);
    const u64 permutationSeed = mt();
    halton.init(1, worker, permutationSeed, width, height);
    heroWord = kHeroWordSeed;
    const u64 sequence = 5ull * worker + 7ull;
    pcg.increment = 2ull * sequence + 1ull;
    pcg.state = pcg.increment * 6364136223846793006ull + 6364136223846793005ull;
    return true;
}

// ---- the guided mixture ----

math::Vec3f squareToDirection(double a, double b)
{
    const float c = float(2.0 * a - 1.0);
    const float phi = float(kTwoPi * b);
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    return {std::cos(phi) * s, std::sin(phi) * s, c};
}

bool treeHasMass(const Dtree& tree)
{
    const float w = tree.statisticalWeight();
    return w != 0.0f && tree.total() * kInvFourPi / w > 0.0f;
}

float treeDirectionPdf(const Dtree& tree, const math::Vec3f& d)
{
    if (!treeHasMass(tree))
        return kInvFourPi;
    const math::Vec2f p = directionToSquare(d.x, d.y, d.z);
    return float(tree.pdf(math::Vec2d(double(p.x), double(p.y)))) * kInvFourPi;
}

math::Vec3f sampleTreeDirection(const Dtree& tree, RandomManager& sampler)
{
    math::Vec2d p;
    if (treeHasMass(tree)) {
        p = tree.sample(sampler);
        p = math::Vec2d(clampUnit(p.x), clampUnit(p.y));
    } else {
        p = sampler.sampleDouble2();
    }
    return squareToDirection(p.x, p.y);
}

// ---- environments ----

bool EnvironmentScene::environment(Lanes8& out, u32 slot, const WavelengthSet& set, const math::Vec3d& direction,
                                   const math::Vec2f& film) const
{
    if (environments_ == nullptr || slot >= u32(kEnvironmentRoleCount))
        return false;
    const Environment* e = environments_->role(static_cast<EnvironmentRole>(slot));
    if (e == nullptr)
        return false;
    const math::Vec3f d(float(direction.x), float(direction.y), float(direction.z));
    e->radiance(out, set, d, film, static_cast<EnvironmentRole>(slot));
    return true;
}

namespace {

// The density (per solid angle, from `previous`) with which light sampling
// would have picked the environment direction v was reached by; 0 when the
// dome is sampled but not there, -1 when that environment is no sampled light.
double environmentLightPdf(const EstimatorScene& scene, const TikiVertex& v, const TikiVertex& previous,
                           const WavelengthSet* set)
{
    if (scene.environments == nullptr || scene.lights == nullptr || set == nullptr)
        return -1.0;
    const u32 slot = v.hit.subIndex;
    if (slot >= u32(kEnvironmentRoleCount))
        return -1.0;
    const Environment* e = scene.environments->role(static_cast<EnvironmentRole>(slot));
    // Only the illumination role's image dome is among the lights; another
    // role's dome counts as that light when it shows the same image.
    const EnvironmentSlot& lit = scene.environments->slots[static_cast<int>(EnvironmentRole::Illumination)];
    const Instance* dome = lit.imageInstance;
    if (e == nullptr || dome == nullptr || dome->lightEntry == nullptr || dome->lightEntry->index == ~u32(0) ||
        dome->intersector == nullptr || dome->material != &lit.imageDome.emitter)
        return -1.0;
    if (e != &lit.imageDome) {
        const Ibl* image = dynamic_cast<const Ibl*>(e);
        if (image == nullptr || image->node.impl() != lit.imageDome.node.impl() ||
            image->overrideNode.impl() != lit.imageDome.overrideNode.impl())
            return -1.0;
    }
    Lanes8 unused{};
    const math::Vec3f d(float(v.incoming.x), float(v.incoming.y), float(v.incoming.z));
    const i32 cell = e->radiance(unused, *set, d, math::Vec2f(0.0f, 0.0f),
                                 static_cast<EnvironmentRole>(slot));
    if (cell < 0)
        return -1.0;
    const LightChoicePoint point = shadingPointOf(previous);
    LightPdfQuery query;
    query.point = point.hit.point;
    query.normal = previous.facingNormal;
    query.primitive = u32(cell);
    query.flags = lobeFlags(point);
    const double area = lightPdf(*scene.lights, point, *dome->lightEntry, kAllLights, false, query);
    // Per unit area of the dome's sphere: per solid angle, the sphere's
    // radius squared times that.
    const double r = double(lit.imageDome.map.radius);
    return r > 0.0 ? area * r * r : -1.0;
}

} // namespace

// ---- weights ----

float misWeightEmitterHit(const EstimatorScene& scene, const TikiVertex& v, const WavelengthSet* set)
{
    const TikiVertex* previous = v.parent;
    if (previous == nullptr || previous->kind == TikiVertexKind::Camera)
        return 1.0f;
    if ((v.flags & kTikiVertexEnvironment) != 0) {
        // The environment vertex lies at unit distance: its path density
        // is per solid angle, like the light's density here.
        const double h = environmentLightPdf(scene, v, *previous, set);
        if (h < 0.0)
            return 1.0f;
        if (!(h >= 1e-24))
            return 0.0f;
        const ExtendedDouble a = v.pathPdf * v.pathPdf;
        ExtendedDouble den = a;
        if (!(std::fabs(v.lobeSpecularity) > kTikiDeltaSpecularity) &&
            tikiLightSampleCarries(*previous, v.incoming)) {
            const ExtendedDouble b = ExtendedDouble(h) * previous->pathPdf;
            den.add(b * b);
        }
        return ratioOf(a, den);
    }
    const LightRecord* light = v.instance != nullptr ? v.instance->lightEntry : nullptr;
    // An emitter that is not among the sampled lights (an environment slot
    // of its own, say) is reached only this way: the hit keeps all of it.
    if (light == nullptr || scene.lights == nullptr || light->index == ~u32(0))
        return 1.0f;
    const ExtendedDouble a = v.pathPdf * v.pathPdf;
    double h = 0.0;
    {
        const LightChoicePoint point = shadingPointOf(*previous);
        LightPdfQuery query;
        query.point = point.hit.point;
        query.normal = previous->facingNormal;
        query.primitive = v.hit.primitive;
        query.flags = lobeFlags(point);
        h = lightPdf(*scene.lights, point, *light, kAllLights, false, query);
        // A density per solid angle becomes one per unit area at the hit, the
        // measure of the path densities.
        if (h > 0.0 && (query.flags & LightSample::kPerArea) == 0) {
            const double c = std::fabs(math::dot(widen(v.normal), v.incoming));
            h *= c * v.inverseDistance2;
        }
    }
    if (!(h >= 1e-24))
        return h >= 0.0 ? 0.0f : 1.0f;
    ExtendedDouble den = a;
    // The light sample at the previous vertex is a rival only where it could
    // have made this path: where the material there evaluates the direction
    // taken (a transmission its evaluation lacks, it can never take).
    if (!(std::fabs(v.lobeSpecularity) > kTikiDeltaSpecularity) && tikiLightSampleCarries(*previous, v.incoming)) {
        const ExtendedDouble b = ExtendedDouble(h) * previous->pathPdf;
        den.add(b * b);
    }
    return ratioOf(a, den);
}

float misWeightLight(const TikiVertex& v, double lightPdfArea, double cosineAtLight, double inverseDistance2,
                     double lobePdf, float lobeSpecularity, float lobeLargestLane, bool pointLike)
{
    const ExtendedDouble e1 = v.pathPdf * ExtendedDouble(lightPdfArea);
    const ExtendedDouble e = e1 * e1;
    ExtendedDouble den = e;
    if (!(std::fabs(lobeSpecularity) > kTikiDeltaSpecularity) && !pointLike) {
        double o = 0.0;
        if (lobePdf >= kTikiMinPdf) {
            // The rival path goes on with the survival probability the
            // continuation draws; its emitter hit's density holds the same,
            // so that the two weights add up to one.
            const float s = combineRoughness(v.specularity, lobeSpecularity);
            o = survivalProbability(v.depth, s, lobeLargestLane);
        }
        const ExtendedDouble u = ExtendedDouble(std::fabs(cosineAtLight) * inverseDistance2 * o * lobePdf) * v.pathPdf;
        den.add(u * u);
    }
    return ratioOf(e, den);
}

// ---- next-event estimation ----

void directLight(float out[8], ThreadRecord& record, const EstimatorScene& scene, TikiVertex& v,
                 const LightChoice& light, const Dtree* sampling, float bsdfFraction)
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0f;
    const LightSample& sample = light.sample;
    const Emitter* emitter = light.light != nullptr ? emitterOf(light.light->emitter) : nullptr;
    if (emitter == nullptr || !(light.pdf > 0.0) || record.context.wavelengths == nullptr)
        return;
    TikiConnection& c = record.connection;
    if (!setupLightConnection(c, v, sample))
        return;
    EvaluationListD lobes;
    evaluateAt(lobes, v, c.direction);
    // The emitter-hit weight counts this sample as a rival by the same test.
    if (!tikiEntriesCarry(lobes))
        return;

    float T[8];
    for (float& t : T)
        t = 1.0f;
    if (v.instance != nullptr && (v.instance->flags & RenderFlag::castShadows) != 0 && scene.shadows != nullptr) {
        if (!traceShadowSegment(c, record.shadow, record.context.wavelengths, *scene.shadows, record.path,
                                &record.context.state))
            return;
        for (int k = 0; k < 8; ++k)
            T[k] = record.shadow.transmittance[k];
    }

    // The light sample's density per unit area at the light, and the
    // factor that turns the emitted radiance into the light arriving.
    const bool perArea = (sample.flags & LightSample::kPerArea) != 0;
    const Instance* lightInstance = light.light->instance;
    const bool pointLike = lightInstance != nullptr && lightInstance->intersector != nullptr &&
                           lightInstance->intersector->isPointLike();
    const double g = sample.geometryFactor > 0.0f ? double(sample.geometryFactor) : c.farCosine * c.inverseDistance2;
    const double pdfArea = perArea ? light.pdf : light.pdf * g;
    const double arrival = (perArea ? g : 1.0) / light.pdf;

    float sum[8] = {};
    if (sampling != nullptr) {
        // A guiding vertex draws the direction from the mixture and prices
        // it by all the entries at once: the light sample is weighed against
        // that one choice, with the specularity and throughput its path
        // would carry (so the roulette and bounce limits agree).
        const GuidedPrice price = priceFromEntries(v, lobes, narrow(c.direction), *sampling, bsdfFraction);
        if (!price.priced())
            return;
        const float s = price.specularity;
        TikiBounceCounters counters{v.diffuseBounces, v.specularBounces};
        countBounce(counters, s);
        const float e2 = bounceExcess2(counters, scene.bouncesDiffuse, scene.bouncesSpecular);
        if (e2 >= 1.0f)
            return;
        double w = e2 > 0.0f ? 1.0 - double(e2) : 1.0;
        if ((emitter->emitterFlags & kSplitDiffuseSpecular) != 0) {
            const double beta = tikiSpecularChance(s);
            w *= (1.0 - beta) * emitter->diffuseWeight + beta * emitter->specularWeight;
        }
        float lanes[8];
        for (int k = 0; k < 8; ++k)
            lanes[k] = price.value[k] / price.mixture;
        w *= misWeightLight(v, pdfArea, c.farCosine, c.inverseDistance2, double(price.mixture), s,
                            largestLane(lanes), pointLike);
        for (int k = 0; k < 8; ++k)
            sum[k] = float(w * double(price.value[k]));
    }
    for (u32 i = 0; sampling == nullptr && i < lobes.count; ++i) {
        const EvaluationEntryD& lobe = lobes.entries[i];
        if (!(lobe.pdf >= kTikiMinPdf))
            continue;
        const float s = lobe.specularity;
        TikiBounceCounters counters{v.diffuseBounces, v.specularBounces};
        countBounce(counters, s);
        const float e2 = bounceExcess2(counters, scene.bouncesDiffuse, scene.bouncesSpecular);
        if (e2 >= 1.0f)
            continue;
        double w = e2 > 0.0f ? 1.0 - double(e2) : 1.0;
        if ((emitter->emitterFlags & kSplitDiffuseSpecular) != 0) {
            const double beta = tikiSpecularChance(s);
            w *= (1.0 - beta) * emitter->diffuseWeight + beta * emitter->specularWeight;
        }
        float lanes[8];
        for (int k = 0; k < 8; ++k)
            lanes[k] = lobe.weight[k];
        w *= misWeightLight(v, pdfArea, c.farCosine, c.inverseDistance2, lobe.pdf, s, largestLane(lanes),
                            pointLike);
        for (int k = 0; k < 8; ++k)
            sum[k] += float(w * lobe.pdf * double(lanes[k]));
    }

    Lanes8 emission{};
    emitter->evalEmission(emission, *record.context.wavelengths, sample);
    if ((emitter->emitterFlags & kSourceSpectrum) != 0 && record.path.lens)
        for (int k = 0; k < 8; ++k)
            emission[k] *= record.path.lens->inverseCameraWeights[k];
    for (int k = 0; k < 8; ++k)
        out[k] = float(double(emission[k]) * sum[k] * T[k] * arrival);
}

// ---- the camera path ----

bool startCamera(ThreadRecord& record, const EstimatorScene& scene, math::Vec2f film, const WavelengthSet& set)
{
    TikiPath& path = record.path;
    path.resetSample();
    path.firstBounceDepth = kTikiNone;
    path.filmPosition = film;
    TikiCameraPathContext& context = record.context;
    context = TikiCameraPathContext();
    context.path = &path;
    context.sampler = &record.halton;
    context.scene = scene.scene;
    context.camera = scene.camera;
    context.wavelengths = &set;
    context.lights = scene.lights;
    context.maxPathDepth = i32(kMaxPathDepth);
    context.bouncesDiffuse = scene.bouncesDiffuse;
    context.bouncesSpecular = scene.bouncesSpecular;
    context.hooks.emitterHitWeight = &emitterHitHook;
    context.hooks.user = const_cast<EstimatorScene*>(&scene);
    context.filmPosition = film;
    record.shadow.lens = path.lens.get();

    TikiVertex* lensVertex = path.newVertex();
    if (lensVertex == nullptr || scene.camera == nullptr)
        return false;
    const math::Vec2f lf = record.halton.sampleFloat2();
    const math::Vec2d lens(double(lf.x), double(lf.y));
    u32& x = record.heroWord;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    path.heroLane = x & 7u;
    const math::Vec2f cameraFilm(film.x * 0.5f, film.y * 0.5f);
    if (!startCameraVertex(*lensVertex, context.state, path, set, *scene.camera, cameraFilm, lens))
        return false;
    lensVertex->flags = 0;
    if (path.lens) {
        const math::Vec2f e = scene.camera->exposureFactors();
        const float exposure = e.x * e.y * 0.01f;
        for (int k = 0; k < 8; ++k) {
            const float l = path.lens->laneValues[k] * lensVertex->weights[k] * exposure;
            path.lens->inverseCameraWeights[k] = l >= kSmallestNormal ? kInverseWeightScale / l : 0.0f;
        }
    }
    return true;
}

math::Vec3f samplePixel(ThreadRecord& record, const EstimatorScene& scene, math::Vec2f film,
                        const WavelengthSet& set)
{
    float L[8] = {};
    if (startCamera(record, scene, film, set))
        radiance(L, record, scene, record.path.vertices[0]);
    const math::Vec2f e = scene.camera != nullptr ? scene.camera->exposureFactors() : math::Vec2f(1.0f, 1.0f);
    const float exposure = 0.01f * e.x * e.y;
    math::Vec3f xyz(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 8; ++k) {
        const float l = L[k] * exposure;
        xyz.x += l * set.cmfX[k];
        xyz.y += l * set.cmfY[k];
        xyz.z += l * set.cmfZ[k];
    }
    return xyz;
}

void radiance(float out[8], ThreadRecord& record, const EstimatorScene& scene, TikiVertex& parent)
{
    TikiCameraPathContext& context = record.context;
    TikiPath& path = record.path;
    RandomManager& r = record.halton;
    TikiVertex* found = extendPath(context, parent, context.state);
    if (found == nullptr || (found->flags & kTikiVertexNoScatter) != 0)
        return;
    TikiVertex& v = *found;
    v.sample2D = r.sampleDouble2();

    if (v.kind == TikiVertexKind::Emitter) {
        float e[8];
        if (emitterHit(e, context, v))
            for (int k = 0; k < 8; ++k)
                out[k] = e[k] * v.weights[k];
        return;
    }

    if (v.kind == TikiVertexKind::Medium) {
        if (v.depth >= kMaxPathDepth)
            return;
        TikiBounceCounters counters{v.diffuseBounces, v.specularBounces};
        countBounce(counters, std::fabs(v.phase));
        TikiLobeEntry lobe;
        const double pdf = sampleSchlickPhase(lobe.direction, v.incoming, v.phase, v.sample2D);
        if (!(pdf > 0.0))
            return;
        float survival = 1.0f;
        const TikiPathState& arriving = context.state;
        if (arriving.mediumType == 1 && arriving.mediumLanes[0] != nullptr && arriving.mediumLanes[1] != nullptr) {
            float m = 0.0f;
            for (int k = 0; k < 8; ++k) {
                const float ext = arriving.mediumLanes[0][k];
                m = std::max(m, ext <= 1e-24f ? 0.0f : arriving.mediumLanes[1][k] / ext);
            }
            if (m < 1.0f) {
                if (r.sampleDouble() >= double(m))
                    return;
                survival = m;
            }
        }
        lobe.weights[0] = lobe.weights[1] = pdf;
        for (int k = 0; k < 8; ++k)
            lobe.throughput[k] = lobe.companion[k] = 1.0f;
        lobe.specularity = std::fabs(v.phase);
        lobe.lane = kTikiAllLanes;
        lobe.medium = arriving.medium;
        nextPathState(context.state, v, counters, nullptr, lobe, 1.0, survival, &r);
        radiance(out, record, scene, v);
        return;
    }
    if (v.kind != TikiVertexKind::Surface)
        return;

    // Guiding: the leaf of a surface diffuse enough to learn from. The
    // material's own specularity decides, not the path's: the path's is -1
    // at the first hit, which would guide a glass seen straight from the
    // camera, whose delta lobes no guided direction meets.
    StreeLookup leaf;
    float g = 1.0f;
    if (scene.tree != nullptr && tikiMaterialSpecularity(v.material) <= kGuidedSpecularity) {
        leaf = scene.tree->lookup(math::Vec3f(float(v.position.x), float(v.position.y), float(v.position.z)));
        if (leaf.wrapper != nullptr && scene.iteration >= scene.firstLearnedIteration)
            g = leaf.wrapper->bsdfSamplingFraction();
    }

    // Next-event estimation.
    {
        const math::Vec2d u12 = r.sampleDouble2();
        const double u = r.sampleDouble();
        LightChoice light;
        if (scene.lights != nullptr &&
            sampleLight(*scene.lights, shadingPointOf(v), light, u, u12.x, u12.y, kAllLights)) {
            float nee[8];
            directLight(nee, record, scene, v, light, leaf.wrapper != nullptr ? &leaf.wrapper->sampling : nullptr,
                        g);
            for (int k = 0; k < 8; ++k)
                out[k] += v.weights[k] * nee[k];
        }
    }

    // The direction choice.
    TikiLobeList lobes;
    float V[8] = {};
    float bsdfPdf = 0.0f;
    float treePdf = 0.0f;
    float mixture = 0.0f;
    bool guidedDiscrete = false;
    if (leaf.wrapper == nullptr) {
        cleanLobes(v, lobes, r);
    } else {
        const Dtree& sampling = leaf.wrapper->sampling;
        const float u = float(record.pcg.randomDouble());
        const bool guided = u >= g;
        TikiLobeEntry lobe;
        GuidedPrice price;
        bool discrete = false;
        if (guided) {
            const math::Vec3f d = sampleTreeDirection(sampling, r);
            EvaluationListD evaluated;
            evaluateAt(evaluated, v, widen(d));
            price = priceFromEntries(v, evaluated, d, sampling, g);
            if (!price.priced())
                return; // the BSDF gives the guided direction nothing
            lobe.direction = widen(d);
            // A direction below the surface crosses it, as a sampled lobe
            // into the far side does.
            lobe.transmission = math::dot(d, v.facingNormal) < 0.0f ? 1 : 0;
            lobe.interface = lobe.transmission != 0 ? v.interface : nullptr;
            const TikiBsdfRecord* bsdf = tikiBsdf(v);
            lobe.record = shadingOf(v);
            lobe.component = bsdf != nullptr ? bsdf->component : 0;
        } else {
            cleanLobes(v, lobes, r);
            if (lobes.count == 0 || lobes.lobes[0].weights[0] < double(kTikiMinLobeWeight))
                return;
            lobe = lobes.lobes[0];
            // A discrete direction (a mirror, a smooth refraction, a pass
            // through) has no density the tree could share: only the BSDF's
            // branch draws it, with probability g.
            discrete = std::fabs(lobe.specularity) > kTikiDeltaSpecularity;
            EvaluationListD evaluated;
            if (!discrete) {
                evaluateAt(evaluated, v, lobe.direction);
                // A direction the material samples but does not evaluate (a
                // rough glass's refraction) is worth nothing to the tree's
                // branch: the BSDF's branch alone pays for it, as for a
                // discrete one.
                discrete = !anyDensity(evaluated);
            }
            if (!discrete) {
                // The sampled entry keeps its own weight (the material's
                // estimate of what it drew, as orvane and the Tiki carry it
                // on), weighed against the tree by the balance of the two
                // densities the mixture's choice compares: those of every
                // entry and of the tree, the same the tree's branch divides
                // by, so the two branches' weights add up to one.
                const math::Vec3f d(float(lobe.direction.x), float(lobe.direction.y), float(lobe.direction.z));
                price = priceFromEntries(v, evaluated, d, sampling, g);
                for (int k = 0; k < 8; ++k)
                    price.value[k] = lobe.throughput[k] * price.bsdfPdf;
            }
        }
        if (discrete) {
            for (int k = 0; k < 8; ++k) {
                V[k] = lobe.throughput[k];
                lobe.throughput[k] /= g;
            }
            bsdfPdf = 1.0f;
            treePdf = 0.0f;
            mixture = g;
        } else {
            for (int k = 0; k < 8; ++k)
                V[k] = price.value[k];
            bsdfPdf = price.bsdfPdf;
            treePdf = price.treePdf;
            mixture = price.mixture;
            if (!(mixture >= kTikiMinLobeWeight)) {
                lobes.count = 0;
            } else {
                // The sampled lobe's crossing, record, lane and class stay;
                // its value and density become the mixture's. A direction
                // the tree drew takes the class of the entry carrying most.
                lobe.weights[0] = lobe.weights[1] = double(mixture);
                for (int k = 0; k < 8; ++k)
                    lobe.throughput[k] = lobe.companion[k] = V[k] / mixture;
                if (guided) {
                    lobe.specularity = price.specularity;
                    lobe.lane = kTikiAllLanes;
                }
            }
        }
        if (discrete || mixture >= kTikiMinLobeWeight) {
            lobes.lobes[0] = lobe;
            lobes.count = 1;
        }
        guidedDiscrete = discrete;
    }

    u32 live = 0;
    for (u32 i = 0; i < lobes.count; ++i)
        if (lobes.lobes[i].weights[0] >= double(kTikiMinLobeWeight))
            ++live;
    if (live == 0)
        return;
    const bool branched = live >= 2 && path.pushBranch();
    for (u32 i = 0; i < lobes.count; ++i) {
        const TikiLobeEntry lobe = lobes.lobes[i];
        if (lobe.weights[0] < double(kTikiMinLobeWeight))
            continue;
        TikiBounceCounters counters{v.diffuseBounces, v.specularBounces};
        if (lobe.specularity != -1.0f) {
            if (v.depth >= kMaxPathDepth)
                continue;
            countBounce(counters, lobe.specularity);
        }
        double u = r.sampleDouble();
        if (!softBounceLimit(u, counters, scene.bouncesDiffuse, scene.bouncesSpecular))
            break;
        const float specularity = combineRoughness(v.specularity, lobe.specularity);
        const float p = survivalProbability(v.depth, specularity, largestLane(lobe.throughput));
        if (!(u < double(p)))
            continue;
        const TikiInterface* crossed = nullptr;
        if (lobe.interface != nullptr && scene.scene != nullptr) {
            const u32 hitId = v.material != nullptr && v.material->index >= 0 ? u32(v.material->index) : kTikiNone;
            crossed = insideListCross(path.inside, scene.scene->materials(), scene.scene->materialCount(),
                                      v.material, v.interface, lobe.interface, v.insideIndex, hitId, v.instance);
        }
        nextPathState(context.state, v, counters, crossed, lobe,
                      std::fabs(math::dot(widen(v.normal), lobe.direction)), p, &r);
        float L[8] = {};
        radiance(L, record, scene, v);
        for (int k = 0; k < 8; ++k)
            out[k] += L[k];

        if (leaf.wrapper != nullptr && scene.tree != nullptr) {
            const float t1 = float(record.pcg.randomDouble());
            const float t2 = float(record.pcg.randomDouble());
            const float t3 = float(record.pcg.randomDouble());
            const math::Vec3f lo = scene.tree->boundsMin();
            const math::Vec3f hi = scene.tree->boundsMax();
            auto inside = [](float x, float a, float b) { return x <= a ? a : std::min(x, b); };
            const math::Vec3f q(inside(float(v.position.x) + (t3 - 0.5f) * leaf.extent.x, lo.x, hi.x),
                                inside(float(v.position.y) + (t2 - 0.5f) * leaf.extent.y, lo.y, hi.y),
                                inside(float(v.position.z) + (t1 - 0.5f) * leaf.extent.z, lo.z, hi.z));
            const StreeLookup target = scene.tree->lookup(q);
            if (target.wrapper != nullptr) {
                float sumL = 0.0f;
                float sumLV = 0.0f;
                for (int k = 0; k < 8; ++k) {
                    sumL += L[k];
                    sumLV += L[k] * V[k];
                }
                DtreeRecord rec;
                rec.direction = math::Vec3f(float(lobe.direction.x), float(lobe.direction.y), float(lobe.direction.z));
                rec.radiance = 0.125f * sumL;
                rec.product = 0.125f * sumLV;
                rec.mixturePdf = mixture;
                rec.bsdfPdf = bsdfPdf;
                rec.treePdf = treePdf;
                rec.statisticalWeight = 1.0f;
                // A discrete direction teaches the tree nothing of where
                // light comes from, only the BSDF fraction that it took the
                // BSDF to find it.
                rec.isDelta = guidedDiscrete;
                target.wrapper->record(rec, true);
            }
        }
        if (branched)
            path.restoreBranch();
    }
    if (branched)
        path.popBranch();
}

} // namespace ox::tovra::ptg2

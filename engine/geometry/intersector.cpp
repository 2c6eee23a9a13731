/*
 * Supplies the behaviour a shape inherits when it overrides nothing, and the shared code that
 * stores light areas, owns the ray tracing scene and picks tangent channels. The sampling
 * fallbacks form a chain: sampleFromPoint goes to samplePoint, and pdfFromPoint to areaPdf, which
 * reads the areas in the instance's LightRecord. The culling fallbacks answer true, so a shape
 * without its own tests is kept rather than dropped.
 */
#include "engine/geometry/intersector.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/render_instance.h"
#include "engine/materials/material.h"

namespace ox::tovra {

// ---- records ------------------------------------------------------------------

void LightRecord::setSingleArea(float a)
{
    if (!areas.create(1)) {
        clearAreas();
        return;
    }
    areas[0] = a;
    totalArea = a;
    // The reciprocal must itself be usable, or the light is not sampled.
    const float inv = 1.0f / a;
    // An area of 0.5 gives 2. An area of 0 or NaN fails the first test, and 1e30 fails the second
    // with its reciprocal of 1e-30; these store 0 here while totalArea keeps a.
    inverseArea = (a >= 1e-24f && inv >= 1e-24f) ? inv : 0.0f;
}

void LightRecord::clearAreas()
{
    areas.release();
    totalArea = 0.0f;
    inverseArea = 0.0f;
}

// ---- Intersector ----------------------------------------------------------------

Intersector::Intersector(tovra_sdk::Node n) : node(static_cast<tovra_sdk::Node&&>(n)) {}

// The call is non-virtual and touches base fields alone, so it still works once the derived part
// is destroyed.
Intersector::~Intersector() { releaseEmbree(); }

void Intersector::localToWorld(math::Vec3d& out, const RayHit& hit, const Ray& ray, const Instance&) const
{
    out = math::Vec3d(ray.origin.x + hit.t * ray.direction.x, ray.origin.y + hit.t * ray.direction.y,
                      ray.origin.z + hit.t * ray.direction.z);
}

double Intersector::areaPdf(u32 primitive, const Instance& instance) const
{
    const LightRecord* light = instance.lightEntry;
    // No record, or a primitive outside the array, gives 1, as does an area under the threshold
    // below; an area of 0.25 gives 4.
    if (light == nullptr || primitive >= light->areas.size())
        return 1.0;
    const float a = light->areas[primitive];
    return double(a) >= double(1e-24f) ? 1.0 / double(a) : 1.0;
}

const math::Vec3f& Intersector::hitNormal(math::Vec3f& n, const TraceRayHit& rayHit, const Instance& instance) const
{
    math::Vec2f scratch[kHitUvChannels];
    hitNormalAndUvs(n, scratch, rayHit, instance, false);
    return n;
}

bool Intersector::samplePoint(SurfaceSample&, const Instance&, float, const math::Vec2f&) const { return false; }

void Intersector::prepareLightSampling(const Instance&) {}

bool Intersector::sampleFromPoint(SurfaceSample& out, const Instance& instance, const ConeFootprint*, float x,
                                  const math::Vec2f& u) const
{
    return samplePoint(out, instance, x, u);
}

// Must describe the distribution sampleFromPoint draws from: a shape that overrides that one to
// use the footprint needs a matching override here, or its samples carry the wrong pdf.
double Intersector::pdfFromPoint(const Instance& instance, u32 primitive, const ConeFootprint*) const
{
    return areaPdf(primitive, instance);
}

bool Intersector::sampleLight(LightSample&, const SurfaceHit&, float, const math::Vec2f&) const { return false; }

bool Intersector::drawsLightSamples(const Instance&) const { return true; }

bool Intersector::lightPdf(LightPdfQuery&) const { return false; }

void Intersector::commit(RTCDeviceTy*) {}

bool Intersector::isPointLike() const { return false; }

void Intersector::updateMesh(void*, void*) {}

void Intersector::hitUvChannels(math::Vec2f*, const math::Vec3f&, const math::Vec2f&, u32) const {}

const math::Vec4f& Intersector::uvTangent(math::Vec4f& out, const RayHit&, const math::MatT<4, double>&, u32) const
{
    out = math::Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

bool Intersector::inFrontOfPlane(const math::Vec3f&, const math::Vec3f&, const Instance&, bool, bool) const
{
    return true;
}

bool Intersector::isFacing(const math::Vec3f&, const Instance&) const { return true; }

bool Intersector::cornersInHalfSpace(const math::Vec3f&, const math::Vec3f&, const Instance&, bool) const
{
    return true;
}

bool Intersector::coneTest(ConeFootprint&, const math::Vec3f&, float, const Instance&) const { return true; }

void Intersector::setupSphericalRectangle(const Instance&) {}

void Intersector::buildPrimitiveData(Vector<Material*>&, Material*) {}

void Intersector::hitFromDirection(RayHit&, const math::Vec3d&, u32) const {}

void Intersector::releaseEmbree()
{
    // Detaching needs the scene alive, so it precedes the release. Resetting both fields makes a
    // second call do nothing.
    if (geometryId != kInvalidGeometryId) {
        embree::detachGeometry(scene, geometryId);
        geometryId = kInvalidGeometryId;
    }
    if (scene != nullptr) {
        embree::releaseScene(scene);
        scene = nullptr;
    }
}

void Intersector::commitUserGeometry(RTCDeviceTy* device, u32 primitiveCount, const embree::UserShape* shape)
{
    // The old handles must go first, since the next lines overwrite them. The geometry is attached
    // before the commit because a scene takes in its changes when committed.
    releaseEmbree();
    scene = embree::newScene(device, false);
    geometryId = embree::attachUserGeometry(device, scene, primitiveCount, shape);
    embree::commitScene(scene);
}

void Intersector::noteScale(float s)
{
    // State 2 is final: scales 2, -1, 3 lead through 1 to 2 and stay there. The negated comparison
    // also sends a NaN to 2.
    if (scaleState == 0)
        scaleState = s > 0.0f ? 1 : 2;
    else if (scaleState == 1 && !(s >= 0.0f))
        scaleState = 2;
}

u32 Intersector::tangentChannel(const Instance&, const Material* material)
{
    // A channel chosen by name (-2) is resolved per mesh by the UV-channel
    // wiring; until a material carries it resolved, channel 0 serves.
    const i64 c = material != nullptr ? material->uvChannel : 0;
    // The unsigned cast folds both range checks into one: -1 becomes a huge value and yields 0
    // just as 16 does, while 15 is kept.
    return u64(c) > 15 ? 0u : u32(c);
}

const math::Vec4f& Intersector::hitTangent(math::Vec4f& out, const RayHit& hit, const Instance& instance,
                                           const Material* material) const
{
    return uvTangent(out, hit, instance.xform, tangentChannel(instance, material));
}

// ---- Surface ------------------------------------------------------------------------

const math::Vec4f& Surface::uvTangent(math::Vec4f& out, const RayHit&, const math::MatT<4, double>& m, u32) const
{
    // The world image of local +x: the matrix's first column.
    const double x = m(0, 0);
    const double y = m(1, 0);
    const double z = m(2, 0);
    const double len2 = x * x + y * y + z * z;
    // The test is on the squared length, so a column shorter than 1e-8, or a NaN, takes the fixed
    // axis below. A column (0, 3, 4) has len2 25 and gives (0, 0.6, 0.8).
    if (len2 >= 1e-16) {
        const double len = std::sqrt(len2);
        out = math::Vec4f(float(x / len), float(y / len), float(z / len), 1.0f);
    } else {
        out = math::Vec4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
    return out;
}

} // namespace ox::tovra

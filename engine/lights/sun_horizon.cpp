#include "engine/lights/sun_horizon.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/disk_surface.h"
#include "engine/geometry/evaluate_context.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/transform.h"
#include "engine/lights/emitter_directional.h"
#include "engine/lights/environment.h"
#include "engine/geometry/input_reports.h"

namespace ox::tovra {

namespace {

// The largest float below 1: a sun above it stands at the zenith.
constexpr float kZenithCosine = 0.99999994f;
constexpr float kMaxHorizonDegrees = 45.0f;
constexpr float kDegreesToRadiansF = 0.017453292f;
// A reset hit lies at the single-precision 1e24.
constexpr double kNoHitDistance = double(1e24f);

// The sun disk of an environment, or null when it has no sun emitter.
const DiskSurface* sunDisk(const Environment* environment)
{
    if (environment == nullptr || environment->sun.material == nullptr || environment->sun.instance == nullptr)
        return nullptr;
    return dynamic_cast<const DiskSurface*>(environment->sun.intersector);
}

} // namespace

void SunLight::set(const Instance* sunInstance)
{
    if (sunInstance == nullptr) {
        clear();
        return;
    }
    intersector = sunInstance->intersector;
    material = sunInstance->material;
    instance = sunInstance;

    // The world normal of the disk's plane is the third row of the inverse
    // (the fourth adds nothing for an affine matrix); the sun lies against it.
    const math::MatT<4, double>& mi = sunInstance->inverseXform;
    const math::Vec3d plane(mi(2, 0) + mi(3, 0), mi(2, 1) + mi(3, 1), mi(2, 2) + mi(3, 2));
    const double length = std::sqrt(math::dot(plane, plane));
    const math::Vec3d unit = length > 0.0 ? plane / length : math::Vec3d(0.0, 0.0, -1.0);
    direction = xf::narrow(-unit);

    const float x = direction.x, y = direction.y, z = direction.z;
    if (z >= 0.0f) {
        if (z > kZenithCosine) {
            cosTheta = 1.0f;
            sinTheta = 0.0f;
            sinPhi = 1.0f;
            cosPhi = 0.0f;
        } else {
            cosTheta = z;
            sinTheta = std::sqrt(1.0f - z * z);
            sinPhi = y / sinTheta;
            cosPhi = x / sinTheta;
        }
    } else {
        // Below the horizon the elevation is held at 0; the azimuth keeps the
        // direction's horizontal part as it is (shorter than 1).
        cosTheta = 0.0f;
        sinTheta = 1.0f;
        sinPhi = y;
        cosPhi = x;
    }

    const auto* emitter = dynamic_cast<const EmitterDirectional*>(material);
    skyScale = emitter != nullptr ? emitter->multiplier : 1.0f;
    float horizon = 0.0f;
    if (material != nullptr)
        if (const tovra_sdk::Input in = nodeInput(material->node, "horizon"))
            horizon = float(declaredReal(in));
    // Values not above 0 (and NaN) give no band.
    horizon = horizon > 0.0f ? std::min(horizon, kMaxHorizonDegrees) : 0.0f;
    horizonTerm = std::cos(horizon * kDegreesToRadiansF) - 1.0f;
    const double diameter = emitter != nullptr ? lightAngularDiameter(*emitter)
                                               : kReferenceSunDegrees * kDegreesToRadians;
    sizeFactor = float(diameter * kSunSizePerRadian);
}

bool intersectDiskLights(RayHit& hit, const Ray& ray, const Environment* environment)
{
    hit.t = kNoHitDistance;
    hit.primId = kInvalidGeometryId;
    const DiskSurface* disk = sunDisk(environment);
    if (disk == nullptr)
        return false;
    const Instance& instance = *environment->sun.instance;
    const Ray local{xf::point(instance.inverseXform, ray.origin), xf::vector(instance.inverseXform, ray.direction)};
    if (!disk->intersectLocalRay(hit, local, 0.0))
        return false;
    hit.instanceIndex = instance.index;
    return true;
}

bool intersectDiskLightsFloat(TraceRayHit& rayHit, const Environment* environment)
{
    const DiskSurface* disk = sunDisk(environment);
    if (disk == nullptr)
        return false;
    const Instance& instance = *environment->sun.instance;
    const math::MatT<4, float>& mi = instance.inverseXformF;
    const math::Vec3f o(rayHit.ray.originX, rayHit.ray.originY, rayHit.ray.originZ);
    const math::Vec3f d(rayHit.ray.directionX, rayHit.ray.directionY, rayHit.ray.directionZ);
    const math::Vec3f ol = xf::point(mi, o);
    const math::Vec3f dl = xf::vector(mi, d);
    if (!(std::fabs(dl.z) >= 1e-16f))
        return false;
    const float t = -(ol.z / dl.z);
    if (!(t > 0.0f && t < rayHit.ray.farDistance))
        return false;
    const float x = ol.x + t * dl.x;
    const float y = ol.y + t * dl.y;
    const float r = disk->radius;
    // A disk of no radius is met by no ray (its (u, v) would divide by 0).
    if (!(r > 0.0f) || x * x + y * y > r * r)
        return false;
    const float k = 0.5f / r;
    rayHit.ray.farDistance = t;
    rayHit.hit.primitiveId = 0;
    rayHit.hit.geometryId = 0;
    rayHit.hit.u = x * k + 0.5f;
    rayHit.hit.v = 0.5f - y * k;
    rayHit.hit.instanceId = instance.index;
    return true;
}

} // namespace ox::tovra

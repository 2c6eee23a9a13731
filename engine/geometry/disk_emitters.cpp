#include "engine/geometry/disk_emitters.h"

#include <cmath>

#include "engine/geometry/disk_surface.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/transform.h"

namespace ox::tovra {

const DiskSurface* diskOf(const Instance& instance)
{
    return dynamic_cast<const DiskSurface*>(instance.intersector);
}

bool intersectDiskInstance(TraceRayHit& rayHit, const Instance& instance)
{
    const DiskSurface* disk = diskOf(instance);
    return disk != nullptr && intersectDisk(rayHit, instance, *disk);
}

bool intersectDisk(TraceRayHit& rayHit, const Instance& instance, const DiskSurface& disk)
{
    const float r = disk.radius;
    // A disk of no radius is met by no ray (its (u, v) would divide by 0).
    if (!(r > 0.0f))
        return false;
    // In double precision: the disks stand very far out, where a float
    // transform of the origin would lose the disk's own size.
    const math::MatT<4, double>& mi = instance.inverseXform;
    const math::Vec3d o(rayHit.ray.originX, rayHit.ray.originY, rayHit.ray.originZ);
    const math::Vec3d d(rayHit.ray.directionX, rayHit.ray.directionY, rayHit.ray.directionZ);
    const math::Vec3d ol = xf::point(mi, o);
    const math::Vec3d dl = xf::vector(mi, d);
    if (!(std::fabs(dl.z) >= 1e-16))
        return false;
    const double t = -(ol.z / dl.z);
    if (!(t > 0.0 && t < double(rayHit.ray.farDistance)))
        return false;
    const double x = ol.x + t * dl.x;
    const double y = ol.y + t * dl.y;
    const double rd = r;
    if (x * x + y * y > rd * rd)
        return false;
    const double k = 0.5 / rd;
    rayHit.ray.farDistance = float(t);
    rayHit.hit.primitiveId = 0;
    rayHit.hit.geometryId = 0;
    rayHit.hit.u = float(0.5 + x * k);
    rayHit.hit.v = float(0.5 - y * k);
    rayHit.hit.instanceId = instance.index;
    return true;
}

bool intersectDiskEmitters(const DiskEmitterList& disks, TraceRayHit& rayHit, const Instance* environmentDisk)
{
    bool hit = environmentDisk != nullptr && intersectDiskInstance(rayHit, *environmentDisk);
    for (u64 i = 0; i < disks.count; ++i) {
        const Instance* instance = disks.instances[i];
        // Each disk shortens farDistance, so a later one wins only when nearer.
        if (instance != nullptr && instance != environmentDisk && intersectDiskInstance(rayHit, *instance))
            hit = true;
    }
    return hit;
}

} // namespace ox::tovra

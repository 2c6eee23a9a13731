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

void FarDiskCone::prepare(const Instance& instance, const DiskSurface& disk)
{
    originBound2 = -1.0f;
    // The disk's centre in the world is its placement's translation, its
    // local x and y axes are the placement's first two columns. A placement
    // that invertMatrix had to regularise gets none: the exact test then
    // works with another inverse than this one's.
    const math::MatT<4, double>& m = instance.xform;
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    if (!(std::fabs(det) >= 1e-12) || m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0)
        return;
    const double cx = m(0, 3), cy = m(1, 3), cz = m(2, 3);
    const auto columnLength = [&m](int k) {
        return std::sqrt(m(0, k) * m(0, k) + m(1, k) * m(1, k) + m(2, k) * m(2, k));
    };
    const double reach = double(disk.radius) * (columnLength(0) + columnLength(1)) * (1.0 + 1e-6);
    const double distance = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double bound = 1e-3 * distance;
    if (!(distance > 0.0 && reach + bound <= 0.1 * distance && distance < 1e30))
        return;
    const double c = std::cos(std::asin(bound / distance) + std::asin(reach / (distance - bound))) - 1e-5;
    if (!(c > 0.5))
        return;
    axis[0] = float(cx / distance);
    axis[1] = float(cy / distance);
    axis[2] = float(cz / distance);
    cos2 = float(c * c);
    originBound2 = float(bound * bound * (1.0 - 1e-5));
}

} // namespace ox::tovra

#pragma once
// The hit frames of several mesh hits at once: the same answers as
// Mesh::hitDetails, bit for bit, computed eight hits to a vector. A stage
// that shades a batch of hits collects those on plain meshes into jobs and
// hands them over together; each job carries its own instance, so hits on
// any mix of meshes and instances share the vectors, and a job's answer
// depends on nothing but its own hit.

#include <ox/math.h>
#include <ox/types.h>

#include "engine/geometry/mesh.h"
#include "engine/geometry/shading_frame.h"

namespace ox::tovra {

class Material;
struct Instance;

// One hit and where its answers go (as hitDetails's arguments). A caller
// that reads neither the UVs nor the local point of a hit may leave uvs or
// localPoint null: those are then neither computed nor written.
struct MeshHitJob {
    const Mesh* mesh;
    const Instance* instance;
    const TraceRayHit* rayHit;
    const Material* material;
    SurfaceHit* hit;
    math::Vec2f* uvs;
    math::Vec3f* localPoint;
    ShadingFrame* frame;
    bool* front;
};

// The mesh whose hits hitDetailsLanes answers, or null for an intersector
// it leaves to hitDetails: other surface kinds (or kinds derived from Mesh),
// meshes traced through a delegate, and meshes that hold tangents for the
// material's channel.
const Mesh* laneMesh(const Intersector* intersector, const Instance& instance, const Material* material);

// Fills every job's outputs as mesh->hitDetails(...) would, its return value
// in *front. Every job's mesh must be one laneMesh gave for the job's
// instance and material.
void hitDetailsLanes(const MeshHitJob* jobs, u32 count);

} // namespace ox::tovra

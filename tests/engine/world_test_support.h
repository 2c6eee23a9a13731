#pragma once
// Shared set-up of the world and mesh tests: one ray tracing device for the
// whole suite, meshes built from plain arrays, instances placed by a matrix,
// a mesh made a light, and a world of those instances committed on its own
// thread.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <ox/math.h>

#include "engine/geometry/embree_device.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/render_instance.h"
#include "engine/geometry/world.h"

namespace ox::tovra::test {

inline EmbreeDevice sharedDevice()
{
    static EmbreeDevice device = embree::newDevice(false);
    return device;
}

// Row-major matrix (column vectors, translation in the fourth column).
inline math::MatT<4, double> matrix(std::initializer_list<double> rows)
{
    math::MatT<4, double> m = math::MatT<4, double>::identity();
    int i = 0;
    for (double v : rows) {
        m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

inline math::MatT<4, double> rotationZ(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return matrix({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

inline math::MatT<4, double> rotationX(double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return matrix({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
}

inline math::MatT<4, double> scaling(double x, double y, double z)
{
    return matrix({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

inline math::MatT<4, double> translation(double x, double y, double z)
{
    return matrix({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1});
}

// An owned mesh of quads (triangles repeat their last index) or triangles.
inline std::unique_ptr<Mesh> makeMesh(const std::vector<math::Vec3f>& points, const std::vector<math::Vec4u>& quads,
                                      const std::vector<math::Vec3u>& triangles = {})
{
    auto mesh = std::make_unique<Mesh>();
    mesh->_vVertices.assign(points.data(), points.data() + points.size());
    mesh->_vQuads.assign(quads.data(), quads.data() + quads.size());
    mesh->_vTriangles.assign(triangles.data(), triangles.data() + triangles.size());
    mesh->updateBounds();
    mesh->valid = true;
    return mesh;
}

inline std::unique_ptr<Instance> place(Intersector* surface, const math::MatT<4, double>& m, u32 slot)
{
    auto instance = std::make_unique<Instance>();
    instance->intersector = surface;
    instance->index = slot;
    instance->setTransform(m, true);
    return instance;
}

// A mesh made a light under an instance (slot 10), its light record set up
// and prepared in the world build's order.
struct MeshLight {
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Instance> instance;
    LightRecord record;

    MeshLight(std::unique_ptr<Mesh> m, const math::MatT<4, double>& xform) : mesh(std::move(m))
    {
        instance = place(mesh.get(), xform, 10);
        instance->lightEntry = &record;
        record.instance = instance.get();
        mesh->setupSphericalRectangle(*instance);
        mesh->prepareLightSampling(*instance);
    }
};

// A world over surfaces (intersector slots from 2) and instances (slots from
// 10), committed and waited for.
struct TestWorld {
    std::vector<Intersector*> surfaces{nullptr, nullptr};
    std::vector<Instance*> instances = std::vector<Instance*>(10, nullptr);
    SceneIntersector world;

    WorldTables tables()
    {
        WorldTables t;
        t.device = sharedDevice();
        t.intersectors = surfaces.data();
        t.intersectorCount = surfaces.size();
        t.instances = instances.data();
        t.instanceCount = instances.size();
        return t;
    }

    void commit()
    {
        world.createScene(sharedDevice());
        world.startCommit(tables());
        world.waitForCommit();
    }
};

} // namespace ox::tovra::test

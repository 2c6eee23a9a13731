// Meshes rendered as analytic shapes: the "renderAs" predicates, the
// delegate each text chooses with its size, bounds and mesh flags, and the
// replace-or-resize rule across builds.

#include <memory>

#include <gtest/gtest.h>

#include "engine/geometry/bevel_box.h"
#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/disk_surface.h"
#include "engine/geometry/mesh.h"
#include "engine/geometry/quad_surface.h"
#include "engine/geometry/render_as.h"
#include "engine/geometry/sphere_surface.h"

namespace {

using namespace ox::tovra;
using ox::String;

// One build of the mesh with these options; the previous build's options
// are kept the way the mesh build keeps them.
void build(Mesh& mesh, const char* renderAs, ox::math::Vec3d boxSize, double radius = 0.0,
           const char* rounding = "relative")
{
    mesh.previousOptions = mesh.options;
    mesh.options.renderAs = String(renderAs);
    mesh.options.boxSize = boxSize;
    mesh.options.radius = radius;
    mesh.options.rounding = String(rounding);
    updateRenderAsDelegate(mesh);
}

TEST(RenderAs, Predicates)
{
    const struct {
        const char* text;
        bool boxOrCove, disk, plane, own;
    } cases[] = {
        {"box", true, false, false, false},       {"BOX", true, false, false, false},
        {"infinitycove", true, false, false, false}, {"sphere", false, false, false, false},
        {"Cylinder", false, false, false, false}, {"plane", false, false, true, false},
        {"DISK", false, true, false, false},       {"mesh", false, false, false, true},
        {"", false, false, false, true},          {"torus", false, false, false, true},
    };
    for (const auto& c : cases) {
        const String s(c.text);
        EXPECT_EQ(renderAsBoxOrCove(s), c.boxOrCove) << c.text;
        EXPECT_EQ(renderAsDisk(s), c.disk) << c.text;
        EXPECT_EQ(renderAsPlane(s), c.plane) << c.text;
        EXPECT_EQ(rendersOwnGeometry(s), c.own) << c.text;
    }
    Mesh mesh;
    EXPECT_TRUE(rendersOwnGeometry(mesh)); // "mesh" by default
}

TEST(RenderAs, DelegateKindSizeBoundsAndFlags)
{
    const ox::math::Vec3d half(1, 3, 2);
    struct Case {
        const char* text;
        float bounds[6];
        bool noEmitter, cone;
    };
    const Case cases[] = {
        {"box", {-1, -3, -2, 1, 3, 2}, true, false},
        {"infinityCove", {-1, -3, -2, 1, 3, 2}, true, false},
        {"sphere", {-2, -2, -2, 2, 2, 2}, false, false}, // radius (bx + by)/2
        {"cylinder", {-2, -2, -2, 2, 2, 2}, false, false},
        {"plane", {-1, -3, 0, 1, 3, 0}, false, true},
        {"disk", {-2, -2, 0, 2, 2, 0}, false, true},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        mesh.noEmitter = !c.noEmitter; // stale flags are cleared
        mesh.coneFootprint = !c.cone;
        mesh.dirty = false;
        build(mesh, c.text, half, 0.25, "absolute");
        ASSERT_TRUE(mesh.renderAsDelegate) << c.text;
        Surface* d = mesh.renderAsDelegate.get();
        EXPECT_TRUE(mesh.dirty) << c.text;
        EXPECT_TRUE(d->dirty) << c.text;
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(d->bounds[k], c.bounds[k]) << c.text << " " << k;
            EXPECT_EQ(mesh.bounds[k], d->bounds[k]) << c.text;
        }
        EXPECT_EQ(mesh.noEmitter, c.noEmitter) << c.text;
        EXPECT_EQ(mesh.coneFootprint, c.cone) << c.text;
        EXPECT_EQ(mesh.primitiveCount(), d->primitiveCount());
        if (auto* box = dynamic_cast<BevelBoxSurface*>(d)) {
            EXPECT_EQ(box->size, ox::math::Vec3f(2, 6, 4));
            EXPECT_FLOAT_EQ(box->rho, 0.25f);
            EXPECT_EQ(box->relative, 0);
            EXPECT_EQ(box->topFaceMode, String(c.text) == "box" ? kBoxAllFaces : kBoxNoTopFace);
            EXPECT_TRUE(box->noEmitter);
        } else if (auto* sphere = dynamic_cast<SphereSurface*>(d)) {
            EXPECT_EQ(sphere->radius, 2.0f);
            EXPECT_EQ(sphere->centre, ox::math::Vec3f(0, 0, 0));
        } else if (auto* cylinder = dynamic_cast<CylinderSurface*>(d)) {
            EXPECT_EQ(cylinder->radius, 2.0f);
            EXPECT_EQ(cylinder->height, 4.0f);
        } else if (auto* quad = dynamic_cast<QuadSurface*>(d)) {
            EXPECT_EQ(quad->width, 2.0f);
            EXPECT_EQ(quad->height, 6.0f);
            EXPECT_TRUE(quad->nonUniformScaleOk);
        } else if (auto* disk = dynamic_cast<DiskSurface*>(d)) {
            EXPECT_EQ(disk->radius, 2.0f);
        } else {
            ADD_FAILURE() << "unexpected delegate for " << c.text;
        }
    }
}

TEST(RenderAs, ReplaceOrResizeAcrossBuilds)
{
    Mesh mesh;
    build(mesh, "sphere", {1, 1, 1});
    Surface* first = mesh.renderAsDelegate.get();
    ASSERT_NE(dynamic_cast<SphereSurface*>(first), nullptr);

    // The same text with a new size resizes in place.
    first->dirty = false;
    mesh.dirty = false;
    build(mesh, "sphere", {2, 2, 1});
    EXPECT_EQ(mesh.renderAsDelegate.get(), first);
    EXPECT_EQ(static_cast<SphereSurface*>(first)->radius, 2.0f);
    EXPECT_TRUE(first->dirty);
    EXPECT_TRUE(mesh.dirty);
    // Unchanged parameters leave everything clean.
    first->dirty = false;
    mesh.dirty = false;
    build(mesh, "sphere", {2, 2, 1});
    EXPECT_EQ(mesh.renderAsDelegate.get(), first);
    EXPECT_FALSE(first->dirty);
    EXPECT_FALSE(mesh.dirty);

    // Sphere -> cylinder -> sphere: each switch makes a new delegate.
    build(mesh, "cylinder", {2, 2, 1});
    EXPECT_NE(dynamic_cast<CylinderSurface*>(mesh.renderAsDelegate.get()), nullptr);
    build(mesh, "sphere", {2, 2, 1});
    EXPECT_NE(dynamic_cast<SphereSurface*>(mesh.renderAsDelegate.get()), nullptr);

    // "box" then "Box": both select the box, but the changed text replaces it.
    build(mesh, "box", {1, 1, 1}, 0.1, "absolute");
    BevelBoxSurface* box = dynamic_cast<BevelBoxSurface*>(mesh.renderAsDelegate.get());
    ASSERT_NE(box, nullptr);
    box->name = String("first box");
    build(mesh, "box", {1, 1, 1}, 0.1, "absolute");
    EXPECT_EQ(mesh.renderAsDelegate.get(), box);
    EXPECT_EQ(box->name, "first box");
    build(mesh, "Box", {1, 1, 1}, 0.1, "absolute");
    ASSERT_NE(dynamic_cast<BevelBoxSurface*>(mesh.renderAsDelegate.get()), nullptr);
    EXPECT_TRUE(mesh.renderAsDelegate->name.isEmpty());

    // An unchanged cove with a new radius rebuilds the same box's tables.
    build(mesh, "infinityCove", {1, 1, 1}, 0.1, "absolute");
    BevelBoxSurface* cove = dynamic_cast<BevelBoxSurface*>(mesh.renderAsDelegate.get());
    ASSERT_NE(cove, nullptr);
    EXPECT_FLOAT_EQ(cove->rho, 0.1f);
    cove->dirty = false;
    build(mesh, "infinityCove", {1, 1, 1}, 0.3, "absolute");
    EXPECT_EQ(mesh.renderAsDelegate.get(), cove);
    EXPECT_FLOAT_EQ(cove->rho, 0.3f);
    EXPECT_TRUE(cove->dirty);
    EXPECT_EQ(cove->topFaceMode, kBoxNoTopFace);
    // Relative rounding: radius 1 rounds by half the smallest size.
    build(mesh, "infinityCove", {1, 2, 3}, 1.0, "RELATIVE");
    EXPECT_EQ(mesh.renderAsDelegate.get(), cove);
    EXPECT_FLOAT_EQ(cove->rho, 1.0f);
    EXPECT_EQ(cove->relative, 1);

    // Back to the mesh's own polygons: no delegate, the mesh's bounds stay.
    mesh.bounds[0] = -7.0f;
    build(mesh, "mesh", {1, 1, 1});
    EXPECT_FALSE(mesh.renderAsDelegate);
    EXPECT_EQ(mesh.bounds[0], -7.0f);
    EXPECT_FALSE(mesh.noEmitter);
    EXPECT_FALSE(mesh.coneFootprint);
}

TEST(RenderAs, EnsureBoxDelegate)
{
    Mesh mesh;
    mesh.options.renderAs = String("box");
    BevelBoxSurface* box = ensureBoxDelegate(mesh);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->noEmitter);
    EXPECT_EQ(box->size, ox::math::Vec3f(0, 0, 0));
    EXPECT_EQ(box->rho, 0.0f);
    // Unchanged text: the same box.
    mesh.previousOptions.renderAs = String("box");
    EXPECT_EQ(ensureBoxDelegate(mesh), box);
    // A delegate of another kind under an unchanged text is replaced by a box.
    mesh.setDelegate(std::make_unique<SphereSurface>());
    BevelBoxSurface* again = ensureBoxDelegate(mesh);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(mesh.renderAsDelegate.get(), again);
}

} // namespace

// Normal and tangent-frame drawing: which cylinders a mesh gets, their path
// hashes and colours, and where each one starts, points and ends.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/geometry/cylinder_surface.h"
#include "engine/geometry/mesh.h"
#include "engine/materials/material.h"
#include "engine/scene/engine_scene.h"
#include "engine/scene/frame_drawing.h"

namespace ox::tovra {
namespace {

using math::Vec3d;
using Mat4 = math::MatT<4, double>;

// Treats p as a column vector with w = 1, so the translation sits in column 3 of m. The bottom row
// is not read and nothing is divided by w, which limits this helper to affine matrices.
Vec3d apply(const Mat4& m, const Vec3d& p)
{
    Vec3d r;
    for (int i = 0; i < 3; ++i)
        r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    return r;
}

// Base and tip of a drawn cylinder (its local axis runs from z = -0.5 to 0.5).
Vec3d base(const DrawnCylinder& c) { return apply(c.xform, Vec3d(0, 0, -0.5)); }
Vec3d tip(const DrawnCylinder& c) { return apply(c.xform, Vec3d(0, 0, 0.5)); }

// Compares component by component with an absolute tolerance, because mesh points are stored as
// floats while the expected values are computed in doubles. A NaN component fails too.
void expectNear(const Vec3d& a, const Vec3d& b, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6) << what << " component " << i;
}

// The ASSERT inside needs a void function and leaves only this function. If create fails, the test
// is marked as failed but the caller still runs on.
template <class T>
void fill(Vector<T>& v, const std::vector<T>& items)
{
    ASSERT_TRUE(v.create(items.size()));
    for (u64 i = 0; i < items.size(); ++i)
        v[i] = items[i];
}

// A unit square at z = 0 with normals +z, as two triangles or one quad
// (repeated `copies` times); local box from (0, 0, 0) to (1, 1, 0).
void square(Mesh& m, bool triangles, u32 copies = 1)
{
    // The corners run counterclockwise seen from +z, in agreement with the +z normals below.
    fill(m._vVertices, {math::Vec3f(0, 0, 0), math::Vec3f(1, 0, 0), math::Vec3f(1, 1, 0), math::Vec3f(0, 1, 0)});
    fill(m._vNormals, {math::Vec3f(0, 0, 1), math::Vec3f(0, 0, 1), math::Vec3f(0, 0, 1), math::Vec3f(0, 0, 1)});
    if (triangles) {
        fill(m._vTriangles, {math::Vec3u(0, 1, 2), math::Vec3u(0, 2, 3)});
    } else {
        // Every copy names the same four points, so five copies give 20 corners to draw while the
        // vertices and the box stay those of one square.
        std::vector<math::Vec4u> quads(copies, math::Vec4u(0, 1, 2, 3));
        fill(m._vQuads, quads);
    }
    // Minimum first, then maximum. The box is written by hand, and its diagonal, sqrt(2), is the
    // length from which the tests derive the expected size of a normal.
    const float box[6] = {0, 0, 0, 1, 1, 0};
    for (int k = 0; k < 6; ++k)
        m.bounds[k] = box[k];
}

TEST(FrameDrawing, NormalsOfTwoTrianglesAndFiveQuads)
{
    struct Case {
        bool triangles;
        u32 copies;
        u64 expected;
        std::vector<FrameColour> colours; // per corner
    };
    using C = FrameColour;
    const Case cases[] = {
        {true, 1, 6, {C::red, C::green, C::blue}},
        {false, 5, 20, {C::red, C::green, C::blue, C::yellow}},
    };
    // A base other than zero shows that the hashes are counted from h: the first cylinder gets
    // 1001, not 1.
    const u64 h = 1000;
    // A tenth of half the box diagonal: 0.1 * 0.5 * 1.41421 = 0.0707.
    const double s = 0.1 * 0.5 * std::sqrt(2.0);
    for (const Case& c : cases) {
        Mesh m;
        square(m, c.triangles, c.copies);
        ASSERT_TRUE(canDrawFrames(m, FrameDrawMode::normals));
        const std::vector<DrawnCylinder> drawn = frameCylinders(m, FrameDrawMode::normals, false, h, Mat4::identity());
        ASSERT_EQ(drawn.size(), c.expected);
        const u64 corners = c.colours.size();
        for (u64 i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].pathHash, h + i + 1);
            EXPECT_EQ(drawn[i].colour, c.colours[i % corners]) << i;
            // Cylinders come polygon by polygon, corner by corner. Cylinder 7 of the quads is
            // polygon 7 / 4 = 1, corner 7 % 4 = 3, which is point 3 and yellow.
            const u32 point = c.triangles ? m._vTriangles[i / 3][i % 3] : m._vQuads[i / 4][i % 4];
            const Vec3d p(m._vVertices[point].x, m._vVertices[point].y, m._vVertices[point].z);
            expectNear(base(drawn[i]), p, "base on the point");
            expectNear(tip(drawn[i]), p + s * Vec3d(0, 0, 1), "tip along the normal");
        }
    }
}

TEST(FrameDrawing, FlipTurnsNormalsAndTransformPlacesThem)
{
    Mesh m;
    square(m, true);
    Mat4 xform = Mat4::identity();
    // The point (1, 0, 0) goes to (2 * 1 + 10, 0, -1) = (12, 0, -1). The stretch runs across the
    // normal, so the expected length below is the same as without a transform.
    xform(0, 0) = 2.0; // stretched along x, then moved
    xform(0, 3) = 10.0;
    xform(2, 3) = -1.0;
    const std::vector<DrawnCylinder> drawn = frameCylinders(m, FrameDrawMode::normals, true, 0, xform);
    ASSERT_EQ(drawn.size(), 6u);
    const double s = 0.1 * 0.5 * std::sqrt(2.0);
    // Corner 1 of triangle 0 is the point (1, 0, 0).
    expectNear(base(drawn[1]), Vec3d(12, 0, -1), "base moved by the transform");
    // The flag turns +z into -z, so the tip lies below the base, at z = -1.0707.
    expectNear(tip(drawn[1]), Vec3d(12, 0, -1 - s), "flipped normal");
}

TEST(FrameDrawing, NormalAxesAvoidTheAuxiliaryAxis)
{
    // The direction d and the two axes expected for it. In each row X equals d x Y and Y is the
    // auxiliary axis: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    struct Case {
        Vec3d d, X, Y;
    };
    const Case cases[] = {
        {Vec3d(0, 0, 1), Vec3d(-1, 0, 0), Vec3d(0, 1, 0)},
        {Vec3d(0, -1, 0), Vec3d(0, 0, 1), Vec3d(1, 0, 0)}, // (0, 1, 0) cannot serve: (1, 0, 0) does
        {Vec3d(0, 1, 0), Vec3d(0, 0, -1), Vec3d(1, 0, 0)},
    };
    for (const Case& c : cases) {
        Vec3d X, Y;
        normalAxes(c.d, X, Y);
        expectNear(X, c.X, "X");
        expectNear(Y, c.Y, "Y");
        // If d were parallel to the auxiliary axis, the cross product would be zero and
        // normalising it would give NaN. The rows with d along y guard against that.
        EXPECT_TRUE(std::isfinite(X.x) && std::isfinite(Y.x));
    }
}

TEST(FrameDrawing, TangentFramesOfATriangle)
{
    Mesh m;
    // A right triangle with legs 2 and 1 and a longest side of sqrt(5). It has no normals, so only
    // the tangent-frame mode can use it.
    fill(m._vVertices, {math::Vec3f(0, 0, 0), math::Vec3f(2, 0, 0), math::Vec3f(0, 1, 0)});
    fill(m._vTriangles, {math::Vec3u(0, 1, 2)});
    EXPECT_FALSE(canDrawFrames(m, FrameDrawMode::normals)) << "no normals to draw";
    ASSERT_TRUE(canDrawFrames(m, FrameDrawMode::tangentFrames));

    const std::vector<DrawnCylinder> drawn = frameCylinders(m, FrameDrawMode::tangentFrames, false, 7, Mat4::identity());
    ASSERT_EQ(drawn.size(), 3u);
    // The square-root mapping of the sample (0.5, 0.5) onto a triangle gives the weights 1 - r,
    // 0.5 * r and 0.5 * r. The first corner is the origin and drops out, which leaves P = (0.7071,
    // 0.3536, 0).
    const double r = std::sqrt(0.5);
    const Vec3d P = 0.5 * r * Vec3d(2, 0, 0) + 0.5 * r * Vec3d(0, 1, 0);
    // A quarter of sqrt(5), about 0.559. Here sqrt(5) is the longest edge and the box diagonal
    // alike.
    const double s = 0.25 * std::sqrt(5.0);
    const FrameColour colours[3] = {FrameColour::red, FrameColour::green, FrameColour::blue};
    std::vector<Vec3d> axes;
    for (u64 i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i].pathHash, 7 + i + 1);
        EXPECT_EQ(drawn[i].colour, colours[i]);
        expectNear(base(drawn[i]), P, "base at the triangle's middle sample");
        const Vec3d axis = tip(drawn[i]) - base(drawn[i]);
        EXPECT_NEAR(math::length(axis), s, 1e-6);
        axes.push_back(axis / s);
    }
    // Blue has a fixed direction. Red and green are held only to being perpendicular, so the
    // choice of tangent around the normal stays open.
    expectNear(axes[2], Vec3d(0, 0, 1), "blue along the geometric normal");
    EXPECT_NEAR(math::dot(axes[0], axes[1]), 0.0, 1e-6);
    EXPECT_NEAR(math::dot(axes[0], axes[2]), 0.0, 1e-6);
}

TEST(FrameDrawing, NothingToDraw)
{
    Mesh empty;
    EXPECT_TRUE(frameCylinders(empty, FrameDrawMode::tangentFrames, false, 0, Mat4::identity()).empty());
    Mesh m;
    square(m, false);
    // The mesh has polygons and normals, so the empty result comes from the mode alone.
    EXPECT_TRUE(frameCylinders(m, FrameDrawMode::none, false, 0, Mat4::identity()).empty());
    // A corner naming a missing point is skipped, the others drawn.
    m._vQuads[0] = math::Vec4u(0, 1, 2, 99);
    EXPECT_EQ(frameCylinders(m, FrameDrawMode::normals, false, 0, Mat4::identity()).size(), 3u);
}

// ---- the drawing step of the render scene ---------------------------------------------

namespace sdk = ox::tovra_sdk;

// A render scene with just enough set up for drawFrames: the reserved slots and a cylinder surface
// in slot 1, which the drawn instances must share.
struct DrawScene {
    sdk::Scene scene;
    EngineScene s;
    DrawScene()
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        s.setScene(scene);
        // Must come before the write to intersectors[1] below, since the slot has to exist first.
        // The index of a surface has to equal its position in that table.
        s.reserveSlots();
        auto* cylinder = new CylinderSurface();
        cylinder->index = 1;
        s.intersectors[1] = cylinder;
    }

    // An instance of a square mesh, with or without normals.
    Instance* meshInstance(const char* name, u64 pathHash, bool normals)
    {
        Mesh* m = s.createMesh();
        m->node = s.sdkScene.createNode(String("mesh"), String(name), String());
        square(*m, true);
        if (!normals)
            m->_vNormals = Vector<math::Vec3f>();
        const sdk::Node xf = s.sdkScene.createNode(String("xform"), String(name) + "Xform", String());
        return s.addInstance(xf, pathHash, m, Mat4::identity(), nullptr, nullptr, true, true);
    }

    // No test here creates a lambert node itself, so this counts the nodes that drawing has made.
    u64 lamberts() const { return s.sdkScene.nodes(String("lambert"), false).size(); }
};

TEST(FrameDrawing, DrawsTheFirstSuitableMeshWithFourMaterials)
{
    DrawScene d;
    d.meshInstance("bare", 100, false); // no normals: skipped in normals mode
    Instance* drawn = d.meshInstance("shaded", 200, true);
    ASSERT_NE(drawn, nullptr);
    // The instance table already holds reserved slots and the two meshes, so the checks below work
    // with the growth and not with the total.
    const u64 before = d.s.instances.size();

    drawFrames(d.s, FrameDrawMode::normals);
    ASSERT_EQ(d.s.instances.size(), before + 6);
    const char* names[3] = {"__r__mat__", "__g__mat__", "__b__mat__"};
    for (u64 i = 0; i < 6; ++i) {
        const Instance* c = d.s.instances[before + i];
        // Hashes counted from 200 prove that the second mesh was chosen. The bare mesh would have
        // given 101 onwards.
        EXPECT_EQ(c->pathHash, 200 + i + 1);
        EXPECT_EQ(c->intersector, d.s.intersectors[1]);
        ASSERT_NE(c->material, nullptr);
        EXPECT_EQ(c->material->node.name(), String(names[i % 3]));
    }
    // Triangles use three colours, yet the yellow material is made as well: the set of four is
    // created as a whole.
    EXPECT_EQ(d.lamberts(), 4u);
    const sdk::Node yellow = d.s.sdkScene.findNode(String("__y__mat__"));
    ASSERT_TRUE(yellow);
    const math::RgbaT<double> rgba = yellow.input(String("reflectance")).asRgba(false, nullptr);
    EXPECT_DOUBLE_EQ(rgba.r, 0.6);
    EXPECT_DOUBLE_EQ(rgba.g, 0.6);
    EXPECT_DOUBLE_EQ(rgba.b, 0.0);
    EXPECT_DOUBLE_EQ(rgba.a, 1.0);

    // Again: new instances every time, the same material nodes.
    const u64 materials = d.s.materials.size();
    // Drawing adds to the instances without replacing the earlier ones, hence 12. The materials
    // must be found again, or each call would add four more nodes.
    drawFrames(d.s, FrameDrawMode::normals);
    EXPECT_EQ(d.s.instances.size(), before + 12);
    EXPECT_EQ(d.lamberts(), 4u);
    EXPECT_EQ(d.s.materials.size(), materials);
}

TEST(FrameDrawing, NoSuitableMeshCreatesNothing)
{
    DrawScene d;
    d.meshInstance("bare", 100, false);
    const u64 before = d.s.instances.size();
    drawFrames(d.s, FrameDrawMode::normals);
    EXPECT_EQ(d.s.instances.size(), before);
    // No lambert nodes means that the materials are not made until a suitable mesh has been found.
    EXPECT_EQ(d.lamberts(), 0u);

    // Tangent frames need no normals: 3 per triangle.
    drawFrames(d.s, FrameDrawMode::tangentFrames);
    EXPECT_EQ(d.s.instances.size(), before + 6);
    EXPECT_EQ(d.lamberts(), 4u);
}

} // namespace
} // namespace ox::tovra

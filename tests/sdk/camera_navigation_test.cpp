// Camera navigation: the 4 x 4 determinant and inverse, the decomposed
// transform metadata, and orbit, pan, zoom and framing on a camera below a
// parent transform (expected world matrices worked out by hand).

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <ox/math_routines.h>
#include <tovra_sdk/camera_navigation.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

using Mat4 = ox::math::MatT<4, double>;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;

constexpr double kPi = 3.14159265358979323846;

Mat4 makeMat(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& p)
{
    Mat4 m;
    m.m[0] = {x.x, x.y, x.z, 0};
    m.m[1] = {y.x, y.y, y.z, 0};
    m.m[2] = {z.x, z.y, z.z, 0};
    m.m[3] = {p.x, p.y, p.z, 1};
    return m;
}

Mat4 diag(double a, double b, double c, double d)
{
    Mat4 m;
    m.m[0][0] = a;
    m.m[1][1] = b;
    m.m[2][2] = c;
    m.m[3][3] = d;
    return m;
}

std::string text(const Mat4& m)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s += "[";
        for (int j = 0; j < 4; ++j)
            s += std::to_string(m.m[i][j]) + (j < 3 ? " " : "]");
    }
    return s;
}

void expectMatNear(const Mat4& actual, const Mat4& expected, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tol)
                << "element " << i << "," << j << "\n actual   " << text(actual) << "\n expected " << text(expected);
}

void expectVecNear(const Vec3& actual, const Vec3& expected, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

// ---- determinant and inverse ------------------------------------------------------

TEST(CameraNavigationMath, DeterminantAndInverseTable)
{
    // A rotation of 90 degrees about Z with a translation: its inverse undoes
    // the translation, then turns back.
    const Mat4 turn = makeMat({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, 4, 5});
    const Mat4 turnBack = makeMat({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-4, 3, -5});
    struct Case {
        const char* what;
        Mat4 m;
        double det;
        Mat4 inv;
    };
    const Case cases[] = {
        {"identity", Mat4::identity(), 1, Mat4::identity()},
        {"scale", diag(2, 4, -5, 1), -40, diag(0.5, 0.25, -0.2, 1)},
        {"rigid", turn, 1, turnBack},
        // Singular: the adjugate times 1e12.
        {"flat", diag(0, 1, 1, 1), 0, diag(1e12, 0, 0, 0)},
        // A tiny negative determinant is replaced by +1e-12, flipping signs.
        {"tiny negative", diag(-1e-13, 1, 1, 1), -1e-13, diag(1e12, -0.1, -0.1, -0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(detail::determinant(c.m), c.det, 1e-12 * std::fabs(c.det) + 1e-25);
        expectMatNear(detail::inverse(c.m), c.inv, 1e-9);
    }
    // A general matrix: m * inverse(m) is the identity.
    Mat4 general = makeMat({1, 2, 0}, {0, 1, 3}, {2, 0, 1}, {1, -2, 4});
    general.m[0][3] = 0.5;
    expectMatNear(general * detail::inverse(general), Mat4::identity(), 1e-12);
}

// ---- the fixture ------------------------------------------------------------------------

// A parent transform P above the camera's own transform; the camera starts at
// (0, -10, 0) in the world looking along +Y at the origin, its y row pointing
// down (0, 0, -1). Focus 10 m, zoom 1: the orbit pivot is the origin.
enum class Parent { Turned, Scaled };

class CameraNavigation : public ::testing::TestWithParam<Parent> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(implOf(scene)->loadDefs(String()));
        scene.settings(true).input("iprScale").set(100.0);
        root = scene.createNode("xform", "root");
        camXf = scene.createNode("xform", "camXf");
        cam = scene.createNode("camera", "cam");
        lens = scene.createNode("thinLens", "lens");
        sensor = scene.createNode("sensor", "sensor");
        ASSERT_TRUE(camXf.parentTo(root));
        ASSERT_TRUE(cam.parentTo(camXf));
        cam.input("lens") = lens;
        cam.input("sensor") = sensor;
        cam.input("resolution") = Vec2{1500, 1000};
        sensor.input("size") = Vec2{36, 24};
        sensor.input("filmFit") = "horizontal";
        sensor.input("pixelAspect") = 1.0;
        lensStep = firstStep(lens);
        ASSERT_TRUE(lensStep);
        lensStep.input("focalLen") = 50.0;
        lensStep.input("focusDist") = 10.0;

        // Parent: a turn of +90 degrees about Z (p -> (-y, x, z)) or a uniform
        // scale of 2, each followed by a lift of 5 along Z.
        scale = GetParam() == Parent::Scaled ? 2 : 1;
        Mat4 parent = GetParam() == Parent::Turned ? makeMat({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 5})
                                                   : makeMat({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 5});
        firstStep(root).input("xform") = parent;
        xform = firstStep(camXf).input("xform");
        ASSERT_TRUE(xform);
        setWorld(startWorld());
    }

    // Element 0 of the node's motion steps (new nodes may already have one).
    static Input firstStep(Node node)
    {
        Input steps = node.input("steps");
        return steps.inputCount() > 0 ? steps.input(u64(0)) : steps.appendElement();
    }

    // The world matrix with unit axes x, y, z (scaled like the parent) at p.
    Mat4 world(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& p) const
    {
        return makeMat(x * scale, y * scale, z * scale, p);
    }
    Mat4 startWorld() const { return world({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -10, 0}); }

    // Stores the local matrix that puts the camera at world w, inverting the
    // parent by hand.
    void setWorld(const Mat4& w)
    {
        const auto back = [&](const Vec3& v) {
            // Undo the parent's linear part.
            return GetParam() == Parent::Turned ? Vec3{v.y, -v.x, v.z} : v / 2.0;
        };
        Vec3 rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = Vec3{w.m[i].x, w.m[i].y, w.m[i].z};
        xform = makeMat(back(rows[0]), back(rows[1]), back(rows[2]), back(rows[3] - Vec3{0, 0, 5}));
    }

    // Paths keep a copy of the transforms: a new one sees the latest.
    Path path() const { return root.firstPathTo(cam); }
    Mat4 worldNow() const { return path().transform(0); }
    Mat4 localNow() const { return xform.asMat4(); }
    Vec3 positionNow() const
    {
        const Mat4 m = worldNow();
        return {m.m[3].x, m.m[3].y, m.m[3].z};
    }
    double focusNow() const { return lensStep.input("focusDist").asReal(); }

    // The result is what was stored (a change below the matrix equality of
    // 1e-12 is not written) and what the world now shows.
    void expectMoved(const Mat4& result, const Mat4& expectedWorld, double tol = 1e-9)
    {
        expectMatNear(result, localNow(), 1e-12);
        expectMatNear(worldNow(), expectedWorld, tol);
    }

    Scene scene;
    Node root, camXf, cam, lens, sensor;
    Input lensStep, xform;
    double scale = 1;
};

INSTANTIATE_TEST_SUITE_P(Parents, CameraNavigation, ::testing::Values(Parent::Turned, Parent::Scaled),
                         [](const auto& info) { return info.param == Parent::Turned ? "Turned" : "Scaled"; });

// ---- orbit --------------------------------------------------------------------------------

TEST_P(CameraNavigation, OrbitTable)
{
    struct Case {
        const char* what;
        Vec2 delta;
        Mat4 expected;
    };
    const Case cases[] = {
        {"no motion", {0, 0}, startWorld()},
        {"full turn", {360, 0}, startWorld()},
        // -90 degrees about +Z around the origin: from -Y to -X, looking +X.
        {"quarter turn", {90, 0}, world({0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {-10, 0, 0})},
        {"back quarter", {-90, 0}, world({0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {10, 0, 0})},
        // -90 degrees about the camera's horizontal axis: above the pivot,
        // looking straight down.
        {"tilt over", {0, 90}, world({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWorld(startWorld());
        expectMoved(orbitCamera(path(), c.delta), c.expected);
    }
}

TEST_P(CameraNavigation, OrbitFromStraightDownStaysFinite)
{
    setWorld(world({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 10}));
    // q1 turns the down axis row (0, 1, 0) into (1, 0, 0); the tilt axis
    // comes from it, not from the (vertical) view axis.
    expectMoved(orbitCamera(path(), {90, 0}), world({0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 10}));
}

TEST_P(CameraNavigation, OrbitKeepsLookingAtThePivotFromTheSameDistance)
{
    const Vec2 deltas[] = {{37, -21}, {-140, 65}, {12.5, 170}};
    for (const Vec2& delta : deltas) {
        setWorld(startWorld());
        orbitCamera(path(), delta);
        const Mat4 m = worldNow();
        const Vec3 p{m.m[3].x, m.m[3].y, m.m[3].z};
        const Vec3 z = ox::math::normalize(Vec3{m.m[2].x, m.m[2].y, m.m[2].z});
        EXPECT_NEAR(ox::math::length(p), 10, 1e-9) << delta.x << "," << delta.y;
        expectVecNear(p + z * 10.0, {0, 0, 0}, 1e-9);
        EXPECT_NEAR(detail::determinant(m), scale * scale * scale, 1e-9); // still a rigid turn
    }
}

TEST_P(CameraNavigation, OrbitWritesTheTransformMetadata)
{
    const Mat4 local = orbitCamera(path(), {90, 0});
    const auto pos = xform.meta(String("pos"), AttrType::Pos3).asPos3();
    expectVecNear(pos.vec(), {local.m[3].x, local.m[3].y, local.m[3].z}, 1e-12);
    const Vec3 s = xform.meta(String("sca"), AttrType::Vec3).asVec3();
    expectVecNear(s, ox::math::scaleOf(local), 1e-12);
}

// ---- zoom ---------------------------------------------------------------------------------

TEST_P(CameraNavigation, ZoomTable)
{
    struct Case {
        const char* what;
        double zoom;
        Vec2 delta;
        bool updateFocus;
        double expectedY; // camera's world y; it moves along +Y only
        double expectedFocus;
    };
    const Case cases[] = {
        {"halves the distance", 1, {95, 95}, false, -5, 10},
        {"doubles the distance", 1, {-95, -95}, false, -20, 10},
        {"opposite deltas cancel", 1, {10, -10}, false, -10, 10},
        {"one axis", 1, {19, 0}, false, -10 + 10 - 10 / 1.1, 10},
        // Zoom 2: the pivot is 5 away; halved to 2.5, focus = 2 * 2.5.
        {"focus follows with zoom", 2, {95, 95}, true, -7.5, 5},
        {"focus follows moving out", 1, {-95, -95}, true, -20, 20},
        // Zoom 0 counts as 1e-5: the pivot is 1e6 away.
        {"zoom zero", 0, {95, 95}, false, -10 + 5e5, 10},
        {"zoom beyond the top", 1e6, {95, 95}, false, -10 + 5e-5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWorld(startWorld());
        lensStep.input("focusDist") = 10.0;
        ASSERT_TRUE(implOf(cam)->findNamedInput(String("zoom"), false)->setReal(c.zoom));
        const Mat4 local = zoomCamera(path(), c.delta, c.updateFocus);
        Mat4 expected = startWorld();
        expected.m[3].y = c.expectedY;
        expectMoved(local, expected, 1e-9 * std::fabs(c.expectedY));
        EXPECT_NEAR(focusNow(), c.expectedFocus, 1e-12);
    }
}

// ---- pan ------------------------------------------------------------------------------------

TEST_P(CameraNavigation, PanTable)
{
    // Film 0.036 x 0.024 m; k = (10 / 1) * (-1000 / 50) = -200 world units per
    // metre of film. The camera's x axis is world +X, its y axis world -Z.
    struct Case {
        const char* what;
        Vec2 delta;
        Vec3 expected;
    };
    const Case cases[] = {
        {"none", {0, 0}, {0, -10, 0}},
        {"right", {0.1, 0}, {-200 * 0.1 * 0.036, -10, 0}},
        {"down", {0, 0.5}, {0, -10, 200 * 0.5 * 0.024}},
        {"both", {-0.25, -1}, {200 * 0.25 * 0.036, -10, -200 * 0.024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWorld(startWorld());
        const Mat4 local = panCamera(path(), c.delta);
        Mat4 expected = startWorld();
        expected.m[3] = {c.expected.x, c.expected.y, c.expected.z, 1};
        expectMoved(local, expected);
    }
}

TEST_P(CameraNavigation, PanOverABlownUpRegionUsesTheRegionsShareOfTheFilm)
{
    Node region = scene.createNode("region", "region");
    region.input("size") = Vec2{750, 500};
    region.input("offset") = Vec2{0, 0};
    region.input("blowUp") = true;
    cam.input("region") = region;
    // Half the film each way: the same delta moves half as far.
    panCamera(path(), {0.1, 0.5});
    expectVecNear(positionNow(), {-100 * 0.1 * 0.036, -10, 100 * 0.5 * 0.024}, 1e-9);

    // Without blow-up the region does not matter.
    setWorld(startWorld());
    region.input("blowUp") = false;
    panCamera(path(), {0.1, 0});
    expectVecNear(positionNow(), {-200 * 0.1 * 0.036, -10, 0}, 1e-9);
}

TEST_P(CameraNavigation, PanOnAMirroredCameraStillFollowsThePointer)
{
    // The x axis row flipped: the determinant turns negative, the sign flips
    // the step, and the step runs along the flipped axis, so the world motion
    // is the same as for the unmirrored camera.
    setWorld(world({-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -10, 0}));
    panCamera(path(), {0.1, 0});
    expectVecNear(positionNow(), {-200 * 0.1 * 0.036, -10, 0}, 1e-9);
}

TEST_P(CameraNavigation, PanWithoutALensDoesNotMove)
{
    cam.input("lens") = Node();
    const Mat4 before = localNow();
    expectMatNear(panCamera(path(), {0.3, 0.2}), before, 0);
}

// ---- framing ------------------------------------------------------------------------------

TEST_P(CameraNavigation, ZoomExtentsTable)
{
    const double framed = 0.05 * 1 * 2 / 0.024; // about 4.1667
    struct Case {
        const char* what;
        Vec3 centre;
        double radius;
        double distance;
    };
    const Case cases[] = {
        {"unit sphere", {1, 2, 3}, 1, framed},
        {"bigger sphere", {0, 0, 0}, 3, 3 * framed},
        {"everything", {1, 2, 3}, 1e30, 10},
        // The single-precision 1e24 is the first radius that counts as everything.
        {"float limit", {1, 2, 3}, 1.0000000138484279e24, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWorld(startWorld());
        lensStep.input("focusDist") = 10.0;
        const Mat4 local = zoomExtents(path(), c.centre, c.radius);
        Mat4 expected = startWorld(); // the orientation stays
        expected.m[3] = {c.centre.x, c.centre.y - c.distance, c.centre.z, 1};
        expectMoved(local, expected, 1e-9 * (1 + c.distance));
        EXPECT_NEAR(focusNow(), c.distance, 1e-12 * c.distance);
    }
}

TEST_P(CameraNavigation, ZoomExtentsOnAPointPutsTheCameraOnIt)
{
    const Mat4 local = zoomExtents(path(), {4, 5, 6}, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(std::isfinite(local.m[i][j]));
    expectVecNear(positionNow(), {4, 5, 6}, 1e-9);
}

TEST_P(CameraNavigation, ZoomExtentsFollowsTheFilmFit)
{
    // On a square image the horizontal fit gives a 36 mm square film, the
    // vertical one a 24 mm square.
    cam.input("resolution") = Vec2{1000, 1000};
    struct Case {
        const char* fit;
        double shorter; // metres
    };
    const Case cases[] = {{"horizontal", 0.036}, {"vertical", 0.024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        setWorld(startWorld());
        sensor.input("filmFit") = c.fit;
        zoomExtents(path(), {0, 0, 0}, 1);
        expectVecNear(positionNow(), {0, -0.05 * 2 / c.shorter, 0}, 1e-9);
    }
}

// ---- robustness -------------------------------------------------------------------------

TEST(CameraNavigationEmpty, AnEmptyPathGivesFiniteMatricesAndWritesNothing)
{
    const Path empty;
    const Mat4 results[] = {orbitCamera(empty, {10, 10}), panCamera(empty, {0.1, 0.1}),
                            zoomCamera(empty, {5, 5}, true), zoomExtents(empty, {1, 1, 1}, 1)};
    for (const Mat4& m : results)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(m.m[i][j]));
}

// ---- metadata -------------------------------------------------------------------------------

TEST(CameraNavigationMeta, DecomposesPositionRotationAndScale)
{
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    struct Case {
        const char* what;
        Mat4 m;
        Vec3 rot;
        Vec3 sca;
    };
    const Case cases[] = {
        {"identity", Mat4::identity(), {0, 0, 0}, {1, 1, 1}},
        {"turn about Z with scale", makeMat(Vec3{c30, s30, 0} * 2.0, Vec3{-s30, c30, 0} * 3.0, {0, 0, 4}, {1, 2, 3}),
         {0, 0, kPi / 6}, {2, 3, 4}},
        {"turn about X", makeMat({1, 0, 0}, {0, c30, s30}, {0, -s30, c30}, {0, 0, 0}), {kPi / 6, 0, 0}, {1, 1, 1}},
        // x axis straight up and straight down: the rotation about Y is pinned.
        {"x axis up", makeMat({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}), {0, -kPi / 2, 0}, {1, 1, 1}},
        {"x axis down", makeMat({0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}), {kPi / 2, kPi / 2, 0}, {1, 1, 1}},
        // A flat axis falls back to no rotation at all.
        {"flat axis", makeMat({0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {7, 8, 9}), {0, 0, 0}, {1, 0, 1}},
    };
    Scene scene;
    scene.defineNode("holder");
    Node holder = scene.createNode("holder", "h");
    Input x = holder.createInput("x", AttrType::Mat4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        updateTransformMeta(x, c.m);
        expectVecNear(x.meta(String("pos"), AttrType::Pos3).asPos3().vec(), {c.m.m[3].x, c.m.m[3].y, c.m.m[3].z},
                      1e-12);
        expectVecNear(x.meta(String("rot"), AttrType::Vec3).asVec3(), c.rot, 1e-12);
        expectVecNear(x.meta(String("sca"), AttrType::Vec3).asVec3(), c.sca, 1e-12);
    }
}

} // namespace

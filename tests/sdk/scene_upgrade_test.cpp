// The upgrade of scenes written by older file versions: which rule blocks run
// for which version, what each block rewrites, and the matrix helpers behind
// the coordinate conversions. Each scene is built with the old-style inputs
// directly and given the file version an older reader would have stored.

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "scene_test_support.h"
#include "files/scene_upgrade.h"

using namespace scene_test;
namespace um = ox::tovra_sdk::impl::upgrade_math;
using Mat3 = um::Mat3;
using Mat4 = um::Mat4;
using Vec2 = ox::math::VecT<2, double>;
using Rgba = ox::math::RgbaT<double>;

namespace {

constexpr double kPi = 3.141592653589793;

// Fills the matrix row by row, so the nine arguments read like the matrix on paper. The list must
// hold at least nine values, because the iterator advances nine times without being compared with
// the end.
Mat3 rows3(std::initializer_list<double> v)
{
    Mat3 m;
    auto it = v.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = *it++;
    return m;
}

::testing::AssertionResult near(const Mat3& a, const Mat3& b, double eps = 1e-9)
{
    // The condition is written as a negated "<=" so that NaN counts as a difference: every
    // comparison with NaN is false, and the negation turns that into a failure. A plain "> eps"
    // would let NaN pass as equal. With eps 0 the elements must compare equal exactly.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
                return ::testing::AssertionFailure() << "differs at " << i << "," << j << ": " << a.m[i][j]
                                                     << " vs " << b.m[i][j];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const Mat4& a, const Mat4& b, double eps = 1e-9)
{
    // Same NaN-rejecting comparison as for the 3 x 3 matrices, over all sixteen elements, so the
    // translation row and the last column count too.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
                return ::testing::AssertionFailure() << "differs at " << i << "," << j << ": " << a.m[i][j]
                                                     << " vs " << b.m[i][j];
    return ::testing::AssertionSuccess();
}

// Points are row vectors here, so the translation lives in row 3. The row is replaced, not added
// to: a translation already in m is lost, and the corner becomes 1. The matrix is taken by value,
// so the caller's one is unchanged.
Mat4 translated(Mat4 m, double x, double y, double z)
{
    m.m[3] = {x, y, z, 1};
    return m;
}

// Gives each test a new scene with the node definitions loaded. A test builds old-style content
// with make(), in() and add(), calls run() once the nodes are complete, then reads the result back
// through the typed getters. The getters dereference what in() returns, so they suit inputs that
// must exist; has() is the check for removed ones.
class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Definitions come first, because the nodes made later take inputs such as "opacity" or
        // "xform" from them. The fatal assertion keeps a test body from running when loading
        // fails, where in() would have nothing to find.
        s = implOf(scene);
        ASSERT_TRUE(s->loadDefs(String()));
    }

    // Upgrades the scene as if it had been stored with the given version. All blocks whose limit
    // is at or after that version take part, so expected values describe the result of the whole
    // chain from there on, not of one block alone. The final check covers the new version stamp
    // for each test that uses this helper.
    void run(u64 version)
    {
        s->setFileVersion(version);
        impl::upgradeLegacyScene(s);
        EXPECT_EQ(scene.fileVersion(), 20241014u);
    }

    Node make(const char* type, const char* name) { return scene.createNode(type, name); }

    // Finds an existing input and does not add one. Most callers use the result without a null
    // check, so a misspelt or removed name crashes the test rather than failing an expectation.
    static impl::Input* in(const Node& n, const char* name)
    {
        return implOf(n)->findNamedInput(String(name), false);
    }
    static bool has(const Node& n, const char* name) { return implOf(n)->hasInput(String(name)); }
    // Puts an input on this one node, leaving the node's definition alone. This is how old-style
    // inputs such as "heading" or "triangles" get into a scene. Where an input of the same name is
    // already present with another type, tests call removeInput first.
    static impl::Input* add(const Node& n, const char* name, AttrType type)
    {
        return implOf(n)->createInput(String(name), type);
    }
    static double real(const Node& n, const char* name)
    {
        // Starting from NaN makes a read that stores nothing visible: NaN equals no expected
        // number, so the comparison in the test fails instead of matching a leftover zero.
        double v = std::nan("");
        in(n, name)->asReal(&v, false, nullptr);
        return v;
    }
    static String text(const Node& n, const char* name)
    {
        String v;
        in(n, name)->asString(&v, false, nullptr);
        return v;
    }
    // Returns null when the input links no node, which lets tests compare the link directly with
    // implOf() of a handle or with nullptr. The cast back from the interface relies on the scene's
    // nodes being impl::Node objects.
    static impl::Node* nodeIn(const Node& n, const char* name)
    {
        interfaces::INode* v = nullptr;
        in(n, name)->asNode(&v, false, nullptr);
        return static_cast<impl::Node*>(v);
    }
    static Mat3 mat3(const Node& n, const char* name)
    {
        Mat3 m;
        in(n, name)->asMat3(&m, false, nullptr);
        return m;
    }
    static Mat4 mat4(const Node& n, const char* name)
    {
        Mat4 m;
        in(n, name)->asMat4(&m, false, nullptr);
        return m;
    }
    static Rgba rgba(const Node& n, const char* name)
    {
        Rgba c;
        in(n, name)->asRgba(&c, false, nullptr);
        return c;
    }
    // The transform of a node with motion steps (element 0, member xform).
    static impl::Input* stepXform(const Node& n)
    {
        // Makes sure there is something to read or write: an empty "steps" array gets an element
        // 0, and an element without "xform" gets that member. As a result even a read through
        // transformOf() can add inputs to the scene.
        impl::Input* steps = in(n, "steps");
        if (steps->inputCount() == 0)
            steps->appendElement();
        impl::Input* first = steps->input(u64(0));
        // The cast to const picks the const overload of input(), whose result can be tested for
        // null when the member is absent. The const_cast then restores write access for
        // setTransform(); the input itself belongs to a mutable scene.
        if (impl::Input* xf = static_cast<const impl::Input*>(first)->input(String("xform")))
            return const_cast<impl::Input*>(xf);
        return first->createInput(String("xform"), AttrType::Mat4);
    }
    static Mat4 transformOf(const Node& n)
    {
        Mat4 m;
        stepXform(n)->asMat4(&m, false, nullptr);
        return m;
    }
    static void setTransform(const Node& n, const Mat4& m) { stepXform(n)->setMat4(m); }
    // Each call adds one more array element and does not look for the child first, so the same
    // node can be listed twice. The up-axis test relies on that.
    static void appendChild(const Node& parent, const Node& child)
    {
        in(parent, "children")->appendElement()->setNode(implOf(child));
    }

    // The scene owns its implementation; s is a plain pointer into it, set in SetUp and valid as
    // long as this member lives.
    Scene scene;
    impl::Scene* s = nullptr;
};

// ---- version gating -----------------------------------------------------------------

TEST_F(Upgrade, BlocksRunForEveryVersionUpToTheirOwn)
{
    // One row of the gating table. A flag says whether the block has to leave its mark for that
    // version. The limits are inclusive: 20200520 still runs block E, 20200521 no longer does.
    struct Case {
        u64 version;
        bool blockA;     // exactly the oldest version
        bool blockB;     // up to 20191122
        bool blockE;     // up to 20200520
        bool blockO;     // up to 20240924
    };
    // The rows come in pairs around each limit, the limit itself and the next number, so an
    // off-by-one comparison in the gating shows up. The last two rows are the current version and
    // a later one; neither runs a block, yet both end with the version 20241014.
    const Case cases[] = {
        {20181004, true, true, true, true},   {20181005, false, true, true, true},
        {20191122, false, true, true, true},  {20191123, false, false, true, true},
        {20200520, false, false, true, true}, {20200521, false, false, false, true},
        {20240924, false, false, false, true}, {20240925, false, false, false, false},
        {20241014, false, false, false, false}, {20300101, false, false, false, false},
    };
    // The upgrade changes the scene and its version, so each row needs a scene of its own.
    // SCOPED_TRACE adds the version to failure messages, which would otherwise not tell which row
    // failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Scene fresh;
        impl::Scene* fs = implOf(fresh);
        ASSERT_TRUE(fs->loadDefs(String()));
        // From here one witness per block is planted: "layers" on the sheet for A, "ground" on the
        // dome for B, a bump strength of 50 for E and "denoise" on the beauty pass for O. The pass
        // is linked from the settings node like the other passes in these tests.
        Node sheet = fresh.createNode("sheet", "sheet1");
        add(sheet, "layers", AttrType::Array);
        Node dome = fresh.createNode("colorDome", "dome1");
        add(dome, "ground", AttrType::Bool)->setBool(true);
        Node bump = fresh.createNode("bumpMap", "bump1");
        in(bump, "strength")->setReal(50);
        Node settings = fresh.settings(true);
        Node pass = fresh.createNode("beautyPass", "beauty");
        in(settings, "beautyPass")->setNode(implOf(pass));
        add(pass, "denoise", AttrType::Bool)->setBool(true);

        fs->setFileVersion(c.version);
        impl::upgradeLegacyScene(fs);
        EXPECT_EQ(fresh.fileVersion(), 20241014u);
        // The checks compare for equality with the flag instead of just expecting the change, so
        // they fail in both directions: when a block is skipped that should run, and when one runs
        // that should not. For 20191123, "ground" must still be there while the strength must
        // already be 0.5.
        EXPECT_EQ(!has(sheet, "layers"), c.blockA);
        EXPECT_EQ(!has(dome, "ground"), c.blockB);
        EXPECT_EQ(real(bump, "strength") == 0.5, c.blockE);
        EXPECT_EQ(!has(pass, "denoise"), c.blockO);
        EXPECT_EQ(text(pass, "denoiseImage") == "atEnd", c.blockO);
    }
}

TEST_F(Upgrade, ReadingAnOlderFileUpgradesItUnlessTheIdentityIsKept)
{
    // The process id in the name keeps test processes that run at the same time from writing to
    // each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("upgrade-" + std::to_string(::getpid()) + ".kfa");
    {
        // The stream lives in its own block so that it is closed, and its text flushed to disk,
        // before the scene reads the file. Version 20200101 lies below the limit 20200520, so the
        // strength of 50 is due for division by 100.
        std::ofstream out(file);
        out << "# version: 20200101\nbumpMap bump:\n  .strength = 50f;\n";
    }
    const String path(file.string().c_str());
    ASSERT_TRUE(scene.impl()->read(path, false));
    EXPECT_EQ(scene.fileVersion(), 20241014u);
    EXPECT_DOUBLE_EQ(real(scene.findNode("bump"), "strength"), 0.5);

    Scene kept;
    ASSERT_TRUE(implOf(kept)->loadDefs(String()));
    // A version different from the file's 20200101 is set first, so the test can tell whether the
    // scene's own version survives the read.
    implOf(kept)->setFileVersion(20230101);
    ASSERT_TRUE(kept.impl()->read(path, true));
    // This is the check that rules out an upgrade. The strength alone would not do: an upgrade
    // from 20230101 skips the bump block and would leave 50 as well, but it would stamp 20241014.
    EXPECT_EQ(kept.fileVersion(), 20230101u);
    EXPECT_DOUBLE_EQ(real(kept.findNode("bump"), "strength"), 50);
    std::filesystem::remove(file);
}

TEST_F(Upgrade, NullSceneIsIgnored)
{
    // There is nothing to compare afterwards; returning without a crash is the whole test.
    impl::upgradeLegacyScene(nullptr);
}

// ---- block A: the oldest layered materials ----------------------------------------

TEST_F(Upgrade, LayerSurfaceAndMediumObjectsMoveToInputs)
{
    Node film = make("thinFilm", "film");
    Node scatter = make("constant", "scatter");
    Node layer = make("layer", "layer1");
    // Old layers kept these values one level down, in the object inputs "surface" and "medium".
    // The test fills both with a mix of plain values and node links, since links have to arrive as
    // links to the same nodes.
    impl::Input* surface = add(layer, "surface", AttrType::Object);
    surface->createInput(String("opacity"), AttrType::Real)->setReal(40);
    surface->createInput(String("roughness"), AttrType::Real)->setReal(0.3);
    surface->createInput(String("coating"), AttrType::Node)->setNode(implOf(film));
    impl::Input* medium = add(layer, "medium", AttrType::Object);
    medium->createInput(String("transmittance"), AttrType::Rgba)->setRgba(Rgba(0.5, 0.25, 1, 1));
    medium->createInput(String("scattering"), AttrType::Node)->setNode(implOf(scatter));

    run(20181004);
    EXPECT_FALSE(has(layer, "surface"));
    EXPECT_FALSE(has(layer, "medium"));
    // The surface opacity went through the layer's old opacity input.
    EXPECT_FALSE(has(layer, "opacity"));
    // The number is moved unscaled: 40 goes in and 40 comes out under the new name.
    EXPECT_DOUBLE_EQ(real(layer, "surfaceOpacity"), 40);
    EXPECT_DOUBLE_EQ(real(layer, "roughness"), 0.3);
    EXPECT_EQ(nodeIn(layer, "thinFilm"), implOf(film));
    EXPECT_EQ(nodeIn(layer, "scattering"), implOf(scatter));
    EXPECT_TRUE(rgba(layer, "transmittance") == Rgba(0.5, 0.25, 1, 1));
}

TEST_F(Upgrade, LayerWithOnlyCoatingGetsThinFilm)
{
    Node film = make("thinFilm", "film");
    Node layer = make("layer", "layer1");
    add(layer, "surface", AttrType::Object)->createInput(String("coating"), AttrType::Node)->setNode(implOf(film));
    // The value is read before the upgrade instead of being written as a number, so the test holds
    // whatever default the definition gives. It shows that a surface object without "roughness"
    // leaves the layer's own value alone.
    const double roughness = real(layer, "roughness");
    run(20181004);
    EXPECT_EQ(nodeIn(layer, "thinFilm"), implOf(film));
    EXPECT_FALSE(has(layer, "surface"));
    EXPECT_DOUBLE_EQ(real(layer, "roughness"), roughness);
}

TEST_F(Upgrade, SheetKeepsOpacityAndMaterialLayersBecomeOneLayer)
{
    Node sheet = make("sheet", "sheet1");
    in(sheet, "opacity")->setReal(70);
    Node first = make("layer", "first");
    Node second = make("layer", "second");
    // The array lists two layers, but the new "layer" input holds a single link. The first element
    // wins, so the order of the two appends matters to the expectation below.
    impl::Input* layers = add(sheet, "layers", AttrType::Array);
    layers->appendElement()->setNode(implOf(first));
    layers->appendElement()->setNode(implOf(second));

    run(20181004);
    EXPECT_FALSE(has(sheet, "layers"));
    EXPECT_EQ(nodeIn(sheet, "layer"), implOf(first));
    // Only a node typed exactly "layer" moves its opacity.
    EXPECT_DOUBLE_EQ(real(sheet, "opacity"), 70);
}

TEST_F(Upgrade, SurfaceCoatingAndLensDiaphragm)
{
    Node film = make("thinFilm", "film");
    Node metal = make("conductor", "metal");
    add(metal, "coating", AttrType::Node)->setNode(implOf(film));
    Node lens = make("thinLens", "lens1");
    // Three members, three outcomes: "blades" has the expected type and is copied, "rotation"
    // carries a string where a real is expected and is skipped, and "unknown" has no counterpart
    // in the aperture and must not create one.
    impl::Input* diaphragm = add(lens, "diaphragm", AttrType::Object);
    diaphragm->createInput(String("blades"), AttrType::UInt)->setUInt(9);
    diaphragm->createInput(String("rotation"), AttrType::String)->set(String("wrong type"));
    diaphragm->createInput(String("unknown"), AttrType::Real)->setReal(1);

    run(20181004);
    EXPECT_FALSE(has(metal, "coating"));
    EXPECT_EQ(nodeIn(metal, "thinFilm"), implOf(film));
    EXPECT_FALSE(has(lens, "diaphragm"));
    impl::Input* aperture = in(lens, "aperture");
    // The variables start at 0, a value neither check accepts, so a read that stores nothing
    // cannot pass as 9 or 60.
    u64 blades = 0;
    static_cast<const impl::Input*>(aperture)->input(String("blades"))->asUInt(&blades, false, nullptr);
    EXPECT_EQ(blades, 9u);
    double rotation = 0;
    static_cast<const impl::Input*>(aperture)->input(String("rotation"))->asReal(&rotation, false, nullptr);
    EXPECT_DOUBLE_EQ(rotation, 60); // a member of another type is not copied
    EXPECT_EQ(static_cast<const impl::Input*>(aperture)->input(String("unknown")), nullptr);
}

// ---- block B: dome angles -------------------------------------------------------

TEST_F(Upgrade, DomeAnglesBecomeRotationUnderNeutralAxes)
{
    // The up-axis block always follows and re-reads every dome's rotation, so
    // the results below are of both blocks.
    Node dome = make("imageDome", "dome1");
    // Both headings fit an angle of heading plus 180 degrees: 90 gives 270, and the -180 of the
    // third dome gives 0. That third dome has no "elevation" at all, which counts like the
    // explicit 0 given here.
    add(dome, "heading", AttrType::Real)->setReal(90);
    add(dome, "elevation", AttrType::Real)->setReal(0);
    Node plain = make("imageDome", "dome2");
    const Mat3 custom = rows3({0, 1, 0, -1, 0, 0, 0, 0, 1});
    // This starting matrix is a quarter turn about Z, the same one the first dome is expected to
    // end with. Its own expected result is in turn the matrix the first dome has between the two
    // blocks, so the two domes check the exchange of the axes both ways.
    in(plain, "xform")->setMat3(custom);
    Node level = make("imageDome", "dome3");
    add(level, "heading", AttrType::Real)->setReal(-180); // a zero angle: the identity

    run(20191122);
    EXPECT_FALSE(has(dome, "heading"));
    EXPECT_FALSE(has(dome, "elevation"));
    // Heading 90 gives 270 degrees about Y, rows (0,0,1) (0,1,0) (-1,0,0),
    // which the up-axis block reads as a quarter turn about Z.
    EXPECT_TRUE(near(mat3(dome, "xform"), rows3({0, 1, 0, -1, 0, 0, 0, 0, 1})));
    // No angles and neither special axis system: the first block keeps the
    // transform, and the up-axis block alone turns Z into Y.
    EXPECT_TRUE(near(mat3(plain, "xform"), rows3({0, 0, 1, 0, 1, 0, -1, 0, 0})));
    EXPECT_TRUE(near(mat3(level, "xform"), Mat3::identity()));
}

TEST_F(Upgrade, DomeUnderSwappedAxesConvertsTransformAndScale)
{
    Node world = scene.world(true);
    // swapYZ scaled by 2: the comparison is on the normalised axes.
    Mat4 axes = Mat4::identity();
    // Rows 1 and 2 are exchanged and all three have length 2. Dividing each row by its length
    // gives (1,0,0) (0,0,1) (0,1,0), the pure swap that the dome block has to recognise.
    axes.m[0] = {2, 0, 0, 0};
    axes.m[1] = {0, 0, 2, 0};
    axes.m[2] = {0, 2, 0, 0};
    setTransform(world, axes);
    Node dome = make("imageDome", "dome1");
    in(dome, "scale")->setVec2(Vec2(100, 50));
    Node flat = make("imageDome", "dome2");
    in(flat, "scale")->setVec2(Vec2(100, 0));

    run(20191122);

    // The identity became domeB * inverse(domeA) = rows (0,1,0) (-1,0,0) (0,0,-1),
    // which the up-axis block then rebuilds from its angles (pi/2 about Z, pi
    // about X, read in the new axes).
    EXPECT_TRUE(near(mat3(dome, "xform"), um::eulerRotation(kPi, -kPi / 2, 0, "yzx")));
    Vec2 scale;
    in(dome, "scale")->asVec2(&scale, false, nullptr);
    // The width stays at 100. The height is a percentage that turns into its negated reciprocal:
    // -10000 / 50 = -200.
    EXPECT_DOUBLE_EQ(scale.x, 100);
    EXPECT_DOUBLE_EQ(scale.y, -200);
    // A zero height cannot be inverted: the scale stays rather than turn infinite.
    in(flat, "scale")->asVec2(&scale, false, nullptr);
    EXPECT_DOUBLE_EQ(scale.y, 0);
    EXPECT_TRUE(std::isfinite(scale.x));
}

TEST_F(Upgrade, EnvironmentGroundBecomesHemispherical)
{
    Node dome = make("colorDome", "dome1");
    add(dome, "ground", AttrType::Bool)->setBool(true);
    run(20191122);
    EXPECT_FALSE(has(dome, "ground"));
    // Starts as false, the opposite of the expected value, so a read that stores nothing fails the
    // test.
    bool hemi = false;
    in(dome, "hemispherical")->asBool(&hemi, false, nullptr);
    EXPECT_TRUE(hemi);
}

// ---- block C: the up axis -------------------------------------------------------

TEST_F(Upgrade, UpAxisChangeMovesWorldIntoItsChildren)
{
    // The world's transform is not dropped when it is reset to the identity: it is multiplied,
    // together with the axis swap, into the children. Because the world lists the child twice, a
    // loop over the array without a memory of visited nodes would apply the change twice and miss
    // the expected matrix.
    Node world = scene.world(true);
    const Mat4 axes = translated(Mat4::identity(), 0, 0, 5);
    setTransform(world, axes);
    Node child = make("xform", "child");
    setTransform(child, translated(Mat4::identity(), 1, 2, 3));
    appendChild(world, child);
    appendChild(world, child); // listed twice, changed once

    // This version is past block B's limit of 20191122, so the dome-angle conversion stays out and
    // the up-axis changes are seen without it.
    run(20200325);
    EXPECT_TRUE(near(transformOf(world), Mat4::identity(), 0));
    // child times (axes with swapYZ on the right): translation (1,2,3)+(0,0,5) with y and z swapped.
    Mat4 expected = Mat4::identity();
    expected.m[1] = {0, 0, 1, 0};
    expected.m[2] = {0, 1, 0, 0};
    expected.m[3] = {1, 8, 2, 1};
    EXPECT_TRUE(near(transformOf(child), expected));
}

TEST_F(Upgrade, UpAxisChangeTurnsParentsOfCamerasAndGeometryOnce)
{
    Node world = scene.world(true);
    // The extra level matters. The world's transform and the axis swap go into its direct child
    // "outer", so the rigs below it show just the factor that their own cameras or geometry call
    // for.
    Node outer = make("xform", "outer");
    Node camRig = make("xform", "camRig");
    Node geoRig = make("xform", "geoRig");
    Node meshRig = make("xform", "meshRig");
    appendChild(world, outer);
    appendChild(outer, camRig);
    appendChild(outer, geoRig);
    appendChild(outer, meshRig);
    // Two cameras under one parent test that the parent is turned once. Flipping Y twice would
    // cancel out and give back the starting matrix, so a change made per camera would be noticed.
    appendChild(camRig, make("camera", "cam1"));
    appendChild(camRig, make("camera", "cam2"));
    appendChild(geoRig, make("sphere", "ball"));
    appendChild(meshRig, make("mesh", "shape"));
    const Mat4 start = translated(Mat4::identity(), 1, 2, 3);
    for (const Node& rig : {camRig, geoRig, meshRig})
        setTransform(rig, start);

    run(20200325);
    // The expected factors stand on the left, which changes the upper rows and leaves the
    // translation (1,2,3) as it was. The parent of a camera gets a flip of Y, the parent of a
    // sphere a change of axes, and the parent of a mesh nothing, which the last check demands
    // exactly with eps 0.
    const Mat4 flipYOnLeft = um::mul(rows3({1, 0, 0, 0, -1, 0, 0, 0, 1}), start);
    const Mat4 zUpOnLeft = um::mul(rows3({0, 0, -1, -1, 0, 0, 0, 1, 0}), start);
    EXPECT_TRUE(near(transformOf(camRig), flipYOnLeft));
    EXPECT_TRUE(near(transformOf(geoRig), zUpOnLeft));
    EXPECT_TRUE(near(transformOf(meshRig), start, 0));
}

TEST_F(Upgrade, UpAxisChangeRewritesDomesPathsPreviewAndPriority)
{
    Node dome = make("imageDome", "dome1");
    // Old nodes linked a separate path node; the upgrade copies its three parts to the node that
    // held the link and then drops the link. An unset link has nothing to copy, which is why the
    // texture below keeps its "path".
    Node pathNode = make("inputPath", "where");
    in(pathNode, "dir")->set(String("/maps"));
    in(pathNode, "file")->set(String("sky"));
    in(pathNode, "ext")->set(String(".hdr"));
    add(dome, "path", AttrType::Node)->setNode(implOf(pathNode));
    Node tex = make("fileTexture", "tex1");
    add(tex, "path", AttrType::Node); // holds nothing: stays
    Node sheet = make("sheet", "sheet1");
    // Two members the upgrade removes and one it does not know. The third shows that the preview
    // object is trimmed by name and not cleared as a whole.
    impl::Input* preview = in(sheet, "preview");
    preview->createInput(String("xform"), AttrType::Mat4);
    preview->createInput(String("focusDist"), AttrType::Real);
    preview->createInput(String("keep"), AttrType::Real);
    Node settings = scene.settings(true);
    // The upper-case spelling is deliberate input: "IDLE" has to be recognised and end up as
    // "low".
    in(settings, "priority")->set(String("IDLE"));

    run(20200325);
    // An identity dome stays an identity.
    EXPECT_TRUE(near(mat3(dome, "xform"), Mat3::identity()));
    EXPECT_EQ(text(dome, "dir"), "/maps");
    EXPECT_EQ(text(dome, "file"), "sky");
    EXPECT_EQ(text(dome, "ext"), ".hdr");
    EXPECT_FALSE(has(dome, "path"));
    EXPECT_TRUE(has(tex, "path"));
    const impl::Input* p = preview;
    EXPECT_EQ(p->input(String("xform")), nullptr);
    EXPECT_EQ(p->input(String("focusDist")), nullptr);
    EXPECT_NE(p->input(String("keep")), nullptr);
    EXPECT_EQ(text(settings, "priority"), "low");
}

TEST_F(Upgrade, UpAxisChangeConvertsDomeRotationsThroughTheirAngles)
{
    struct Case {
        Mat3 xform;
        Mat3 expected;
    };
    const double a = 0.4;
    // A rotation of 0.4 about Z has 0 in element [0][2], far from the gimbal limit, so it takes
    // the regular branch. The other two cases have exactly 1 and -1 there.
    const Mat3 rz = um::eulerRotation(0, 0, a, "xyz");
    // atan2 of a signed zero and 1 is again a signed zero, so the X angle in both gimbal rows is
    // zero and the expected matrices are plain quarter turns about Z. Together the rows show the
    // mapping: the old Z angle becomes the negated Y angle, and an old Y angle of -90 degrees
    // becomes +90 about Z.
    const Case cases[] = {
        // Regular branch: a rotation about Z becomes the same angle about Y, negated.
        {rz, um::eulerRotation(0, -a, 0, "yzx")},
        // Gimbal branches (|X[0][2]| above 0.999).
        {rows3({0, 0, 1, 0, 1, 0, -1, 0, 0}), um::eulerRotation(std::atan2(-0.0, 1.0), 0, kPi / 2, "yzx")},
        {rows3({0, 0, -1, 0, 1, 0, 1, 0, 0}), um::eulerRotation(std::atan2(0.0, 1.0), 0, -kPi / 2, "yzx")},
    };
    // Each matrix gets its own scene, as the version stamped by one upgrade would keep the blocks
    // from running for the next.
    for (const Case& c : cases) {
        Scene fresh;
        impl::Scene* fs = implOf(fresh);
        ASSERT_TRUE(fs->loadDefs(String()));
        Node dome = fresh.createNode("imageDome", "dome");
        in(dome, "xform")->setMat3(c.xform);
        fs->setFileVersion(20200325);
        impl::upgradeLegacyScene(fs);
        EXPECT_TRUE(near(mat3(dome, "xform"), c.expected));
    }
}

// ---- block D: UV conventions -------------------------------------------------------

TEST_F(Upgrade, MeshUvsAreFlippedInV)
{
    Node mesh = make("mesh", "shape");
    impl::Input* steps = in(mesh, "steps");
    impl::Input* step = steps->appendElement();
    // Uses the "uvs" member if the new element already has one and adds it otherwise, so the test
    // does not depend on what the definition puts into a step.
    impl::Input* uvs = static_cast<const impl::Input*>(step)->input(String("uvs"))
                           ? const_cast<impl::Input*>(static_cast<const impl::Input*>(step)->input(String("uvs")))
                           : step->createInput(String("uvs"), AttrType::Buffer);
    // Read as (u, v) pairs. The u values stay and v becomes 1 - v: 0 gives 1, 0.75 gives 0.25 and
    // 1 gives 0. The ends 0 and 1 are included because a flip by negation would fail there.
    const float pairs[] = {0.25f, 0.0f, 0.5f, 0.75f, 1.0f, 1.0f};
    ASSERT_TRUE(uvs->setBuffer(ox::BufRef(pairs, ox::DataType::Vec2f, 3)));

    run(20200427);
    ox::BufRef out;
    ASSERT_TRUE(uvs->asBuffer(&out, false, nullptr));
    EXPECT_EQ(out.type, ox::DataType::Vec2f);
    // Fatal, because the loop below reads six floats through a raw pointer; a shorter buffer would
    // be read past its end.
    ASSERT_EQ(out.count, 3u);
    const float* f = static_cast<const float*>(out.ptr);
    const float expected[] = {0.25f, 1.0f, 0.5f, 0.25f, 1.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
}

TEST_F(Upgrade, UvBufferOfOtherElementsIsReadOnlyWithinItsBytes)
{
    Node mesh = make("mesh", "shape");
    impl::Input* step = in(mesh, "steps")->appendElement();
    impl::Input* uvs = step->createInput(String("uvs"), AttrType::Buffer);
    // Three floats are one whole pair and half of another: only the pair is read.
    const float floats[] = {0.5f, 0.25f, 0.125f};
    ASSERT_TRUE(uvs->setBuffer(ox::BufRef(floats, ox::DataType::Float, 3)));
    run(20200427);
    ox::BufRef out;
    ASSERT_TRUE(uvs->asBuffer(&out, false, nullptr));
    EXPECT_EQ(out.type, ox::DataType::Vec2f);
    ASSERT_EQ(out.count, 1u);
    EXPECT_FLOAT_EQ(static_cast<const float*>(out.ptr)[1], 0.75f);

    // Bytes that are no floats never become NaN or infinity in the scene.
    Node other = make("mesh", "other");
    impl::Input* step2 = in(other, "steps")->appendElement();
    impl::Input* raw = step2->createInput(String("uvs"), AttrType::Buffer);
    // Two 32-bit integers have the size of one pair, so the buffer is long enough and gets
    // converted. The test is about the values: read as floats they are not finite, and the result
    // must be.
    const unsigned int bits[] = {0x7fc00000u, 0x7f800000u}; // NaN, infinity
    ASSERT_TRUE(raw->setBuffer(ox::BufRef(bits, ox::DataType::UInt32, 2)));
    // The first run left the scene at 20241014, where no block runs, so the version has to be set
    // back. The first mesh is flipped a second time by this call, which does not matter because
    // its buffer is not looked at again.
    s->setFileVersion(20200427);
    impl::upgradeLegacyScene(s);
    ASSERT_TRUE(raw->asBuffer(&out, false, nullptr));
    ASSERT_EQ(out.count, 1u);
    EXPECT_TRUE(std::isfinite(static_cast<const float*>(out.ptr)[0]));
    EXPECT_TRUE(std::isfinite(static_cast<const float*>(out.ptr)[1]));
}

TEST_F(Upgrade, TexformUvInputsAreRenamed)
{
    // The old name "repeatUV" has to turn into "repeat" with both components kept, which is why
    // they differ: with equal numbers an exchange of x and y would go unnoticed.
    Node tf = make("texform", "tf");
    add(tf, "repeatUV", AttrType::Vec2)->setVec2(Vec2(3, 4));
    Node maya = make("mayaTexform", "mtf");
    run(20200427);
    EXPECT_FALSE(has(tf, "repeatUV"));
    Vec2 repeat;
    in(tf, "repeat")->asVec2(&repeat, false, nullptr);
    EXPECT_EQ(repeat.x, 3);
    EXPECT_EQ(repeat.y, 4);
    // The variable holds the opposite of the expected value before each read: true before the
    // texform's false, then false before the mayaTexform's true. A read that stores nothing
    // therefore fails in both places.
    bool flip = true;
    in(tf, "flipV")->asBool(&flip, false, nullptr);
    EXPECT_FALSE(flip);
    in(maya, "flipV")->asBool(&flip, false, nullptr);
    EXPECT_TRUE(flip);
}

// ---- blocks E to K --------------------------------------------------------------------

TEST_F(Upgrade, BumpStrengthsAbovePercentBecomeFractions)
{
    struct Case {
        double before;
        double after;
    };
    // Values above 1 in magnitude are taken for percentages and divided by 100, so -200 gives -2.
    // Values from -1 to 1 are taken for fractions and stay. Both ends of that range are listed, as
    // the comparison must not include them.
    const Case cases[] = {{50, 0.5}, {-200, -2}, {1, 1}, {0.3, 0.3}, {-1, -1}};
    std::vector<Node> maps;
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "map" + std::to_string(i);
        // The node type alternates, so even positions test bump maps and odd ones normal maps.
        // Each type gets values that change and values that stay.
        Node m = make(i % 2 ? "normalMap" : "bumpMap", name.c_str());
        ++i;
        in(m, "strength")->setReal(c.before);
        maps.push_back(m);
    }
    run(20200520);
    for (size_t k = 0; k < maps.size(); ++k)
        EXPECT_DOUBLE_EQ(real(maps[k], "strength"), cases[k].after) << cases[k].before;
}

TEST_F(Upgrade, ExposureModeSolverAndStopConditions)
{
    // Older cameras kept their sensor settings in an object.
    Node iso100 = make("camera", "cam100");
    // The current "sensor" input has to go first, since the old object uses the same name with
    // another type.
    implOf(iso100)->removeInput(String("sensor"));
    // A fractional value just above 100 still has to give "both", so the choice cannot rest on
    // comparing with exactly 100.
    add(iso100, "sensor", AttrType::Object)->createInput(String("iso"), AttrType::Real)->setReal(100.7);
    Node iso200 = make("camera", "cam200");
    implOf(iso200)->removeInput(String("sensor"));
    add(iso200, "sensor", AttrType::Object)->createInput(String("iso"), AttrType::Real)->setReal(200);
    Node settings = scene.settings(true);
    Node pass = make("beautyPass", "beauty");
    in(settings, "beautyPass")->setNode(implOf(pass));
    in(pass, "solver")->set(String("sorvik"));
    // With "time" as the stop condition the target time is the real limit, so 90 moves to
    // "timeLimit". The next test has the other case, where it is discarded.
    add(pass, "stopAt", AttrType::String)->set(String("time"));
    add(pass, "targetTime", AttrType::Real)->setReal(90);

    run(20200620);
    EXPECT_EQ(text(iso100, "exposureMode"), "both");
    EXPECT_EQ(text(iso200, "exposureMode"), "aperture");
    // sorvik became quorin, which the later block leaves alone.
    EXPECT_EQ(text(pass, "solver"), "quorin");
    EXPECT_DOUBLE_EQ(real(pass, "timeLimit"), 90);
    EXPECT_FALSE(has(pass, "stopAt"));
    EXPECT_FALSE(has(pass, "targetTime"));
}

TEST_F(Upgrade, StopAtLevelKeepsTimeLimitAndDulveBecomesOrvane)
{
    Node settings = scene.settings(true);
    Node pass = make("beautyPass", "beauty");
    in(settings, "beautyPass")->setNode(implOf(pass));
    in(pass, "solver")->set(String("dulve"));
    // The limit of 12 is set so that it can be told apart from the target time of 90. When
    // rendering stops at a level, the target time was not in use: it must vanish without replacing
    // the 12.
    in(pass, "timeLimit")->setReal(12);
    add(pass, "stopAt", AttrType::String)->set(String("level"));
    add(pass, "targetTime", AttrType::Real)->setReal(90);
    run(20210319);
    EXPECT_EQ(text(pass, "solver"), "orvane");
    EXPECT_DOUBLE_EQ(real(pass, "timeLimit"), 12);
    EXPECT_FALSE(has(pass, "stopAt"));
    EXPECT_FALSE(has(pass, "targetTime"));
}

TEST_F(Upgrade, FilmicTonemappingBecomesAcesOrNothing)
{
    // The test defines the type itself, with the one input it needs, so that make() can create
    // filmic nodes.
    Node filmicDef = scene.defineNode("filmic");
    filmicDef.createInput("type", AttrType::String);
    Node acesFilm = make("filmic", "acesFilm");
    in(acesFilm, "type")->set(String("aces"));
    Node otherFilm = make("filmic", "otherFilm");
    in(otherFilm, "type")->set(String("hable"));
    // Three sensors for three outcomes: a filmic node of type "aces" is replaced by a node of type
    // aces, another filmic type leaves the link empty, and a node that is not filmic stays linked
    // as it is.
    Node a = make("sensor", "sensorA");
    in(a, "tonemapping")->setNode(implOf(acesFilm));
    Node b = make("sensor", "sensorB");
    in(b, "tonemapping")->setNode(implOf(otherFilm));
    Node c = make("sensor", "sensorC");
    Node keep = make("reinhard", "keep");
    in(c, "tonemapping")->setNode(implOf(keep));

    run(20210319);
    impl::Node* mapped = nodeIn(a, "tonemapping");
    // Fatal, because the next line reads a member through this pointer.
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->m_type, "aces");
    EXPECT_EQ(nodeIn(b, "tonemapping"), nullptr);
    EXPECT_EQ(nodeIn(c, "tonemapping"), implOf(keep));
    EXPECT_TRUE(scene.findNode("otherFilm")); // the filmic node itself stays
}

TEST_F(Upgrade, ComplexIorPathIsCopied)
{
    Node ior = make("complexIor", "ior1");
    // The same three path parts as for domes and textures, but here on a complexIor and from a
    // much later version, 20211215. At that version the earlier path conversion no longer runs, so
    // this result needs a step of its own.
    Node pathNode = make("inputPath", "where");
    in(pathNode, "dir")->set(String("/data"));
    in(pathNode, "file")->set(String("gold"));
    in(pathNode, "ext")->set(String(".nk"));
    add(ior, "path", AttrType::Node)->setNode(implOf(pathNode));
    run(20211215);
    EXPECT_FALSE(has(ior, "path"));
    EXPECT_EQ(text(ior, "dir"), "/data");
    EXPECT_EQ(text(ior, "file"), "gold");
    EXPECT_EQ(text(ior, "ext"), ".nk");
}

TEST_F(Upgrade, TrianglesBecomePolygonsWithinTheirBytes)
{
    // The count is in elements of the given type, not in words: two Vec3u are six words, while
    // seven UInt32 are seven. The conversion has to work from the byte size to get the same
    // meaning from both.
    struct Case {
        ox::DataType type;
        std::vector<unsigned int> data; // as 32-bit words
        u64 count;                      // in elements of type
        std::vector<unsigned int> expected;
    };
    // Each triangle becomes a four-cornered polygon by repeating its last index, so 2, 3, 0 turns
    // into 2, 3, 0, 0. Two words are less than one triangle and give an empty polygon buffer,
    // though the "triangles" input is still removed.
    const Case cases[] = {
        {ox::DataType::Vec3u, {0, 1, 2, 2, 3, 0}, 2, {0, 1, 2, 2, 2, 3, 0, 0}},
        // Seven words hold two whole triangles; the last word is not read.
        {ox::DataType::UInt32, {4, 5, 6, 7, 8, 9, 10}, 7, {4, 5, 6, 6, 7, 8, 9, 9}},
        {ox::DataType::UInt32, {1, 2}, 2, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        Scene fresh;
        impl::Scene* fs = implOf(fresh);
        ASSERT_TRUE(fs->loadDefs(String()));
        Node mesh = fresh.createNode("mesh", ("mesh" + std::to_string(i++)).c_str());
        ASSERT_TRUE(add(mesh, "triangles", AttrType::Buffer)->setBuffer(ox::BufRef(c.data.data(), c.type, c.count)));
        fs->setFileVersion(20220413);
        impl::upgradeLegacyScene(fs);
        EXPECT_FALSE(has(mesh, "triangles"));
        ox::BufRef out;
        ASSERT_TRUE(in(mesh, "polygons")->asBuffer(&out, false, nullptr));
        // A polygon has four indices, so the count times four must match the number of expected
        // words. Being fatal, this also guards the raw reads below; for the empty case the loop
        // does not run and the pointer is not touched.
        ASSERT_EQ(out.count * 4, c.expected.size());
        if (out.count) {
            EXPECT_EQ(out.type, ox::DataType::Vec4u);
        }
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(static_cast<const unsigned int*>(out.ptr)[k], c.expected[k]) << k;
    }
}

TEST_F(Upgrade, ParallelCamerasAndTriplanarSpace)
{
    Node ortho = make("camera", "ortho");
    add(ortho, "parallel", AttrType::Bool)->setBool(true);
    // The flag is present but false here. It must lead to "perspective" and be removed too, so the
    // conversion has to look at the value and not just at whether the input exists.
    Node persp = make("camera", "persp");
    add(persp, "parallel", AttrType::Bool)->setBool(false);
    Node tri = make("triplanar", "tri");
    in(tri, "space")->set(String("Object"));
    run(20220609);
    EXPECT_EQ(text(ortho, "projection"), "parallel");
    EXPECT_EQ(text(persp, "projection"), "perspective");
    EXPECT_FALSE(has(ortho, "parallel"));
    EXPECT_FALSE(has(persp, "parallel"));
    // "surface" (from "Object") is not renamed again by the next block.
    EXPECT_EQ(text(tri, "space"), "surface");
}

// ---- block L: procedural texture spaces and transforms ---------------------------

TEST_F(Upgrade, ProceduralSpacesScalesAndTransforms)
{
    struct SpaceCase {
        const char* before;
        const char* after;
    };
    // The renames form a chain: "static" becomes "world" and "world" becomes "uniform". Applying
    // them one after the other to the same node in the wrong order would carry "static" on to
    // "uniform"; the third row catches that.
    const SpaceCase spaces[] = {{"object", "object"}, {"world", "uniform"}, {"static", "world"}, {"uniform", "uniform"}};
    std::vector<Node> nodes;
    int i = 0;
    for (const SpaceCase& c : spaces) {
        Node n = make("noise", ("noise" + std::to_string(i++)).c_str());
        in(n, "space")->set(String(c.before));
        nodes.push_back(n);
    }
    add(nodes[0], "frequency", AttrType::Real)->setReal(2);
    Node vor = make("voronoi", "vor");
    in(vor, "scale")->setReal(4);
    // Scale 2 along X, 4 along Y, 1 along Z, moved to (1,2,3).
    Mat4 m = translated(Mat4::identity(), 1, 2, 3);
    // Only the diagonal changes, so each axis has its own length. The upgrade inverts the lengths,
    // 2 to 0.5 and 4 to 0.25, and must leave the translation as it is; inverting the whole matrix
    // would move it.
    m.m[0][0] = 2;
    m.m[1][1] = 4;
    in(vor, "xform")->setMat4(m);
    Node flat = make("voronoi", "flat");
    in(flat, "scale")->setReal(0);
    Mat4 squashed = Mat4::identity();
    squashed.m[2][2] = 0;
    in(flat, "xform")->setMat4(squashed);

    run(20221203);
    for (size_t k = 0; k < nodes.size(); ++k)
        EXPECT_EQ(text(nodes[k], "space"), spaces[k].after);
    // The frequency of 2 is turned into a size: 0.5 / 2 = 0.25. The voronoi below follows another
    // rule: 10 / 4 = 2.5.
    EXPECT_DOUBLE_EQ(real(nodes[0], "scale"), 0.25);
    EXPECT_FALSE(has(nodes[0], "frequency"));
    EXPECT_DOUBLE_EQ(real(nodes[1], "scale"), 0.5); // no frequency
    EXPECT_DOUBLE_EQ(real(vor, "scale"), 2.5);
    Mat4 expected = translated(Mat4::identity(), 1, 2, 3);
    expected.m[0][0] = 0.5;
    expected.m[1][1] = 0.25;
    EXPECT_TRUE(near(mat4(vor, "xform"), expected));
    // A zero scale has no reciprocal: the values stay instead of turning infinite.
    EXPECT_DOUBLE_EQ(real(flat, "scale"), 0);
    EXPECT_TRUE(near(mat4(flat, "xform"), squashed, 0));
}

// ---- block M: flakes, scratches, render flags -------------------------------------

TEST_F(Upgrade, FlakesAndScratchesTakeTheirNewMeasures)
{
    Node bare = make("flakes", "bare");
    // Removing the input lets the upgrade meet a node without "size", so the expected 0.05 and 0.2
    // are the values for missing inputs.
    implOf(bare)->removeInput(String("size"));
    Node full = make("flakes", "full");
    // The size of 1.0 is the product of the old scale and size, 2 * 0.5. The other two inputs just
    // change their names, to "variation" and "deviation", and keep their numbers.
    add(full, "scale", AttrType::Real)->setReal(2);
    in(full, "size")->setReal(0.5);
    add(full, "sizeVariation", AttrType::Real)->setReal(0.7);
    add(full, "normalStrength", AttrType::Real)->setReal(0.3);
    Node plain = make("scratches", "plain");
    implOf(plain)->removeInput(String("scale"));
    Node dense = make("scratches", "dense");
    // The expected values fit 10 / 2 = 5 for the scale and 25 * 0.1 / 2 = 1.25 for the width. With
    // 1 in place of both missing inputs the same formulas give the 10 and 25 of the plain node.
    add(dense, "frequency", AttrType::Real)->setReal(2);
    add(dense, "thickness", AttrType::Real)->setReal(0.1);
    Node zero = make("scratches", "zero");
    // A frequency of 0 would be a divisor in both formulas. The scale is set to 0.5 beforehand so
    // that "kept" can be told apart from the 10 used when nothing is given.
    add(zero, "frequency", AttrType::Real)->setReal(0);
    in(zero, "scale")->setReal(0.5);
    Node flags = make("renderFlags", "flags");
    in(flags, "boolean")->set(String("subtractKeepUVs"));

    run(20221229);
    EXPECT_DOUBLE_EQ(real(bare, "size"), 0.05);
    EXPECT_DOUBLE_EQ(real(bare, "density"), 0.2);
    EXPECT_DOUBLE_EQ(real(full, "size"), 1.0);
    EXPECT_DOUBLE_EQ(real(full, "density"), 0.5);
    EXPECT_DOUBLE_EQ(real(full, "variation"), 0.7);
    EXPECT_DOUBLE_EQ(real(full, "deviation"), 0.3);
    for (const char* gone : {"scale", "sizeVariation", "normalStrength"})
        EXPECT_FALSE(has(full, gone)) << gone;
    EXPECT_DOUBLE_EQ(real(plain, "scale"), 10);
    EXPECT_DOUBLE_EQ(real(plain, "width"), 25);
    EXPECT_EQ(text(plain, "projection"), "surface");
    EXPECT_DOUBLE_EQ(real(dense, "scale"), 5);
    EXPECT_DOUBLE_EQ(real(dense, "width"), 1.25);
    EXPECT_FALSE(has(dense, "frequency"));
    EXPECT_FALSE(has(dense, "thickness"));
    // A zero frequency has no finite measure: scale and width keep their values.
    EXPECT_DOUBLE_EQ(real(zero, "scale"), 0.5);
    EXPECT_TRUE(std::isfinite(real(zero, "width")));
    EXPECT_EQ(text(flags, "boolean"), "subtract");
}

// ---- block N: colour alphas --------------------------------------------------------

TEST_F(Upgrade, ColourAlphasAndSkyLowerDome)
{
    Node strict = make("fileTexture", "strict");
    // Both textures start inverted and differ in "strictAlpha". The one that leaves it at its
    // default loses the inversion, the one that switches it off keeps it. The border alpha goes to
    // 0 for both.
    in(strict, "invert")->setBool(true);
    in(strict, "borderColor")->setRgba(Rgba(0.1, 0.2, 0.3, 1));
    Node loose = make("fileTexture", "loose");
    in(loose, "strictAlpha")->setBool(false);
    in(loose, "invert")->setBool(true);
    Node checker = make("checker", "check");
    // The three channels differ so that the source of the new alpha shows: (0.3 + 0.6 + 0.9) / 3 =
    // 0.6, replacing the 1 given here. The inputs not set by the test start from the defaults of
    // their definitions.
    in(checker, "color1")->setRgba(Rgba(0.3, 0.6, 0.9, 1));
    Node grid = make("grid", "grid1");
    Node sky = make("skyDome", "sky");
    in(sky, "lowerDome")->set(String("Ground"));

    run(20230411);
    bool invert = true;
    in(strict, "invert")->asBool(&invert, false, nullptr);
    EXPECT_FALSE(invert);
    in(loose, "invert")->asBool(&invert, false, nullptr);
    EXPECT_TRUE(invert);
    EXPECT_TRUE(rgba(strict, "borderColor") == Rgba(0.1, 0.2, 0.3, 0));
    EXPECT_DOUBLE_EQ(rgba(loose, "borderColor").a, 0);
    EXPECT_NEAR(rgba(checker, "color1").a, 0.6, 1e-12);
    EXPECT_NEAR(rgba(checker, "color2").a, 0.8, 1e-12);
    EXPECT_NEAR(rgba(grid, "color").a, 0.8, 1e-12);
    EXPECT_NEAR(rgba(grid, "background").a, 0.2, 1e-12);
    EXPECT_EQ(text(sky, "lowerDome"), "extend");
}

// ---- matrix helpers ---------------------------------------------------------------------

TEST(UpgradeMath, EulerRotationMultipliesInTheNamedOrder)
{
    // Three different angles, none a multiple of a quarter turn, so that products in different
    // orders give different matrices and a mixed-up order cannot pass.
    const double ax = 0.3, ay = -0.7, az = 1.1;
    const Mat3 x = um::eulerRotation(ax, 0, 0, "xyz");
    const Mat3 y = um::eulerRotation(0, ay, 0, "xyz");
    const Mat3 z = um::eulerRotation(0, 0, az, "xyz");
    // Fixes the sign convention before the products are tested: with row vectors the positive sine
    // stands above the diagonal for X, while for Y it stands below.
    EXPECT_TRUE(near(x, rows3({1, 0, 0, 0, std::cos(ax), std::sin(ax), 0, -std::sin(ax), std::cos(ax)})));
    EXPECT_TRUE(near(y, rows3({std::cos(ay), 0, -std::sin(ay), 0, 1, 0, std::sin(ay), 0, std::cos(ay)})));
    struct Case {
        const char* order;
        Mat3 expected;
    };
    // The letters name the factors from left to right. A name that is not one of the lower-case
    // orders falls back to x * y * z, whether it is in upper case, too short, too long or empty;
    // the null pointer is checked after the loop.
    const Case cases[] = {
        {"xzy", x * z * y}, {"yxz", y * x * z}, {"yzx", y * z * x}, {"zxy", z * x * y},
        {"zyx", z * y * x}, {"xyz", x * y * z}, {"YZX", x * y * z}, {"yz", x * y * z},
        {"yzxx", x * y * z}, {"", x * y * z},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(um::eulerRotation(ax, ay, az, c.order), c.expected)) << c.order;
    EXPECT_TRUE(near(um::eulerRotation(ax, ay, az, nullptr), x * y * z));
}

TEST(UpgradeMath, InverseAndSingularMatrices)
{
    const Mat3 r = um::eulerRotation(0.2, 0.5, -0.4, "zyx");
    Mat3 scaled = r;
    // Scaling one row by 3 makes the matrix no longer a pure rotation, so a function that merely
    // transposed it would fail here.
    scaled.m[1] = {scaled.m[1][0] * 3, scaled.m[1][1] * 3, scaled.m[1][2] * 3};
    EXPECT_TRUE(near(scaled * um::inverse(scaled), Mat3::identity()));
    // A singular matrix divides by 1e-12 instead of zero: finite results.
    const Mat3 singular = rows3({1, 2, 3, 2, 4, 6, 0, 0, 1});
    const Mat3 inv = um::inverse(singular);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(std::isfinite(inv.m[i][j]));
}

TEST(UpgradeMath, QuaternionRoundTripScaleAndApplication)
{
    for (const char* order : {"xyz", "zyx", "yzx"}) {
        const Mat3 r = um::eulerRotation(2.9, -1.3, 0.8, order);
        // The scale multiplies the rows, by 2, 3 and 4 for rows 0, 1 and 2, which is why dividing
        // by i + 2 gives the rotation back. Three unequal factors would expose a scale applied to
        // columns.
        const Mat4 composed = um::composeTransform({1, 2, 3}, um::toQuat(r), {2, 3, 4});
        Mat3 back;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                back.m[i][j] = composed.m[i][j] / (i + 2);
        EXPECT_TRUE(near(back, r)) << order;
        EXPECT_EQ(composed.m[3][0], 1);
        EXPECT_EQ(composed.m[3][2], 3);
        EXPECT_EQ(composed.m[0][3], 0);
        EXPECT_EQ(composed.m[3][3], 1);
        const um::Vec3 sc = um::scaleOf(composed);
        EXPECT_NEAR(sc.x, 2, 1e-9);
        EXPECT_NEAR(sc.z, 4, 1e-9);
    }
    // A rotation of half a turn (trace -1) still gives a unit quaternion.
    const um::Quat q = um::toQuat(rows3({-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_NEAR(std::fabs(q.z), 1, 1e-12);
    // Non-unit and zero quaternions.
    EXPECT_TRUE(near(um::composeTransform({0, 0, 0}, {0, 0, 0, 5}, {1, 1, 1}), Mat4::identity()));
    EXPECT_TRUE(near(um::composeTransform({0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}), Mat4::identity()));

    // Left and right application of a 3 x 3 matrix.
    const Mat3 swap = rows3({1, 0, 0, 0, 0, 1, 0, 1, 0});
    const Mat4 t = translated(Mat4::identity(), 1, 2, 3);
    const Mat4 right = um::mul(t, swap);
    // On the right the swap acts on the columns, so the translation (1,2,3) becomes (1,3,2).
    EXPECT_EQ(right.m[3][1], 3);
    EXPECT_EQ(right.m[3][2], 2);
    const Mat4 left = um::mul(swap, t);
    // On the left it exchanges rows 1 and 2 of the upper part, which moves a 1 to [1][2].
    EXPECT_EQ(left.m[1][2], 1);
    EXPECT_EQ(left.m[3][1], 2); // the translation row is untouched
    // A negative row product flips the scale's sign; the corner scales all.
    Mat4 mirrored = Mat4::identity();
    mirrored.m[0] = {-2, 1, 1, 1};
    mirrored.m[3][3] = 2;
    // Row 0 has length sqrt(4 + 1 + 1) = sqrt(6), without its fourth element. The product -2 * 1 *
    // 1 is negative, which flips the sign, and the corner of 2 doubles it. Row 1 has a product of
    // zero, which counts as not negative: 1 * 2 = 2.
    EXPECT_NEAR(um::scaleOf(mirrored).x, -2 * std::sqrt(6.0), 1e-12);
    EXPECT_NEAR(um::scaleOf(mirrored).y, 2, 1e-12);
}

} // namespace

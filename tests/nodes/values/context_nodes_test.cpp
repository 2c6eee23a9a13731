// Context nodes as a host sees them: camera presets and city coordinates kept
// in step while inputs are edited, the sun context against the SDK's own sun
// functions, the decimal-time split, the shading-point facts of impactInfo,
// and the computed enumerations.

#include "nodes_test_support.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include <tovra_sdk/color_config.h>
#include <tovra_sdk/sun_position.h>
#include <tovra_sdk/time_zone.h>

namespace ox::tovra_sdk::interfaces {
// The callbacks below take pointers only, so a forward declaration is enough.
class IInput;
}

extern "C" {
// Replaces the contents of the list, while the colour-space functions below append to theirs. All
// five accept null.
void city_enumValues(ox::StringVector* values);
void ocioDisplay_colorSpace_enumValues(ox::StringVector* values);
void optional_colorSpace_enumValues(ox::StringVector* values);
void renderPass_colorSpace_enumValues(ox::StringVector* values);
void settings_colorSpace_enumValues(ox::StringVector* values);
// The three change callbacks are declared here so that tests can call them directly, with null
// among the arguments.
void ocioDisplayChanged(ox::tovra_sdk::interfaces::IInput* input);
void cameraChanged(ox::tovra_sdk::interfaces::IInput* input);
void locationChanged(ox::tovra_sdk::interfaces::IInput* input);
}

namespace nodes_test {
namespace {

using ox::StringVector;
using Vec2 = ox::math::VecT<2, double>;
using Vec3 = ox::math::VecT<3, double>;
using Mat3 = ox::math::MatT<3, double>;
using Mat4 = ox::math::MatT<4, double>;

// A tolerance of 0 asks for exact equality, which suits values that are passed through without
// arithmetic.
void expectNear(const Mat3& a, const Mat3& b, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "row " << i << " column " << j;
}

StringVector strings(std::initializer_list<const char*> items)
{
    StringVector v;
    for (const char* s : items)
        v.push_back(String(s));
    return v;
}

// ---- camera ---------------------------------------------------------------------------

struct PresetCase {
    const char* preset;
    double x, y;
};

// One camera goes through all the rows, so each preset has to replace the resolution left by the
// row before. The spellings mix upper and lower case on purpose.
TEST(CameraPreset, PresetSetsResolutionWithoutCase)
{
    NodeScope cam("camera");
    ASSERT_TRUE(cam.node);
    const PresetCase cases[] = {
        {"hd1080", 1920, 1080}, {"240p", 426, 240},     {"8KUHDTV", 7680, 4320},
        {"NTSC4d", 646, 485},   {"targapal", 512, 576}, {"CCIRQuantelNTSC", 720, 486},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.preset);
        ASSERT_TRUE(cam.in("preset").setString(c.preset));
        EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(c.x, c.y));
        // The preset stays as typed: setting the resolution did not turn it
        // into "custom".
        EXPECT_EQ(cam.in("preset").asString(), String(c.preset));
    }
}

// The guard against the preset's own echo is per thread: cameras of the same
// name edited at once on two threads (in two scenes) each follow their preset.
TEST(CameraPreset, EditsOnTwoThreadsDoNotBlockEachOther)
{
    // The threads only count failures; the verdict is given on the main thread after both have
    // finished.
    std::atomic<int> wrong{0};
    const auto edit = [&wrong] {
        sdk::Scene scene;
        if (!scene.loadDefs(String())) {
            wrong.fetch_add(1);
            return;
        }
        // Both threads use the same node name in scenes of their own, so a guard shared between
        // threads and keyed by name would make one camera miss its update.
        sdk::Node cam = scene.createNode("camera", String("sharedName"));
        for (int i = 0; i < 200; ++i) {
            // Alternating the presets makes every pass change the resolution: 1920 x 1080 on even
            // passes, 1280 x 720 on odd ones. A skipped update therefore leaves the wrong size
            // behind.
            const bool wide = i % 2 == 0;
            cam.findInput(String("preset")).setString(wide ? "HD1080" : "HD720");
            const Vec2 r = cam.findInput(String("resolution")).asVec2();
            // Both directions are checked: the resolution has followed the preset, and that write
            // has not turned the preset into "custom".
            if (r != (wide ? Vec2(1920, 1080) : Vec2(1280, 720)) ||
                cam.findInput(String("preset")).asString() != String(wide ? "HD1080" : "HD720"))
                wrong.fetch_add(1);
        }
    };
    std::thread a(edit), b(edit);
    // Both joins come before the read of the counter, which the threads hold by reference.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CameraPreset, ResolutionByHandMakesPresetCustom)
{
    NodeScope cam("camera");
    ASSERT_TRUE(cam.in("preset").setString("hd1080"));
    // This edit comes from outside the preset callback, so unlike the callback's own write it must
    // reset the preset.
    ASSERT_TRUE(cam.in("resolution").setVec2(Vec2(800, 600)));
    EXPECT_EQ(cam.in("preset").asString(), String("custom"));
    EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(800, 600));

    // With preset "custom" nothing follows a resolution change.
    ASSERT_TRUE(cam.in("resolution").setVec2(Vec2(640, 400)));
    EXPECT_EQ(cam.in("preset").asString(), String("custom"));
    EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(640, 400));
}

TEST(CameraPreset, UnknownPresetLeavesResolution)
{
    NodeScope cam("camera");
    ASSERT_TRUE(cam.in("resolution").setVec2(Vec2(700, 300)));
    // The return value is left unchecked because the test is only about the resolution staying
    // put.
    cam.in("preset").setString("Cinema99");
    EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(700, 300));
    // "custom" itself is not a row either.
    ASSERT_TRUE(cam.in("preset").setString("CUSTOM"));
    EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(700, 300));
}

TEST(CameraPreset, OtherInputsAndNullAreIgnored)
{
    NodeScope cam("camera");
    ASSERT_TRUE(cam.in("preset").setString("HD720"));
    // Zoom belongs to the same camera but has no part in the pairing of preset and resolution, so
    // neither may move.
    ASSERT_TRUE(cam.in("zoom").setReal(2.0));
    EXPECT_EQ(cam.in("preset").asString(), String("HD720"));
    EXPECT_EQ(cam.in("resolution").asVec2(), Vec2(1280, 720));
    cameraChanged(nullptr);
}

TEST(CameraPreset, OneUndoStepRestoresBothInputs)
{
    // The test has a scene of its own because it switches undo on and counts the steps.
    sdk::Scene scene;
    ASSERT_TRUE(scene.loadDefs(String()));
    scene.enableUndo();
    sdk::Node cam = scene.createNode("camera", "cam");
    ASSERT_TRUE(cam);
    // Drops the step for creating the node, so that the list counted below holds the preset edit
    // alone.
    scene.clearUndo();
    const Vec2 before = cam.findInput("resolution").asVec2();

    ASSERT_TRUE(cam.findInput("preset").setString("Square2k"));
    EXPECT_EQ(cam.findInput("resolution").asVec2(), Vec2(2048, 2048));
    // The callback's write to the resolution must join the preset's step. Two entries would mean
    // that one undo leaves the inputs out of step.
    EXPECT_EQ(scene.undoList().size(), 1u);

    ASSERT_TRUE(scene.undo());
    EXPECT_EQ(cam.findInput("preset").asString(), String("custom"));
    EXPECT_EQ(cam.findInput("resolution").asVec2(), before);
    // With the single step undone nothing may remain, which confirms the resolution had no entry
    // of its own.
    EXPECT_FALSE(scene.canUndo());

    // Redo must bring back the same pair, and the preset must not end up as "custom" when the
    // resolution is restored.
    ASSERT_TRUE(scene.redo());
    EXPECT_EQ(cam.findInput("preset").asString(), String("Square2k"));
    EXPECT_EQ(cam.findInput("resolution").asVec2(), Vec2(2048, 2048));

    // A resolution set by hand is one step too: undo brings back both the
    // resolution and the preset.
    ASSERT_TRUE(cam.findInput("resolution").setVec2(Vec2(333, 222)));
    EXPECT_EQ(cam.findInput("preset").asString(), String("custom"));
    ASSERT_TRUE(scene.undo());
    EXPECT_EQ(cam.findInput("preset").asString(), String("Square2k"));
    EXPECT_EQ(cam.findInput("resolution").asVec2(), Vec2(2048, 2048));
}

// ---- city and coordinates -------------------------------------------------------------

class CityCoordinates : public ::testing::TestWithParam<const char*> {};

// Follows one node through a chain of edits in which each step starts from the state left by the
// one before, so the order matters.
TEST_P(CityCoordinates, CitySetsCoordinatesAndCoordinatesSetCity)
{
    NodeScope node(GetParam());
    ASSERT_TRUE(node.node);

    ASSERT_TRUE(node.in("city").setString("Madrid"));
    EXPECT_DOUBLE_EQ(node.in("latitude").asReal(), 40.41539);
    EXPECT_DOUBLE_EQ(node.in("longitude").asReal(), -3.707425);
    EXPECT_EQ(node.in("city").asString(), String("Madrid"));

    // This is Barcelona's longitude, but the latitude is still Madrid's 40.41539. The pair matches
    // no city, so the name becomes "Custom".
    ASSERT_TRUE(node.in("longitude").setReal(2.170094));
    EXPECT_EQ(node.in("city").asString(), String("Custom"));
    // Within 0.001 of Barcelona on both coordinates.
    ASSERT_TRUE(node.in("latitude").setReal(41.3871));
    EXPECT_EQ(node.in("city").asString(), String("Barcelona"));
    // The typed latitude is kept and not snapped to the city's own 41.3870165; the difference of
    // about 0.00008 is inside the tolerance.
    EXPECT_DOUBLE_EQ(node.in("latitude").asReal(), 41.3871);
    // About 0.013 away from Barcelona's latitude, well beyond 0.001, so the city name is given up
    // again.
    ASSERT_TRUE(node.in("latitude").setReal(41.40));
    EXPECT_EQ(node.in("city").asString(), String("Custom"));

    // "Custom" and unknown cities leave the coordinates alone.
    ASSERT_TRUE(node.in("city").setString("Custom"));
    // Whether the node accepts the name is left open; only the coordinates are checked.
    node.in("city").setString("Atlantis");
    EXPECT_DOUBLE_EQ(node.in("latitude").asReal(), 41.40);
    EXPECT_DOUBLE_EQ(node.in("longitude").asReal(), 2.170094);

    // A known city still takes effect after "Custom" and an unknown name.
    ASSERT_TRUE(node.in("city").setString("Minneapolis"));
    EXPECT_DOUBLE_EQ(node.in("latitude").asReal(), 44.9778);
    EXPECT_DOUBLE_EQ(node.in("longitude").asReal(), -93.265);
    EXPECT_EQ(node.in("city").asString(), String("Minneapolis"));
}

// The location type, and the sun and sky types that take the solar context's
// procedures.
INSTANTIATE_TEST_SUITE_P(Types, CityCoordinates, ::testing::Values("location", "sun", "skyDome"));

TEST(CityCoordinatesChanged, NullInputDoesNothing) { locationChanged(nullptr); }

TEST(CityEnum, ClearsThenListsCustomFirst)
{
    city_enumValues(nullptr);
    // A leftover entry shows whether the function clears the list before filling it.
    StringVector values = strings({"stale"});
    city_enumValues(&values);
    EXPECT_TRUE(values.equalTo(strings({"Custom", "Barcelona", "Madrid", "Minneapolis"})));

    // The definitions take the list from the function.
    NodeScope loc("location");
    sdk::Input city = loc.in("city");
    // Counts the entries as the node definition exposes them, so the function and the definition
    // must agree on length and order.
    ASSERT_EQ(city.enumItemCount(), 4u);
    EXPECT_EQ(city.enumItem(0).strValue(), String("Custom"));
    EXPECT_EQ(city.enumItem(3).strValue(), String("Minneapolis"));
}

// ---- location -------------------------------------------------------------------------

TEST(Location, UtcOffsetOfItsPlace)
{
    NodeScope loc("location");
    ASSERT_TRUE(loc.prep());
    // No input has been set yet, so this also fixes the default place: Barcelona's coordinates.
    EXPECT_EQ(loc.out("outUtcOffset").asReal(), ox::tovra::utcOffsetAt(41.3870165, 2.170094));
    EXPECT_EQ(loc.out("outUtcOffset").asReal(), 1.0); // Barcelona

    ASSERT_TRUE(loc.in("city").setString("Minneapolis"));
    // Prep is run again after each edit, before the output is read.
    ASSERT_TRUE(loc.prep());
    EXPECT_EQ(loc.out("outUtcOffset").asReal(), -6.0);

    // Tokyo: the offset follows the place's own latitude and longitude.
    ASSERT_TRUE(loc.in("latitude").setReal(35.7));
    ASSERT_TRUE(loc.in("longitude").setReal(139.7));
    ASSERT_TRUE(loc.prep());
    EXPECT_EQ(loc.out("outUtcOffset").asReal(), 9.0);
}

// ---- solar context --------------------------------------------------------------------

Mat4 scaledRotationZ(double degrees, double scale, Vec3 translation)
{
    // Builds a row-vector matrix: the rows are the images of the axes, and the translation sits in
    // the last row. For 90 degrees and scale 2 the first row is about (0, 2, 0) and the second
    // about (-2, 0, 0).
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r) * scale, s = std::sin(r) * scale;
    Mat4 m = Mat4::identity();
    m[0] = {c, s, 0, 0};
    m[1] = {-s, c, 0, 0};
    m[2] = {0, 0, scale, 0};
    m[3] = {translation.x, translation.y, translation.z, 1};
    return m;
}

Mat3 rotationZ(double degrees)
{
    // Takes the upper-left 3 x 3 block of the unscaled matrix, so it shares its handedness with
    // the transforms given to the nodes.
    const Mat4 m = scaledRotationZ(degrees, 1, Vec3());
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = Vec3(m[i][0], m[i][1], m[i][2]);
    return r;
}

void setStepXform(NodeScope& xform, const Mat4& m)
{
    sdk::Input steps = xform.in("steps");
    ASSERT_TRUE(steps);
    // Reuses the first step when there is one, so a second call replaces the transform instead of
    // stacking another on top.
    sdk::Input step = steps.inputCount() > 0 ? steps.input(ox::u64(0)) : steps.appendElement();
    ASSERT_TRUE(step);
    ASSERT_TRUE(step.input(String("xform")).setMat4(m));
}

struct SunDate {
    ox::i64 year;
    // The month is stored twice because the node input takes a name while the Julian date needs a
    // number. The two must agree.
    const char* month;
    ox::u64 monthNumber, day, hour, minute, second;
    bool useDst;
};

void setDate(const sdk::Node& node, const SunDate& d)
{
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(node.findInput("year").setInt(d.year));
    ASSERT_TRUE(node.findInput("month").setString(d.month));
    ASSERT_TRUE(node.findInput("day").setUInt(d.day));
    ASSERT_TRUE(node.findInput("hour").setUInt(d.hour));
    ASSERT_TRUE(node.findInput("minute").setUInt(d.minute));
    ASSERT_TRUE(node.findInput("second").setUInt(d.second));
    ASSERT_TRUE(node.findInput("useDst").setBool(d.useDst));
}

double julianOf(const SunDate& d, double utcOffset)
{
    // Daylight saving is passed separately, so the offset given must be the standard one, such as
    // -6 for Minneapolis even in June.
    return sdk::computeJulianDate(d.year, static_cast<ox::i64>(d.monthNumber), static_cast<ox::i64>(d.day),
                                  static_cast<ox::i64>(d.hour), static_cast<ox::i64>(d.minute),
                                  static_cast<double>(d.second), utcOffset, d.useDst);
}

void expectSun(NodeScope& sun, double julian, double latitude, double longitude, double utcOffset,
               const Mat3& placed)
{
    // Calls the SDK functions with the same arguments the node should use, so the angles can be
    // compared exactly; the matrix gets a tolerance because a product is involved.
    const Vec2 angles = sdk::computeSunAngles(julian, latitude, longitude);
    // With row vectors the left factor applies first: the sun's orientation, then the placement.
    // Swapping them gives a different result for a general rotation.
    const Mat3 xform = sdk::computeSunDirection(julian, latitude, longitude) * placed;
    EXPECT_EQ(sun.out("outAngles").asVec2(), angles);
    expectNear(sun.out("outXform").asMat3(), xform);
    // The direction output must equal the third row of the orientation, which is its z axis.
    const Vec3 dir = sun.out("outDir").asVec3();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(dir[i], xform[2][i], 1e-12);
    EXPECT_EQ(sun.out("outUtcOffset").asReal(), utcOffset);
}

TEST(SolarContext, AnglesAndOrientationOfDateAndPlace)
{
    NodeScope sun("sun");
    ASSERT_TRUE(sun.node);
    EXPECT_EQ(sun.out("outAngles").type(), sdk::AttrType::Vec2);

    const SunDate d{2021, "June", 6, 21, 14, 30, 15, true};
    setDate(sun.node, d);
    // Setting the city writes latitude and longitude through the change callback; those two
    // numbers are what the checks below use.
    ASSERT_TRUE(sun.in("city").setString("Minneapolis"));
    ASSERT_TRUE(sun.prep());
    const double offset = ox::tovra::utcOffsetAt(44.9778, -93.265);
    // Stops the test early if the offset is wrong, since every later expectation is built on it.
    ASSERT_EQ(offset, -6.0);
    expectSun(sun, julianOf(d, offset), 44.9778, -93.265, offset, Mat3::identity());

    // Afternoon sun in June at 45 degrees north: well above the horizon, west
    // of south.
    const Vec2 angles = sun.out("outAngles").asVec2();
    EXPECT_GT(angles.x, 0.5);
    EXPECT_GT(angles.y, 0.0);

    // The rotation turns north before the sun's orientation is applied.
    ASSERT_TRUE(sun.in("rotation").setReal(90));
    ASSERT_TRUE(sun.prep());
    // The rotation enters as the placement factor only; date, place and therefore the angles stay
    // the same.
    expectSun(sun, julianOf(d, offset), 44.9778, -93.265, offset, rotationZ(90));
}

TEST(SolarContext, ConnectedLocationAndDateTimeWin)
{
    NodeScope sky("skyDome");
    NodeScope loc("location");
    NodeScope when("dateTime");
    ASSERT_TRUE(sky.node && loc.node && when.node);

    ASSERT_TRUE(loc.in("latitude").setReal(35.7));
    ASSERT_TRUE(loc.in("longitude").setReal(139.7));
    ASSERT_TRUE(loc.prep());
    // The month is in lower case here and capitalised in the test above; the input accepts both.
    const SunDate d{2010, "march", 3, 20, 6, 0, 0, false};
    setDate(when.node, d);
    // The node's own inputs say something else.
    setDate(sky.node, SunDate{1999, "december", 12, 1, 23, 0, 0, true});

    ASSERT_TRUE(sky.in("location").setNode(loc.node));
    ASSERT_TRUE(sky.in("dateTime").setNode(when.node));
    ASSERT_TRUE(sky.prep());
    // The offset of 9 comes from the connected location's coordinates, not from the sky's own.
    expectSun(sky, julianOf(d, 9.0), 35.7, 139.7, 9.0, Mat3::identity());
}

// A sun placed in the scene, and an xform that can hold it.
class SolarPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = coreScene().world(true);
        ASSERT_TRUE(world);
        // The holder sits under the world from the start; the sun is left unparented, and each
        // test decides how to tie it to the holder.
        ASSERT_TRUE(holder.node.parentTo(world));
        setDate(sun.node, date);
        // At latitude and longitude 0 the tests use a UTC offset of 0, so the date goes into the
        // Julian date unshifted.
        ASSERT_TRUE(sun.in("latitude").setReal(0));
        ASSERT_TRUE(sun.in("longitude").setReal(0));
    }

    // The orientation served after Prep.
    Mat3 orientation()
    {
        // An assertion that returns early is not possible in a function with a result, so a failed
        // Prep is recorded and the test goes on.
        EXPECT_TRUE(sun.prep());
        return sun.out("outXform").asMat3();
    }

    // Must stay in step with the Julian date computed in the tests, which read this same member.
    const SunDate date{2000, "january", 1, 1, 12, 0, 0, false};
    sdk::Node world;
    NodeScope holder{"xform"};
    NodeScope sun{"sun"};
};

TEST_F(SolarPlacement, SunUnderScaledTransformKeepsOrientation)
{
    ASSERT_TRUE(sun.node.parentTo(holder.node));
    const double julian = julianOf(date, 0);
    const Mat3 sky = sdk::computeSunDirection(julian, 0, 0);

    // The translation is there to show that it drops out: the expected orientation contains the
    // rotation alone.
    setStepXform(holder, scaledRotationZ(30, 1, Vec3(5, 1, 2)));
    const Mat3 unscaled = orientation();
    expectNear(unscaled, sky * rotationZ(30));

    // Same rotation at twice the size. The scale must be divided out, or the rows of the
    // orientation would have length 2.
    setStepXform(holder, scaledRotationZ(30, 2, Vec3(5, 1, 2)));
    expectNear(orientation(), unscaled);

    // A degenerate transform is kept as it is rather than divided by zero.
    setStepXform(holder, scaledRotationZ(30, 0, Vec3()));
    // With scale 0 the rows have no length to normalise by. Only finiteness is required here, not
    // a particular orientation.
    const Mat3 flat = orientation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(std::isfinite(flat[i][j]));
}

TEST_F(SolarPlacement, DirectionNodeOverridesOrientationOnly)
{
    setStepXform(holder, scaledRotationZ(-60, 3, Vec3(0, 0, 7)));
    // The sun is not parented to the holder, so the connection is the only way its transform can
    // reach the sun.
    ASSERT_TRUE(sun.in("direction").setNode(holder.node));
    // The scale of 3 is removed, and no sun direction is multiplied in: the node's rotation
    // replaces the computed orientation.
    expectNear(orientation(), rotationZ(-60));
    const double julian = julianOf(date, 0);
    // The angles still follow date and place, even though the orientation no longer does.
    EXPECT_EQ(sun.out("outAngles").asVec2(), sdk::computeSunAngles(julian, 0, 0));
}

// ---- decimal time ---------------------------------------------------------------------

struct DecimalCase {
    double time;
    ox::u64 hour, minute, second;
};

TEST(DecimalTime, SplitsAndClamps)
{
    // For 6.515625 the fraction times 60 is 30.9375, giving minute 30; the remaining 0.9375 times
    // 60 is 56.25, giving second 56. Parts are cut off, not rounded. Times outside 0 to 24 go to
    // the nearest end, and NaN counts as 0.
    NodeScope node("decimalTime");
    const DecimalCase cases[] = {
        {13.75, 13, 45, 0}, {-1, 0, 0, 0},  {30, 24, 0, 0},
        {0, 0, 0, 0},       {6.515625, 6, 30, 56},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
        {std::numeric_limits<double>::infinity(), 24, 0, 0},
    };
    for (const DecimalCase& c : cases) {
        SCOPED_TRACE(c.time);
        node.in("time").setReal(c.time);
        ASSERT_TRUE(node.prep());
        EXPECT_EQ(node.out("outHour").asUInt(), c.hour);
        EXPECT_EQ(node.out("outMinute").asUInt(), c.minute);
        EXPECT_EQ(node.out("outSecond").asUInt(), c.second);
    }
}

// ---- impact info ----------------------------------------------------------------------

class ShadingCtx : public sdk::EvalCtx {
public:
    // Six different numbers, so a swap of corners or axes cannot go unnoticed.
    ox::math::AabbT<double> bbox() const override { return {Vec3(-1, -2, -3), Vec3(4, 5, 6)}; }
    // A quarter turn about z: it differs from both the identity and its own transpose, so a
    // default or a transposed frame would fail.
    Mat3 tangentFrame() const override
    {
        Mat3 m;
        m[0] = {0, 1, 0};
        m[1] = {-1, 0, 0};
        m[2] = {0, 0, 1};
        return m;
    }
};

TEST(ImpactInfo, ServesTheContextsFrameAndBox)
{
    NodeScope info("impactInfo");
    ASSERT_TRUE(info.prep());
    ShadingCtx ctx;
    // Tolerance 0, because the frame is handed through and not computed.
    expectNear(info.out("tangentFrame").asMat3(&ctx), ctx.tangentFrame(), 0);
    using Pos3 = ox::math::PosT<3, double>;
    EXPECT_EQ(info.out("bboxMin").asPos3(&ctx), Pos3(-1, -2, -3));
    EXPECT_EQ(info.out("bboxMax").asPos3(&ctx), Pos3(4, 5, 6));

    // A plain context gives the neutral frame.
    expectNear(info.out("tangentFrame").asMat3(), Mat3::identity(), 0);
}

TEST(ImpactInfo, UnknownOutputWritesTwoZerosOnlyWhereTheyFit)
{
    NodeScope info("impactInfo");
    // These names are not among the node's own outputs, so evaluation has to take the path for
    // unknown ones.
    sdk::Output pair = info->createOutput(String("extraPair"), sdk::AttrType::Vec2);
    sdk::Output flag = info->createOutput(String("extraFlag"), sdk::AttrType::Bool);
    ASSERT_TRUE(pair && flag);
    ShadingCtx ctx;
    // Starts at 7 so that the zeros can only come from the evaluation.
    Vec2 v(7, 7);
    EXPECT_TRUE(pair.impl()->asVec2(&v, &ctx));
    EXPECT_EQ(v, Vec2(0, 0));
    // Only the first element is true. With one-byte bools the array has room for two doubles, so
    // even a wrong write of two zeros would stay inside it and show as a cleared first element.
    bool b[16] = {true};
    EXPECT_FALSE(flag.impl()->asBool(b, &ctx));
    EXPECT_TRUE(b[0]);
    EXPECT_FALSE(b[1]);
}

// ---- colour-space enumerations --------------------------------------------------------

TEST(ColorSpaceEnums, AppendConfiguredSpacesAfterTheirFirstItem)
{
    // With no configured spaces, the cases without a first item would pass even if the function
    // did nothing.
    const StringVector spaces = sdk::ColorConfig::colorSpaces();
    ASSERT_FALSE(spaces.empty());
    struct Case {
        void (*fn)(StringVector*);
        // Null means that the list begins directly with the configured spaces.
        const char* first;
    };
    const Case cases[] = {
        {ocioDisplay_colorSpace_enumValues, nullptr},
        {optional_colorSpace_enumValues, "None"},
        {renderPass_colorSpace_enumValues, "Auto"},
        {settings_colorSpace_enumValues, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first ? c.first : "plain");
        c.fn(nullptr);
        // An entry already in the list must survive, since these functions append where the city
        // list is cleared.
        StringVector values = strings({"kept"});
        c.fn(&values);
        StringVector expected = strings({"kept"});
        if (c.first)
            expected.push_back(String(c.first));
        // The configured order is part of the expectation, not just the set of names.
        for (const String& s : spaces)
            expected.push_back(s);
        EXPECT_TRUE(values.equalTo(expected)) << values.join(",").buf();
    }
}

TEST(OcioDisplay, ChangeOfDisplayLeavesTheNodeAlone)
{
    ocioDisplayChanged(nullptr);
    // Any node will do here; the display input is created by hand, so the callback is tested apart
    // from a real display node.
    NodeScope node("number");
    sdk::Input display = node->createInput(String("display"), sdk::AttrType::String);
    ASSERT_TRUE(display);
    ASSERT_TRUE(display.setString("sRGB"));
    // Taken after the display is set, so that any difference later can only come from the
    // callback.
    const ox::u64 before = node->hash();
    ocioDisplayChanged(display.impl());
    EXPECT_EQ(node->hash(), before);
    EXPECT_EQ(display.asString(), String("sRGB"));
}

} // namespace
} // namespace nodes_test

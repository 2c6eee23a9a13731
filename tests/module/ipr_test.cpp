// The interactive render through the loaded module, as a host user drives it
// from the shelf: a scene file opened, "tovra -is -c persp -w 64 -h 48" to
// prepare it, "tovra -irm" to start it, and the host's timers pumped while
// the engine renders. Images of the scene reach the render view (their mean
// near that of a final render of the same camera); pause, resume, refresh,
// a region change and quit work in a few orders, twice over; a region given
// before the start is drawn alone; quitting at once, and every flag without
// an interactive render, is harmless; unloading the plug-in while the render
// runs leaves nothing registered with the host.
//
// Then the user's edits during the render, each made through MEL as the user
// would (light, material, camera, connections made and broken, new and
// deleted meshes and lights, a new current frame, a poly creator's value,
// an object moved into, connected into or taken out of a shading group, a
// group's shader replaced or disconnected, a group of a whole object or of
// faces deleted): new images arrive and show the change, until they agree
// with a final render of the edited scene. An edit queued when the render is quit is not lost, one queued when
// the host exits or the plug-in unloads is harmless, and the host's colour
// configuration changing refreshes the nodes' colour spaces.

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MRenderView.h>
#include <maya/MSceneMessage.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "module_fixture.h"
#include "tovra_host/host.h"
#include "tovra_host/mel.h"
#include "tovra_host/testkit.h"

namespace {

// The fixture, the pump and the view's colours the module tests share.
using namespace module_test;

// Until the view has been updated `more` times beyond `from` updates.
bool pumpForUpdates(unsigned from, unsigned more)
{
    return pumpUntil([&] { return totalUpdates(tovra_host::renderViewFrames()) >= from + more; });
}

std::vector<double> meanColour(const tovra_host::RenderViewFrame& frame)
{
    return regionMean(frame, Region{0, 0, frame.width, frame.height});
}

// The render view exists only in the interactive host.
class HostIpr : public module_test::LoadedModuleTest {
protected:
    HostIpr() : LoadedModuleTest(MGlobal::kInteractive, "tovra_host_ipr") {}

    static void run(const std::string& command)
    {
        const MStatus status = tovra_host::runMel(command);
        EXPECT_TRUE(status) << command << "\n" << tovra_host::logText();
    }

    static void expectBar(bool active)
    {
        const tovra_host::ProgressBarState bar = tovra_host::progressBarState();
        EXPECT_EQ(bar.active, active);
        if (active) {
            EXPECT_EQ(bar.status, "Rendering IPR ...");
            EXPECT_FALSE(bar.interruptable);
        }
    }

    // Started and resumed; the first images of the scene are in the view.
    static void startIpr()
    {
        const unsigned before = totalUpdates(tovra_host::renderViewFrames());
        run("tovra -is -c persp -w 64 -h 48");
        expectBar(true);
        run("tovra -irm");
        expectBar(true);
        ASSERT_TRUE(pumpForUpdates(before, 2)) << tovra_host::logText();
    }

    // Our lit sphere opened, and its interactive render started.
    static void startIprOfLitSphere()
    {
        openLitSphere();
        if (HasFatalFailure())
            return;
        startIpr();
    }

    // After a quit (the render paused and waited for) the view takes nothing
    // more, however long the host runs.
    static void expectViewStill()
    {
        for (int i = 0; i < 5; ++i)
            tovra_host::pumpEvents(0.05);
        const unsigned settled = totalUpdates(tovra_host::renderViewFrames());
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tovra_host::pumpEvents(0.05);
        }
        EXPECT_EQ(totalUpdates(tovra_host::renderViewFrames()), settled);
    }
};

TEST_F(HostIpr, ImagesOfTheSceneReachTheRenderViewNearAFinalRender)
{
    openLitSphere();
    if (HasFatalFailure())
        return;
    run("tovra -is -c persp -w 64 -h 48");
    expectBar(true);
    // Set up only: nothing renders before the resume.
    for (int i = 0; i < 5; ++i)
        tovra_host::pumpEvents(0.05);
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());

    run("tovra -irm");
    // The first image and at least one refined one.
    ASSERT_TRUE(pumpForUpdates(0, 2)) << tovra_host::logText();
    run("tovra -iq");
    expectBar(false);
    expectViewStill();

    const Frames ipr = tovra_host::renderViewFrames();
    ASSERT_EQ(ipr.size(), 1u) << "the view is started once for images of one size";
    const tovra_host::RenderViewFrame view = ipr.back();
    // The camera's own resolution at the settings' IPR scale of 100 %.
    EXPECT_EQ(view.width, 160u);
    EXPECT_EQ(view.height, 120u);
    bool opaque = true;
    for (std::size_t i = 3; i < view.pixels.size(); i += 4)
        opaque = opaque && view.pixels[i] == 255.0f;
    EXPECT_TRUE(opaque);

    // A final render of the same camera at that size: the view, started for
    // images of that size already, takes its images into the same frame.
    run("tovra -r -c persp -w 160 -h 120");
    const Frames all = tovra_host::renderViewFrames();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_GT(all.back().updates, view.updates);
    const std::vector<double> interactive = meanColour(view);
    const std::vector<double> final = meanColour(all.back());
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(interactive[c], 0.01) << "channel " << c;
        // Both unbiased: apart by a fraction of a percent at this sample count.
        EXPECT_NEAR(interactive[c], final[c], 0.05 * final[c] + 0.002) << "channel " << c;
    }
}

// Steps of an interactive render after it has started, and what each leaves.
enum class Step { Pause, Resume, Refresh, Region, OtherRegion, WholeRegion, Quit };

struct Order {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(HostIpr, PauseResumeRefreshRegionAndQuitInSeveralOrdersTwice)
{
    openLitSphere();
    if (HasFatalFailure())
        return;
    const std::vector<Order> orders = {
        {"pause, resume, quit", {Step::Pause, Step::Resume, Step::Quit}},
        {"refresh, pause, refresh, quit", {Step::Refresh, Step::Pause, Step::Refresh, Step::Quit}},
        {"region, refresh, another region, whole, quit",
            {Step::Region, Step::Refresh, Step::OtherRegion, Step::WholeRegion, Step::Quit}},
        {"quit, resume, pause, quit", {Step::Quit, Step::Resume, Step::Pause, Step::Quit}},
    };
    for (int round = 0; round < 2; ++round)
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(order.name) + (round == 0 ? " (first round)" : " (second round)"));
            startIpr();
            if (HasFatalFailure())
                return;
            for (Step step : order.steps) {
                const Frames before = tovra_host::renderViewFrames();
                const unsigned updates = totalUpdates(before);
                switch (step) {
                case Step::Pause:
                    run("tovra -ip");
                    expectBar(false);
                    break;
                case Step::Resume:
                    run("tovra -irm");
                    expectBar(true);
                    // The paused (or quit) render goes on into the same view.
                    ASSERT_TRUE(pumpForUpdates(updates, 1)) << tovra_host::logText();
                    break;
                case Step::Refresh: {
                    run("tovra -irf");
                    expectBar(true);
                    // Exported and started afresh: the view starts again.
                    ASSERT_TRUE(pumpUntil([&] {
                        const Frames now = tovra_host::renderViewFrames();
                        return now.size() > before.size() && now.back().updates >= 1;
                    })) << tovra_host::logText();
                    break;
                }
                case Step::Region:
                case Step::OtherRegion:
                case Step::WholeRegion:
                    // After a change, images of the region accepted last are
                    // not drawn again: each change here moves somewhere new.
                    run(step == Step::Region            ? "tovra -icr -lft 40 -rgt 119 -tp 89 -bot 30"
                            : step == Step::OtherRegion ? "tovra -icr -lft 20 -rgt 99 -tp 99 -bot 40"
                                                        : "tovra -icr -lft 0 -rgt 0 -tp 0 -bot 0");
                    // The render goes on, in the view of the same size.
                    ASSERT_TRUE(pumpForUpdates(updates, 1)) << tovra_host::logText();
                    EXPECT_EQ(tovra_host::renderViewFrames().back().width, 160u);
                    break;
                case Step::Quit:
                    run("tovra -iq");
                    expectBar(false);
                    expectViewStill();
                    break;
                }
                if (HasFatalFailure())
                    return;
            }
        }
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

TEST_F(HostIpr, ARegionGivenBeforeTheStartIsDrawnAlone)
{
    openLitSphere();
    if (HasFatalFailure())
        return;
    run("tovra -is -c persp");
    run("tovra -icr -lft 40 -rgt 119 -tp 89 -bot 30");
    run("tovra -irm");
    ASSERT_TRUE(pumpForUpdates(0, 2)) << tovra_host::logText();
    run("tovra -iq");
    const Frames frames = tovra_host::renderViewFrames();
    ASSERT_EQ(frames.size(), 1u);
    const tovra_host::RenderViewFrame& view = frames[0];
    ASSERT_EQ(view.width, 160u);
    ASSERT_EQ(view.height, 120u);
    unsigned left = 0, right = 0, bottom = 0, top = 0;
    ASSERT_TRUE(MRenderView::getRenderRegion(left, right, bottom, top));
    // Inside the edges (rows from the bottom), without the region's border.
    EXPECT_GE(left, 40u);
    EXPECT_LE(right, 119u);
    EXPECT_GE(bottom, 30u);
    EXPECT_LE(top, 89u);
    EXPECT_LT(left, right);
    EXPECT_LT(bottom, top);
    for (unsigned y = 0; y < view.height; ++y)
        for (unsigned x = 0; x < view.width; ++x) {
            const bool inside = x >= left && x <= right && y >= bottom && y <= top;
            ASSERT_EQ(view.pixels[(std::size_t(y) * view.width + x) * 4 + 3], inside ? 255.0f : 0.0f) << x << "," << y;
        }
}

TEST_F(HostIpr, EveryFlagWithoutAnInteractiveRenderAndAQuitAtOnceAreHarmless)
{
    openLitSphere();
    if (HasFatalFailure())
        return;
    // No render was ever started: each only sets up, pauses nothing or ends nothing.
    for (const char* command : {"tovra -ip", "tovra -iq", "tovra -icr -lft 1 -rgt 20 -tp 20 -bot 1", "tovra -iq",
             "tovra -is", "tovra -ip", "tovra -iq"}) {
        run(command);
        for (int i = 0; i < 3; ++i)
            tovra_host::pumpEvents(0.05);
    }
    EXPECT_TRUE(tovra_host::renderViewFrames().empty());
    expectBar(false);

    // Ended in the call right after the start, while the engine sets out.
    run("tovra -is -c persp -w 64 -h 48; tovra -irm; tovra -iq");
    expectBar(false);
    expectViewStill();
    // And the next interactive render of the scene runs as the first would.
    startIpr();
    if (HasFatalFailure())
        return;
    run("tovra -iq");
}

TEST_F(HostIpr, UnloadingThePluginDuringTheRenderLeavesNothingRegistered)
{
    // A scene of the host's own nodes only, so its types need not go first.
    const std::filesystem::path file = folder / "cube.ma";
    std::ofstream(file) << "//Maya ASCII 2025 scene\n"
                           "requires maya \"2025\";\n"
                           "createNode transform -n \"pCube1\";\n"
                           "createNode mesh -n \"pCubeShape1\" -p \"pCube1\";\n"
                           "createNode polyCube -n \"polyCube1\";\n"
                           "select -ne :defaultResolution;\n"
                           "\tsetAttr \".w\" 64;\n"
                           "\tsetAttr \".h\" 48;\n"
                           "connectAttr \"polyCube1.out\" \"pCubeShape1.i\";\n"
                           "connectAttr \"pCubeShape1.iog\" \":initialShadingGroup.dsm\" -na;\n"
                           "// End of cube.ma\n";
    std::string error;
    ASSERT_TRUE(tovra_host::openSceneFile(file.string(), &error)) << error << "\n" << tovra_host::logText();
    startIpr();
    if (HasFatalFailure())
        return;
    // Edits recorded and not yet applied when the plug-in goes.
    run("setAttr pCube1.translateX 1");
    run("setAttr polyCube1.width 2");
    run("polySphere -n later");
    std::string message;
    ASSERT_TRUE(tovra_host::unloadModule(TOVRA_MODULE_PATH, &message)) << message << tovra_host::logText();
    EXPECT_TRUE(tovra_host::ledgerIsEmpty());
    // Nothing of the plug-in is left to fire.
    for (int i = 0; i < 5; ++i)
        tovra_host::pumpEvents(0.05);
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

// ---- edits during the render ----

// Where in the 160 x 120 view of persp a case looks (x and rows from the
// bottom): the whole frame, the sphere's middle, or the ground just left of it.
constexpr Region kWhole{0, 0, 160, 120};
constexpr Region kSphere{70, 50, 20, 20};
constexpr Region kLeftOfSphere{50, 50, 16, 20};

// What a case measures of a region's mean colour.
enum class Measure { Red, Blue, Sum };

double measure(const std::vector<double>& mean, Measure m)
{
    switch (m) {
    case Measure::Red: return mean[0];
    case Measure::Blue: return mean[2];
    case Measure::Sum: return mean[0] + mean[1] + mean[2];
    }
    return 0.0;
}

struct EditCase {
    const char* name;
    // Made before the render starts.
    std::vector<std::string> setup;
    std::function<void()> hostSetup;
    // The user's edit, statement by statement, with no pump in between.
    std::vector<std::string> edit;
    Region region;
    Measure what;
    // +1 when the edit raises the measure, -1 when it lowers it.
    int direction;
};

// The latest image of the view; the view must have one.
tovra_host::RenderViewFrame latestFrame()
{
    const Frames frames = tovra_host::renderViewFrames();
    return frames.empty() ? tovra_host::RenderViewFrame() : frames.back();
}

// A shading group of a red host material, empty.
const std::vector<std::string> kRedGroup = {"createNode lambert -n red",
    "setAttr red.color -type float3 0.9 0.05 0.05", "sets -renderable true -noSurfaceShader true -empty -name redSG",
    "connectAttr red.outColor redSG.surfaceShader"};

// The statements of the lists, one after the other.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The sphere in a shading group of its own, of the red host material.
const std::vector<std::string> kRedSphere = joined(kRedGroup, {"sets -e -forceElement redSG pSphere1"});

// Each edit moves its measure by a quarter or more in a final render (the
// light deleted by the least), far beyond the noise of the images.
const std::vector<EditCase> kEditCases = {
    {"light intensity", {}, nullptr, {"setAttr directionalLightShape1.intensity 0.5"}, kWhole, Measure::Sum, -1},
    {"light colour", {}, nullptr, {"setAttr directionalLightShape1.color -type float3 0.1 0.2 1"}, kWhole,
        Measure::Red, -1},
    {"host material colour", {}, nullptr, {"setAttr lambert2.color -type float3 0.9 0.1 0.05"}, kWhole,
        Measure::Red, +1},
    {"plug-in material value", {}, nullptr, {"setAttr tovraPbr1.opacity 0"}, kSphere, Measure::Red, -1},
    {"camera moved away", {}, nullptr, {"setAttr persp.translate 30 22 30"}, kWhole, Measure::Sum, -1},
    {"checker connected to the ground's colour", {}, nullptr,
        {"createNode checker -n groundChecker", "connectAttr groundChecker.outColor lambert2.color"}, kWhole,
        Measure::Blue, -1},
    {"checker disconnected from the ground's colour",
        {"createNode checker -n groundChecker", "connectAttr groundChecker.outColor lambert2.color"}, nullptr,
        {"disconnectAttr groundChecker.outColor lambert2.color"}, kWhole, Measure::Blue, +1},
    {"camera focal length", {}, nullptr, {"setAttr perspShape.focalLength 80"}, kWhole, Measure::Sum, +1},
    {"new sphere around the old", {}, nullptr, {"polySphere -r 1.5 -n ball"}, kLeftOfSphere, Measure::Blue, -1},
    {"sphere deleted", {}, nullptr, {"delete pSphere1"}, kSphere, Measure::Red, -1},
    {"new light", {}, nullptr,
        {"createNode transform -n fill", "createNode directionalLight -n fillShape -p fill",
            "setAttr fill.rotateX -90", "setAttr fillShape.intensity 2"},
        kWhole, Measure::Sum, +1},
    {"second light deleted",
        {"createNode transform -n fill", "createNode directionalLight -n fillShape -p fill",
            "setAttr fill.rotateX -90", "setAttr fillShape.intensity 2"},
        nullptr, {"delete fill"}, kWhole, Measure::Sum, -1},
    {"another frame of the animated sphere", {},
        [] { ASSERT_TRUE(tovra_host::setAnimation("pSphere1.translateX", {{1.0, 0.0}, {10.0, 4.0}})); },
        {"currentTime 10"}, kSphere, Measure::Red, -1},
    // No statement sets the plug-in node's attribute: the new frame's
    // value comes from its animation (opacity runs 0..100).
    {"another frame of the plug-in material's animated value", {},
        [] { ASSERT_TRUE(tovra_host::setAnimation("tovraPbr1.opacity", {{1.0, 100.0}, {10.0, 0.0}})); },
        {"currentTime 10"}, kSphere, Measure::Red, -1},
    {"the sphere creator's radius", {}, nullptr, {"setAttr polySphere1.radius 1.8"}, kLeftOfSphere,
        Measure::Red, +1},
    {"sphere moved into the ground's shading group", {}, nullptr, {"sets -e -forceElement lambert2SG pSphere1"},
        kSphere, Measure::Blue, +1},
    {"sphere connected into the ground's shading group by hand", {}, nullptr,
        {"disconnectAttr pSphereShape1.instObjGroups[0] tovraPbr1SG.dagSetMembers[0]",
            "connectAttr pSphereShape1.instObjGroups[0] lambert2SG.dagSetMembers -na"},
        kSphere, Measure::Blue, +1},
    {"a new shader connected into the sphere's shading group", {}, nullptr,
        {"createNode lambert -n leaf", "setAttr leaf.color -type float3 0.1 0.8 0.1",
            "connectAttr -f leaf.outColor tovraPbr1SG.surfaceShader"},
        kSphere, Measure::Red, -1},
    {"sphere taken out of a red shading group", kRedSphere, nullptr, {"sets -e -remove redSG pSphere1"},
        kSphere, Measure::Red, -1},
    {"the red shader disconnected from the sphere's shading group", kRedSphere, nullptr,
        {"disconnectAttr red.outColor redSG.surfaceShader"}, kSphere, Measure::Red, -1},
};

// One case of the table a test of its own, so that the cases run side by side.
class HostIprEdit : public HostIpr, public ::testing::WithParamInterface<EditCase> {};

TEST_P(HostIprEdit, ReachesTheViewDuringTheRenderAndAgreesWithAFinalRenderOfTheEditedScene)
{
    const EditCase& c = GetParam();
    const auto prepare = [&] {
        openLitSphere();
        for (const std::string& statement : c.setup)
            run(statement);
        if (c.hostSetup)
            c.hostSetup();
    };
    // What the edited scene looks like, rendered afresh.
    prepare();
    if (HasFatalFailure())
        return;
    for (const std::string& statement : c.edit)
        run(statement);
    const unsigned rendered = totalUpdates(tovra_host::renderViewFrames());
    run("tovra -r -c persp -w 160 -h 120");
    ASSERT_GT(totalUpdates(tovra_host::renderViewFrames()), rendered);
    const std::vector<double> reference = regionMean(latestFrame(), c.region);

    // The scene as it was, rendered interactively, then edited.
    prepare();
    if (HasFatalFailure())
        return;
    startIpr();
    if (HasFatalFailure())
        return;
    const double before = measure(regionMean(latestFrame(), c.region), c.what);
    const double after = measure(reference, c.what);
    ASSERT_TRUE(c.direction > 0 ? after > before * 1.17 : after < before * 0.83)
        << "the edit hardly shows: " << before << " before, " << after << " after";
    const tovra_host::ProgressBarState bar = tovra_host::progressBarState();
    EXPECT_GE(bar.progress, 10);
    EXPECT_LE(bar.progress, 100);

    for (const std::string& statement : c.edit)
        run(statement);
    // New images of the edited scene come until they agree with the fresh
    // render within the noise of a few hundred pixels.
    std::vector<double> interactive;
    const bool agrees = pumpUntil([&] {
        interactive = regionMean(latestFrame(), c.region);
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(interactive[ch] - reference[ch]) > 0.08 * reference[ch] + 0.01)
                return false;
        return true;
    });
    ASSERT_TRUE(agrees) << "before " << before << "; now " << interactive[0] << " " << interactive[1] << " "
                        << interactive[2] << "; a final render " << reference[0] << " " << reference[1] << " "
                        << reference[2] << "\n"
                        << tovra_host::logText();
    run("tovra -iq");
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

// "light intensity" -> "LightIntensity"
std::string caseName(const ::testing::TestParamInfo<EditCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p))) {
            upper = upper || *p == ' ';
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Edits, HostIprEdit, ::testing::ValuesIn(kEditCases), caseName);

// The red group deleted: its members are left in no group there. The faces
// 600 to 1199 face the camera, the others are away from it.
const std::vector<EditCase> kGroupDeletionCases = {
    {"group of the whole sphere", kRedSphere, nullptr, {"delete redSG"}, kSphere, Measure::Blue, +1},
    {"group of some of the sphere's faces", joined(kRedGroup, {"sets -e -forceElement redSG pSphere1.f[600:1199]"}),
        nullptr, {"delete redSG"}, kSphere, Measure::Blue, +1},
    // As a scene file may keep it: the whole instance in one group, some of
    // its faces in another.
    {"group of the whole sphere whose far faces are in the ground's group",
        joined(kRedSphere,
            {"connectAttr pSphereShape1.instObjGroups[0].objectGroups[0] lambert2SG.dagSetMembers -na",
                "setAttr pSphereShape1.instObjGroups[0].objectGroups[0].objectGrpCompList -type componentList 1 "
                "\"f[0:599]\""}),
        nullptr, {"delete redSG"}, kSphere, Measure::Blue, +1},
};

INSTANTIATE_TEST_SUITE_P(DeletedGroups, HostIprEdit, ::testing::ValuesIn(kGroupDeletionCases), caseName);

TEST_F(HostIpr, AnEditQueuedWhenTheRenderIsQuitShowsWhenItResumes)
{
    startIprOfLitSphere();
    if (HasFatalFailure())
        return;
    const double before = measure(regionMean(latestFrame(), kWhole), Measure::Sum);

    // Quit in the same breath as the edit: nothing has been applied yet.
    run("setAttr directionalLightShape1.intensity 0.5");
    run("tovra -iq");
    expectViewStill();

    run("tovra -irm");
    ASSERT_TRUE(pumpUntil([&] { return measure(regionMean(latestFrame(), kWhole), Measure::Sum) < before * 0.83; }))
        << tovra_host::logText();
    run("tovra -iq");
}

TEST_F(HostIpr, AnEditQueuedWhenTheHostExitsIsHarmless)
{
    startIprOfLitSphere();
    if (HasFatalFailure())
        return;
    run("setAttr directionalLightShape1.intensity 0.5");
    run("setAttr lambert2.color -type float3 0.9 0.1 0.05");
    run("polySphere -n late");
    tovra_host::fireSceneMessage(MSceneMessage::kMayaExiting);
    // The renderer is shut down: the timers go on firing and apply nothing.
    expectViewStill();
    EXPECT_TRUE(tovra_host::threadViolations().empty());
}

TEST_F(HostIpr, ANewColourConfigurationRefreshesTheNodesColourSpaces)
{
    const std::size_t before = tovra_host::melHistory().size();
    tovra_host::fireEvent("colorMgtConfigFilePathChanged");
    const std::vector<std::string> history = tovra_host::melHistory();
    const std::vector<std::string> since(history.begin() + static_cast<long>(before), history.end());
    EXPECT_EQ(std::count(since.begin(), since.end(), "tovraUpdateAllColorSpaceEnums"), 1) << tovra_host::logText();
    EXPECT_EQ(std::count(since.begin(), since.end(), "colorManagementPrefs -query -configFilePath"), 1);
}

} // namespace

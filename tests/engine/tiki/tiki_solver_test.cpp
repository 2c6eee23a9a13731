// The Tiki solver's construction, options, pool teardown and Escape abort,
// and renders driven directly: regions, the photon mode, start-stop cycles,
// the guiding blocks the camera paths fill, and floating-point failures.

#include <atomic>
#include <cfenv>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../orvane_render_support.h"
#include "../open_solver_support.h"
#include "../solver_render_support.h"
#include "engine/camera/camera.h"
#include "engine/runtime/escape_key.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/render_levels.h"
#include "engine/tiki/tiki_evaluation.h"
#include "engine/tiki/tiki_solver.h"

using ox::i32;
using ox::String;
using ox::u32;
using ox::u64;
using ox::tovra::SolverOption;
using Tiki = open_solver_test::Open<ox::tovra::Tiki>;
using ox::tovra::TikiThread;

namespace {

SolverOption option(const char* name, const char* value)
{
    SolverOption o;
    o.name = String(name);
    o.value = String(value);
    return o;
}

// Releases the key whatever a test did to it.
struct EscapeKeyGuard {
    ~EscapeKeyGuard() { ox::sys::setEscapeKeyPressed(false); }
};

TEST(Tiki, DefaultsOfANewSolver)
{
    Tiki t{ox::tovra_sdk::Node()};
    EXPECT_TRUE(t.supportsKfi());
    EXPECT_EQ(t.tikiMode, 4) << "bpt";
    EXPECT_EQ(t.maxPathDepth, 16);
    EXPECT_FALSE(t.useImportonsDL || t.useImportonsBSDF || t.usePureRandoms || t.disableMis || t.uniqueUnion);
    EXPECT_EQ(t.pool.timeoutMs, 1000u);
    EXPECT_FALSE(t.pool.isRunning());
    EXPECT_EQ(t.pool.workerCount(), 0u);
    EXPECT_EQ(t.rng.state, 0xea1b84321029ee21ull);
    EXPECT_EQ(t.rng.inc, 0xb47c73972972b7b7ull);
    EXPECT_TRUE(t.modeName.isEmpty());
    EXPECT_TRUE(t.work.entries.empty());
    EXPECT_TRUE(t.guiding.workers.empty());
}

TEST(Tiki, OptionsTable)
{
    struct Case {
        const char* name;
        const char* value;
        bool handled;
        i32 mode;
        i32 depth;
    };
    const Case cases[] = {
        {"tikiMode", "ppt", true, 0, 16},   {"tikiMode", "ptdl", true, 1, 16}, {"tikiMode", "pt", true, 2, 16},
        {"tikiMode", "ptmis", true, 2, 16}, {"tikiMode", "lt", true, 3, 16},   {"tikiMode", "bpt", true, 4, 16},
        {"tikiMode", "xyz", false, 4, 16},  {"tikiMode", "BPT", false, 4, 16}, {"maxPathDepth", "9", true, 4, 9},
        {"maxPathDepth", "2", true, 4, 3},  {"maxPathDepth", "3", true, 4, 3}, {"maxPathDepth", "-5", true, 4, 3},
        {"maxPathDepth", "x", true, 4, 3},  {"unknownOption", "1", false, 4, 16},
    };
    for (const Case& c : cases) {
        Tiki t{ox::tovra_sdk::Node()};
        EXPECT_EQ(t.applyOption(option(c.name, c.value)), c.handled) << c.name << " " << c.value;
        EXPECT_EQ(t.tikiMode, c.mode) << c.name << " " << c.value;
        EXPECT_EQ(t.maxPathDepth, c.depth) << c.name << " " << c.value;
    }

    Tiki t{ox::tovra_sdk::Node()};
    for (const char* flag : {"useImportonsDL", "useImportonsBSDF", "usePureRandoms", "disableMis", "uniqueUnion"})
        EXPECT_TRUE(t.applyOption(option(flag, "true"))) << flag;
    EXPECT_TRUE(t.useImportonsDL && t.useImportonsBSDF && t.usePureRandoms && t.disableMis && t.uniqueUnion);
    EXPECT_TRUE(t.applyOption(option("disableMis", "TRUE")));
    EXPECT_FALSE(t.disableMis) << "only the exact text true";
    EXPECT_TRUE(t.applyOption(option("depthImportanceContribution", "5")));
    EXPECT_TRUE(t.applyOption(option("depthRadianceContribution", "-2")));
    EXPECT_EQ(t.depthImportanceContribution, 5);
    EXPECT_EQ(t.depthRadianceContribution, -2);
    // Through the base: the Tiki sees its options first.
    t.setOption(option("tikiMode", "lt"));
    EXPECT_EQ(t.tikiMode, 3);
}

TEST(Tiki, DestroyingAnUnstartedSolverReturnsAtOnce)
{
    auto t = std::make_unique<Tiki>(ox::tovra_sdk::Node());
    EXPECT_FALSE(t->pool.isRunning());
    t.reset(); // no worker to wait for: returns without a wait
    SUCCEED();
}

// A Tiki whose tiles wait until the solver aborts, so the pool's waiting
// thread keeps polling.
class WaitingTiki : public Tiki {
public:
    WaitingTiki() : Open(ox::tovra_sdk::Node()) {}
    ~WaitingTiki() override { pool.stop(); }
    void renderTile(ox::tovra::BandWorker&) override
    {
        ++tiles;
        while (!ownContext().aborting.load())
            std::this_thread::yield();
    }
    std::atomic<int> tiles{0};
};

TEST(Tiki, EscapeKeyAbortsThroughThePoolsWait)
{
    EscapeKeyGuard guard;
    // Each reading of the Escape timer a fifth of a second later: the key
    // counts as held long enough after a few polls, whatever the machine does.
    // Declared before the solver: its destructor's wait still reads the clock.
    double seconds = 0.0;
    WaitingTiki t;
    t.createThreads(2);
    t.pool.timeoutMs = 5; // only how often the wait looks; the test waits as long as it takes
    t.pool.escapeClock = [&seconds] { return seconds += 0.2; };
    ox::sys::setEscapeKeyPressed(true);
    EXPECT_TRUE(t.pool.dispatch(true));
    EXPECT_TRUE(t.ownContext().aborting.load());
    EXPECT_GE(t.pool.escapeAborts(), 1u);
    EXPECT_EQ(t.tiles.load(), 2);
}

TEST(Tiki, EscapeKeyNotPressedIsSilent)
{
    EscapeKeyGuard guard;
    EXPECT_FALSE(ox::sys::escapeKeyPressed()) << "no keyboard: the key reads as not pressed";
    Tiki t{ox::tovra_sdk::Node()};
    t.pool.poll();
    EXPECT_FALSE(t.ownContext().aborting.load());
    EXPECT_EQ(t.pool.escapeAborts(), 0u);
    ox::sys::setEscapeKeyPressed(true);
    t.pool.poll();
    EXPECT_FALSE(t.ownContext().aborting.load()) << "one poll of a held key is not enough";
    ox::sys::setEscapeKeyPressed(false);
    EXPECT_FALSE(ox::sys::escapeKeyPressed());
}

// The key must be held for more than 10 polls and more than 1.5 s on the
// Escape timer; the timer starts with the first poll that sees it held.
TEST(Tiki, EscapeKeyMustBeHeldForLongerThanASecondAndAHalf)
{
    EscapeKeyGuard guard;
    struct Case {
        const char* what;
        double step; // seconds between two polls
        int polls;   // while held
        u32 aborts;
    };
    const Case cases[] = {
        {"11 polls within 1.5 s", 0.1, 11, 0},
        {"past 1.5 s but only 10 polls", 0.5, 10, 0},
        {"past 1.5 s only at the 12th poll", 0.14, 12, 1},
        {"past 1.5 s with 11 polls", 0.2, 11, 1},
        {"held on: the count starts again", 0.2, 22, 2},
    };
    for (const Case& k : cases) {
        double seconds = 0.0; // outlives the solver, whose clock reads it
        Tiki t{ox::tovra_sdk::Node()};
        t.pool.escapeClock = [&seconds] { return seconds; };
        ox::sys::setEscapeKeyPressed(true);
        for (int i = 0; i < k.polls; ++i) {
            seconds = k.step * i;
            t.pool.poll();
        }
        EXPECT_EQ(t.pool.escapeAborts(), k.aborts) << k.what;
        EXPECT_EQ(t.ownContext().aborting.load(), k.aborts > 0) << k.what;
    }
    // Letting go starts the count again.
    double seconds = 0.0; // outlives the solver, whose clock reads it
    Tiki t{ox::tovra_sdk::Node()};
    t.pool.escapeClock = [&seconds] { return seconds; };
    auto pollAt = [&](bool held) {
        ox::sys::setEscapeKeyPressed(held);
        t.pool.poll();
        seconds += 0.3;
    };
    for (int i = 0; i < 10; ++i)
        pollAt(true);
    pollAt(false);
    for (int i = 0; i < 10; ++i)
        pollAt(true);
    EXPECT_EQ(t.pool.escapeAborts(), 0u);
    pollAt(true);
    EXPECT_EQ(t.pool.escapeAborts(), 1u);
}

// Start, dispatch and stop the pool many times, and delete solvers with a
// started pool: every round must end (no hang) and leave nothing running.
TEST(Tiki, ManyStartStopCycles)
{
    Tiki t{ox::tovra_sdk::Node()};
    for (int i = 0; i < 1000; ++i) {
        t.createThreads(1 + u32(i % 4));
        ASSERT_TRUE(t.pool.isRunning());
        if (i % 2 == 0) {
            ASSERT_TRUE(t.pool.dispatch(true));
        }
        t.pool.stop();
        ASSERT_FALSE(t.pool.isRunning());
        ASSERT_EQ(t.pool.workerCount(), 0u);
    }
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_unique<Tiki>(ox::tovra_sdk::Node());
        s->createThreads(3);
        if (i % 2 == 0) {
            s->pool.dispatch(false);
        }
        s.reset(); // the pool stops and joins its workers
    }
}

TEST(Tiki, RunEndsThePassWithoutAnImage)
{
    Tiki t{ox::tovra_sdk::Node()};
    t.createThreads(2);
    t.run();
    EXPECT_TRUE(t.waitFinished(std::chrono::minutes(5)));
    EXPECT_TRUE(t.finished.load());
}

// ---- the render driver ---------------------------------------------------------

String suffixOf(Tiki& t) { return t.outputSuffix(false); }

bool contains(const String& text, const char* part) { return std::string(text.buf()).find(part) != std::string::npos; }

TEST(TikiDriver, PathDepthOptionAndItsSuffix)
{
    struct Case {
        const char* value;
        i32 depth;
        const char* suffix; // null: no depth part
    };
    const Case cases[] = {
        {"0", 3, "_depth3"}, {"3", 3, "_depth3"}, {"2", 3, "_depth3"}, {"4", 4, "_depth4"},
        {"8", 8, "_depth8"}, {"9", 9, nullptr},   {"16", 16, nullptr},
    };
    for (const Case& c : cases) {
        Tiki t{ox::tovra_sdk::Node()};
        EXPECT_TRUE(t.applyOption(option("maxPathDepth", c.value)));
        EXPECT_EQ(t.maxPathDepth, c.depth) << c.value;
        const String suffix = suffixOf(t);
        if (c.suffix != nullptr)
            EXPECT_TRUE(contains(suffix, c.suffix)) << c.value << ": " << suffix.buf();
        else
            EXPECT_FALSE(contains(suffix, "_depth")) << c.value << ": " << suffix.buf();
    }
}

TEST(TikiDriver, ModeSuffixes)
{
    struct Case {
        const char* mode;
        const char* suffix;
    };
    const Case cases[] = {{"ppt", "_ppt_"}, {"ptdl", "_ptdl_"}, {"pt", "_ptmis_"},
                          {"ptmis", "_ptmis_"}, {"lt", "_lt_"}, {"bpt", "_bpt_"}};
    for (const Case& c : cases) {
        Tiki t{ox::tovra_sdk::Node()};
        t.applyOption(option("tikiMode", c.mode));
        EXPECT_TRUE(contains(suffixOf(t), c.suffix)) << c.mode << ": " << suffixOf(t).buf();
    }
    // A text outside the table changes nothing, the suffix included.
    Tiki t{ox::tovra_sdk::Node()};
    t.applyOption(option("tikiMode", "lt"));
    const String before = suffixOf(t);
    EXPECT_FALSE(t.applyOption(option("tikiMode", "xyz")));
    EXPECT_EQ(t.tikiMode, 3);
    EXPECT_EQ(suffixOf(t), before);
}

TEST(TikiDriver, DefaultSuffixBeforeTheFirstIteration)
{
    Tiki t{ox::tovra_sdk::Node()};
    const double level = ox::tovra::levelFromIterations(0.0);
    EXPECT_NEAR(level, 0.455, 0.005);
    const String expected = String("_TovraId0_bpt_Level") + String::format(float(level), 2) + String("_sec0");
    EXPECT_EQ(suffixOf(t), expected) << suffixOf(t).buf();
    EXPECT_TRUE(contains(expected, "_Level0.4") || contains(expected, "_Level0.5"));
    EXPECT_TRUE(contains(t.outputSuffix(true), "_Denoised"));

    // The switches add their parts in order.
    t.applyOption(option("uniqueUnion", "true"));
    t.applyOption(option("depthImportanceContribution", "3"));
    t.applyOption(option("depthRadianceContribution", "1"));
    t.applyOption(option("usePureRandoms", "true"));
    EXPECT_TRUE(contains(suffixOf(t), "_bpt_IR( 3-1 )_purernd_Level")) << suffixOf(t).buf();
}

TEST(TikiDriver, NextWholeLevelOfTheSaveSchedule)
{
    for (u32 n : {0u, 1u, 5u, 40u, 1000u}) {
        const u32 next = ox::tovra::tikiNextLevelIterations(n);
        const double level = std::round(ox::tovra::levelFromIterations(double(n)) + 1.0);
        EXPECT_EQ(next, u32(std::ceil(ox::tovra::iterationsFromLevel(level)))) << n;
        EXPECT_GT(next, n) << n;
    }
}

// A small scene, prepared as the engine prepares it for a render, that a
// Tiki is driven through directly: a Lambert floor under a point light seen
// from above (or, without the lamp, the floor under a dome). With `panel` a
// square area light of side 2 faces the floor from height 1 and the camera
// looks down from between them, at height 0.5.
constexpr double kPanelCameraHeight = 0.5;

struct DrivenScene {
    explicit DrivenScene(bool lamp, int resolution = 32, bool panel = false)
    {
        using namespace orvane_render_test;
        Pinhole c;
        c.resolution = resolution;
        const double rows[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        std::memcpy(c.rows, rows, sizeof rows);
        c.position[2] = panel ? kPanelCameraHeight : 2.0;
        RenderSetup setup;
        setup.outputDir = std::filesystem::temp_directory_path().string();
        std::string t = header();
        t += lambertText("white", 0.8, 0.8, 0.8);
        t += "mesh floor:\n  .polygons = vec4u[1]{0 1 2 3};\n"
             "  .steps[0].points = pos3f[4]{-3 -3 0  3 -3 0  3 3 0  -3 3 0};\n";
        t += translated("floorXf", "floor", "white", 0, 0, 0);
        std::vector<std::string> children{"floorXf", "camXf"};
        if (lamp) {
            t += "pointLight lamp:\n  .intensity = 100;\n";
            t += translated("lampXf", "lamp", "", 0, 0, 1);
            children.push_back("lampXf");
        }
        if (panel) {
            t += "areaLight panel:\n  .sizeX = 2;\n  .sizeY = 2;\n  .intensity = 100;\n";
            t += "xform panelXf:\n  .steps[0].xform = mat4(1 0 0 0  0 -1 0 0  0 0 -1 0  0 0 1 1);\n"
                 "  .children[0] = panel;\n";
            children.push_back("panelXf");
        }
        t += domeText("dome", 500);
        t += cameraText(c);
        t += closingText(setup, children, "dome");
        load(t);
    }
    // The scene of `text`.
    explicit DrivenScene(const std::string& text) { load(text); }

    void load(const std::string& t)
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        ready = scene.parse(String(t.c_str()));
        if (!ready)
            return;
        engine.setScene(scene);
        ox::tovra::UpdateFlags flags;
        flags.geometry = 1;
        bool changed = false;
        ready = engine.prepare(1, false) && engine.prepareWorld(flags, changed) && engine.camera != nullptr;
        if (!ready)
            return;
        // The ray tracing world, as the engine builds it before a render.
        engine.world.startCommit(engine);
        engine.world.waitForCommit();
    }

    // The solver set up as the base's start sets it up, with the region
    // (origin, size) and `iterations` samples per region pixel.
    void setUp(Tiki& t, ox::math::Vec2u origin, ox::math::Vec2u size, u32 iterations) const
    {
        t.ownContext().scene = const_cast<ox::tovra::EngineScene*>(&engine);
        t.ownContext().camera = engine.camera;
        t.ownContext().cameraRecord.node = engine.cameraNode ? engine.cameraNode : scene.camera();
        t.ownContext().cameraRecord.sensor.update(t.ownContext().cameraRecord.node, false);
        t.ownContext().cameraRecord.sensor.regionOrigin = origin;
        t.ownContext().cameraRecord.sensor.regionSize = size;
        t.ownContext().options.endingMode = ox::tovra::SolverOptions::EndsByLevel;
        t.ownContext().options.targetIterations = iterations;
        t.setInteractive(true); // no image files
    }

    ox::tovra_sdk::Scene scene;
    ox::tovra::EngineScene engine;
    bool ready = false;
};

void renderDirectly(Tiki& t, u32 threads)
{
    t.prepare();
    t.createThreads(threads);
    t.run();
    ASSERT_TRUE(t.waitFinished(std::chrono::minutes(5)));
    if (t.renderThread.joinable())
        t.renderThread.join();
}

TEST(TikiDriver, RegionSmallerThanTheImageSamplesOnlyInsideIt)
{
    DrivenScene s(true);
    ASSERT_TRUE(s.ready);
    Tiki t{ox::tovra_sdk::Node()};
    const ox::math::Vec2u origin(3, 21);
    const ox::math::Vec2u size(17, 6);
    s.setUp(t, origin, size, 3);
    renderDirectly(t, 3);
    ASSERT_FALSE(t.ownContext().failed.load());
    const auto& counts = t.kfi.sampleCounts;
    ASSERT_EQ(counts.width, 32u);
    ASSERT_EQ(counts.height, 32u);
    u64 total = 0;
    for (u32 y = 0; y < counts.height; ++y)
        for (u32 x = 0; x < counts.width; ++x) {
            const bool inside = x >= origin.x && x < origin.x + size.x && y >= origin.y && y < origin.y + size.y;
            const u32 n = counts.pixels[u64(y) * counts.width + x];
            EXPECT_EQ(n, inside ? 3u : 0u) << x << " " << y;
            total += n;
        }
    EXPECT_EQ(total, u64(size.x) * size.y * 3);
    EXPECT_EQ(t.samples, total);
    EXPECT_EQ(t.iterations, 3u);
    EXPECT_EQ(t.tikiMode, 4) << "a scene with a light keeps its mode";
}

TEST(TikiDriver, SceneWithoutLightsRendersInPhotonMode)
{
    DrivenScene s(false);
    ASSERT_TRUE(s.ready);
    Tiki t{ox::tovra_sdk::Node()};
    t.applyOption(option("tikiMode", "bpt"));
    s.setUp(t, ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), 1);
    renderDirectly(t, 2);
    EXPECT_EQ(t.tikiMode, 0);
    EXPECT_EQ(t.kernel.mode, ox::tovra::TikiMode::Ppt);
    EXPECT_TRUE(contains(suffixOf(t), "_ppt_")) << suffixOf(t).buf();
    EXPECT_EQ(t.samples, 1024u);
}

// Start a pass and stop it at once, again and again: every pass must end
// (no hang), and the sanitizer trees see no race or leak.
TEST(TikiDriver, ManyStartStopCyclesOfAPass)
{
    DrivenScene s(true);
    ASSERT_TRUE(s.ready);
    const int cycles = kSanitizedBuild ? 50 : 1000;
    for (int i = 0; i < cycles; ++i) {
        Tiki t{ox::tovra_sdk::Node()};
        s.setUp(t, ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), i % 3 == 0 ? 2u : ox::tovra::noIterationLimit);
        t.prepare();
        t.createThreads(1 + u32(i % 2));
        t.run();
        if (i % 2 == 0)
            t.notifyStopping();
        else
            t.notifyAborting();
        ASSERT_TRUE(t.waitFinished(std::chrono::minutes(5))) << "cycle " << i;
        if (t.renderThread.joinable())
            t.renderThread.join();
        ASSERT_FALSE(t.pool.isRunning()) << "cycle " << i;
    }
}

// The camera paths teach the block records while the render runs: paths
// that leave the floor and meet the panel mark it seen in their block, the
// blocks keep it active, and the first hits raise every block's camera
// distance to about the camera's height.
TEST(TikiDriver, CameraPathsFillTheGuidingBlocks)
{
    DrivenScene s(false, 32, true);
    ASSERT_TRUE(s.ready);
    for (const char* mode : {"ptdl", "bpt"}) {
        SCOPED_TRACE(mode);
        Tiki t{ox::tovra_sdk::Node()};
        t.applyOption(option("tikiMode", mode));
        s.setUp(t, ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), 4);
        renderDirectly(t, 2);
        ASSERT_FALSE(t.ownContext().failed.load());
        ASSERT_TRUE(t.guiding.hasBlocks());
        ASSERT_EQ(t.guiding.blocksPerRow, 5u);
        ASSERT_GE(t.guiding.lightCount, 1u);
        // The whole blocks of the 32 x 32 image; the fifth row and column
        // lie outside it.
        for (u32 by = 0; by < 4; ++by)
            for (u32 bx = 0; bx < 4; ++bx) {
                const ox::tovra::TikiBlockLights& b = *t.guiding.block(bx, by);
                EXPECT_NE(b.dlSeen.load(), 0u) << bx << " " << by;
                EXPECT_EQ(b.dlActiveMask() & b.dlSeen.load(), b.dlSeen.load()) << bx << " " << by;
                const float d = b.daDistance.load();
                EXPECT_GE(d, float(kPanelCameraHeight) * 0.99f) << bx << " " << by;
                EXPECT_LE(d, float(kPanelCameraHeight) * 1.5f) << bx << " " << by;
            }
        for (u32 bx = 0; bx < 5; ++bx)
            EXPECT_EQ(t.guiding.block(bx, 4)->dlSeen.load(), 0u) << bx;
    }
}

// A Tiki that keeps, per worker, its emission-guide counts as they stood
// after the worker's last band (the grids go with the workers when the
// render ends): the drawn samples and their success, split into the first
// `coneColumns` columns of the grid and the rest.
class GuideCountingTiki final : public Tiki {
public:
    explicit GuideCountingTiki(u32 coneColumns) : Open(ox::tovra_sdk::Node()), coneColumns_(coneColumns) {}
    struct Counts {
        double samples[2] = {0, 0}; // [0] in the cone columns, [1] the rest
        double success[2] = {0, 0};
    };
    void renderTile(ox::tovra::BandWorker& tile) override
    {
        Tiki::renderTile(tile);
        TikiThread& w = static_cast<TikiThread&>(tile);
        const ox::tovra::TikiGuideCell* g = w.guideCounters.grid(0);
        if (g == nullptr)
            return;
        Counts c;
        for (u32 i = 0; i < ox::tovra::kTikiGuideCells; ++i) {
            const int side = (i & (ox::tovra::kTikiGuideSide - 1)) < coneColumns_ ? 0 : 1;
            c.samples[side] += g[i].samples;
            c.success[side] += g[i].success;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        byWorker_[w.guideCounters.workerIndex] = c;
    }
    Counts total()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Counts sum;
        for (const auto& [worker, c] : byWorker_)
            for (int k = 0; k < 2; ++k) {
                sum.samples[k] += c.samples[k];
                sum.success[k] += c.success[k];
            }
        return sum;
    }

private:
    u32 coneColumns_;
    std::mutex mutex_;
    std::map<u32, Counts> byWorker_;
};

// With directional guiding the lamp's emission guide learns from the light
// paths: after a few passes over a small caustic its workers' counts are
// non-zero, the light paths whose first direction falls in the narrow cone
// below the lamp (towards the ball and the floor the camera sees) succeed far
// more often than the rest, the guide's density is higher there, and the
// light paths start there more often than an unguided start would. The lamp
// emits by cosine, so a direction at angle theta from its normal comes from
// square sample u = sin^2(theta): the cone of the visible floor (theta below
// about 15 degrees) is the first kConeColumns of the grid's 512 columns.
TEST(TikiDriver, EmissionGuidesLearnWhereLightPathsReachTheCamera)
{
    using namespace orvane_render_test;
    constexpr u32 kConeColumns = 32;
    constexpr u32 kPasses = 32;
    RenderSetup setup;
    setup.outputDir = std::filesystem::temp_directory_path().string();
    DrivenScene s(causticText(setup, 32));
    ASSERT_TRUE(s.ready);
    GuideCountingTiki t(kConeColumns);
    t.applyOption(option("tikiMode", "bpt"));
    s.setUp(t, ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), kPasses);
    renderDirectly(t, 2);
    ASSERT_FALSE(t.ownContext().failed.load());
    ASSERT_EQ(t.guiding.guides.size(), 1u) << "the lamp's guide";
    ASSERT_TRUE(t.guiding.guides[0].valid);

    const GuideCountingTiki::Counts c = t.total();
    const double total = c.samples[0] + c.samples[1];
    // One light path per sample.
    EXPECT_EQ(total, double(kPasses) * 32 * 32);
    ASSERT_GT(c.samples[0], 0.0);
    ASSERT_GT(c.samples[1], 0.0);
    EXPECT_GT(c.success[0], 0.0);
    const double inside = c.success[0] / c.samples[0], outside = c.success[1] / c.samples[1];
    EXPECT_GT(inside, 4.0 * outside) << "success per sample, in the cone and outside";

    double cone = 0, rest = 0;
    for (u32 i = 0; i < ox::tovra::kTikiGuideCells; ++i)
        ((i & (ox::tovra::kTikiGuideSide - 1)) < kConeColumns ? cone : rest) += t.guiding.guides[0].cellDensity(i);
    const double coneShare = double(kConeColumns) / ox::tovra::kTikiGuideSide;
    cone /= coneShare * ox::tovra::kTikiGuideCells;
    rest /= (1.0 - coneShare) * ox::tovra::kTikiGuideCells;
    EXPECT_GT(cone, 1.2 * rest) << "the guide's mean density in the cone and outside";

    const double share = c.samples[0] / total;
    EXPECT_GT(share, 1.1 * coneShare) << "the share of light paths started in the cone";
}

// The error texts a solver posts.
class ErrorEvents : public ox::tovra::TovraObserver {
public:
    void onError(String, String text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.emplace_back(text.buf());
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(errors);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

// A Tiki whose workers' path evaluation raises a division by zero and an
// overflow in every band they render: each band check counts two errors,
// so every worker fails in its fourth band at the latest.
class FaultingTiki final : public Tiki {
public:
    FaultingTiki() : Open(ox::tovra_sdk::Node()) {}
    void renderTile(ox::tovra::BandWorker& tile) override
    {
        TikiThread& w = static_cast<TikiThread&>(tile);
        w.context.hooks.evaluateVertexTree = [](float out[8], ox::tovra::TikiCameraPathContext& context,
                                                ox::tovra::TikiVertex& first) {
            ox::tovra::evaluateVertexTree(out, context, first);
            std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW);
        };
        Tiki::renderTile(tile);
    }
};

// Floating-point errors in the workers end the render: each failing worker
// posts its own text, the driver the advice, the failed flag is set, the
// render ends by itself (no hang) with its workers stopped, and no
// iteration runs after the one that failed.
TEST(TikiDriver, FloatingPointErrorsStopTheRender)
{
    DrivenScene s(true);
    ASSERT_TRUE(s.ready);
    for (u32 threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << threads << " workers");
        FaultingTiki t;
        ErrorEvents events;
        t.subscribe(&events);
        s.setUp(t, ox::math::Vec2u(0, 0), ox::math::Vec2u(32, 32), ox::tovra::noIterationLimit);
        renderDirectly(t, threads);
        t.unsubscribe(&events);
        EXPECT_TRUE(t.ownContext().failed.load());
        EXPECT_FALSE(t.pool.isRunning());
        // The failing iteration does not count: a worker's fourth band at
        // the latest brings its errors past six (fewer when workers split
        // bands and every part is checked).
        EXPECT_LE(t.iterations, 3u);
        const std::vector<std::string> errors = events.take();
        ASSERT_GE(errors.size(), 2u);
        u32 workerTexts = 0;
        for (size_t i = 0; i + 1 < errors.size(); ++i) {
            EXPECT_NE(errors[i].find("reports floating point error(s): [FE_DIVBYZERO][FE_OVERFLOW]"),
                      std::string::npos)
                << errors[i];
            ++workerTexts;
        }
        EXPECT_GE(workerTexts, 1u);
        EXPECT_EQ(errors.back().rfind("A floating point error has occurred. This means the scene contains some "
                                      "context that Tovra has not handled properly. Please save the scene as .KFZ "
                                      "right away",
                                      0),
                  0u)
            << errors.back();
        bool anyFailed = false;
        for (u32 i = 0; i < t.pool.workerCount(); ++i)
            anyFailed = anyFailed || t.pool.worker(i).workerFailed.load();
        EXPECT_TRUE(anyFailed || t.pool.workerCount() == 0);
    }
}

} // namespace

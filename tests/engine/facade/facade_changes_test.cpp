// Live-scene changes during an interactive render, with the test solver:
// when changes are queued, how event groups hold a batch back, that a batch
// changing nothing restarts nothing, that changes made while a batch is
// applied wait for the next one, and what becomes of each kind of changed
// input (ignored, copied only, developed again, or queued).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/engine.h>

#include "engine/control/tovra.h"
#include "engine/facade/engine_impl.h"
#include "engine/scene/engine_scene.h"
#include "facade_test_support.h"
#include "ipr_test_support.h"
#include "solver_test_support.h"

namespace {

using namespace facade_test;
using solver_test::TestSolverOptions;
using solver_test::TestSolvers;
using Rgba = ox::math::RgbaT<double>;

// An unchecked cast to reach the counters and probes that the public class does not show. It holds
// only as long as impl() returns an sdk::impl::Engine.
sdk::impl::Engine* implOf(sdk::Engine& e) { return static_cast<sdk::impl::Engine*>(e.impl()); }

// Waits (bounded: a hang, not a timing requirement) until `done` holds.
bool waitUntil(const std::function<bool()>& done)
{
    // 20000 sleeps of at least 1 ms give some 20 seconds at the least. The condition is tested
    // before each sleep and once more after the last, so a change during that sleep still counts.
    for (int i = 0; i < 20000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The test scene with a material on a sphere, rendered interactively by the
// test solver until stopped.
struct Ipr {
    // With start false the scene is loaded but nothing renders. The reflectance of 0.5 set here is
    // the baseline that several tests compare the render scene's copy against.
    explicit Ipr(bool interactive = true, bool start = true)
    {
        TestSolverOptions o;
        o.images = 0;
        solvers.set(o);
        scene = solver_test::makeTestScene();
        mat = scene.createNode(String("lambert"), String("mat"));
        mat[String("reflectance")] = Rgba(0.5, 0.5, 0.5, 1);
        ball = scene.createNode(String("sphere"), String("ball"));
        ballXf = scene.createNode(String("xform"), String("ballXf"));
        ballXf[String("material")] = mat;
        ballXf[String("children")].appendElement() = ball;
        scene.world(true)[String("children")].appendElement() = ballXf;
        // Subscribed before the start, so the first "started beauty" cannot be missed.
        engine.subscribe(&rec);
        if (interactive)
            engine.enableInteractiveMode();
        EXPECT_TRUE(engine.loadScene(scene));
        if (start) {
            EXPECT_TRUE(engine.start());
            // Tests take their batch and start counts after construction, so the first start has
            // to be in the recorder by then.
            EXPECT_TRUE(rec.waitFor("started beauty"));
        }
    }
    // Stops the render while every member still exists, since a destructor's body runs before its
    // members are destroyed.
    ~Ipr() { engine.stop(true, false); }
    sdk::impl::Engine* e() { return implOf(engine); }
    // Batch numbers only grow, so tests note the number first and then wait for a later one.
    u64 batches() { return e()->lastBatch().number; }
    bool waitBatches(u64 n)
    {
        // At least n and not exactly n: a further batch may finish between two polls.
        return waitUntil([&] { return batches() >= n; });
    }
    // The render scene's copy of a node.
    sdk::Node mirrored(const char* name)
    {
        // Batches are applied on another thread, so the lookup in the render scene holds its
        // mutex.
        std::lock_guard<std::mutex> lock(e()->renderSceneMutex);
        return e()->renderScene()->sdkScene.findNode(String(name));
    }
    Rgba mirroredColour()
    {
        // The lookup has to come before the lock below: mirrored() takes the same mutex, and a
        // std::mutex cannot be locked twice by one thread.
        const sdk::Node m = mirrored("mat");
        std::lock_guard<std::mutex> lock(e()->renderSceneMutex);
        return m.input(String("reflectance")).asRgba(false);
    }

    // Members are destroyed in reverse order, so the solvers and the recorder, declared before the
    // engine, outlive it.
    TestSolvers solvers;
    Recorder rec;
    sdk::Engine engine;
    sdk::Scene scene;
    sdk::Node mat, ball, ballXf;
};

TEST(FacadeChanges, OnlyAnInteractiveRenderQueuesChanges)
{
    // The state of the engine when the edit is made, and whether the edit should be queued in that
    // state.
    struct Case {
        const char* state;
        bool interactive;
        bool start;
        bool stopAfterStart;
        bool queues;
    };
    const Case cases[] = {
        {"interactive, not started", true, false, false, false},
        {"final render", false, true, false, false},
        {"interactive, stopped", true, true, true, false},
        {"interactive, running", true, true, false, true},
    };
    for (const Case& c : cases) {
        Ipr ipr(c.interactive, c.start);
        if (c.stopAfterStart)
            ipr.engine.stop(true, false);
        // The open group keeps a batch from taking the record before it is counted.
        sdk::Scene::EventScope group(ipr.scene);
        ipr.mat[String("reflectance")] = Rgba(0.1, 0.2, 0.3, 1);
        EXPECT_EQ(ipr.e()->queuedChanges(), c.queues ? 1u : 0u) << c.state;
    }
}

TEST(FacadeChanges, AnEventGroupHoldsItsChangesBackUntilItCloses)
{
    Ipr ipr;
    const u64 before = ipr.batches();
    const int starts = ipr.rec.count("started beauty");
    {
        sdk::Scene::EventScope group(ipr.scene);
        ipr.mat[String("reflectance")] = Rgba(0.1, 0.2, 0.3, 1);
        ipr.mat[String("reflectance")] = Rgba(0.2, 0.2, 0.3, 1);
        ipr.ball[String("radius")] = 2.0;
        ipr.mat[String("reflectance")] = Rgba(0.3, 0.2, 0.3, 1);
        // Repeated changes of one input keep one record.
        EXPECT_EQ(ipr.e()->queuedChanges(), 2u);
        EXPECT_EQ(ipr.batches(), before);
        // The render scene's copy still has the constructor's colour: an edit reaches it with the
        // batch and not when it is made.
        EXPECT_EQ(ipr.mirroredColour().r, 0.5);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 1));
    const sdk::impl::BatchReport r = ipr.e()->lastBatch();
    EXPECT_EQ(r.records, 2u);
    // Both records carried a new value. The reflectance is replayed once with its last value, so
    // the copy goes from 0.5 straight to 0.3.
    EXPECT_EQ(r.replayed, 2u);
    EXPECT_TRUE(r.restarted);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(ipr.mirroredColour().r, 0.3);
    // Counted from the starts seen before the edit, so the constructor's own start cannot satisfy
    // the wait.
    EXPECT_TRUE(ipr.rec.waitFor("started beauty", starts + 1));
}

TEST(FacadeChanges, ABatchThatChangesNothingRestartsNothing)
{
    Ipr ipr;
    const u64 before = ipr.batches();
    const u64 made = ipr.e()->engineObject()->runner().state();
    (void)made;
    const int starts = ipr.rec.count("started beauty");
    {
        // Set and set back, and a buffer given the bytes it holds.
        sdk::Scene::EventScope group(ipr.scene);
        ipr.mat[String("reflectance")] = Rgba(0.9, 0.1, 0.1, 1);
        // The same colour the constructor set. Both edits merge into one record, and at replay the
        // copy already holds its value: one record, none replayed.
        ipr.mat[String("reflectance")] = Rgba(0.5, 0.5, 0.5, 1);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 1));
    sdk::impl::BatchReport r = ipr.e()->lastBatch();
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(r.replayed, 0u);
    EXPECT_FALSE(r.restarted);

    const ox::u32 quad[4] = {0, 1, 2, 3};
    sdk::Node mesh = ipr.scene.createNode(String("mesh"), String("unused"));
    {
        sdk::Scene::EventScope group(ipr.scene);
        mesh[String("polygons")] = ox::BufRef(quad, ox::DataType::Vec4u, 1);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 2));
    // A mesh nothing places: copied, and a restart (a node new to the
    // render scene is judged); the same bytes again are nothing.
    EXPECT_TRUE(ipr.e()->lastBatch().restarted);
    // Waits for this restart to be reported, so that the count at the end of the test is settled.
    ASSERT_TRUE(ipr.rec.waitFor("started beauty", starts + 1));
    {
        sdk::Scene::EventScope group(ipr.scene);
        mesh[String("polygons")] = ox::BufRef(quad, ox::DataType::Vec4u, 1);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 3));
    r = ipr.e()->lastBatch();
    EXPECT_EQ(r.records, 1u);
    EXPECT_FALSE(r.restarted);
    // Three batches, one restart: neither the colour set back nor the repeated buffer added a
    // start.
    EXPECT_EQ(ipr.rec.count("started beauty"), starts + 1);
}

TEST(FacadeChanges, ChangesMadeDuringABatchWaitForTheNext)
{
    Ipr ipr;
    std::mutex m;
    std::condition_variable cv;
    bool inBatch = false;
    bool edited = false;
    // Lets the probe block once. exchange(false) returns true only to the first caller, so later
    // steps, and the second batch, pass straight through.
    std::atomic<bool> armed{true};
    sdk::impl::Engine* e = ipr.e();
    // The first translation step of the next batch hands over to the test
    // and waits until its change is queued.
    e->renderScene()->stepProbe = [&](const char*) {
        if (!armed.exchange(false))
            return true;
        std::unique_lock<std::mutex> lock(m);
        inBatch = true;
        cv.notify_all();
        // Waiting releases the mutex, which the test needs in order to set edited. The predicate
        // covers the case that edited is set before the wait begins.
        cv.wait(lock, [&] { return edited; });
        return true;
    };
    const u64 before = ipr.batches();
    ipr.mat[String("reflectance")] = Rgba(0.1, 0.1, 0.1, 1);
    {
        std::unique_lock<std::mutex> lock(m);
        // Bounded, so a batch that never reaches the probe fails the test instead of hanging it.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return inBatch; }));
    }
    // The batch thread is held inside the probe, so the count of batches being applied stays at 1
    // while the next edit is made.
    EXPECT_EQ(e->applyingChanges.load(), 1);
    ipr.mat[String("reflectance")] = Rgba(0.7, 0.1, 0.1, 1);
    // The first record has already been taken out of the queue, so the new change of the same
    // input gets a record of its own instead of merging with it.
    EXPECT_EQ(e->queuedChanges(), 1u);
    {
        std::lock_guard<std::mutex> lock(m);
        edited = true;
    }
    cv.notify_all();
    // The first batch carries 0.1 and the second 0.7. The report read next is the second's, hence
    // a single record.
    ASSERT_TRUE(ipr.waitBatches(before + 2));
    const sdk::impl::BatchReport r = e->lastBatch();
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(r.replayed, 1u);
    EXPECT_EQ(ipr.mirroredColour().r, 0.7);
    // The order matters: stopping first means no batch is calling the probe while it is cleared.
    // It must be cleared before the test returns, because it refers to locals that are destroyed
    // before ipr.
    ipr.engine.stop(true, false);
    e->renderScene()->stepProbe = nullptr;
    // Nothing was left over to apply once more.
    EXPECT_EQ(ipr.batches(), before + 2);
    EXPECT_EQ(e->queuedChanges(), 0u);
}

TEST(FacadeChanges, AResumeRunsOneFullBatch)
{
    Ipr ipr;
    const u64 before = ipr.batches();
    // No batch may run between here and resume(), or the count expected below would be off by one.
    ASSERT_TRUE(ipr.engine.pause(true, false));
    // Changes made while paused are replayed with the resume's batch.
    ipr.mat[String("reflectance")] = Rgba(0.2, 0.3, 0.4, 1);
    ASSERT_TRUE(ipr.engine.resume());
    ASSERT_TRUE(ipr.waitBatches(before + 1));
    const sdk::impl::BatchReport r = ipr.e()->lastBatch();
    // Marks a batch that runs because of the resume and not only because of the queued change.
    EXPECT_TRUE(r.forced);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(ipr.mirroredColour().r, 0.2);
    ipr.engine.stop(true, false);
    // Checked after the stop, when no further batch can come: the edit and the resume shared one
    // batch instead of taking one each.
    EXPECT_EQ(ipr.batches(), before + 1);
}

TEST(FacadeChanges, ABatchThatCannotStartLeavesItsWorkToTheNext)
{
    Ipr ipr;
    sdk::impl::Engine* e = ipr.e();
    // The next batch's render scene update fails before any of its steps.
    std::atomic<bool> failNext{true};
    e->renderScene()->stepProbe = [&](const char* word) {
        // Returns false, which makes the update fail, only at the step called "nodes" and only
        // once. The name is compared first, so other steps do not use up the failure.
        return !(std::string(word) == "nodes" && failNext.exchange(false));
    };
    const u64 before = ipr.batches();
    {
        sdk::Scene::EventScope group(ipr.scene);
        ipr_test::stepXform(ipr.ballXf) = ipr_test::translation(5, 0, 0);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 1));
    // The batch asked for a restart because the ball moved, but its update failed, so no render
    // started from it.
    EXPECT_TRUE(e->lastBatch().restarted);
    EXPECT_FALSE(e->lastBatch().started);
    {
        // A change of another kind only.
        sdk::Scene::EventScope group(ipr.scene);
        ipr.mat[String("reflectance")] = Rgba(0.1, 0.2, 0.3, 1);
    }
    ASSERT_TRUE(ipr.waitBatches(before + 2));
    const sdk::impl::BatchReport r = e->lastBatch();
    EXPECT_TRUE(r.started);
    // The flags name only what this batch's own record raised. The move left over from the failed
    // batch does not show here, so the ball's position is checked separately below.
    EXPECT_EQ(ipr_test::flagText(r.flags), "materials");
    // The ball stands where the failed batch moved it.
    std::lock_guard<std::mutex> lock(e->renderSceneMutex);
    // Read under the render scene's mutex taken just above, because the render started by the
    // second batch is still going.
    ox::tovra::EngineScene* rs = e->renderScene();
    const ox::tovra::Instance* ball = nullptr;
    for (ox::u64 i = 0; i < rs->instances.size(); ++i)
        if (rs->instances[i] && rs->instances[i]->node.name() == String("ballXf"))
            ball = rs->instances[i];
    ASSERT_NE(ball, nullptr);
    const auto box = ball->worldBounds();
    // The middle of the bounds is the sphere's centre whatever its radius, so the translation of 5
    // along x can be read from it directly.
    EXPECT_NEAR(0.5 * (box.min.x + box.max.x), 5.0, 1e-3);
    // The probe refers to failNext, which is destroyed before ipr stops the engine, so it is
    // removed first.
    rs->stepProbe = nullptr;
}

// What becomes of a changed input.
enum class Outcome { ignored, copied, developed, queued };

struct InputCase {
    const char* change;
    // Runs inside an open event group, so what it queues can be counted before a batch takes it.
    std::function<void(Ipr&)> edit;
    // The node and input (of the render scene's copy) the change shows in.
    const char* node;
    // A path and not just a name: it may go into groups and lists, as in "steps[0].focalLen".
    const char* input;
    // An ignored change never reaches the copy. A copied one does, without a restart. A developed
    // one also refreshes the image from what is already rendered. A queued one waits for a batch
    // and restarts the render.
    Outcome outcome;
};

TEST(FacadeChanges, EachChangedInputIsIgnoredCopiedDevelopedOrQueued)
{
    const std::vector<InputCase> cases = {
        {"a rename", [](Ipr& i) { i.mat[String("name")] = String("renamed"); }, "mat", "name", Outcome::ignored},
        {"a material's preview",
         [](Ipr& i) { i.mat[String("preview")][String("scene")] = String("other"); }, "mat", "preview.scene",
         Outcome::ignored},
        {"the output name", [](Ipr& i) { i.scene.settings()[String("outputName")] = String("elsewhere"); },
         "settings", "outputName", Outcome::copied},
        {"the render-state saving", [](Ipr& i) { i.scene.beautyPass()[String("saveKfi")] = ox::i64(5); }, "beauty",
         "saveKfi", Outcome::copied},
        {"a camera nobody looks through",
         [](Ipr& i) {
             // The scene's own camera stays the active one, so the shutter of this new node has no
             // bearing on the image.
             sdk::Node other = i.scene.createNode(String("camera"), String("spare"));
             other[String("shutter")] = 60.0;
         },
         "spare", "shutter", Outcome::copied},
        {"the exposure of a camera exposing both ways",
         [](Ipr& i) {
             i.scene.camera()[String("exposureMode")] = String("both");
             i.scene.camera()[String("ev")] = 12.0;
         },
         "testCamera", "ev", Outcome::developed},
        {"the exposure of a manual camera",
         [](Ipr& i) {
             // The render is stopped and started again so that it runs with the manual mode from
             // the beginning. The wait is for the second start, as the constructor saw the first.
             // Only then is the exposure changed, which is the edit under test.
             i.scene.camera()[String("exposureMode")] = String("manual");
             i.engine.stop(true, false);
             i.engine.start();
             i.rec.waitFor("started beauty", 2);
             i.scene.camera()[String("ev")] = 12.0;
         },
         "testCamera", "ev", Outcome::queued},
        {"the sensor's tonemapping operator",
         [](Ipr& i) {
             sdk::Node op = i.scene.createNode(String("reinhard"), String("op"));
             i.scene.camera()[String("sensor")].asNode()[String("tonemapping")] = op;
         },
         "testSensor", "tonemapping", Outcome::developed},
        {"a bloom setting under the orvane solver",
         [](Ipr& i) { i.scene.camera()[String("sensor")].asNode()[String("bloom")][String("weight")] = 0.5; },
         "testSensor", "bloom.weight", Outcome::queued},
        {"a lens filter list",
         [](Ipr& i) {
             sdk::Node nd = i.scene.createNode(String("ndFilter"), String("nd"));
             i.scene.camera()[String("lens")].asNode()[String("filters")].appendElement() = nd;
         },
         "testLens", "filters[0]", Outcome::developed},
        {"a lens's focal length",
         [](Ipr& i) { i.scene.camera()[String("lens")].asNode()[String("steps")].input(ox::u64(0))[String("focalLen")] = 80.0; },
         "testLens", "steps[0].focalLen", Outcome::queued},
        {"a material's colour", [](Ipr& i) { i.mat[String("reflectance")] = Rgba(0.9, 0.2, 0.1, 1); }, "mat",
         "reflectance", Outcome::queued},
    };
    for (const InputCase& c : cases) {
        // A fresh engine and scene for each case, so edits and counters do not carry over from one
        // to the next.
        Ipr ipr;
        sdk::impl::Engine* e = ipr.e();
        const u64 refreshes = e->imageRefreshes.load();
        const u64 before = ipr.batches();
        u64 records = 0;
        {
            sdk::Scene::EventScope group(ipr.scene);
            c.edit(ipr);
            // Changed values that wait for a batch (an element added to a
            // list waits too, but its batch finds nothing to do).
            const ox::i64 changed = e->queuedChangeCount.load();
            // queuedChangeCount covers changed values only, while queuedChanges() below counts
            // every record. A filter added to the lens list therefore leaves the first at 0 but
            // can still bring a batch.
            if (c.outcome == Outcome::queued) {
                EXPECT_GE(changed, 1) << c.change;
            } else {
                EXPECT_EQ(changed, 0) << c.change;
            }
            records = e->queuedChanges();
        }
        // Without a record no batch comes, and the wait would run to its limit and fail.
        if (records > 0) {
            EXPECT_TRUE(ipr.waitBatches(before + 1)) << c.change;
        }
        // Only a queued change restarts the render.
        const sdk::impl::BatchReport last = e->lastBatch();
        // lastBatch() may still be the one from before the edit, so its restart counts only if its
        // number is newer.
        EXPECT_EQ(last.number > before && last.restarted, c.outcome == Outcome::queued) << c.change;
        if (c.outcome == Outcome::developed) {
            // The refresh happens on another thread, so the counter is polled until it passes the
            // value noted before the edit.
            EXPECT_TRUE(waitUntil([&] { return e->imageRefreshes.load() > refreshes; })) << c.change;
        }

        // The change shows in the render scene's copy unless it was ignored.
        sdk::Node live = ipr.scene.findNode(String(c.node));
        // The rename case looks for the old name "mat", which the live scene no longer has, so a
        // missing node is accepted for ignored changes only.
        ASSERT_TRUE(live || c.outcome == Outcome::ignored) << c.change;
        sdk::Node copy = ipr.mirrored(c.node);
        if (c.outcome == Outcome::ignored) {
            if (copy && live) {
                const sdk::Input l = live.parseInputPath(String(c.input));
                const sdk::Input m = copy.parseInputPath(String(c.input));
                // The two must differ: the live scene has the new value and the copy the old one.
                // This covers the preview case; after the rename there is no live node to compare.
                EXPECT_NE(std::string(l.valueToString().buf()), std::string(m.valueToString().buf())) << c.change;
            }
            continue;
        }
        ASSERT_TRUE(copy) << c.change;
        const sdk::Input l = live.parseInputPath(String(c.input));
        const sdk::Input m = copy.parseInputPath(String(c.input));
        ASSERT_TRUE(l && m) << c.change;
        // Compared as text, so one check serves numbers, colours, strings and node references
        // alike.
        EXPECT_EQ(std::string(l.valueToString().buf()), std::string(m.valueToString().buf())) << c.change;

    }
}

TEST(FacadeChanges, AFilterLimitsTheChangesToItsNodes)
{
    Ipr ipr;
    // Set while the render is running, and it names the sphere only, not its transform or its
    // material.
    ipr.engine.setFilter(sdk::NodeVector{ipr.ball});
    {
        sdk::Scene::EventScope group(ipr.scene);
        ipr.mat[String("reflectance")] = Rgba(0.9, 0.9, 0.1, 1);
        ipr.scene.settings()[String("outputName")] = String("elsewhere");
        // Filtered changes are dropped on arrival and not held for later, so the count is zero
        // even with the group still open.
        EXPECT_EQ(ipr.e()->queuedChanges(), 0u);
        ipr.ball[String("radius")] = 3.0;
        EXPECT_EQ(ipr.e()->queuedChanges(), 1u);
    }
    // Green would be 0.9 had the material's edit come through. It stays 0.5 whether or not the
    // sphere's batch has already run.
    EXPECT_EQ(ipr.mirroredColour().g, 0.5);
}

} // namespace

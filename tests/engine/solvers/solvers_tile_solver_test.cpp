// The tile solvers' base: render levels, the option vocabulary, the schedule
// decisions, the deferred image requests, the events with their one-shot
// rules, the progress records and the start sequence, driven through a tiny
// solver of our own.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include <ox/log.h>

#include <tovra_sdk/tovra_sdk.h>

#include "camera_test_support.h"
#include "engine/camera/thin_lens.h"
#include "engine/materials/material.h"
#include "tests/engine/world_test_support.h"
#include "engine/runtime/tovra_observer.h"
#include "engine/scene/engine_scene.h"
#include "engine/solvers/tile_solver.h"
#include "open_solver_support.h"

namespace {

namespace sdk = ox::tovra_sdk;
using ox::i32;
using ox::i64;
using ox::String;
using ox::u32;
using ox::u64;
using ox::tovra::TileSolver;
using ox::tovra::SolverOption;
using ox::tovra::SolverOptions;

// Every message logged while it lives (a marker first, so an exact repeat
// of an earlier message is not dropped as a duplicate).
class LogCapture {
public:
    // Subscribing comes before the marker, and the list is emptied last, so whatever arrived
    // during set-up, the marker included, is gone and has() answers for messages logged after
    // construction.
    LogCapture()
    {
        // The serial lives as long as the process, so two captures never log the same marker; with
        // a fixed text the second marker would itself be an exact repeat of the first.
        static int serial = 0;
        ox::subscribeLog(this, &LogCapture::receive);
        ox::flushStartupMessages();
        ox::logInfo("-- solver test capture %d --", ++serial);
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }
    // The pointer given here must be the one given to subscribeLog. It is taken back in the
    // destructor's body, while the mutex and the list that receive() uses still exist.
    ~LogCapture() { ox::unsubscribeLog(this); }
    // Compares whole messages, not parts of them, so a test must quote the complete logged text,
    // such as "Invalid 'caustics' parameter: sparkly".
    bool has(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& m : messages_)
            if (m == text)
                return true;
        return false;
    }

private:
    // Static, because the log takes a plain function and a context; the context is the this
    // pointer passed to subscribeLog. The lock lets a message come from another thread while a
    // test reads the list.
    static void receive(void* context, ox::LogType, const char* text)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->messages_.emplace_back(text);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Records every event as "kind:pass" (and keeps images and progress records).
class Recorder : public ox::tovra::TovraObserver {
public:
    void onStarted(String pass) override { add("started", pass); }
    void onError(String pass, String text) override { add(std::string("error:") + text.buf(), pass); }
    // The record and its event are added under one lock, so the n-th "progress:" event belongs to
    // the n-th entry of progressRecords even when a render thread posts them.
    void onProgress(String pass, sdk::Progress progress) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        progressRecords.push_back(progress);
        events.push_back(std::string("progress:") + pass.buf());
    }
    // The hook runs while this recorder's mutex is held, and that mutex is not recursive. A hook
    // may call back into the solver, but it must not call snapshot() or count(), nor cause another
    // event to this recorder on the same thread, or it would wait for itself.
    void onImage(String pass, sdk::Image image) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        regions.push_back(image.region());
        events.push_back(std::string("image:") + pass.buf());
        if (onImageHook)
            onImageHook();
    }
    void onStopping(String pass) override { add("stopping", pass); }
    void onAborting(String pass) override { add("aborting", pass); }
    void onStopped(String pass) override { add("stopped", pass); }

    // Returns a copy made under the lock, so a test can compare the events at leisure while a
    // render thread may still be adding to them.
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Matches the whole "kind:pass" text. A solver made without a pass has an empty name there, so
    // its image events are counted as "image:". The lock is left to snapshot(), since taking it
    // here as well would block.
    int count(const std::string& event)
    {
        int n = 0;
        for (const std::string& e : snapshot())
            n += e == event ? 1 : 0;
        return n;
    }

    // Guards the lists below. Tests also read progressRecords and regions directly without it,
    // which holds because they do so after the posting calls have returned or the render thread
    // has been joined.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<sdk::Progress> progressRecords;
    std::vector<ox::math::RegionT<int>> regions;
    std::function<void()> onImageHook;

private:
    void add(const std::string& kind, const String& pass)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(kind + ":" + pass.buf());
    }
};

// One call of TinySolver::writeImageFile as it was received, with the texts copied so that they
// can be compared after the request they came from has been cleared.
struct WriteCall {
    std::string path;
    u64 depth;
    std::string colorSpace;
    // Whether another thread could take the request mutex during the write.
    bool requestMutexFree = false;
};

// The smallest solver: consumes the option "tinyOption", counts its threads,
// records image writes instead of writing, and optionally renders a few
// iterations on the base's render thread.
class TinySolver : public open_solver_test::Open<TileSolver> {
public:
    // Without arguments the solver has a null pass node, which is enough for tests of levels,
    // options and requests. kfiSupport is what supportsKfi() answers, so a test can turn
    // render-state saves off for the whole solver.
    explicit TinySolver(sdk::Node pass = sdk::Node(), bool kfiSupport = true)
        : Open(std::move(pass)), kfiSupport_(kfiSupport)
    {
    }
    // The render thread's lambda uses this object, and destroying a std::thread that is still
    // joinable ends the process. The check is needed because most tests never start the thread and
    // one joins it itself.
    ~TinySolver() override
    {
        if (renderThread.joinable())
            renderThread.join();
    }

    bool supportsKfi() const override { return kfiSupport_; }
    // Returns true for the one name it takes and false for others, which tells the caller that the
    // option was not consumed here. The comparison is case-sensitive.
    bool applyOption(const SolverOption& option) override
    {
        if (option.name != "tinyOption")
            return false;
        tinyOption = option.value.buf();
        return true;
    }
    void prepare() override { ++prepared; }
    // Keeps the number the base decided on and creates nothing, so the thread-count tests can
    // check that decision without any workers.
    void createThreads(u32 count) override { createdThreads = count; }
    // Called by start(). Unless renderOnThread is set it returns at once, so a started solver
    // posts no events of its own and stays unfinished, which the tests of the context and of
    // picking rely on.
    void run() override
    {
        ++runs;
        if (!renderOnThread)
            return;
        renderThread = std::thread([this] {
            notifyStarted();
            ownContext().renderTimer.restart();
            // Three iterations at most, fewer if a stop is asked for. The count is stored before
            // the progress event goes out, and notifyStopped() follows the loop on either way out,
            // so a caller in waitFinished() is woken after an early stop too.
            for (u32 i = 1; i <= 3 && !ownContext().stopping; ++i) {
                iterations = i;
                notifyProgress();
            }
            notifyStopped();
        });
    }
    void renderTile(ox::tovra::BandWorker&) override {}
    bool writeImageFile(const String& path, u64 depth, const String& space, const ox::tovra::ImageRgb*) override
    {
        // The mutex is recursive, so try_lock() on this thread would succeed even if this thread
        // already held it. A second thread gives the true answer, and joining it before going on
        // makes free readable without a lock.
        bool free = false;
        std::thread([&] {
            std::recursive_mutex& requests = ownContext().requests.mutex;
            free = requests.try_lock();
            if (free)
                requests.unlock();
        }).join();
        std::lock_guard<std::mutex> lock(writesMutex);
        writes.push_back({path.buf(), depth, space.buf(), free});
        return true;
    }

    // A copy taken under the lock, as writes may be recorded on a thread other than the test's.
    std::vector<WriteCall> writesSeen()
    {
        std::lock_guard<std::mutex> lock(writesMutex);
        return writes;
    }

    std::string tinyOption;
    int prepared = 0;
    int runs = 0;
    u32 createdThreads = 0;
    // Read by run(), so it has to be set before start() is called.
    bool renderOnThread = false;

private:
    bool kfiSupport_;
    std::mutex writesMutex;
    std::vector<WriteCall> writes;
};

// A scene with the built-in definitions and one pass node of a type.
struct PassScene {
    // The node is always named "beauty", whatever its type, which is why the events of solvers
    // made from it read "stopped:beauty" and the like. The checks are EXPECT because gtest's
    // ASSERT macros return from the function and cannot be used in a constructor.
    explicit PassScene(const char* type = "beautyPass")
    {
        EXPECT_TRUE(scene.loadDefs(String()));
        pass = scene.createNode(String(type), String("beauty"));
        EXPECT_TRUE(pass);
    }
    sdk::Scene scene;
    sdk::Node pass;
};

// A valid image over pixels the test keeps.
struct Pixels {
    // Four entries in each buffer, one for each pixel of the 2 x 2 image made below; the sizes
    // have to change together.
    Pixels() : rgba(4), rgb(4) {}
    sdk::Image image() { return sdk::Image(2, 2, rgba.data(), rgb.data()); }
    std::vector<ox::math::RgbaT<unsigned char>> rgba;
    std::vector<ox::math::RgbT<float>> rgb;
};

// ---- render levels ---------------------------------------------------------------------

TEST(TileSolverLevels, LevelConversionsKeepTheirPinnedValues)
{
    // These four are compared exactly, to the last bit of a double. Reordering the arithmetic of
    // the conversions is enough to fail them, and the small excesses matter: they decide the whole
    // iteration counts in the table further down.
    EXPECT_EQ(ox::tovra::levelFromIterations(1.0), 0.9999999999999999);
    EXPECT_EQ(ox::tovra::iterationsFromLevel(1.0), 1.0);
    EXPECT_EQ(ox::tovra::iterationsFromLevel(2.0), 3.000000000000017);
    EXPECT_EQ(ox::tovra::iterationsFromLevel(100.0), 1000000.0000000029);
    for (double n : {1.0, 10.0, 1234.0, 1e6})
        EXPECT_NEAR(ox::tovra::iterationsFromLevel(ox::tovra::levelFromIterations(n)), n, 1e-9 * n);

    // The whole counts agree with rounding the fractional ones up. Level 2 is 3.000000000000017
    // iterations and gives 4, and level 100 is 1000000.0000000029 and gives 1000001. Levels above
    // 100 stay at that value, 0 gives 0, and a negative level gives -1.
    const struct {
        i32 level;
        i32 iterations;
    } table[] = {{-3, -1}, {0, 0}, {1, 1}, {2, 4}, {99, 895026}, {100, 1000001}, {150, 1000001}};
    for (const auto& row : table)
        EXPECT_EQ(ox::tovra::iterationsForLevel(row.level), row.iterations) << "level " << row.level;
}

// The test plays the render's part: it counts iterations and, after each image, stores the whole
// level reached. Iteration 1 is level 0.9999999999999999, stored as 0, so iteration 2 is due as
// well. Iteration 3 stays just under level 2, which 4 is the first to pass. The gaps then widen as
// each level takes more iterations.
TEST(TileSolverLevels, ImagesOfAFinalRenderFollowWholeLevels)
{
    TinySolver solver;
    std::vector<u32> made;
    EXPECT_FALSE(solver.imageUpdateDue()); // nothing rendered yet
    for (u32 i = 1; i <= 36; ++i) {
        solver.iterations = i;
        if (solver.imageUpdateDue()) {
            made.push_back(i);
            solver.ownContext().level = static_cast<u32>(ox::tovra::levelFromIterations(double(i)));
        }
    }
    EXPECT_EQ(made, (std::vector<u32>{1, 2, 4, 6, 8, 11, 14, 18, 22, 26, 31, 36}));

    // The iteration is still 36, whose level was just stored, so a final render would have nothing
    // new to show. An interactive one is due regardless, until aborting overrides that too.
    solver.setInteractive(true);
    EXPECT_TRUE(solver.imageUpdateDue());
    solver.ownContext().aborting = true;
    EXPECT_FALSE(solver.imageUpdateDue());
}

// ---- options ------------------------------------------------------------------------------

TEST(TileSolverOptions, DefaultsOfANewSolver)
{
    TinySolver solver;
    // The value 0xFFFFFFFF for targetIterations means no iteration limit, the same value that
    // renderLevel 100 and above give. endingMode 1 is the ending by level, so a new solver ends
    // neither by its 300 seconds nor by a count until an option says so.
    const SolverOptions& o = solver.ownContext().options;
    EXPECT_FALSE(o.includeRenderInfo);
    EXPECT_EQ(o.endingMode, 1u);
    EXPECT_EQ(o.caustics, 1u);
    EXPECT_FLOAT_EQ(o.causticsComplexity, 0.25f);
    EXPECT_EQ(o.bouncesDiffuse, 256u);
    EXPECT_EQ(o.bouncesSpecular, 256u);
    EXPECT_EQ(o.renderSeconds, 300.0f);
    EXPECT_EQ(o.targetIterations, 0xFFFFFFFFu);
    EXPECT_TRUE(o.directionalGuiding && o.dlGuiding && o.daGuiding && o.rrGuiding);
    EXPECT_EQ(solver.nextKfiSaveIteration, 0xFFFFFFFFu);
    EXPECT_EQ(solver.ownContext().threadCount, 1u);
    EXPECT_TRUE(solver.accumulatesSamples);
}

// The options the solver renders with, as its render reads them.
const SolverOptions& optionsOf(const TinySolver& solver)
{
    // Goes through the const renderContext() and not ownContext(), so the table below checks the
    // options from the render's side.
    return solver.renderContext().options;
}

TEST(TileSolverOptions, VocabularyTable)
{
    // Bounce counts below 0 or above 1024 become 1024, while 0 is kept. causticsComplexity is a
    // percentage held between 0.01 and 1: "40" gives 0.4, "250" gives 1, and a text that is no
    // number gives the same as "0". renderLevel below 1 gives one iteration, and from 100 up there
    // is no limit. A switch goes off with "off", but "no" leaves rrGuiding on.
    const struct {
        const char* name;
        const char* value;
        std::function<bool(const TinySolver&)> check;
    } table[] = {
        {"bouncesDiffuse", "-5", [](const TinySolver& s) { return optionsOf(s).bouncesDiffuse == 1024; }},
        {"bouncesDiffuse", "2000", [](const TinySolver& s) { return optionsOf(s).bouncesDiffuse == 1024; }},
        {"bouncesDiffuse", "0", [](const TinySolver& s) { return optionsOf(s).bouncesDiffuse == 0; }},
        {"bouncesSpecular", "1023", [](const TinySolver& s) { return optionsOf(s).bouncesSpecular == 1023; }},
        {"causticsComplexity", "0", [](const TinySolver& s) { return optionsOf(s).causticsComplexity == 0.01f; }},
        {"causticsComplexity", "many", [](const TinySolver& s) { return optionsOf(s).causticsComplexity == 0.01f; }},
        {"causticsComplexity", "250", [](const TinySolver& s) { return optionsOf(s).causticsComplexity == 1.0f; }},
        {"causticsComplexity", "40", [](const TinySolver& s) { return optionsOf(s).causticsComplexity == 0.4f; }},
        {"caustics", "complexityBased", [](const TinySolver& s) { return optionsOf(s).caustics == 0; }},
        {"caustics", "all", [](const TinySolver& s) { return optionsOf(s).caustics == 1; }},
        {"caustics", "onlyDirect", [](const TinySolver& s) { return optionsOf(s).caustics == 3; }},
        {"caustics", "none", [](const TinySolver& s) { return optionsOf(s).caustics == 4; }},
        {"endingMode", "time",
         [](const TinySolver& s) { return optionsOf(s).endsByTime() && !optionsOf(s).endsByLevel(); }},
        {"endingMode", "timeLimit", [](const TinySolver& s) { return optionsOf(s).endingMode == 2; }},
        {"endingMode", "targetNoiseOrLevel", [](const TinySolver& s) { return optionsOf(s).endingMode == 1; }},
        {"endingMode", "whicheverComesFirst",
         [](const TinySolver& s) {
             // The mode works as two bits: 1 ends by level, 2 ends by time, and 3 is both, so each
             // of the two questions must answer yes.
             return optionsOf(s).endingMode == 3 && optionsOf(s).endsByLevel() && optionsOf(s).endsByTime();
         }},
        {"renderLevel", "0", [](const TinySolver& s) { return optionsOf(s).targetIterations == 1; }},
        {"renderLevel", "-4", [](const TinySolver& s) { return optionsOf(s).targetIterations == 1; }},
        {"renderLevel", "99", [](const TinySolver& s) { return optionsOf(s).targetIterations == 895026; }},
        {"renderLevel", "100", [](const TinySolver& s) { return optionsOf(s).targetIterations == 0xFFFFFFFFu; }},
        {"renderLevel", "250", [](const TinySolver& s) { return optionsOf(s).targetIterations == 0xFFFFFFFFu; }},
        {"renderSeconds", "12.5", [](const TinySolver& s) { return optionsOf(s).renderSeconds == 12.5f; }},
        {"dlGuiding", "off", [](const TinySolver& s) { return !optionsOf(s).dlGuiding && optionsOf(s).rrGuiding; }},
        {"rrGuiding", "no", [](const TinySolver& s) { return optionsOf(s).rrGuiding; }},
        {"includeRenderInfo", "true", [](const TinySolver& s) { return optionsOf(s).includeRenderInfo; }},
        {"interactive", "true", [](const TinySolver& s) { return s.interactive(); }},
        {"Interactive", "true", [](const TinySolver& s) { return !s.interactive(); }}, // case matters
        {"tinyOption", "kept", [](const TinySolver& s) { return s.tinyOption == "kept"; }},
    };
    // Every row gets a fresh solver, so each check sees the defaults plus one option and the order
    // of the rows does not matter.
    for (const auto& row : table) {
        TinySolver solver;
        solver.setOption(SolverOption{sdk::Node(), String(row.name), String(row.value)});
        EXPECT_TRUE(row.check(solver)) << row.name << " = " << row.value;
    }
}

TEST(TileSolverOptions, InvalidTextsAreReported)
{
    LogCapture log;
    TinySolver solver;
    // Moves caustics off its default of 1 first. The 3 found after the bad text then shows that
    // the value was left alone, not set back to the default.
    solver.setOption(SolverOption{sdk::Node(), String("caustics"), String("onlyDirect")});
    solver.setOption(SolverOption{sdk::Node(), String("caustics"), String("sparkly")});
    EXPECT_EQ(solver.ownContext().options.caustics, 3u); // unchanged
    EXPECT_TRUE(log.has("Invalid 'caustics' parameter: sparkly"));

    // Unlike caustics, an unknown ending mode does change the value: from 1 it goes to 3, ending
    // by level or time, whichever comes first. The logged text is matched in full, including the
    // name 'stopAt' it uses for this option.
    solver.setOption(SolverOption{sdk::Node(), String("endingMode"), String("never")});
    EXPECT_EQ(solver.ownContext().options.endingMode, 3u);
    EXPECT_TRUE(log.has("Invalid 'stopAt' parameter: never"));

    // "quality" is a known word that gets its own message and ends by level, mode 1. Starting from
    // the 3 left by the step before shows that the value is really set.
    solver.setOption(SolverOption{sdk::Node(), String("endingMode"), String("quality")});
    EXPECT_EQ(solver.ownContext().options.endingMode, 1u);
    EXPECT_TRUE(log.has("quality target not supported yet"));
}

// ---- schedule -------------------------------------------------------------------------------

TEST(TileSolverSchedule, DenoiseFollowsThePassAndTheInteractiveSetting)
{
    PassScene s;
    // The argument to denoiseWanted() counts for "atEnd" alone, where the answer follows it; the
    // rows for the other two modes pass the opposite of what they expect. The words are matched
    // without regard to case, as "NEVER" shows.
    const struct {
        const char* mode;
        bool otherwise;
        bool expected;
    } table[] = {
        {"NEVER", true, false}, {"AtEachUpdate", false, true}, {"atEnd", false, false}, {"atEnd", true, true},
    };
    for (const auto& row : table) {
        // The solver is made before the input is set, so each row also shows that the pass is read
        // at the time of the question and not when the solver is constructed.
        TinySolver solver(s.pass);
        ASSERT_TRUE(s.pass.input(String("denoiseImage")).set(row.mode));
        EXPECT_EQ(solver.denoiseWanted(row.otherwise), row.expected) << row.mode;
    }

    // Interactive renders ask the settings, whatever the pass says.
    TinySolver ipr(s.pass);
    // The settings are reached through the context's host scene. start() fills it in a real
    // render; this solver is never started, so the test has to set it by hand.
    ipr.ownContext().hostScene = s.scene;
    ipr.setInteractive(true);
    sdk::Node settings = s.scene.settings(true);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings.input(String("iprDenoise")).set(true));
    // Each call passes the opposite of the setting, so an answer that followed the argument
    // instead of iprDenoise would fail.
    EXPECT_TRUE(ipr.denoiseWanted(false));
    ASSERT_TRUE(settings.input(String("iprDenoise")).set(false));
    EXPECT_FALSE(ipr.denoiseWanted(true));

    // Passes other than beauty passes are never denoised.
    PassScene other("zPass");
    TinySolver z(other.pass);
    EXPECT_FALSE(z.denoiseWanted(true));
}

// The first argument marks the save at the end of the render and the second chooses between saving
// by time and by iterations. In the timed checks the third argument decides: 1799 seconds is too
// early and 1800 is due, with the fourth the same in both.
TEST(TileSolverSchedule, ImageSavesByTimeAndByIterations)
{
    PassScene s;
    TinySolver solver(s.pass);
    sdk::Input save = s.pass.input(String("saveImage"));

    ASSERT_TRUE(save.set(3)); // every 30 minutes
    EXPECT_FALSE(solver.imageSaveDue(false, true, 1799.0, 2000.0));
    EXPECT_TRUE(solver.imageSaveDue(false, true, 1800.0, 2000.0));
    // A render that is stopping makes no more saves along the way, however long ago the last one
    // was, because the save at the end is about to come. That final save is still due.
    solver.ownContext().stopping = true;
    EXPECT_FALSE(solver.imageSaveDue(false, true, 5000.0, 6000.0));
    EXPECT_TRUE(solver.imageSaveDue(true, true, 0.0, 0.0));
    solver.ownContext().stopping = false;

    ASSERT_TRUE(save.set(0)); // at the end only
    EXPECT_FALSE(solver.imageSaveDue(false, true, 1e6, 1e6));
    EXPECT_TRUE(solver.imageSaveDue(true, true, 0.0, 0.0));
    EXPECT_TRUE(solver.imageSaveDue(true, false, 0.0, 0.0));

    ASSERT_TRUE(save.set(-1)); // never
    EXPECT_FALSE(solver.imageSaveDue(true, false, 0.0, 0.0));
    EXPECT_FALSE(solver.imageSaveDue(true, true, 0.0, 0.0));

    // With the second argument false, the same input is read as a level and turned into
    // iterations, 4 for level 2. A save is then due once the render has reached both that count
    // and nextImageSaveIteration: 3 is below the first, and with the second at 9 iteration 4 is
    // too early.
    ASSERT_TRUE(save.set(2)); // from level 2: 4 iterations
    EXPECT_EQ(solver.imageSaveIterations(), 4);
    solver.iterations = 3;
    EXPECT_FALSE(solver.imageSaveDue(false, false, 0.0, 0.0));
    solver.iterations = 4;
    solver.nextImageSaveIteration = 4;
    EXPECT_TRUE(solver.imageSaveDue(false, false, 0.0, 0.0));
    solver.nextImageSaveIteration = 9;
    EXPECT_FALSE(solver.imageSaveDue(false, false, 0.0, 0.0));

    // An interactive render and an aborted one each suppress even the final save, which the steps
    // before showed to be due.
    solver.setInteractive(true);
    EXPECT_FALSE(solver.imageSaveDue(true, false, 0.0, 0.0));
    solver.setInteractive(false);
    solver.ownContext().aborting = true;
    EXPECT_FALSE(solver.imageSaveDue(true, false, 0.0, 0.0));
}

TEST(TileSolverSchedule, RenderStateSavesAfterHalfAnHourWhateverTheInterval)
{
    PassScene s;
    TinySolver solver(s.pass);
    // Level 20 is far more than the 10 iterations set below, so saving by level cannot be due and
    // what follows tests the half-hour rule on its own.
    ASSERT_TRUE(s.pass.input(String("saveKfi")).set(20)); // a level far away
    solver.iterations = 10;
    solver.nextKfiSaveIteration = 0;
    // The limit is passed strictly above 1800 seconds: exactly 1800.0 is not yet due and 1800.5
    // is. Image saves differ here, as they are due at 1800.0 itself.
    EXPECT_FALSE(solver.kfiSaveDue(false, 1800.0, 1800.0));
    EXPECT_TRUE(solver.kfiSaveDue(false, 1800.5, 1800.5));
    EXPECT_TRUE(solver.kfiSaveDue(true, 0.0, 0.0));
    solver.ownContext().stopping = true;
    EXPECT_FALSE(solver.kfiSaveDue(false, 5000.0, 5000.0));
    solver.ownContext().stopping = false;

    ASSERT_TRUE(s.pass.input(String("saveKfi")).set(1)); // from level 1: 1 iteration
    // Ten iterations have been rendered, so a next save planned for 10 is due and one planned for
    // 11 is not. Both times are 0, which keeps the half-hour rule out of it.
    solver.nextKfiSaveIteration = 10;
    EXPECT_TRUE(solver.kfiSaveDue(false, 0.0, 0.0));
    solver.nextKfiSaveIteration = 11;
    EXPECT_FALSE(solver.kfiSaveDue(false, 0.0, 0.0));

    ASSERT_TRUE(s.pass.input(String("saveKfi")).set(-1));
    EXPECT_FALSE(solver.kfiSaveDue(true, 0.0, 0.0));

    // Lack of render-state support wins over everything else: not even the final save of a long
    // render is due, though the input is set to 0 and not to the -1 that turns saving off.
    TinySolver noKfi(s.pass, false);
    ASSERT_TRUE(s.pass.input(String("saveKfi")).set(0));
    EXPECT_FALSE(noKfi.kfiSaveDue(true, 1e6, 1e6));
}

TEST(TileSolverSchedule, SmallInteractiveRendersUseOneThread)
{
    using ox::math::Vec2u;
    // 60 x 60 is 3600 pixels and gets one thread; 64 x 64 is 4096 and keeps all eight. The same
    // small size in a final render keeps eight as well, and a count of 0 is raised to 1 so that
    // some thread does the work.
    EXPECT_EQ(ox::tovra::renderThreadCount(8, true, Vec2u(60, 60)), 1u);
    EXPECT_EQ(ox::tovra::renderThreadCount(8, true, Vec2u(64, 64)), 8u);
    EXPECT_EQ(ox::tovra::renderThreadCount(8, false, Vec2u(60, 60)), 8u);
    EXPECT_EQ(ox::tovra::renderThreadCount(0, false, Vec2u(640, 480)), 1u);
}

// ---- deferred requests and the image event ----------------------------------------------------

TEST(TileSolverRequests, OnlyTheLastWriteRequestIsCarriedOutOnce)
{
    TinySolver solver;
    Recorder recorder;
    solver.subscribe(&recorder);
    Pixels pixels;

    // While the render is not finished, writeImage() stores the request and returns true without
    // writing. There is room for one request, so the second call replaces the path, depth and
    // colour space of the first.
    EXPECT_TRUE(solver.writeImage(String("/tmp/first.png"), 8, String("sRGB")));
    EXPECT_TRUE(solver.writeImage(String("/tmp/second.exr"), 32, String("linear")));
    EXPECT_TRUE(solver.ownContext().requests.write);
    EXPECT_TRUE(solver.writesSeen().empty());

    // An image that cannot be shown must leave the request pending. Were it cleared here, the
    // write would be lost with no file made.
    solver.postImage(sdk::Image()); // an image that cannot be shown: nothing happens
    EXPECT_TRUE(solver.writesSeen().empty());
    EXPECT_EQ(recorder.count("image:"), 0);

    // The first image carries out the request and clears it; the second still posts its event but
    // finds nothing left to write, hence two events and one write.
    solver.postImage(pixels.image());
    solver.postImage(pixels.image());
    const std::vector<WriteCall> writes = solver.writesSeen();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].path, "/tmp/second.exr");
    EXPECT_EQ(writes[0].depth, 32u);
    EXPECT_EQ(writes[0].colorSpace, "linear");
    EXPECT_EQ(recorder.count("image:"), 2);
    EXPECT_FALSE(solver.ownContext().requests.write);
    EXPECT_TRUE(solver.ownContext().requests.path.isEmpty());

    // Finished: written at once on the caller's thread.
    solver.notifyStopped();
    EXPECT_TRUE(solver.writeImage(String("/tmp/third.png"), 16, String("sRGB")));
    ASSERT_EQ(solver.writesSeen().size(), 2u);
    EXPECT_EQ(solver.writesSeen()[1].path, "/tmp/third.png");
    // The recorder is declared after the solver and so is destroyed before it. Taking it off the
    // solver's list here keeps the solver from holding a pointer to a dead observer.
    solver.unsubscribe(&recorder);
}

TEST(TileSolverRequests, AWriteRequestFromInsideTheImageEventIsCarriedOutByIt)
{
    TinySolver solver;
    Recorder recorder;
    // The hook runs inside the image event, before postImage() has dealt with pending requests.
    // The render is not finished, so the call just stores its request, and the same postImage()
    // finds it after the observers return. Checking for requests before calling the observers
    // would leave it waiting for another image.
    recorder.onImageHook = [&] { solver.writeImage(String("/tmp/from-observer.png"), 8, String("sRGB")); };
    solver.subscribe(&recorder);
    Pixels pixels;
    solver.postImage(pixels.image(), String("level"));
    ASSERT_EQ(solver.writesSeen().size(), 1u);
    EXPECT_EQ(solver.writesSeen()[0].path, "/tmp/from-observer.png");
    EXPECT_EQ(recorder.snapshot(), (std::vector<std::string>{"image:level"}));
    solver.unsubscribe(&recorder);
}

TEST(TileSolverRequests, AWriteRequestLeftAtTheEndIsCarriedOutByTheStoppedEvent)
{
    TinySolver solver;
    EXPECT_TRUE(solver.writeImage(String("/tmp/late.png"), 8, String("sRGB")));
    solver.notifyStopped();
    // A second call must not write the file again: the first one took the request and cleared it.
    solver.notifyStopped();
    ASSERT_EQ(solver.writesSeen().size(), 1u);
    EXPECT_EQ(solver.writesSeen()[0].path, "/tmp/late.png");
    EXPECT_FALSE(solver.ownContext().requests.write);
}

// Three calls can carry out a stored write: postImage(), notifyImage() and notifyStopped(). Each
// gets its own request and is checked by path. Each must take the request out under the mutex and
// write after releasing it, or other threads asking for an image would be blocked for as long as
// the file takes.
TEST(TileSolverRequests, ARequestedWriteIsMadeOnceTheRequestMutexIsLetGo)
{
    TinySolver solver;
    solver.accumulatesSamples = false;
    // This solver is never started, so nothing has filled in its camera. The size and region are
    // set by hand before the buffers that notifyImage() shows are allocated.
    solver.ownContext().cameraRecord.sensor.resolution = ox::math::Vec2u(4, 2);
    solver.ownContext().cameraRecord.sensor.regionSize = ox::math::Vec2u(4, 2);
    ASSERT_TRUE(solver.allocateKfiBuffers(false));
    Pixels pixels;
    EXPECT_TRUE(solver.writeImage(String("/tmp/posted.png"), 8, String("sRGB")));
    solver.postImage(pixels.image());
    EXPECT_TRUE(solver.writeImage(String("/tmp/record.png"), 8, String("sRGB")));
    solver.notifyImage();
    EXPECT_TRUE(solver.writeImage(String("/tmp/stopped.png"), 8, String("sRGB")));
    solver.notifyStopped();
    const std::vector<WriteCall> writes = solver.writesSeen();
    ASSERT_EQ(writes.size(), 3u);
    for (const WriteCall& write : writes)
        EXPECT_TRUE(write.requestMutexFree) << write.path;
}

TEST(TileSolverRequests, APassWithoutADepthSavesEightBits)
{
    PassScene s;
    EXPECT_EQ(ox::tovra::outputDepthOf(s.pass), 8u); // the definitions' value
    ASSERT_TRUE(s.pass.input(String("outputDepth")).set(u64(32)));
    EXPECT_EQ(ox::tovra::outputDepthOf(s.pass), 32u);
    // A node without the input, and on the next line a null node, both fall back to 8, so callers
    // need not check for either first.
    EXPECT_EQ(ox::tovra::outputDepthOf(s.scene.settings(true)), 8u); // no such input
    EXPECT_EQ(ox::tovra::outputDepthOf(sdk::Node()), 8u);
}

TEST(TileSolverRequests, ImageUpdateRequestsWhileRenderingAreLeftForTheRenderThread)
{
    TinySolver solver;
    solver.requestImageUpdate();
    EXPECT_TRUE(solver.ownContext().requests.update);
}

TEST(TileSolverEvents, ImagesShowTheCameraRegion)
{
    // A region that covers the full 200 x 100 is reported as all zeros. A 100 x 100 region at the
    // origin keeps its size, so the test for a whole image has to look at the size and not just at
    // the origin.
    const struct {
        u32 ox, oy, w, h;
        ox::math::RegionT<int> expected;
    } table[] = {
        // Regions are {width, height, x, y}.
        {10, 20, 100, 50, {100, 50, 10, 20}},
        {0, 0, 200, 100, {0, 0, 0, 0}},     // the whole image
        {0, 0, 100, 100, {100, 100, 0, 0}}, // a region at the origin
    };
    for (const auto& row : table) {
        TinySolver solver;
        solver.accumulatesSamples = false;
        Recorder recorder;
        solver.subscribe(&recorder);
        ox::tovra::Sensor& sensor = solver.ownContext().cameraRecord.sensor;
        sensor.resolution = ox::math::Vec2u(200, 100);
        sensor.regionOrigin = ox::math::Vec2u(row.ox, row.oy);
        sensor.regionSize = ox::math::Vec2u(row.w, row.h);
        ASSERT_TRUE(solver.allocateKfiBuffers(false));
        solver.notifyImage();
        ASSERT_EQ(recorder.regions.size(), 1u);
        const ox::math::RegionT<int> r = recorder.regions[0];
        EXPECT_EQ(r.x, row.expected.x);
        EXPECT_EQ(r.y, row.expected.y);
        EXPECT_EQ(r.width, row.expected.width);
        EXPECT_EQ(r.height, row.expected.height);
        solver.unsubscribe(&recorder);
    }
}

// ---- one-shot events ---------------------------------------------------------------------------------

TEST(TileSolverEvents, StopAndAbortArePostedOncePerStart)
{
    PassScene s;
    TinySolver solver(s.pass);
    Recorder recorder;
    solver.subscribe(&recorder);

    // Each notification sets its flag and posts only if the flag was clear, so the repeats are
    // silent, and those after the stopped event are silent as well. Stopping does not use up
    // aborting: each has its own flag and posts once.
    solver.notifyStopping();
    solver.notifyStopping();
    solver.notifyAborting();
    solver.notifyAborting();
    solver.notifyStopped();
    solver.notifyStopping();
    solver.notifyAborting();
    EXPECT_EQ(recorder.snapshot(),
              (std::vector<std::string>{"stopping:beauty", "aborting:beauty", "stopped:beauty"}));
    EXPECT_TRUE(solver.ownContext().stopping && solver.ownContext().aborting && solver.finished);

    // Two threads racing: exactly one posts.
    TinySolver raced(s.pass);
    Recorder seen;
    raced.subscribe(&seen);
    // Checking the flag and setting it have to be one indivisible step. Done separately, both
    // threads could see it clear and both would post.
    std::thread a([&] { raced.notifyStopping(); });
    std::thread b([&] { raced.notifyStopping(); });
    a.join();
    b.join();
    EXPECT_EQ(seen.count("stopping:beauty"), 1);
    raced.unsubscribe(&seen);
    solver.unsubscribe(&recorder);
}

// No stopped event is posted for an interactive render, but it still counts as finished. The wait
// of zero milliseconds shows that waitFinished() answers from that state and does not depend on an
// event.
TEST(TileSolverEvents, InteractiveRendersEndSilently)
{
    TinySolver solver;
    Recorder recorder;
    solver.subscribe(&recorder);
    solver.setInteractive(true);
    solver.notifyStopped();
    EXPECT_TRUE(solver.finished);
    EXPECT_TRUE(recorder.snapshot().empty());
    EXPECT_TRUE(solver.waitFinished(std::chrono::milliseconds(0)));
    solver.unsubscribe(&recorder);
}

// ---- progress -------------------------------------------------------------------------------------------

// The samples limit ends the render in every mode: progress and the time
// to the end follow it when it comes first, and the record counts the
// samples per pixel taken.
TEST(TileSolverProgress, QuorinRecordsFollowTheSamplesLimit)
{
    using ox::tovra::QuorinProgressInputs;
    // 400 samples over 100 pixels are 4 per pixel, a quarter of the limit of 16. That quarter took
    // 10 seconds, so the whole takes 40 and 30 remain. By time, 10 of 300 seconds would be a
    // thirtieth with 290 left, so the samples limit comes first and sets both numbers.
    const struct {
        ox::u32 endingMode;
        double progress;
        ox::u64 remainingEnd;
    } cases[] = {
        {SolverOptions::EndsByLevel, 0.25, 30u}, // no level limit: the samples limit alone
        {SolverOptions::EndsByTime, 0.25, 30u},  // 300 s would come later
    };
    for (const auto& c : cases) {
        QuorinProgressInputs in;
        in.endingMode = c.endingMode;
        in.renderSeconds = 300.0f;
        in.seconds = 10.0;
        in.regionPixels = 100.0;
        in.samples = 400; // 4 per pixel
        in.samplesLimit = 16;
        const sdk::Progress p = ox::tovra::quorinProgress(in);
        EXPECT_DOUBLE_EQ(p.progress(), c.progress) << c.endingMode;
        EXPECT_EQ(p.remainingEnd(), c.remainingEnd) << c.endingMode;
        const sdk::RenderCounts counts = p.counts();
        EXPECT_TRUE(counts.counted);
        EXPECT_DOUBLE_EQ(counts.samplesPerPixel, 4.0);
        EXPECT_EQ(counts.samples, 400u);
        EXPECT_DOUBLE_EQ(counts.seconds, 10.0);
    }
}

TEST(TileSolverProgress, QuorinRecordsOfThePinnedExamples)
{
    using ox::tovra::QuorinProgressInputs;
    {
        // 120 of 300 seconds is 0.4, with 180 left. No samples limit is set, so the time decides
        // alone.
        QuorinProgressInputs in; // time-limited
        in.endingMode = SolverOptions::EndsByTime;
        in.renderSeconds = 300.0f;
        in.seconds = 120.0;
        in.regionPixels = 100.0;
        in.iterations = 5;
        const sdk::Progress p = ox::tovra::quorinProgress(in);
        EXPECT_EQ(p.info(), String("Quorin"));
        EXPECT_EQ(p.type(), sdk::Progress::Type::Level);
        EXPECT_DOUBLE_EQ(p.progress(), 0.4);
        EXPECT_EQ(p.remainingEnd(), 180u);
        EXPECT_EQ(p.elapsed(), 120u);
    }
    {
        // The benchmark is in thousands of pixel samples per second: 10 iterations of 1,000,000
        // pixels in 2 seconds are 5,000,000 a second, hence 5000. With 4 iterations taken over
        // from an earlier run, the 6 new ones give 3000; counting all ten would overstate the
        // speed.
        QuorinProgressInputs in; // benchmark
        in.seconds = 2.0;
        in.regionPixels = 1000.0 * 1000.0;
        in.iterations = 10;
        EXPECT_EQ(ox::tovra::quorinProgress(in).benchmark(), 5000u);
        in.iterationsAtResume = 4; // only the iterations of this start count
        EXPECT_EQ(ox::tovra::quorinProgress(in).benchmark(), 3000u);
    }
    {
        // With no iterations done there is no rate to estimate from. Both remaining times are then
        // the largest 32-bit value, 4294967295, which stands for unknown.
        QuorinProgressInputs in; // first second, nothing rendered, with a level limit
        in.seconds = 0.5;
        in.regionPixels = 640.0 * 480.0;
        in.targetIterations = ox::tovra::targetIterationsForLevel(10);
        const sdk::Progress p = ox::tovra::quorinProgress(in);
        EXPECT_EQ(p.remainingLevel(), 4294967295u);
        EXPECT_EQ(p.remainingEnd(), 4294967295u);
        EXPECT_EQ(p.level(), 0u);
    }
    {
        // 1000 samples over 100 pixels count as 10 iterations, a tenth of the 100 wanted. At that
        // pace 90 seconds would remain, but for an aborting render the remaining time is reported
        // as unknown.
        QuorinProgressInputs in; // per-pixel samples and an abort
        in.seconds = 10.0;
        in.regionPixels = 100.0;
        in.samples = 1000; // 10 per pixel
        in.aborting = true;
        in.targetIterations = 100;
        const sdk::Progress p = ox::tovra::quorinProgress(in);
        EXPECT_DOUBLE_EQ(p.progress(), 0.1);
        EXPECT_EQ(p.remainingEnd(), 4294967295u);
        EXPECT_EQ(p.level(), 4u); // trunc(levelFromIterations(10) + 0.0001), 4.82
    }
    {
        // renderSeconds is 0 and regionPixels is not set, so both would be zero divisors. The
        // calculation has to guard each of them, or the progress would come out as infinity or not
        // a number.
        QuorinProgressInputs in; // no time at all and an empty region stay finite
        in.endingMode = SolverOptions::EndsByTime;
        in.renderSeconds = 0.0f;
        in.samples = 50;
        const sdk::Progress p = ox::tovra::quorinProgress(in);
        EXPECT_TRUE(std::isfinite(p.progress()));
        EXPECT_EQ(p.remainingEnd(), 0u);
    }
}

TEST(TileSolverProgress, PostProcessAndOrvaneRecords)
{
    // The step is shown only when there is more than one: 1 of 1 and 0 of 0 give the bare text,
    // while 1 of 3 adds "1/3".
    const struct {
        i32 step, steps;
        const char* text;
    } table[] = {{1, 1, "Post-process"}, {2, 3, "Post-process 2/3"}, {1, 3, "Post-process 1/3"}, {0, 0, "Post-process"}};
    for (const auto& row : table)
        EXPECT_EQ(ox::tovra::postProcessProgressText(row.step, row.steps), String(row.text));

    PassScene s;
    TinySolver solver(s.pass);
    Recorder recorder;
    solver.subscribe(&recorder);
    // Each kind of progress uses its own record type: Percent for post-processing, where 0.5 is
    // half done, and Timed for the render, whose three arguments come back as progress, benchmark
    // and target noise.
    solver.notifyPostProcessProgress(0.5f, 2, 3);
    solver.notifyRenderProgress(2.0f, 7, 0);
    ASSERT_EQ(recorder.progressRecords.size(), 2u);
    const sdk::Progress& post = recorder.progressRecords[0];
    EXPECT_EQ(post.info(), String("Post-process 2/3"));
    EXPECT_EQ(post.type(), sdk::Progress::Type::Percent);
    EXPECT_DOUBLE_EQ(post.progress(), 0.5);
    const sdk::Progress& orvane = recorder.progressRecords[1];
    EXPECT_EQ(orvane.info(), String("Orvane"));
    EXPECT_EQ(orvane.type(), sdk::Progress::Type::Timed);
    EXPECT_DOUBLE_EQ(orvane.progress(), 2.0);
    EXPECT_EQ(orvane.benchmark(), 7u);
    EXPECT_EQ(orvane.targetNoise(), 0);
    EXPECT_EQ(orvane.elapsed(), 0u); // the render timer never ran
    EXPECT_EQ(recorder.snapshot(), (std::vector<std::string>{"progress:beauty", "progress:beauty"}));
    solver.unsubscribe(&recorder);
}

// ---- start ----------------------------------------------------------------------------------------------

// A render scene over a camera scene (no translation needed: the solver base
// reads the SDK scene's camera and settings).
struct StartScene {
    // iprScale at 100 keeps an interactive render at the size asked for, so the tests can rely on
    // the pixel count. iprThreads is set to 3 so that a solver using the scene's count differs
    // from one held to a single thread.
    explicit StartScene(double width, double height)
    {
        camera_test::CameraSettings settings;
        settings.resolution[0] = width;
        settings.resolution[1] = height;
        cameraScene = std::make_unique<camera_test::CameraScene>(settings);
        sdk::Scene& scene = cameraScene->scene;
        sdk::Node set = scene.settings(false);
        EXPECT_TRUE(set.input(String("iprScale")).set(100.0));
        EXPECT_TRUE(set.input(String("iprThreads")).set(3));
        pass = scene.createNode(String("beautyPass"), String("beauty"));
        EXPECT_TRUE(set.input(String("beautyPass")).set(pass));
        // The render scene's own camera and world are left untouched. Tests that need them, such
        // as picking into the world, fill them in themselves.
        renderScene.sdkScene = scene;
    }
    // Held by pointer because the camera scene is built from settings that the constructor's body
    // prepares first.
    std::unique_ptr<camera_test::CameraScene> cameraScene;
    sdk::Node pass;
    ox::tovra::EngineScene renderScene;
};

// 60 x 60 falls under the pixel limit and creates one thread; 64 x 64 reaches it and creates as
// many as the scene's settings give an interactive render. The number passed to createThreads()
// and the one in the context must agree. The host id stays 0 here, while a final render gets
// another value.
TEST(TileSolverStart, InteractiveThreadCountFollowsThePixelCount)
{
    const struct {
        double side;
        bool oneThread;
    } table[] = {{60, true}, {64, false}};
    for (const auto& row : table) {
        StartScene s(row.side, row.side);
        TinySolver solver(s.pass);
        solver.setInteractive(true);
        ASSERT_TRUE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 0)));
        EXPECT_EQ(solver.ownContext().cameraRecord.sensor.resolution.x, u32(row.side));
        const u32 expected = row.oneThread ? 1u : u32(s.renderScene.sdkScene.numThreads(true));
        EXPECT_EQ(solver.createdThreads, expected) << row.side;
        EXPECT_EQ(solver.ownContext().threadCount, expected);
        EXPECT_EQ(solver.iHost, 0u);
        EXPECT_EQ(solver.prepared, 1);
        EXPECT_EQ(solver.runs, 1);
        EXPECT_FLOAT_EQ(solver.invWidth, 1.0f / float(row.side));
    }
}

// The context a start fills: the render it was handed, the pass's camera,
// host scene and colour space, in the one context the solver itself changes
// and its render reads; an image request is seen through it.
TEST(TileSolverStart, StartFillsTheRenderContextWithTheRenderAndTheBasesState)
{
    StartScene s(64, 48);
    TinySolver solver(s.pass);
    // A reference, not a copy. It is taken before start() to see the empty state, and the checks
    // further down rely on the context being filled in place and not replaced.
    const ox::tovra::RenderContext& before = solver.renderContext();
    EXPECT_EQ(before.scene, nullptr);
    EXPECT_EQ(before.events, static_cast<ox::tovra::RenderEvents*>(&solver));
    ASSERT_TRUE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 77)));

    const ox::tovra::RenderContext& c = solver.renderContext();
    EXPECT_EQ(c.scene, &s.renderScene);
    EXPECT_EQ(c.camera, s.renderScene.camera);
    EXPECT_EQ(c.world, &s.renderScene.world);
    EXPECT_EQ(c.sceneHash, 77u);
    EXPECT_EQ(c.pass, s.pass);
    // The one context: what the solver changes is what its render reads.
    EXPECT_EQ(&solver.ownContext(), &c);
    EXPECT_EQ(c.hostScene, s.renderScene.sdkScene);
    EXPECT_EQ(c.colorSpace(), s.renderScene.sdkScene.colorSpace());
    EXPECT_EQ(c.cameraRecord.sensor.resolution.x, 64u);
    EXPECT_EQ(c.events, static_cast<ox::tovra::RenderEvents*>(&solver));
    EXPECT_FALSE(c.requests.pending());
    // The request is made through the solver and seen through the const reference, so the render
    // notices it without any hand-over between the two.
    solver.requestImageUpdate(); // not finished: left for the render
    EXPECT_TRUE(c.requests.pending());
    EXPECT_EQ(c.imageRegion().width, 0); // the whole image
}

TEST(TileSolverStart, RendersOnItsOwnThreadUntilStopped)
{
    StartScene s(64, 48);
    ASSERT_TRUE(s.pass.input(String("outputName")).set("frame"));
    ASSERT_TRUE(s.pass.input(String("outputExt")).set(".png"));
    TinySolver solver(s.pass);
    Recorder recorder;
    solver.subscribe(&recorder);
    // Has to precede start(), since run() reads it there and otherwise no thread would be made and
    // the wait below would run out.
    solver.renderOnThread = true;
    ASSERT_TRUE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 0)));
    // Waiting is bounded to 30 seconds so that a render that never ends fails the test and does
    // not hang it. The join after it makes sure that the thread has delivered its last event
    // before the recorder's lists are read without a lock.
    ASSERT_TRUE(solver.waitFinished(std::chrono::seconds(30)));
    if (solver.renderThread.joinable())
        solver.renderThread.join();
    EXPECT_EQ(recorder.snapshot(), (std::vector<std::string>{"started:beauty", "progress:beauty", "progress:beauty",
                                                             "progress:beauty", "stopped:beauty"}));
    EXPECT_NE(solver.iHost, 0u); // a final render has a host id
    ASSERT_EQ(recorder.progressRecords.size(), 3u);
    EXPECT_EQ(recorder.progressRecords[2].type(), sdk::Progress::Type::Level);
    // Only the ends are compared, as the folder in front comes from the scene and not from this
    // test. The denoised file gets its suffix before the extension, so the two images never share
    // a path.
    EXPECT_TRUE(solver.outputPath.endsWith(String("frame.png"))) << solver.outputPath.buf();
    EXPECT_TRUE(solver.denoisedOutputPath.endsWith(String("frame_denoised.png"))) << solver.denoisedOutputPath.buf();
    solver.unsubscribe(&recorder);
}

TEST(TileSolverStart, ARenderStateThatCannotBeAllocatedFailsTheStart)
{
    LogCapture log;
    StartScene s(70000, 70000); // more pixels than one image may hold
    TinySolver solver(s.pass);
    Recorder recorder;
    solver.subscribe(&recorder);
    // 70000 x 70000 is 4,900,000,000 pixels, a number that no longer fits in 32 bits. The buffers
    // must be refused with an error event, start() must return false, and run() must not be
    // reached.
    EXPECT_FALSE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 12345)));
    EXPECT_TRUE(solver.ownContext().failed);
    EXPECT_TRUE(solver.finished);
    EXPECT_EQ(solver.runs, 0);
    EXPECT_EQ(recorder.count("error:Could not allocate the render-state buffers of pass 'beauty' (70000 x 70000 "
                             "pixels).:beauty"),
              1);
    // A host waiting for the stopped event is not left waiting.
    EXPECT_EQ(recorder.count("stopped:beauty"), 1);
    solver.unsubscribe(&recorder);
}

TEST(TileSolverStart, DeveloperRenderIdsCountUpToAMillion)
{
    // mkdtemp() replaces the six X characters in place with a unique ending, so this must be a
    // writable array and not a pointer to a literal.
    char folder[] = "/tmp/tovra_render_id_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/idRender.txt";
    const auto store = [&](const char* text) {
        std::ofstream out(file, std::ios::trunc);
        out << text;
    };
    const auto stored = [&] {
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        return text;
    };

    // The id file is what switches the counting on. Without it the answer is 0, and the call must
    // not create it, which the next line checks.
    EXPECT_EQ(ox::tovra::nextRenderId(String(folder)), 0u); // no file: nothing happens
    EXPECT_FALSE(std::ifstream(file).good());

    // The stored number goes up by one and is both written back and returned, until it stays at
    // 1000000. A text that is no number, or an empty file, gives 0 and is replaced by "0", so the
    // next call counts on from there.
    const struct {
        const char* before;
        u32 id;
        const char* after;
    } table[] = {{"41", 42, "42"}, {"999999", 1000000, "1000000"}, {"1000000", 1000000, "1000000"},
                 {"seven", 0, "0"}, {"", 0, "0"}};
    for (const auto& row : table) {
        store(row.before);
        EXPECT_EQ(ox::tovra::nextRenderId(String(folder)), row.id) << row.before;
        EXPECT_EQ(stored(), row.after) << row.before;
    }
    // The file goes first because rmdir() removes a folder only when it is empty.
    std::remove(file.c_str());
    rmdir(folder);
}

// ---- picking ----------------------------------------------------------------------------------------------

TEST(TileSolverPick, NoCameraObjectMeansAMiss)
{
    // The scene has no camera object, so every pick must return its own form of a miss, -1 for the
    // distance and null for the pointers, without touching the world.
    StartScene s(64, 48);
    TinySolver solver(s.pass);
    ASSERT_TRUE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 0)));
    const ox::math::Vec2u pixel(10, 10);
    EXPECT_EQ(solver.pickCameraDistance(pixel), -1.0f);
    EXPECT_EQ(solver.pickInstance(pixel), nullptr);
    EXPECT_EQ(solver.pickMaterial(pixel), nullptr);
    EXPECT_FALSE(solver.pickHit(pixel).hit());
}

} // namespace

namespace {

TEST(TileSolverPick, ThroughTheCameraIntoTheWorld)
{
    using namespace ox::tovra::test;
    // A 20 x 20 square facing the camera 5 m ahead (the camera sits at the
    // origin looking along +z).
    std::unique_ptr<ox::tovra::Mesh> mesh =
        makeMesh({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {{0, 1, 2, 3}});
    // The number 10 is the instance's id and has to match its place in both tables filled below,
    // because a hit reports this number and the picks use it to find the instance.
    std::unique_ptr<ox::tovra::Instance> square = place(mesh.get(), translation(0, 0, 5), 10);
    StartScene s(64, 48);
    square->material = &s.renderScene.defaultLambert;

    // The mesh stands in slot 2 and the square in slot 10, with null entries before them, so the
    // world must cope with gaps and an answer of 0 cannot pass by accident.
    std::vector<ox::tovra::Intersector*> surfaces{nullptr, nullptr, mesh.get()};
    std::vector<ox::tovra::Instance*> instances(10, nullptr);
    instances.push_back(square.get());
    ox::tovra::WorldTables tables;
    tables.device = sharedDevice();
    // The tables keep raw pointers into the two vectors. Both are filled before data() is taken,
    // since a later push_back could move the entries and leave these pointers dangling.
    tables.intersectors = surfaces.data();
    tables.intersectorCount = surfaces.size();
    tables.instances = instances.data();
    tables.instanceCount = instances.size();
    // A second table, held by the render scene, turns the id of a hit back into an instance. It is
    // padded with nulls up to 11 entries so that index 10 exists.
    ox::tovra::PointerVector<ox::tovra::Instance>& table = s.renderScene.instances;
    while (table.size() < instances.size())
        ASSERT_TRUE(table.append(nullptr));
    table[10] = square.get();
    // The order matters: the scene is created, the commit is started with the tables, and picking
    // waits until the commit is over. The tables and everything they point to must stay alive and
    // unchanged until then.
    s.renderScene.world.createScene(sharedDevice());
    s.renderScene.world.startCommit(tables);
    s.renderScene.world.waitForCommit();
    ASSERT_TRUE(s.renderScene.world.committed());

    ox::tovra::CameraThinLens lens;
    lens.update(s.cameraScene->path, false, true);
    TinySolver solver(s.pass);
    ASSERT_TRUE(solver.start(open_solver_test::engineInput(solver, &s.renderScene, 0)));
    // Set after start(), because start() fills the context's camera from the render scene and
    // would overwrite it. The lens is declared before the solver, so it outlives the solver that
    // points to it.
    solver.ownContext().camera = &lens;

    // The middle of the 64 x 48 image, where the ray runs along the view axis and meets the square
    // head on, so the distance is the 5 m of its placement within the tolerance.
    const ox::math::Vec2u centre(32, 24);
    const ox::tovra::PickHit hit = solver.pickHit(centre);
    ASSERT_TRUE(hit.hit());
    EXPECT_EQ(hit.instance, 10u);
    EXPECT_NEAR(solver.pickCameraDistance(centre), 5.0f, 0.05f);
    EXPECT_EQ(solver.pickInstance(centre), square.get());
    EXPECT_EQ(solver.pickMaterial(centre), &s.renderScene.defaultLambert);
    ox::tovra::Instance* instance = nullptr;
    ox::tovra::Material* material = nullptr;
    solver.pickInstanceAndMaterial(centre, instance, material);
    EXPECT_EQ(instance, square.get());
    EXPECT_EQ(material, &s.renderScene.defaultLambert);

    // The square is gone: every pick misses.
    s.renderScene.world.clear(tables);
    s.renderScene.world.createScene(sharedDevice());
    // Leaves ten null entries, and the count is updated to match. Removing the last entry does not
    // move the others, so the pointer in the tables still holds. The render scene's own table
    // still lists the square, so the misses below come from tracing the new world.
    instances.pop_back();
    tables.instanceCount = instances.size();
    s.renderScene.world.startCommit(tables);
    s.renderScene.world.waitForCommit();
    EXPECT_EQ(solver.pickCameraDistance(centre), -1.0f);
    EXPECT_EQ(solver.pickMaterial(centre), nullptr);

    // The render scene must not free what this test owns.
    s.renderScene.world.clear(tables);
    table[10] = nullptr;
}

} // namespace
